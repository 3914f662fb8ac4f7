/*
 * Turns the text of MAIL.CFG into a MailConfig in two passes. The first reduces each line to its
 * value with ConfigValue and stores it by position, so the second can address lines by index. The
 * second reads numbers out of those values, throwing RunError for what it cannot accept and adding
 * a warning to the config for text it passes over. Line numbers in messages count from 1, while
 * the stored values count from 0.
 */
#include "netproc/mail_config.h"

#include <optional>
#include <sstream>

#include "netproc/run_error.h"
#include "platform/files.h"
#include "text/basic_number.h"
#include "text/lines.h"
#include "text/trim.h"

namespace tansy {
namespace {

constexpr std::size_t kRequiredLines = 8;
// Also the size of the array of values, so a new line of the file needs this raised before its
// value can be indexed.
constexpr std::size_t kMaxLines = 11;

// Lines of MAIL.CFG hold short numbers and paths; a longer line is cut here.
constexpr std::size_t kMaxLineLength = 4096;

// What value holds after its leading number digits (a part of value), blanks trimmed.
std::string_view RestAfter(std::string_view value, std::string_view digits) {
    // Works by pointer distance, so digits must be a view into value and not a copy. For "2 ; our
    // zone" the digits end at 1 and the rest is "; our zone".
    const std::size_t end = static_cast<std::size_t>(digits.data() - value.data()) + digits.size();
    return text::Trim(value.substr(end));
}

// Part part of this board's address from the value of line lineNumber: its leading number,
// in the part's range. What else the value holds is not read, and a warning says so.
std::int16_t ReadBoardNumber(std::string_view value, std::size_t part, std::size_t lineNumber,
                             std::string_view source, std::vector<std::string>& warnings) {
    const std::string place = "line " + std::to_string(lineNumber) + " of " + std::string(source);
    const AddressPart& what = kAddressParts[part];
    const std::optional<std::int16_t> number = ReadNumber(value);
    // An empty optional is tested first, as it must not be dereferenced. The lowest value is 1 for
    // zone and net, so a 0 there is refused, while node and point accept it.
    if (!number || *number < what.lowest) {
        throw RunError(place + ": the " + what.name + " \"" + std::string(value) +
                       "\" is no number in " + std::to_string(what.lowest) + "..32767");
    }
    const std::string_view digits = text::LeadingInteger(value);
    // RestAfter needs digits found inside value, so the case without them returns before it is
    // called.
    if (digits.empty()) {
        warnings.push_back(place + ": the " + what.name + " \"" + std::string(value) +
                           "\" holds no number; it is read as 0");
        return *number;
    }
    if (const std::string_view rest = RestAfter(value, digits); !rest.empty()) {
        warnings.push_back(place + ": \"" + std::string(rest) + "\" after the " + what.name + " " +
                           std::to_string(*number) + " is not read");
    }
    return *number;
}

// What a limit line holds, for the sysop's messages.
struct Limit {
    const char* what;
    const char* zeroMeans;
    int byDefault;
};
constexpr Limit kLimits[] = {
    {"the most replies to one query", "every match", kDefaultRepliesPerQuery},
    {"the most replies to one board in one run", "no limit", kDefaultRepliesPerBoard},
};

// The limit of line lineNumber from its value: empty for its default, else its leading number
// in 0..32767, what follows it not read (a warning says so).
int ReadLimit(std::string_view value, const Limit& limit, std::size_t lineNumber,
              std::string_view source, std::vector<std::string>& warnings) {
    // Must come before the test for digits, which would refuse an empty value. A missing line, a
    // blank one and a pair of quotes with nothing inside all end here.
    if (value.empty()) return limit.byDefault;
    const std::string place = "line " + std::to_string(lineNumber) + " of " + std::string(source);
    const std::string_view digits = text::LeadingInteger(value);
    const std::optional<std::int16_t> number = ReadNumber(value);
    // "40 each" passes with 40 and a warning about "each"; "none" and "-1" throw.
    if (digits.empty() || !number || *number < 0) {
        throw RunError(place + ": \"" + std::string(value) + "\" is no number in 0..32767; write " +
                       limit.what + " there (0 for " + limit.zeroMeans +
                       "), or leave the line empty for " + std::to_string(limit.byDefault));
    }
    if (const std::string_view rest = RestAfter(value, digits); !rest.empty()) {
        warnings.push_back(place + ": \"" + std::string(rest) + "\" after " + limit.what + ", " +
                           std::to_string(*number) + ", is not read");
    }
    return *number;
}

}  // namespace

std::string ConfigValue(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    line.remove_prefix(start);
    // Without a closing quote find gives npos, and substr then takes the whole rest of the line.
    // Blanks inside quotes are kept, unlike the unquoted case, where "2 , zone" becomes "2".
    if (!line.empty() && line.front() == '"') {
        line.remove_prefix(1);
        return std::string(line.substr(0, line.find('"')));
    }
    return std::string(text::TrimRight(line.substr(0, line.find(','))));
}

MailConfig ParseMailConfig(std::istream& in, std::string_view source) {
    std::array<std::string, kMaxLines> values;
    std::size_t count = 0;
    std::string line;
    while (count < kMaxLines && text::ReadLine(in, line, kMaxLineLength)) {
        values[count++] = ConfigValue(line);
    }
    if (count < kRequiredLines) {
        throw RunError(std::string(source) + " has " + std::to_string(count) +
                       " lines; it needs 8: a first line, zone, net, node, point, the door's, "
                       "netmail and inbound directories");
    }

    MailConfig config;
    std::int16_t* numbers[] = {&config.origin.zone, &config.origin.net, &config.origin.node,
                               &config.origin.point};
    for (std::size_t i = 0; i < 4; ++i) {
        *numbers[i] = ReadBoardNumber(values[i + 1], i, i + 2, source, config.warnings);
        // Written from the parsed number and not the file's text, so "2 ; our zone" becomes "2" in
        // the From line of a reply.
        config.addressText[i] = std::to_string(*numbers[i]);
    }
    config.doorDirectory = values[5];
    config.netmailDirectory = values[6];
    config.inboundDirectory = values[7];
    config.spoolDirectory = values[8];
    config.maxRepliesPerQuery = ReadLimit(values[9], kLimits[0], 10, source, config.warnings);
    config.maxRepliesPerBoard = ReadLimit(values[10], kLimits[1], 11, source, config.warnings);
    return config;
}

MailConfig ReadMailConfig(const std::filesystem::path& path) {
    std::istringstream in(platform::ReadBoundedFile(path, kMaxMailConfigBytes));
    return ParseMailConfig(in, path.string());
}

}  // namespace tansy
