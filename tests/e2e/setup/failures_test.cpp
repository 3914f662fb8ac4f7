// Failures a sysop can cause while setting a node up, on the real door: each ends with exit
// status 1, the error log's line as it always was and a second, indented line that says what
// failed, and the same words on standard error once the console has been left; never a word
// of it on the caller's line. A FIFO or a device where a file belongs is refused at once,
// without reading it: the run costs next to no CPU time and little memory (the kernel's own
// count of what the door used, not a clock).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The last two lines of the error log: the log line and its detail.
struct LogEntry {
    std::string line;
    std::string detail;
};

LogEntry LastEntry(const fs::path& log) {
    const std::string text = e2e::ReadFile(log);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    if (lines.size() < 2) return {};
    return {lines[lines.size() - 2], lines.back()};
}

class DoorFailure : public testing::Test {
  protected:
    DoorFailure() { e2e::PrepareDoorDirectory(dir.Path()); }

    fs::path Path(const std::string& name) const { return dir.Path() / name; }

    e2e::CommandResult Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), e2e::ProgramPath("salvia"));
        return e2e::RunCommand({.argv = arguments, .workingDirectory = dir.Path()});
    }

    e2e::TempDir dir;
};

TEST_F(DoorFailure, EachFailureSaysWhatToFix) {
    const std::string d = dir.Path().string();
    ASSERT_EQ(::mkfifo(Path("fifo.cfg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Path("zero.cfg"));
    fs::create_directory(Path("folder.cfg"));
    e2e::WriteFile(Path("huge.cfg"), "DOOR.SYS\r\n" + std::string(100'000, 'x') + "\r\n");
    e2e::WriteFile(Path("DOOR.SYS"), e2e::DoorSys("COM1:"));
    const auto config = [&](const std::string& name, const std::string& settings) {
        e2e::WriteFile(Path(name),
                       "DOOR.SYS\r\nTest Board\r\nJane\r\nDoe\r\n1\r\n1\r\n" + settings);
        return name;
    };

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string number;  // as the log line writes it, "#  53  in Line 0 "
        std::string detail;
    };
    const Case cases[] = {
        {"a missing configuration file",
         {"nothere.cfg"},
         "#  53  in Line 0 ",
         "cannot open " + d + "/nothere.cfg: No such file or directory"},
        {"a FIFO for a configuration file",
         {"fifo.cfg"},
         "#  75  in Line 0 ",
         "cannot read " + d + "/fifo.cfg (a FIFO): not a regular file"},
        {"a configuration file linked to /dev/zero",
         {"zero.cfg"},
         "#  75  in Line 0 ",
         "cannot read " + d + "/zero.cfg (a character device): not a regular file"},
        {"a directory for a configuration file",
         {"folder.cfg"},
         "#  75  in Line 0 ",
         "cannot read " + d + "/folder.cfg (a directory): not a regular file"},
        {"a configuration file too large",
         {"huge.cfg"},
         "#  14  in Line 0 ",
         "cannot read " + d + "/huge.cfg (more than 65536 bytes): File too large"},
        {"FOSSIL_FD not a number",
         {config("letters.cfg", "FOSSIL_FD=abc\r\n"), "/FD"},
         "#  5  in Line 0 ",
         "FOSSIL_FD=abc in " + d + "/letters.cfg: not a descriptor number"},
        {"a handed-over line that is not there",
         {config("closed.cfg", "FOSSIL_FD=9\r\n"), "/FD"},
         "#  52  in Line 0 ",
         "the handed-over line FOSSIL_FD=9 is not an open descriptor: Bad file descriptor"},
        {"a COM device that is missing",
         {config("nodevice.cfg", "COM1=" + d + "/ttyUSB9\r\n")},
         "#  53  in Line 0 ",
         "cannot open serial port " + d + "/ttyUSB9: No such file or directory"},
        {"a COM device that is no terminal",
         {config("zero-com.cfg", "COM1=/dev/zero\r\n")},
         "#  75  in Line 0 ",
         "serial port /dev/zero is not a terminal: Inappropriate ioctl for device"},
        {"a COM setting without a device",
         {config("empty-com.cfg", "COM1=\r\n")},
         "#  5  in Line 0 ",
         "COM1= in " + d + "/empty-com.cfg: names no device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::CommandResult run = Run(c.arguments);
        EXPECT_EQ(run.status, e2e::Exited(1));
        EXPECT_EQ(run.err, "salvia: " + c.detail + "\n");
        EXPECT_EQ(run.out, "");
        const LogEntry entry = LastEntry(Path("PORTICO.ERR"));
        EXPECT_EQ(entry.line.substr(0, 16), "Portico: ERROR #") << entry.line;
        EXPECT_NE(entry.line.find(c.number), std::string::npos) << entry.line;
        EXPECT_EQ(entry.detail, "  " + c.detail);
        // Refused, not read: a FIFO would have held the door, /dev/zero flooded it.
        EXPECT_LT(run.cpuTime, 1s);
        EXPECT_LT(run.maxResidentKilobytes, 16 * 1024);
    }
}

TEST_F(DoorFailure, PermissionDeniedIsToldApart) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
    e2e::WriteFile(Path("locked.cfg"), "DOOR.SYS\r\n");
    fs::permissions(Path("locked.cfg"), fs::perms::none);
    const e2e::CommandResult run = Run({"locked.cfg"});
    EXPECT_EQ(run.status, e2e::Exited(1));
    EXPECT_EQ(run.err,
              "salvia: cannot open " + Path("locked.cfg").string() + ": Permission denied\n");
    EXPECT_NE(LastEntry(Path("PORTICO.ERR")).line.find("#  70  in Line 0 "), std::string::npos);
}

// Under a host the door's standard input, output and error are the caller's pty: the failure
// goes to the error log only, and the caller's line gets nothing at all.
TEST_F(DoorFailure, NothingReachesTheCallerOnAHandedOverLine) {
    e2e::WriteFile(Path("DOOR.SYS"), e2e::DoorSys("COM1:"));
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "FOSSIL_FD=9\r\n");
    for (const char* config : {"nothere.cfg", "door.cfg"}) {
        SCOPED_TRACE(config);
        e2e::CallerLine caller(e2e::LineKind::Pty);
        e2e::Process door({.argv = {e2e::ProgramPath("salvia"), config, "/FD"},
                           .workingDirectory = dir.Path(),
                           .handOver = {{&caller, {0, 1, 2}}}});
        EXPECT_EQ(door.WaitExit(), e2e::Exited(1));
        caller.Pump();
        EXPECT_EQ(caller.Received(), "");
        EXPECT_EQ(door.Received(), "") << "the console is the caller's terminal here: none";
        const std::string detail = LastEntry(Path("PORTICO.ERR")).detail;
        EXPECT_TRUE(detail.find(config) != std::string::npos ||
                    detail.find("FOSSIL_FD=9") != std::string::npos)
            << detail;
    }
}

}  // namespace

namespace {

// A door started where its database is not: the first feature that needs it says which file
// it looked for, on the console's banner, in the log and on the sysop's terminal once the
// console has been left; and no empty database is left behind.
TEST_F(DoorFailure, AMissingDatabaseIsNamedAndNotCreated) {
    fs::remove(Path("salvia.dat"));
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path()});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    door.Send("b");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(1));
    const std::string detail =
        "cannot open " + Path("salvia.dat").string() + ": No such file or directory";
    EXPECT_EQ(LastEntry(Path("PORTICO.ERR")).detail, "  " + detail);
    const std::string& seen = door.Received();
    const std::size_t left = seen.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "the console's screen was never left";
    // The report is on the console until the door leaves it, which may come in the same read:
    // the console as it stood then is rendered again from what the door sent.
    e2e::Terminal console;
    console.Feed(seen.substr(0, left));
    EXPECT_NE(console.Text().find("File not found  Aborting......."), std::string::npos)
        << console.Dump();
    EXPECT_NE(seen.find("salvia: " + detail, left), std::string::npos) << seen.substr(left);
    EXPECT_FALSE(fs::exists(Path("salvia.dat")));
}

}  // namespace
