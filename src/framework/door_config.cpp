/*
 * Turns the lines of a configuration file and the command line's words into settings, and fills
 * the session record from both. The lines are read first, ParseSettings then builds the settings
 * from them, and ApplyConfig needs both results. Bad settings do not stop the parsing: they are
 * collected in the settings for the caller to act on.
 */
#include "framework/door_config.h"

#include "framework/setting_table.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace portico {

std::string DoorSettings::DeviceForPort(int port) const {
    const auto it = comDevices.find(port);
    if (it != comDevices.end()) return it->second;
    // Serial devices count from 0 and COM ports from 1, so COM1 gives /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::optional<std::string> DoorConfig::Line(std::size_t n) const {
    // The test for 0 must come first, since n - 1 would wrap round to a huge index.
    if (n < 1 || n > lines.size()) return std::nullopt;
    return lines[n - 1];
}

DoorConfig ReadDoorConfig(const std::filesystem::path& path) {
    DoorConfig config;
    config.lines = text::SplitLines(platform::ReadBoundedFile(path, kConfigFileLimit));
    return config;
}

void ApplySetting(std::string_view line, DoorSettings& settings) {
    line = text::Trim(line);
    if (line.empty() || line.front() == ';') return;
    const auto equals = line.find('=');
    // Without "=" the find gives npos and substr takes the whole line, so a bare word is a name
    // with an empty value.
    const std::string name = text::ToUpper(text::Trim(line.substr(0, equals)));
    const std::string_view value =
        equals == std::string_view::npos ? "" : text::Trim(line.substr(equals + 1));
    const std::optional<FoundSetting> found = FindSetting(name);
    if (!found) {
        settings.unknownNames.push_back(name);
        return;
    }
    const auto reason = found->setting.store(value, found->index, settings);
    if (reason)
        settings.malformed.push_back({name + "=" + std::string(value), std::string(*reason)});
}

DoorSettings ParseSettings(const std::vector<std::string>& lines,
                           const std::vector<std::string>& overrides) {
    DoorSettings settings;
    for (std::size_t i = 6; i < lines.size(); ++i)
        ApplySetting(lines[i], settings);
    // Entries are appended in order, so those from this index on came from the overrides.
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
    // The search runs on an upper-cased copy, and its position is used in the path itself. It
    // resumes after the inserted number: with node 12, "/n%NODE%/%node%" becomes "/n12/%node%",
    // then "/n12/12".
    for (auto at = text::ToUpper(path).find(kPlaceholder); at != std::string::npos;
         at = text::ToUpper(path).find(kPlaceholder, at + number.size())) {
        path.replace(at, kPlaceholder.size(), number);
    }
    return path;
}

bool NamesTheNode(std::string_view path) {
    return text::ToUpper(path).find("%NODE%") != std::string::npos;
}

void ApplyConfig(const DoorConfig& config, const DoorSettings& settings,
                 const platform::Environment& environment, dropfiles::SessionInfo& session) {
    const auto line = [&](std::size_t n) {
        return std::string(text::Trim(config.Line(n).value_or("")));
    };
    // Line 1 is upper-cased, as the DOS door read it; DROPFILE keeps its case, as Linux paths
    // have one (both are found ignoring case).
    const std::string path = settings.dropFile.empty() ? text::ToUpper(line(1)) : settings.dropFile;
    // The environment goes first, so a %NODE% inside a variable's value is replaced too.
    session.dropFilePath = ReplaceNode(ReplacePlaceholders(path, environment), settings.node);
    session.bbsName = line(2);
    session.sysopFirstName = line(3);
    session.sysopLastName = line(4);
    session.sysopName = session.sysopFirstName + " " + session.sysopLastName;
}

}  // namespace portico
