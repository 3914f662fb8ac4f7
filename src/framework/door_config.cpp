#include "framework/door_config.h"

#include <charconv>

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
    config.lines = text::SplitLines(platform::ReadBoundedFile(path, kConfigFileLimit));
    return config;
}

namespace {

// A descriptor number: decimal digits only, as a BBS's door line passes it.
std::optional<int> DescriptorNumber(std::string_view value) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() ||
        value.front() == '-') {
        return std::nullopt;
    }
    return number;
}

}  // namespace

DoorSettings ParseSettings(const std::vector<std::string>& lines) {
    DoorSettings settings;
    for (std::size_t i = 6; i < lines.size(); ++i) {
        const std::string_view line = text::Trim(lines[i]);
        if (line.empty() || line.front() == ';') continue;
        const auto equals = line.find('=');
        const std::string name = text::ToUpper(text::Trim(line.substr(0, equals)));
        const std::string value = equals == std::string_view::npos
                                      ? ""
                                      : std::string(text::Trim(line.substr(equals + 1)));
        if (name == "SYSOP_LOGIN") {
            settings.sysopLogin = value;
        } else if (name == "FOSSIL_FD") {
            if (const auto fd = DescriptorNumber(value)) {
                settings.fossilFd = *fd;
            } else {
                settings.malformed.push_back({name + "=" + value, "not a descriptor number"});
            }
        } else if (name == "CONSOLE") {
            settings.console = value;
        } else if (name.size() > 3 && name.starts_with("COM") &&
                   name.find_first_not_of("0123456789", 3) == std::string::npos &&
                   text::Val(name.substr(3)) >= 1 && text::Val(name.substr(3)) <= 15) {
            settings.comDevices[static_cast<int>(text::Val(name.substr(3)))] = value;
            if (value.empty()) settings.malformed.push_back({name + "=", "names no device"});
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
