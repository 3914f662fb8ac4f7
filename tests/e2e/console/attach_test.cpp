// salvia-console attached to a door that runs for a caller and has no console of its own, as
// under a Linux BBS host: the caller is the door's own pty (/FD on standard input and
// output), the viewer a second pty.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "e2e/console/console_fixture.h"

namespace {

using namespace std::chrono_literals;

class Attach : public testing::Test {
  protected:
    Attach() {
        e2e::PrepareDoorDirectory(dir.Path());
        e2e::WriteFile(dir / "DOOR.SYS", e2e::DoorSysOnNode(4));
        e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "RUN_DIR=run\r\n");
    }

    // The door, with its caller on its own terminal; its clock starts at a minute's start, so
    // a visit of a few seconds uses no minute.
    e2e::Process StartDoor() {
        return e2e::Process({.argv = {e2e::ProgramPath("salvia"), "door.cfg", "/fd"},
                             .workingDirectory = dir.Path(),
                             .fakeTime = "2026-12-22 10:00:00",
                             .console = {.encoding = e2e::Encoding::Cp437}});
    }

    // salvia-console on node 4, on a terminal with a row to spare for its own line.
    e2e::Process StartViewer(e2e::Size size = {26, 80}) {
        return e2e::Process(
            {.argv = {e2e::ProgramPath("salvia-console"), "--run-dir", (dir / "run").string(), "4"},
             .console = {.size = size}});
    }

    std::filesystem::path Socket() const { return dir / "run" / "node4.sock"; }

    e2e::TempDir dir;
};

