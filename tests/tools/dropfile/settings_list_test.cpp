// The settings the door knows are listed in three places a sysop reads or meets: the manual
// page salvia(1), salvia-dropfile's settings in force, and the configuration file's parser.
// All three follow the one setting table; this holds each against it, name by name and in
// order, so that a setting added, dropped or listed twice anywhere shows here.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/door_config.h"
#include "framework/setting_table.h"
#include "platform/environment.h"
#include "tools/dropfile/preflight.h"
#include "tools/dropfile/report.h"

namespace {
namespace fs = std::filesystem;

fs::path SourceDir() {
    const char* source = std::getenv("SALVIA_SOURCE_DIR");
    return source ? fs::path(source) : fs::path(SALVIA_SOURCE_DIR_FALLBACK);
}

std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (const portico::Setting& setting : portico::SettingTable())
        names.emplace_back(setting.name);
    return names;
}

// The words of a font macro's line (".BI COM n = device"), run together as the page shows
// them: "COMn=device".
std::string Joined(const std::string& line) {
    std::istringstream words(line.substr(line.find(' ') + 1));
    std::string joined;
    for (std::string word; words >> word;)
        joined += word;
    return joined;
}

// The setting of every tagged paragraph (.TP) of the page's CONFIGURATION section whose tag is
// NAME=..., in the page's order.
std::vector<std::string> ManualPageSettings(std::istream& page) {
    std::vector<std::string> names;
    bool inSection = false;
    bool tagNext = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH")) inSection = line == ".SH CONFIGURATION";
        if (!inSection) continue;
        const bool tag = tagNext;
        tagNext = line == ".TP";
        if (!tag || !(line.starts_with(".BI ") || line.starts_with(".BR "))) continue;
        const std::string joined = Joined(line);
        const auto equals = joined.find('=');
        if (equals != std::string::npos && equals > 0) names.push_back(joined.substr(0, equals));
    }
    return names;
}

TEST(SettingsList, TheManualPageListsEachSettingOnceInTheTablesOrder) {
    std::ifstream page(SourceDir() / "man" / "salvia.1");
    ASSERT_TRUE(page) << "man/salvia.1";
    EXPECT_EQ(ManualPageSettings(page), TableNames());
}

// The reader of the page itself: a setting written twice, or one the table lacks, is seen.
TEST(SettingsList, TheManualPageReaderSeesARepeatedSetting) {
    std::istringstream page(
        ".SH CONFIGURATION\n.TP\nline 1\n.TP\n.BI NODE= n\nThe node.\n"
        ".TP\n.BI COM n = device\nThe device.\n.B DROPFILE=\n.TP\n"
        ".BR TELNET= on | off\n.TP\n.BI NODE= n\n.SH FILES\n.TP\n.BI X= y\n");
    EXPECT_EQ(ManualPageSettings(page),
              (std::vector<std::string>{"NODE", "COMn", "TELNET", "NODE"}));
}

TEST(SettingsList, TheSettingsInForceListEverySettingOnceInTheTablesOrder) {
    const platform::MapEnvironment environment;
    const portico::StartUpSource source{"door.cfg", environment, "/bbs/salvia"};
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "a LOCAL session" : "a remote session");
        portico::LoadedSession loaded;
        loaded.commandLine.local = local;
        loaded.settings = portico::ParseSettings({}, {"COM2=/dev/ttyUSB0", "NODE=3"});
        std::vector<std::string> settings;
        std::map<std::string, std::string> values;
        for (const salvia_dropfile::ReportField& field :
             salvia_dropfile::SettingsInForce(source, loaded, false)) {
            // The fields before the settings name what the door makes of them, in words.
            if (std::isupper(static_cast<unsigned char>(field.name.front()))) {
                settings.push_back(field.name);
                values[field.name] = field.value;
            }
        }
        EXPECT_EQ(values["COMn"], "COM2=/dev/ttyUSB0");
        EXPECT_EQ(values["NODE"], "3");
        EXPECT_EQ(values["TELNET"], "auto");
        EXPECT_EQ(settings, TableNames());
    }
}

// Every setting of the table is one the parser takes: none of them is an unknown name, in any
// case, and each COM1 ... COM15 is COMn.
TEST(SettingsList, TheParserKnowsEverySettingOfTheTable) {
    for (const portico::Setting& setting : portico::SettingTable()) {
        std::string name(setting.name);
        if (name == "COMn") name = "com15";
        SCOPED_TRACE(name);
        const portico::DoorSettings settings = portico::ParseSettings({}, {name + "=x"});
        EXPECT_TRUE(settings.unknownNames.empty());
        const auto found = portico::FindSetting(name);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->setting.name, setting.name);
    }
    for (const char* unknown : {"COM0", "COM16", "COMn", "COM", "COM1X", "LINE SPEED", "NODES"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(portico::FindSetting(unknown));
        EXPECT_EQ(portico::ParseSettings({}, {std::string(unknown) + "=1"}).unknownNames.size(),
                  1u);
    }
}

// salvia-dropfile --help: a setting a line, then its description and default, each line
// within a terminal's 80 columns.
TEST(SettingsList, TheHelpListsEverySettingWithinEightyColumns) {
    std::istringstream help(salvia_dropfile::SettingsHelp());
    std::vector<std::string> settings;
    for (std::string line; std::getline(help, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        if (line.starts_with("  ") && line[2] != ' ')
            settings.push_back(line.substr(2, line.find(':') - 2));
    }
    EXPECT_EQ(settings, TableNames());
}

}  // namespace
