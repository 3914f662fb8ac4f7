// salvia-dropfile must say what the door makes of a start-up: for every drop file of
// tests/data/dropfiles (the enigma set is what a real Linux host wrote), the tool's report
// is the report of the session the door started with, and where the door stops, the tool
// stops with the same error number and line, or refuses as quietly. The configuration file
// is named in another case than the one on disk, as the door finds names ignoring case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/door_fixture.h"
#include "text/basic_number.h"
#include "tools/dropfile/inspection.h"

namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Fixture(const std::string& name) {
    const char* source = std::getenv("SALVIA_SOURCE_DIR");
    const fs::path root = source ? fs::path(source) : fs::path(SALVIA_SOURCE_DIR_FALLBACK);
    return ReadFile(root / "tests" / "data" / "dropfiles" / name);
}

struct Case {
    const char* name;
    const char* dropFileLine;                                // line 1 of the configuration file
    std::vector<std::pair<const char*, const char*>> files;  // fixture, name in the directory
    const char* found;  // where the drop file is, in the directory; empty when it stops
};

const Case kCases[] = {
    {"DOOR.SYS", "door.sys", {{"door_sys/DOOR.SYS", "DOOR.SYS"}}, "DOOR.SYS"},
    {"CALLINFO.BBS", "CALLINFO.BBS", {{"callinfo/CALLINFO.BBS", "callinfo.bbs"}}, "callinfo.bbs"},
    {"USERINFO.DAT",
     "wc/userinfo.dat",
     {{"door_sys/DOOR.SYS", "wc/DOOR.SYS"}, {"userinfo/USERINFO.DAT", "wc/USERINFO.DAT"}},
     "wc/USERINFO.DAT"},
    {"DORINFO1.DEF", "DORINFO1.DEF", {{"dorinfo/DORINFO1.DEF", "DORINFO1.DEF"}}, "DORINFO1.DEF"},
    {"SFDOORS.DAT", "SFDOORS.DAT", {{"sfdoors/SFDOORS.DAT", "SFDOORS.DAT"}}, "SFDOORS.DAT"},
    {"TRIBBS.SYS", "TRIBBS.SYS", {{"tribbs/TRIBBS.SYS", "TRIBBS.SYS"}}, "TRIBBS.SYS"},
    {"GTUSER.BBS", "GTUSER.BBS", {{"gtuser/GTUSER.BBS", "GTUSER.BBS"}}, "GTUSER.BBS"},
    {"PCBOARD.SYS",
     "PCBOARD.SYS",
     {{"pcboard/PCBOARD.SYS", "PCBOARD.SYS"},
      {"pcboard/PCBOARD.DAT", "PCBOARD.DAT"},
      {"pcboard/USERS", "USERS"}},
     "PCBOARD.SYS"},
    {"USERS.SYS",
     "USERS.SYS",
     {{"pcboard/PCBOARD.SYS", "PCBOARD.SYS"},
      {"pcboard/PCBOARD.DAT", "PCBOARD.DAT"},
      {"pcboard/USERS", "USERS"},
      {"pcboard/USERS.SYS", "USERS.SYS"}},
     "USERS.SYS"},
    {"the host's DOOR.SYS",
     "enigma/node1/DOOR.SYS",
     {{"enigma/DOOR.SYS", "enigma/node1/DOOR.SYS"}},
     "enigma/node1/DOOR.SYS"},
    {"the host's DORINFO1.DEF",
     "enigma/node1/DORINFO1.DEF",
     {{"enigma/DORINFO1.DEF", "enigma/node1/DORINFO1.DEF"}},
     "enigma/node1/DORINFO1.DEF"},
    {"the host's door32.sys",
     "enigma/node1/door32.sys",
     {{"enigma/door32.sys", "enigma/node1/door32.sys"}},
     "enigma/node1/door32.sys"},
    {"a drop file that is not there", "DOOR.SYS", {}, ""},
    {"a PCBOARD.SYS short of its record",
     "PCBOARD.SYS",
     {{"gtuser/GTUSER.BBS", "PCBOARD.SYS"}},
     ""},
};

// What the door does with the directory: the report of its session, or how it stopped.
std::string DoorVerdict(fakes::Machine& machine, const fs::path& found) {
    portico::Door door{machine.Platform()};
    bool started = false;
    portico::RunSession(door, [&] {
        door.StartSession(fakes::LoadStartUp(machine, door, "door.cfg"));
        started = true;
    });
    if (started) {
        return salvia_dropfile::TextReport(salvia_dropfile::SessionReport(door.Session(), found));
    }
    const fs::path log = machine.directory.Path() / "PORTICO.ERR";
    if (!fs::exists(log)) return "refused";
    const std::string logged = ReadFile(log);
    return "stopped: " + logged.substr(0, logged.find("  ON "));
}

// The same from what the tool says.
std::string ToolVerdict(fakes::Machine& machine) {
    const salvia_dropfile::Inspection inspection = salvia_dropfile::Inspect(
        {"door.cfg", machine.environment, machine.directory.Path()}, machine.clock.Now());
    if (inspection.status == 0) return salvia_dropfile::TextReport(inspection.fields);
    const auto at = inspection.failure.find("(error ");
    if (at == std::string::npos) return "refused";
    int number = 0, line = 0;
    EXPECT_EQ(std::sscanf(inspection.failure.c_str() + at, "(error %d in line %d)", &number, &line),
              2);
    return "stopped: Portico: ERROR # " + text::Str(number) + " " + " in Line" + text::Str(line);
}

TEST(DropfileToolAgreement, TheToolSaysWhatTheDoorMakesOfEveryFixture) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fakes::Machine machine;
        const fs::path dir = machine.directory.Path();
        fs::create_directories(dir / "wc");
        fs::create_directories(dir / "enigma" / "node1");
        for (const auto& [fixture, name] : c.files)
            std::ofstream(dir / name, std::ios::binary) << Fixture(fixture);
        machine.directory.Write("DOOR.CFG", std::string(c.dropFileLine) +
                                                "\r\nHerbal BBS\r\nSysop\r\nJones\r\n2\r\n3\r\n");

        const std::string tool = ToolVerdict(machine);
        const fs::path found = *c.found ? dir / c.found : fs::path();
        EXPECT_EQ(tool, DoorVerdict(machine, found));
        if (*c.found) {
            EXPECT_NE(tool.find("resolvedPath: " + found.string() + "\n"), std::string::npos)
                << tool;
        }
    }
}

TEST(DropfileToolAgreement, AMissingConfigurationFileStopsBothWithError53) {
    fakes::Machine machine;
    const std::string tool = ToolVerdict(machine);
    EXPECT_EQ(tool, "stopped: Portico: ERROR #  53  in Line 0");
    EXPECT_EQ(tool, DoorVerdict(machine, {}));
}

}  // namespace