TEST_F(Attach, TheViewerShowsTheDoorsScreenAndItsKeysAreTheSysops) {
    e2e::Process caller = StartDoor();
    ASSERT_TRUE(e2e::WalkToTheMenu(caller));
    e2e::Process viewer = StartViewer();
    ASSERT_TRUE(viewer.WaitForText("Your choice:"));
    ASSERT_TRUE(viewer.WaitForText("Node 4: MARY ANN SMITH, Main menu"));
    EXPECT_NE(viewer.Screen().Row(26).find("Ctrl-] detaches"), std::string::npos);
    EXPECT_NE(viewer.Screen().Row(24).find("MARY ANN SMITH"), std::string::npos);  // the bar
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(viewer, Socket()));
    // Only this user may reach it: the folder and the socket are the user's alone.
    struct stat folder {};
    struct stat socket {};
    ASSERT_EQ(::stat((dir / "run").c_str(), &folder), 0);
    ASSERT_EQ(::lstat(Socket().c_str(), &socket), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(socket.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(socket.st_uid, ::geteuid());

    // Down arrow: the caller loses five minutes, on the bar and in the drop file.
    viewer.SendKey(e2e::Key::Down);
    ASSERT_TRUE(viewer.WaitFor(
        [](const e2e::Terminal& t) { return t.Row(25).find(" 55 10:00") != std::string::npos; },
        "55 minutes left on the status bar"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(viewer, Socket()));

    // F10: the sysop and the caller type to each other.
    viewer.SendKey(e2e::Key::F10);
    ASSERT_TRUE(caller.WaitForText("Sysop CHAT active at 10:00"));
    viewer.Send("Hello Mary\r");
    ASSERT_TRUE(caller.WaitForText("Hello Mary"));
    // The caller answers once the sysop's line has ended, as a caller who watches the screen
    // does: a caller's key that comes in the same pass as the sysop's Enter is not taken (a
    // pass takes one key from each side, and the Enter ends the line).
    ASSERT_TRUE(caller.WaitFor(
        [](const e2e::Terminal& t) {
            for (int row = 1; row < 25; ++row) {
                if (t.Row(row).find("Hello Mary") != std::string::npos)
                    return t.Cursor().row > row && t.Cursor().column == 1;
            }
            return false;
        },
        "the sysop's line ended"));
    caller.Send("Hello sysop\r");
    ASSERT_TRUE(viewer.WaitForText("Hello sysop"));
    EXPECT_TRUE(viewer.WaitForText("Node 4: MARY ANN SMITH, Sysop chat"));
    viewer.SendKey(e2e::Key::Escape);
    ASSERT_TRUE(caller.WaitForText("Sysop CHAT ended at 10:00"));
    ASSERT_TRUE(caller.WaitForText("Press (ENTER) to Continue"));
    caller.Send("\r");
    ASSERT_TRUE(caller.WaitForText("Your choice:"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(viewer, Socket()));

    // Never a byte of the caller's or a file's on the sysop's terminal as anything but a glyph.
    EXPECT_EQ(viewer.Screen().Bells(), 0);
    caller.Send("q");
    ASSERT_TRUE(caller.WaitForText("Thank you for using"));
    EXPECT_EQ(caller.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(e2e::FileLine(dir / "DOOR.SYS", 19), "55");
    ASSERT_TRUE(viewer.WaitForText("The session on node 4 has ended. Press a key."));
    viewer.Send(" ");
    EXPECT_EQ(viewer.WaitExit(), e2e::Exited(0));
}

TEST_F(Attach, DetachReattachTwoViewersAndOneKilledMidScreen) {
    e2e::Process caller = StartDoor();
    ASSERT_TRUE(e2e::WalkToTheMenu(caller));
    {
        e2e::Process viewer = StartViewer();
        ASSERT_TRUE(viewer.WaitForText("Your choice:"));
        viewer.Send("\x1d");  // Ctrl-]
        EXPECT_EQ(viewer.WaitExit(), e2e::Exited(0));
    }
    // The door ran on untouched.
    caller.Send("d");
    ASSERT_TRUE(caller.WaitForText("Enter SearchWord"));

    e2e::Process first = StartViewer();
    e2e::Process second = StartViewer({25, 80});  // no row of its own: the line shows a while
    ASSERT_TRUE(first.WaitForText("Enter SearchWord"));
    ASSERT_TRUE(second.WaitForText("Enter SearchWord"));
    ASSERT_TRUE(second.WaitForText("Ctrl-] detaches"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(first, Socket()));
    ASSERT_TRUE(second.WaitFor(
        [](const e2e::Terminal& t) { return t.Row(25).find("HOME=Help") != std::string::npos; },
        "the status bar back on row 25"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(second, Socket()));

    // One viewer dies while the door draws a screen; the caller never notices.
    caller.Send("fever\r");
    second.Signal(SIGKILL);
    EXPECT_EQ(second.WaitExit(), e2e::Signalled(SIGKILL));
    ASSERT_TRUE(caller.WaitForText("Press Any Key for Next Page"));
    ASSERT_TRUE(first.WaitForText("Press Any Key for Next Page"));
    caller.Send("x");
    ASSERT_TRUE(caller.WaitForText("Press Any Key to Continue"));
    ASSERT_TRUE(e2e::ShowsTheDoorsScreen(first, Socket()));

    // F8 from the viewer ends the visit with the farewell.
    first.SendKey(e2e::Key::F8);
    ASSERT_TRUE(caller.WaitForText("Thank you for using"));
    ASSERT_TRUE(caller.WaitForText("Please wait while Test Board reloads."));
    EXPECT_EQ(caller.WaitExit(), e2e::Exited(0));
    ASSERT_TRUE(first.WaitForText("Thank you for using"));
    ASSERT_TRUE(first.WaitForText("The session on node 4 has ended"));
    EXPECT_EQ(e2e::FileLine(dir / "DOOR.SYS", 15), "110");  // written back
    EXPECT_FALSE(std::filesystem::exists(dir / "PORTICO.ERR"));
    EXPECT_FALSE(std::filesystem::exists(Socket()));  // the door took its socket with it
}

TEST_F(Attach, AViewerTooSmallSaysSo) {
    e2e::Process caller = StartDoor();
    ASSERT_TRUE(e2e::WalkToTheMenu(caller));
    e2e::Process viewer = StartViewer({24, 80});
    ASSERT_TRUE(viewer.WaitForText("Terminal 80 x 24 is too small: the console needs 80 x 25"));
    viewer.Resize({25, 80});
    ASSERT_TRUE(viewer.WaitForText("Your choice:"));
    viewer.Send("\x1d");
    EXPECT_EQ(viewer.WaitExit(), e2e::Exited(0));
}

}  // namespace

namespace {

// A LOCAL session on the door's own terminal, driven from a viewer elsewhere: the hot keys
// and the record editor's plain lines come from there as from the door's keyboard.
TEST(AttachToALocalSession, TheViewerTypesForTheSysop) {
    e2e::TempDir dir;
    e2e::PrepareDoorDirectory(dir.Path());
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path()});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    // Both find the run folder where the doors put it by default.
    e2e::Process viewer({.argv = {e2e::ProgramPath("salvia-console"), "1"},
                         .workingDirectory = dir.Path(),
                         .console = {.size = {26, 80}}});
    ASSERT_TRUE(viewer.WaitForText("Node 1: SysOp, Main menu"));

    viewer.SendKey(e2e::Key::Home);
    ASSERT_TRUE(door.WaitFor(
        [](const e2e::Terminal& t) { return t.Row(25).find("F10=Chat") != std::string::npos; },
        "the key page on the door's terminal"));
    ASSERT_TRUE(viewer.WaitFor(
        [](const e2e::Terminal& t) { return t.Row(25).find("F10=Chat") != std::string::npos; },
        "the key page on the viewer"));
    viewer.SendKey(e2e::Key::Home);
    ASSERT_TRUE(door.WaitFor(
        [](const e2e::Terminal& t) { return t.Row(25).find("HOME=Help") != std::string::npos; },
        "the status page again"));

    viewer.Send("!");
    ASSERT_TRUE(door.WaitForText("[5] Quit"));
    ASSERT_TRUE(viewer.WaitForText("Node 1: SysOp, Record editor"));
    viewer.Send("5\r");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    ASSERT_TRUE(viewer.WaitForText("Node 1: SysOp, Main menu"));

    viewer.SendKey(e2e::Key::F8);
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
    ASSERT_TRUE(viewer.WaitForText("Returning you to DOS"));
    ASSERT_TRUE(viewer.WaitForText("The session on node 1 has ended. Press a key."));
}

}  // namespace
