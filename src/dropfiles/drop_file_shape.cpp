/*
 * Rejects a DOOR.SYS or DOOR32.SYS whose first lines don't fit its format, before an error message
 * can only guess at the cause. RequireShape splits and trims the text, then hands the lines to the
 * check for the type, which gives back a Fault or nothing. A Fault becomes one ConfigurationError
 * message; without one the call returns and changes nothing.
 */
#include "dropfiles/internal/drop_file_shape.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dropfiles/drop_file.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/printable.h"
#include "text/trim.h"

namespace dropfiles::internal {
namespace {

// The most of a line a message quotes.
constexpr std::size_t kQuotedLength = 40;

// Empty text fails, which is what turns down a bare "COM", "COM:" or "-" once the callers have
// stripped their prefix and suffix.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "COM1:", "com2", "COM0:" (a local caller), or "LOCAL".
bool IsPortLine(std::string_view line) {
    const std::string upper = text::ToUpper(line);
    if (upper == "LOCAL") return true;
    if (!upper.starts_with("COM")) return false;
    std::string_view number = std::string_view(upper).substr(3);
    if (number.ends_with(':')) number.remove_suffix(1);
    return AllDigits(number);
}

bool IsCommTypeLine(std::string_view line) {
    return line == "0" || line == "1" || line == "2";
}

// One leading minus is allowed, so "-1" passes while "--1" and "-" do not.
bool IsHandleLine(std::string_view line) {
    if (line.starts_with('-')) line.remove_prefix(1);
    return AllDigits(line);
}

// What a line holds, quoted for a message: cut short, and every control byte shown as "?".
std::string Quoted(std::string_view line) {
    // Taken from the full length: a line of 41 characters shows its first 40 and then "...", one
    // of 40 is shown whole.
    const bool cut = line.size() > kQuotedLength;
    return "\"" +
           text::Printable(line.substr(0, kQuotedLength), text::Keep::kAscii, text::Shown::kMark) +
           (cut ? "...\"" : "\"");
}

struct Fault {
    // Counts from 1, as the message prints it; RequireShape subtracts 1 to index the lines.
    int line;
    std::string expected;
    std::string question;  // where the lines look like another format's
};

std::optional<Fault> DoorSysFault(const std::vector<std::string>& lines) {
    if (IsPortLine(lines[0])) return std::nullopt;
    return Fault{1, "not a port (COMn: or LOCAL)",
                 IsCommTypeLine(lines[0]) ? "is this a DOOR32.SYS?" : ""};
}

std::optional<Fault> Door32SysFault(const std::vector<std::string>& lines) {
    const std::string question = IsPortLine(lines[0]) ? "is this a DOOR.SYS?" : "";
    if (!IsCommTypeLine(lines[0])) return Fault{1, "not a comm type (0, 1 or 2)", question};
    if (!IsHandleLine(lines[1])) return Fault{2, "not a handle number", question};
    return std::nullopt;
}

}  // namespace

void RequireShape(DropFileType type, std::string_view bytes, const std::filesystem::path& path,
                  int line) {
    if (type != kDoorSys && type != kDoor32Sys) return;
    std::vector<std::string> lines = text::SplitLines(bytes.substr(0, bytes.find('\x1a')));
    // The checks index lines[0] and lines[1] unguarded, so a missing line is added as an empty one
    // and reported as "nothing".
    lines.resize(std::max<std::size_t>(lines.size(), 2));
    for (std::string& text : lines)
        text = std::string(text::Trim(text));
    const std::optional<Fault> fault =
        type == kDoorSys ? DoorSysFault(lines) : Door32SysFault(lines);
    if (!fault) return;
    const std::string held = lines[fault->line - 1];
    std::string what = path.string() + ": line " + std::to_string(fault->line) + " holds " +
                       (held.empty() ? "nothing" : Quoted(held)) + ", " + fault->expected;
    if (!fault->question.empty()) what += ": " + fault->question;
    throw ConfigurationError(what, path, {}, std::make_error_code(std::errc::illegal_byte_sequence),
                             line);
}

}  // namespace dropfiles::internal
