// The door as a BBS starts it for a caller: a DOOR.SYS drop file, the caller on a serial
// line (a pty named by the COM1 setting), on a socket handed over with /FD, or on a real
// linked tty pair made by socat; the door's own terminal is the sysop's console.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {

using namespace std::chrono_literals;

class RemoteSession : public testing::Test {
  protected:
    RemoteSession() { e2e::PrepareDoorDirectory(dir.Path()); }

    std::filesystem::path DropFile() const { return dir.Path() / "DOOR.SYS"; }

    // From the disclaimer to the main menu, on the caller's side.
    void WalkToTheMenu(e2e::Line& caller) {
        ASSERT_TRUE(caller.WaitForText("ENTERTAINMENT PURPOSES ONLY"));
        ASSERT_TRUE(caller.WaitForText("Press (ENTER) to Continue"));
        caller.Send("\r");
        ASSERT_TRUE(caller.WaitForText("Medical Information Door"));
        ASSERT_TRUE(caller.WaitForText("Press (ENTER) to Continue"));
        caller.Send("\r");
        ASSERT_TRUE(caller.WaitForText("Your choice:"));
    }

    // The door for a DOOR.SYS caller on the pty line, named by the COM1 setting.
    e2e::Process StartOnSerialLine(e2e::CallerLine& caller, const std::string& graphics = "GR",
                                   const std::string& fakeTime = {}) {
        e2e::WriteFile(DropFile(), e2e::DoorSys("COM1:", graphics));
        e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "COM1=" + caller.DevicePath() + "\r\n");
        return e2e::Process({.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                             .workingDirectory = dir.Path(),
                             .fakeTime = fakeTime,
                             .lines = {&caller}});
    }

    e2e::TempDir dir;
};

TEST_F(RemoteSession, DoorSysCallerOnASerialLineQuits) {
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    // A minute boundary comes a few seconds into the visit, so a minute is used.
    e2e::Process door = StartOnSerialLine(caller, "GR", "2026-12-22 10:00:55");
    WalkToTheMenu(caller);
    ASSERT_TRUE(caller.WaitForText("Online pharmacy"));

    // The sysop's console shows the caller on its status bar.
    ASSERT_TRUE(door.WaitFor(
        [](const e2e::Terminal& t) {
            return t.Row(24).find("MARY ANN SMITH") != std::string::npos;
        },
        "the caller on the status bar"));
    ASSERT_TRUE(door.WaitFor(
        [](const e2e::Terminal& t) { return t.Row(25).find("10:01") != std::string::npos; },
        "the status bar at 10:01", 30s));
    caller.Send("q");
    ASSERT_TRUE(caller.WaitForText("Thank you for using"));
    ASSERT_TRUE(caller.WaitForText("Please wait while Test Board reloads."));
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(e2e::FileLine(DropFile(), 19), "59");
    EXPECT_EQ(e2e::FileLine(DropFile(), 15), "110");
    EXPECT_EQ(e2e::FileLine(DropFile(), 14), "SECRET99");  // kept for the BBS, shown nowhere
    EXPECT_EQ(door.Screen().Text().find("SECRET99"), std::string::npos);
}

// The door reads its caller's drop file once for the whole visit: a host that rewrites the file
// while the door starts cannot give the door two callers, or its terminal and its session two
// different lines.
TEST_F(RemoteSession, TheDropFileIsReadOncePerVisit) {
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::WriteFile(DropFile(), e2e::DoorSys("COM1:"));
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "COM1=" + caller.DevicePath() + "\r\n");
    e2e::FileOpens opens(DropFile());
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                       .workingDirectory = dir.Path(),
                       .lines = {&caller}});
    ASSERT_TRUE(caller.WaitForText("ENTERTAINMENT PURPOSES ONLY"));
    EXPECT_EQ(opens.Count(), 1);
    caller.HangUp();
    EXPECT_EQ(door.WaitExit(3s), e2e::Exited(0));
}

TEST_F(RemoteSession, TheDisclaimerIsInColourForAnAnsiCaller) {
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::Process door = StartOnSerialLine(caller, "NG");  // the drop file says no colour
    ASSERT_TRUE(caller.WaitForText("ENTERTAINMENT PURPOSES ONLY"));
    // The terminal answered the probe: ANSI and colour, the disclaimer in yellow.
    const std::string row = caller.Screen().Row(6);
    const auto column = static_cast<int>(row.find("This program")) + 1;
    ASSERT_GT(column, 0);
    EXPECT_EQ(caller.Screen().At(6, column).fg, 14);
    door.Signal(SIGTERM);
}

