/*
 * Reads the configuration file into lines, turns those from the seventh on into typed settings,
 * and fills the session record from the first four. ParseSettings feeds the file's lines and then
 * the command line's words through ApplySetting, so a later value replaces an earlier one. A value
 * that cannot be used throws nothing: it is noted in the settings for the caller to act on.
 * ApplyConfig comes last, since it needs the parsed settings as well as the raw lines.
 */
#include "framework/door_config.h"

#include <charconv>

#include "platform/files.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace portico {

std::string DoorSettings::DeviceForPort(int port) const {
    // A configured entry wins even when its device is empty. Without one the number drops by one,
    // because Linux counts serial ports from 0: port 1 gives /dev/ttyS0.
    const auto it = comDevices.find(port);
    if (it != comDevices.end()) return it->second;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::optional<std::string> DoorConfig::Line(std::size_t n) const {
    // n is unsigned, so the first test catches 0, which would otherwise wrap round in n - 1.
    if (n < 1 || n > lines.size()) return std::nullopt;
    return lines[n - 1];
}

DoorConfig ReadDoorConfig(const std::filesystem::path& path) {
    DoorConfig config;
    config.lines = text::SplitLines(platform::ReadBoundedFile(path, kConfigFileLimit));
    return config;
}

namespace {

// A descriptor number: decimal digits only, as a BBS's door line passes it.
std::optional<int> DescriptorNumber(std::string_view value) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character it cannot use and accepts a minus sign, so both need
    // their own test: "12x" leaves end short of the value's end, and "-1" parses but is refused. A
    // number too large for int sets error. The empty test comes first because front() needs a
    // character.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() ||
        value.front() == '-') {
        return std::nullopt;
    }
    return number;
}

// The IDLE_MINUTES message in ApplySetting spells this limit out as 1440, so the two must change
// together.
constexpr int kMostIdleMinutes = 24 * 60;

// One of the words a setting takes, in any case.
template <typename Value>
std::optional<Value> Choice(std::string_view value,
                            std::initializer_list<std::pair<std::string_view, Value>> words) {
    // Only the value is upper-cased, so the words in the table must be written in capitals to
    // match.
    const std::string upper = text::ToUpper(value);
    for (const auto& [word, result] : words) {
        if (upper == word) return result;
    }
    return std::nullopt;
}

constexpr int kMostNodes = 9999;

