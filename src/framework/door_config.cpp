#include "framework/door_config.h"

#include "platform/files.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace portico {

std::string DoorSettings::DeviceForPort(int port) const {
    const auto it = comDevices.find(port);
    if (it != comDevices.end()) return it->second;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::optional<std::string> DoorConfig::Line(std::size_t n) const {
    if (n < 1 || n > lines.size()) return std::nullopt;
    return lines[n - 1];
}

DoorConfig ReadDoorConfig(const std::filesystem::path& path) {
    DoorConfig config;
    config.lines = text::SplitLines(platform::ReadWholeFile(path));
    return config;
}

namespace {

constexpr int kMostIdleMinutes = 24 * 60;

// One of the words a setting takes, in any case.
template <typename Value>
std::optional<Value> Choice(std::string_view value,
                            std::initializer_list<std::pair<std::string_view, Value>> words) {
    const std::string upper = text::ToUpper(value);
    for (const auto& [word, result] : words) {
        if (upper == word) return result;
    }
    return std::nullopt;
}

std::optional<int> WholeMinutes(std::string_view value) {
    if (value.empty() || value.size() > 4 ||
        value.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int minutes = std::stoi(std::string(value));
    if (minutes < 1 || minutes > kMostIdleMinutes) return std::nullopt;
    return minutes;
}

// HOST:PORT with a port of 1-65535; the host is checked when the door connects.
bool LooksLikeAddress(std::string_view value) {
    const auto colon = value.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view port = value.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const int number = std::stoi(std::string(port));
    return number >= 1 && number <= 65535;
}

}  // namespace

DoorSettings ParseSettings(const std::vector<std::string>& lines) {
    using Telnet = platform::TelnetPort::Mode;
    DoorSettings settings;
    for (std::size_t i = 6; i < lines.size(); ++i) {
        const std::string_view line = text::Trim(lines[i]);
        if (line.empty() || line.front() == ';') continue;
        const auto equals = line.find('=');
        const std::string name = text::ToUpper(text::Trim(line.substr(0, equals)));
        const std::string value = equals == std::string_view::npos
                                      ? ""
                                      : std::string(text::Trim(line.substr(equals + 1)));
        const auto take = [&](auto& field, auto parsed) {
            if (parsed) {
                field = *parsed;
            } else {
                settings.badValues.push_back(name + "=" + value);
            }
        };
        if (name == "TELNET") {
            take(settings.telnet,
                 Choice<Telnet>(
                     value, {{"ON", Telnet::kOn}, {"OFF", Telnet::kOff}, {"AUTO", Telnet::kAuto}}));
        } else if (name == "CHARSET") {
            take(settings.charset,
                 Choice<CharsetSetting>(value, {{"CP437", CharsetSetting::kCp437},
                                                {"UTF8", CharsetSetting::kUtf8},
                                                {"UTF-8", CharsetSetting::kUtf8},
                                                {"AUTO", CharsetSetting::kAuto}}));
        } else if (name == "DEL") {
            take(settings.delIsBackspace,
                 Choice<bool>(value, {{"BACKSPACE", true}, {"CHARACTER", false}}));
        } else if (name == "IDLE_MINUTES") {
            take(settings.idleMinutes, WholeMinutes(value));
        } else if (name == "CONNECT") {
            take(settings.connect,
                 LooksLikeAddress(value) ? std::optional<std::string>(value) : std::nullopt);
        } else if (name == "SYSOP_LOGIN") {
            settings.sysopLogin = value;
        } else if (name == "FOSSIL_FD") {
            settings.fossilFd = text::ValInt16(value);
        } else if (name == "CONSOLE") {
            settings.console = value;
        } else if (name.size() > 3 && name.starts_with("COM") &&
                   name.find_first_not_of("0123456789", 3) == std::string::npos &&
                   text::Val(name.substr(3)) >= 1 && text::Val(name.substr(3)) <= 15) {
            settings.comDevices[static_cast<int>(text::Val(name.substr(3)))] = value;
        } else {
            settings.unknownNames.push_back(name);
        }
    }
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

void ApplyConfig(const DoorConfig& config, const platform::Environment& environment,
                 dropfiles::SessionInfo& session) {
    const auto line = [&](std::size_t n) {
        return std::string(text::Trim(config.Line(n).value_or("")));
    };
    session.dropFilePath = ReplacePlaceholders(text::ToUpper(line(1)), environment);
    session.bbsName = line(2);
    session.sysopFirstName = line(3);
    session.sysopLastName = line(4);
    session.sysopName = session.sysopFirstName + " " + session.sysopLastName;
}

}  // namespace portico