// A caller stops a title screen of dense colour art with Space while it streams over a pty read
// as fast as it comes. Every 256-byte chunk boundary of the art falls inside a colour sequence;
// the caller's terminal is left outside it all the same, and the pause after it is drawn whole.
TEST_F(RemoteSession, AStoppedTitleLeavesTheCallersTerminalOutsideEverySequence) {
    // Large enough (under the 4 MB cap) that the Space lands while the art still goes out, on a
    // pty read as fast as it comes and a machine under load.
    std::string art(8, '\xB0');
    while (art.size() < 2 * 1024 * 1024)
        art += "\xDB\xB2\xB1\xB0\x1b[0;1;33;44m";  // the sequence at offsets 4-15 of 16
    e2e::WriteFile(dir.Path() / "slv.ans", art);
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::Process door = StartOnSerialLine(caller);
    ASSERT_TRUE(caller.WaitForText("ENTERTAINMENT PURPOSES ONLY"));
    ASSERT_TRUE(caller.WaitForText("Press (ENTER) to Continue"));
    caller.Send("\r");
    ASSERT_TRUE(caller.WaitFor([](const e2e::Terminal& t) { return t.At(2, 1).cp437 == 0xDB; },
                               "the art on row 2"));
    caller.Send(" ");
    ASSERT_TRUE(caller.WaitForText("Press (ENTER) to Continue"));
    const std::string& received = caller.Received();
    ASSERT_LT(received.size(), art.size()) << "the art went out whole: no stop was tried";
    static const std::regex kWhole("\x1b\\[[0-?]*[ -/]*[@-~]|\x1b\\[[0-?]*\x18");
    EXPECT_EQ(std::regex_replace(received, kWhole, "").find('\x1b'), std::string::npos);
    for (int row = 1; row <= 23; ++row) {
        const std::string text = caller.Screen().Row(row);
        if (text.find("Press (ENTER)") == std::string::npos) continue;
        EXPECT_EQ(text.find('['), std::string::npos) << caller.Screen().Dump();
    }
    caller.HangUp();
    EXPECT_EQ(door.WaitExit(3s), e2e::Exited(0));
}

TEST_F(RemoteSession, HangingUpEndsTheDoorWithTheDropFileWritten) {
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::Process door = StartOnSerialLine(caller);
    WalkToTheMenu(caller);
    caller.HangUp();
    EXPECT_EQ(door.WaitExit(3s), e2e::Exited(0));
    EXPECT_EQ(e2e::FileLine(DropFile(), 15), "110");  // written back
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "PORTICO.ERR"));
}

TEST_F(RemoteSession, F8OnTheConsoleEndsTheVisit) {
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::Process door = StartOnSerialLine(caller);
    WalkToTheMenu(caller);
    door.SendKey(e2e::Key::F8);
    ASSERT_TRUE(caller.WaitForText("Thank you for using"));
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(e2e::FileLine(DropFile(), 15), "110");
}

TEST_F(RemoteSession, ACallerOnAHandedOverSocket) {
    e2e::CallerLine caller(e2e::LineKind::TcpSocket, {.encoding = e2e::Encoding::Cp437});
    e2e::WriteFile(DropFile(), e2e::DoorSys("COM1:"));
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "FOSSIL_FD=3\r\n");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg", "/FD"},
                       .workingDirectory = dir.Path(),
                       .handOver = {{&caller, {3}}}});
    WalkToTheMenu(caller);
    caller.Send("d");
    ASSERT_TRUE(caller.WaitForText("Enter SearchWord"));
    caller.HangUp();
    EXPECT_EQ(door.WaitExit(3s), e2e::Exited(0));
    EXPECT_EQ(e2e::FileLine(DropFile(), 15), "110");
}

