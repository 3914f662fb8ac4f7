/*
 * Loads the configuration file whole, within a size limit, and takes one value from each of its
 * first nine lines. ReadMailConfig() hands the bytes to ParseMailConfig(), which calls
 * ConfigValue() per line and then sets the fields by position.
 */
#include "netproc/mail_config.h"

#include <sstream>

#include "netproc/run_error.h"
#include "platform/files.h"
#include "text/lines.h"
#include "text/trim.h"

namespace tansy {
namespace {

constexpr std::size_t kRequiredLines = 8;
constexpr std::size_t kMaxLines = 9;

// Lines of MAIL.CFG hold short numbers and paths; a longer line is cut here.
constexpr std::size_t kMaxLineLength = 4096;

}  // namespace

// A value like 12 , zone gives "12", and "a,b",x gives a,b. Blanks inside quotes are kept, and
// without a closing quote the value runs to the end of the line.
std::string ConfigValue(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    line.remove_prefix(start);
    if (!line.empty() && line.front() == '"') {
        line.remove_prefix(1);
        return std::string(line.substr(0, line.find('"')));
    }
    return std::string(text::TrimRight(line.substr(0, line.find(','))));
}

MailConfig ParseMailConfig(std::istream& in, std::string_view source) {
    // Starts as empty strings, so values[8] stays empty when the file has only eight lines.
    std::array<std::string, kMaxLines> values;
    std::size_t count = 0;
    std::string line;
    while (count < kMaxLines && text::ReadLine(in, line, kMaxLineLength)) {
        values[count++] = ConfigValue(line);
    }
    // A blank line counts as a line here and gives an empty value.
    if (count < kRequiredLines) {
        throw RunError(std::string(source) + " has " + std::to_string(count) +
                       " lines; it needs 8: a first line, zone, net, node, point, the door's, "
                       "netmail and inbound directories");
    }

    MailConfig config;
    // values[0] is the unused first line, so the zone is values[1].
    for (std::size_t i = 0; i < 4; ++i)
        config.addressText[i] = values[i + 1];
    config.origin = ReadSettingsAddress(config.addressText, source, 2);
    config.doorDirectory = values[5];
    config.netmailDirectory = values[6];
    config.inboundDirectory = values[7];
    config.spoolDirectory = values[8];
    return config;
}

MailConfig ReadMailConfig(const std::filesystem::path& path) {
    std::istringstream in(platform::ReadBoundedFile(path, kMaxMailConfigBytes));
    return ParseMailConfig(in, path.string());
}

}  // namespace tansy
