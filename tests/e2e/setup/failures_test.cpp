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
#include <functional>
#include <future>
#include <memory>
#include <optional>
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

// Empty when there is no log: the test then says what the door did instead.
LogEntry LastEntry(const fs::path& log) {
    if (!fs::exists(log)) return {};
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

// A door directory for one case: the demo, a DOOR.SYS for a caller on COM1, and whatever the
// case puts there. "@" in a case's texts stands for the directory's path.
struct FailureCase {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    std::vector<std::string> arguments;
    std::string number;  // as the log line writes it, "#  53  in Line 0 "
    std::string detail;
    // On standard output, which may be the caller's line until the drop file names it: the one
    // plain line of a start that failed; nothing when the line named could not be opened.
    std::string out = "This door is not available; the sysop has been told.\r\n";
};

std::string At(std::string text, const fs::path& directory) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, directory.string());
        at += directory.string().size();
    }
    return text;
}

void Config(const fs::path& directory, const std::string& dropFile, const std::string& settings) {
    e2e::WriteFile(directory / "door.cfg",
                   dropFile + "\r\nTest Board\r\nJane\r\nDoe\r\n1\r\n1\r\n" + settings);
}

const FailureCase kFailures[] = {
    {"a missing configuration file",
     [](const fs::path&) {},
     {"nothere.cfg"},
     "#  53  in Line 0 ",
     "cannot open @/nothere.cfg: No such file or directory"},
    {"a FIFO for a configuration file",
     [](const fs::path& d) { ::mkfifo((d / "door.cfg").c_str(), 0600); },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "cannot read @/door.cfg (a FIFO): not a regular file"},
    {"a configuration file linked to /dev/zero",
     [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "door.cfg"); },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "cannot read @/door.cfg (a character device): not a regular file"},
    {"a directory for a configuration file",
     [](const fs::path& d) { fs::create_directory(d / "door.cfg"); },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "cannot read @/door.cfg (a directory): not a regular file"},
    {"a configuration file too large",
     [](const fs::path& d) { Config(d, "DOOR.SYS", std::string(100'000, ';') + "\r\n"); },
     {"door.cfg"},
     "#  14  in Line 0 ",
     "cannot read @/door.cfg (more than 65536 bytes): File too large"},
    {"FOSSIL_FD not a number",
     [](const fs::path& d) { Config(d, "DOOR.SYS", "FOSSIL_FD=abc\r\n"); },
     {"door.cfg", "/FD"},
     "#  5  in Line 0 ",
     "FOSSIL_FD=abc in @/door.cfg: not a descriptor number"},
    {"a handed-over line that is not there",
     [](const fs::path& d) { Config(d, "DOOR.SYS", "FOSSIL_FD=9\r\n"); },
     {"door.cfg", "/FD"},
     "#  52  in Line 0 ",
     "the handed-over line FOSSIL_FD=9 is not an open descriptor: Bad file descriptor",
     ""},
    {"a COM device that is missing",
     [](const fs::path& d) { Config(d, "DOOR.SYS", "COM1=" + d.string() + "/ttyUSB9\r\n"); },
     {"door.cfg"},
     "#  53  in Line 0 ",
     "cannot open serial port @/ttyUSB9: No such file or directory",
     ""},
    {"a COM device that is no terminal",
     [](const fs::path& d) { Config(d, "DOOR.SYS", "COM1=/dev/zero\r\n"); },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "serial port /dev/zero is not a terminal: Inappropriate ioctl for device",
     ""},
    {"a directory as the COM device",
     [](const fs::path& d) {
         fs::create_directory(d / "ttyS9");
         Config(d, "DOOR.SYS", "COM1=" + (d / "ttyS9").string() + "\r\n");
     },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "cannot open serial port @/ttyS9: Is a directory",
     ""},
    {"a FIFO as the COM device",
     [](const fs::path& d) {
         ::mkfifo((d / "ttyS9").c_str(), 0600);
         Config(d, "DOOR.SYS", "COM1=" + (d / "ttyS9").string() + "\r\n");
     },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "serial port @/ttyS9 is not a terminal: Inappropriate ioctl for device",
     ""},
    {"a symbolic-link loop as the COM device",
     [](const fs::path& d) {
         fs::create_symlink(d / "ttyS9", d / "ttyS9");
         Config(d, "DOOR.SYS", "COM1=" + (d / "ttyS9").string() + "\r\n");
     },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "cannot open serial port @/ttyS9: Too many levels of symbolic links",
     ""},
    {"a regular file as the COM device",
     [](const fs::path& d) {
         e2e::WriteFile(d / "ttyS9", "");
         Config(d, "DOOR.SYS", "COM1=" + (d / "ttyS9").string() + "\r\n");
     },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "serial port @/ttyS9 is not a terminal: Inappropriate ioctl for device",
     ""},
    {"a symbolic-link loop as the configuration file",
     [](const fs::path& d) { fs::create_symlink(d / "door.cfg", d / "door.cfg"); },
     {"door.cfg"},
     "#  75  in Line 0 ",
     "cannot open @/door.cfg: Too many levels of symbolic links"},
    {"a COM setting without a device",
     [](const fs::path& d) { Config(d, "DOOR.SYS", "COM1=\r\n"); },
     {"door.cfg"},
     "#  5  in Line 0 ",
     "COM1= in @/door.cfg: names no device"},
    {"a missing drop file",
     [](const fs::path& d) {
         fs::remove(d / "DOOR.SYS");
         Config(d, "DOOR.SYS", "");
     },
     {"door.cfg"},
     "#  53  in Line 30 ",
     "cannot open @/DOOR.SYS: No such file or directory"},
    {"a FIFO for a drop file",
     [](const fs::path& d) {
         fs::remove(d / "DOOR.SYS");
         ::mkfifo((d / "DOOR.SYS").c_str(), 0600);
         Config(d, "DOOR.SYS", "");
     },
     {"door.cfg"},
     "#  75  in Line 30 ",
     "cannot read @/DOOR.SYS (a FIFO): not a regular file"},
    {"a drop file linked to /dev/zero",
     [](const fs::path& d) {
         fs::remove(d / "DOOR.SYS");
         fs::create_symlink("/dev/zero", d / "DOOR.SYS");
         Config(d, "DOOR.SYS", "");
     },
     {"door.cfg"},
     "#  75  in Line 30 ",
     "cannot read @/DOOR.SYS (a character device): not a regular file"},
    {"a drop file with a 2 MB name",
     [](const fs::path& d) {
         std::string door = e2e::DoorSys("COM1:");
         door.insert(door.find("MARY ANN SMITH"), std::string(2'000'000, 'N'));
         e2e::WriteFile(d / "DOOR.SYS", door);
         Config(d, "DOOR.SYS", "");
     },
     {"door.cfg"},
     "#  14  in Line 30 ",
     "cannot read @/DOOR.SYS (more than 1048576 bytes): File too large"},
    {"an empty drop file",
     [](const fs::path& d) {
         e2e::WriteFile(d / "DOOR.SYS", "");
         Config(d, "DOOR.SYS", "");
     },
     {"door.cfg"},
     "#  62  in Line 30 ",
     "cannot read @/DOOR.SYS: the file is empty"},
    {"a binary drop file",
     [](const fs::path& d) {
         e2e::WriteFile(d / "DOOR.SYS", std::string("COM1:\r\n\x7f"
                                                    "ELF\x02\x01\x01\0\0",
                                                    15));
         Config(d, "DOOR.SYS", "");
     },
     {"door.cfg"},
     "#  54  in Line 30 ",
     "cannot read @/DOOR.SYS: not a text file (byte 0 at offset 14)"},
    {"a drop file of no known kind",
     [](const fs::path& d) { Config(d, "DROP.TXT", ""); },
     {"door.cfg"},
     "#  64  in Line 0 ",
     "cannot use @/DROP.TXT: not the name of a drop file the door reads (DOOR.SYS, "
     "DORINFOx.DEF, ...)"},
};

// Every case at once, each in a door directory of its own: a door pauses over its notices.
TEST(DoorFailures, EachSaysWhatToFix) {
    struct Outcome {
        e2e::CommandResult run;
        LogEntry entry;
        fs::path directory;
    };
    std::vector<std::unique_ptr<e2e::TempDir>> directories;
    std::vector<std::future<Outcome>> outcomes;
    for (const FailureCase& c : kFailures) {
        directories.push_back(std::make_unique<e2e::TempDir>());
        const fs::path directory = directories.back()->Path();
        e2e::PrepareDoorDirectory(directory);
        e2e::WriteFile(directory / "DOOR.SYS", e2e::DoorSys("COM1:"));
        c.arrange(directory);
        std::vector<std::string> argv = c.arguments;
        argv.insert(argv.begin(), e2e::ProgramPath("salvia"));
        outcomes.push_back(std::async(std::launch::async, [argv, directory] {
            Outcome outcome{
                e2e::RunCommand({.argv = argv, .workingDirectory = directory}), {}, directory};
            outcome.entry = LastEntry(directory / "PORTICO.ERR");
            return outcome;
        }));
    }
    std::vector<Outcome> done;
    for (auto& outcome : outcomes)
        done.push_back(outcome.get());
    for (std::size_t i = 0; i < done.size(); ++i) {
        const FailureCase& c = kFailures[i];
        SCOPED_TRACE(c.name);
        const Outcome& outcome = done[i];
        const std::string detail = At(c.detail, outcome.directory);
        EXPECT_EQ(outcome.run.status, e2e::Exited(1));
        EXPECT_EQ(outcome.run.err, "salvia: " + detail + "\n");
        EXPECT_EQ(outcome.run.out, c.out);
        EXPECT_EQ(outcome.entry.line.substr(0, 16), "Portico: ERROR #") << outcome.entry.line;
        EXPECT_NE(outcome.entry.line.find(c.number), std::string::npos) << outcome.entry.line;
        EXPECT_EQ(outcome.entry.detail, "  " + detail);
        // Refused, not read: a FIFO would have held the door, /dev/zero flooded it.
        EXPECT_LT(outcome.run.cpuTime, 1s);
        EXPECT_LT(outcome.run.maxResidentKilobytes, e2e::MemoryLimitKilobytes(16 * 1024));
    }
}

// Root reads any file: as root, the test runs the door as nobody, in a door directory that
// belongs to nobody, as a host runs its doors under a user of their own.
TEST_F(DoorFailure, PermissionDeniedIsToldApart) {
    e2e::WriteFile(Path("locked.cfg"), "DOOR.SYS\r\n");
    fs::permissions(Path("locked.cfg"), fs::perms::none);
    std::optional<e2e::UserAndGroup> user;
    if (e2e::RunsAsAnotherUser()) {
        user = e2e::kNobody;
        e2e::GiveTo(dir.Path(), *user);
    }
    const e2e::CommandResult run =
        e2e::RunCommand({.argv = {e2e::ProgramPath("salvia"), "locked.cfg"},
                         .workingDirectory = dir.Path(),
                         .user = user});
    EXPECT_EQ(run.status, e2e::Exited(1));
    EXPECT_EQ(run.err,
              "salvia: cannot open " + Path("locked.cfg").string() + ": Permission denied\n");
    EXPECT_NE(LastEntry(Path("PORTICO.ERR")).line.find("#  70  in Line 0 "), std::string::npos);
}

// Under a host the door's standard input, output and error are the caller's pty: the failure
// goes to the error log only, and the caller's line gets one plain line where it is open.
TEST_F(DoorFailure, NothingReachesTheCallerOnAHandedOverLine) {
    e2e::WriteFile(Path("DOOR.SYS"), e2e::DoorSys("COM1:"));
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "FOSSIL_FD=9\r\n");
    e2e::WriteFile(Path("gone.cfg"), "node9/DOOR.SYS\r\nTest Board\r\nJane\r\nDoe\r\n");
    const std::string notice = "This door is not available; the sysop has been told.\r\r\n";
    const struct {
        const char* config;
        std::string detail;
        std::string received;  // by the caller, through the pty's CR LF
    } cases[] = {
        {"nothere.cfg",
         "  cannot open " + Path("nothere.cfg").string() + ": No such file or directory", notice},
        // The line itself is not there.
        {"door.cfg",
         "  the handed-over line FOSSIL_FD=9 is not an open descriptor: Bad file descriptor", ""},
        // Line 1 is upper-cased, and a path that is not there keeps that spelling.
        {"gone.cfg",
         "  cannot open " + Path("NODE9/DOOR.SYS").string() + ": No such file or directory",
         notice},
    };
    for (const auto& [config, detail, received] : cases) {
        SCOPED_TRACE(config);
        e2e::CallerLine caller(e2e::LineKind::Pty);
        e2e::Process door({.argv = {e2e::ProgramPath("salvia"), config, "/FD"},
                           .workingDirectory = dir.Path(),
                           .handOver = {{&caller, {0, 1, 2}}}});
        EXPECT_EQ(door.WaitExit(), e2e::Exited(1));
        caller.Pump();
        EXPECT_EQ(caller.Received(), received);
        EXPECT_EQ(door.Received(), "") << "the console is the caller's terminal here: none";
        EXPECT_EQ(LastEntry(Path("PORTICO.ERR")).detail, detail);
    }
}

}  // namespace

namespace {

// A door started where its database is not: the caller finds no records and the visit goes
// on; the error log names the file the door looked for, and no empty database is left behind.
TEST_F(DoorFailure, AMissingDatabaseReadsAsNoRecordsAndIsNamedInTheLog) {
    fs::remove(Path("salvia.dat"));
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path()});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    door.Send("b");
    ASSERT_TRUE(door.WaitForText("Records range from 1 to  0"));
    door.Send("1\r");
    ASSERT_TRUE(door.WaitForText("NO SUCH RECORD"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    door.Send("a");
    ASSERT_TRUE(door.WaitForText("Enter Symptom #1"));
    door.Send("fever\rcough\r");
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    door.Send("q");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(LastEntry(Path("PORTICO.ERR")).detail,
              "  cannot open " + Path("salvia.dat").string() +
                  ": No such file or directory; the caller was shown no records");
    EXPECT_FALSE(fs::exists(Path("salvia.dat")));
}

}  // namespace