// A host's own node folder, which the door's user may not write, with the drop file in it that
// it may: no temporary can be made beside the file, so the visit is written back into it in
// place, and the error log says which way it went. Root ignores modes: as root the door runs
// as an ordinary user, the folder root's.
TEST_F(RemoteSession, ADropFileInAFolderTheDoorCannotWriteIsWrittenBackInPlace) {
    namespace fs = std::filesystem;
    constexpr uid_t kDoorUser = 65534;
    const bool root = ::geteuid() == 0;
    const fs::path node = dir.Path() / "node1";
    const fs::path dropFile = node / "DOOR.SYS";
    fs::create_directory(node);
    e2e::WriteFile(dropFile, e2e::DoorSys("COM1:"));
    e2e::WriteDoorConfig(dir.Path(), dropFile.string(), "FOSSIL_FD=3\r\n");
    if (root) {
        ::chmod(dir.Path().c_str(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), kDoorUser, kDoorUser), 0) << entry.path();
        }
        ASSERT_EQ(::chown(dir.Path().c_str(), kDoorUser, kDoorUser), 0);
        ASSERT_EQ(::chown(node.c_str(), 0, 0), 0);
        ::chmod(node.c_str(), 0755);
    } else {
        ::chmod(node.c_str(), 0555);
    }
    struct stat before {};
    ASSERT_EQ(::stat(dropFile.c_str(), &before), 0);

    e2e::CallerLine caller(e2e::LineKind::TcpSocket, {.encoding = e2e::Encoding::Cp437});
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg", "/FD"},
                       .workingDirectory = dir.Path(),
                       .handOver = {{&caller, {3}}},
                       .user = root ? std::optional<uid_t>(kDoorUser) : std::nullopt});
    WalkToTheMenu(caller);
    caller.Send("q");
    ASSERT_TRUE(caller.WaitForText("Thank you for using"));
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
    if (!root) ::chmod(node.c_str(), 0755);

    EXPECT_EQ(e2e::FileLine(dropFile, 15), "110");  // written back
    EXPECT_EQ(e2e::FileLine(dropFile, 14), "SECRET99");
    struct stat after {};
    ASSERT_EQ(::stat(dropFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a replacement
    EXPECT_EQ(std::distance(fs::directory_iterator(node), fs::directory_iterator()), 1);
    const std::string log = e2e::ReadFile(dir.Path() / "PORTICO.ERR");
    EXPECT_NE(log.find("  DOOR.SYS written back in place, not replaced: cannot create " +
                       dropFile.string() + ".tmp"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": Permission denied\r\n"), std::string::npos) << log;
}

TEST_F(RemoteSession, ACallerOnStdioLikeALinuxBbsHandsItOver) {
    // The caller is the door's own pty, in cooked mode with echo, as BBS hosts hand it over;
    // the console is then headless.
    e2e::WriteFile(DropFile(), e2e::DoorSys("COM1:"));
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg", "/fd"},
                       .workingDirectory = dir.Path(),
                       .console = {.encoding = e2e::Encoding::Cp437}});
    WalkToTheMenu(door);
    door.Send("g");
    ASSERT_TRUE(door.WaitForText("Salvia Online Pharmacy"));
    door.HangUp();  // SIGHUP and EOF
    EXPECT_EQ(door.WaitExit(3s), e2e::Exited(0));
    EXPECT_EQ(e2e::FileLine(DropFile(), 15), "110");
}

TEST_F(RemoteSession, ARealSerialLinePeerMadeBySocat) {
    const std::filesystem::path doorSide = dir.Path() / "ttyDOOR";
    const std::filesystem::path callerSide = dir.Path() / "ttyCALLER";
    e2e::Process socat({.argv = {"socat", "pty,raw,echo=0,link=" + doorSide.string(),
                                 "pty,raw,echo=0,link=" + callerSide.string()}});
    for (int i = 0;
         i < 200 && !(std::filesystem::exists(doorSide) && std::filesystem::exists(callerSide));
         ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(std::filesystem::exists(callerSide));
    e2e::CallerLine caller(callerSide, {.encoding = e2e::Encoding::Cp437});
    e2e::WriteFile(DropFile(), e2e::DoorSys("COM1:"));
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "COM1=" + doorSide.string() + "\r\n");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                       .workingDirectory = dir.Path(),
                       .lines = {&caller}});
    WalkToTheMenu(caller);
    caller.Send("Q");
    ASSERT_TRUE(caller.WaitForText("Thank you for using"));
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(e2e::FileLine(DropFile(), 15), "110");
    socat.Signal(SIGTERM);
}

}  // namespace