// A whole number from 1 to most, digits only.
std::optional<int> WholeNumber(std::string_view value, int most) {
    // The checks before stoi keep it from throwing: there is at least one digit, nothing but
    // digits, and at most five, which fits an int. Leading zeros count towards the length, so
    // "00012" is 12 but "000012" is refused.
    if (value.empty() || value.size() > 5 ||
        value.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int number = std::stoi(std::string(value));
    if (number < 1 || number > most) return std::nullopt;
    return number;
}

constexpr int kSlowestLine = 50;
constexpr int kFastestLine = 4'000'000;

// Bits per second, digits only, from the slowest line a terminal knows to the fastest.
std::optional<int> LineSpeed(std::string_view value) {
    // Seven digits are enough for the highest speed, and even 9999999 fits an int, so stoi cannot
    // overflow before the range is tested.
    if (value.empty() || value.size() > 7 ||
        value.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int speed = std::stoi(std::string(value));
    if (speed < kSlowestLine || speed > kFastestLine) return std::nullopt;
    return speed;
}

std::optional<std::string> NonEmpty(const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// HOST:PORT with a port of 1-65535; the host is checked when the door connects.
bool LooksLikeAddress(std::string_view value) {
    // The last colon is the separator, so a host may contain colons itself: "::1:23" has port 23.
    const auto colon = value.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view port = value.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const int number = std::stoi(std::string(port));
    // Five digits can still reach 99999, hence the range test after the length test.
    return number >= 1 && number <= 65535;
}

}  // namespace

// Parses a single line and stores its value in the matching field. A refused value leaves the
// field as it was, so a bad override keeps the file's value and adds an entry to malformed.
void ApplySetting(std::string_view line, DoorSettings& settings) {
    using Telnet = platform::TelnetPort::Mode;
    line = text::Trim(line);
    if (line.empty() || line.front() == ';') return;
    // Without an "=" the whole line becomes the name and the value is empty, so a lone "TELNET" is
    // reported as "TELNET=". The npos case must be kept apart below, as npos + 1 wraps to 0 and
    // would make the whole line the value.
    const auto equals = line.find('=');
    const std::string name = text::ToUpper(text::Trim(line.substr(0, equals)));
    const std::string value =
        equals == std::string_view::npos ? "" : std::string(text::Trim(line.substr(equals + 1)));
    // The value into field when parsed holds one, else the setting is malformed for reason.
    const auto take = [&](auto& field, auto parsed, const char* reason) {
        if (parsed) {
            field = *parsed;
        } else {
            settings.malformed.push_back({name + "=" + value, reason});
        }
    };
    if (name == "TELNET") {
        take(settings.telnet,
             Choice<Telnet>(value,
                            {{"ON", Telnet::kOn}, {"OFF", Telnet::kOff}, {"AUTO", Telnet::kAuto}}),
             "not on, off or auto");
    } else if (name == "CHARSET") {
        take(settings.charset,
             Choice<CharsetSetting>(value, {{"CP437", CharsetSetting::kCp437},
                                            {"UTF8", CharsetSetting::kUtf8},
                                            {"UTF-8", CharsetSetting::kUtf8},
                                            {"AUTO", CharsetSetting::kAuto}}),
             "not cp437, utf8 or auto");
    } else if (name == "DEL") {
        take(settings.delIsBackspace,
             Choice<bool>(value, {{"BACKSPACE", true}, {"CHARACTER", false}}),
             "not backspace or character");
    } else if (name == "IDLE_MINUTES") {
        take(settings.idleMinutes, WholeNumber(value, kMostIdleMinutes),
             "not a number of minutes from 1 to 1440");
    } else if (name == "NODE") {
        take(settings.node, WholeNumber(value, kMostNodes), "not a node number from 1 to 9999");
    } else if (name == "DROPFILE") {
        take(settings.dropFile, NonEmpty(value), "names no file");
    } else if (name == "DOOR_DIR") {
        take(settings.doorDirectory, NonEmpty(value), "names no directory");
    } else if (name == "CONNECT") {
        take(settings.connect,
             LooksLikeAddress(value) ? std::optional<std::string>(value) : std::nullopt,
             "not HOST:PORT");
    } else if (name == "SYSOP_LOGIN") {
        // No check here: an empty value is accepted and replaces the default login.
        settings.sysopLogin = value;
    } else if (name == "FOSSIL_FD") {
        take(settings.fossilFd, DescriptorNumber(value), "not a descriptor number");
    } else if (name == "CONSOLE") {
        // Even an empty value makes this optional hold something, which keeps "CONSOLE=" distinct
        // from no CONSOLE line.
        settings.console = value;
    } else if (name == "LINE_SPEED") {
        take(settings.lineSpeed, LineSpeed(value), "not bits per second from 50 to 4000000");
    } else if (name == "RUN_DIR") {
        take(settings.runDir, NonEmpty(value), "names no folder");
    } else if (name.size() > 3 && name.starts_with("COM") &&
               name.find_first_not_of("0123456789", 3) == std::string::npos &&
               text::Val(name.substr(3)) >= 1 && text::Val(name.substr(3)) <= 15) {
        // The map is keyed by number, so COM1 and COM01 share an entry. COM0 and COM16 fail the
        // range test and are listed as unknown names.
        settings.comDevices[static_cast<int>(text::Val(name.substr(3)))] = value;
        if (value.empty()) settings.malformed.push_back({name + "=", "names no device"});
    } else {
        settings.unknownNames.push_back(name);
    }
}

DoorSettings ParseSettings(const std::vector<std::string>& lines,
                           const std::vector<std::string>& overrides) {
    DoorSettings settings;
    for (std::size_t i = 6; i < lines.size(); ++i)
        ApplySetting(lines[i], settings);
    // Entries are only appended, so this count marks where the command line's begin: with two from
    // the file, those from index 2 on are flagged.
    const std::size_t fromTheFile = settings.malformed.size();
    for (const std::string& line : overrides)
        ApplySetting(line, settings);
    for (std::size_t i = fromTheFile; i < settings.malformed.size(); ++i)
        settings.malformed[i].onCommandLine = true;
    return settings;
}

std::string ReplacePlaceholders(std::string path, const platform::Environment& environment) {
    for (const char* name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
        const std::string placeholder = std::string("%") + name + "%";
        const auto at = path.find(placeholder);
        if (at == std::string::npos) continue;
        path.replace(at, placeholder.size(), environment.Get(name).value_or(""));
    }
    return path;
}

std::string ReplaceNode(std::string path, std::optional<int> node) {
    constexpr std::string_view kPlaceholder = "%NODE%";
    const std::string number = node ? std::to_string(*node) : "";
    // The search runs on an upper-cased copy and its position is applied to the original, so the
    // rest of the path keeps its case. It resumes after the inserted number: with node 3,
    // "/n%node%/d%NODE%" becomes "/n3/d%NODE%", then "/n3/d3".
    for (auto at = text::ToUpper(path).find(kPlaceholder); at != std::string::npos;
         at = text::ToUpper(path).find(kPlaceholder, at + number.size())) {
        path.replace(at, kPlaceholder.size(), number);
    }
    return path;
}

// Matches in any case, as ReplaceNode does, so it is true for exactly the paths that function
// would change.
bool NamesTheNode(std::string_view path) {
    return text::ToUpper(path).find("%NODE%") != std::string::npos;
}

void ApplyConfig(const DoorConfig& config, const DoorSettings& settings,
                 const platform::Environment& environment, dropfiles::SessionInfo& session) {
    const auto line = [&](std::size_t n) {
        // A line the file does not have reads as empty, so a short file gives empty names rather
        // than an error.
        return std::string(text::Trim(config.Line(n).value_or("")));
    };
    // Line 1 is upper-cased, as the DOS door read it; DROPFILE keeps its case, as Linux paths
    // have one (both are found ignoring case).
    const std::string path = settings.dropFile.empty() ? text::ToUpper(line(1)) : settings.dropFile;
    // The environment goes first, so a %NODE% that arrives inside a variable's value is still
    // replaced by the node.
    session.dropFilePath = ReplaceNode(ReplacePlaceholders(path, environment), settings.node);
    session.bbsName = line(2);
    session.sysopFirstName = line(3);
    session.sysopLastName = line(4);
    session.sysopName = session.sysopFirstName + " " + session.sysopLastName;
}

}  // namespace portico
