// A console that goes away: a CONSOLE device that cannot be opened or that closes mid-visit
// never stops a caller, while a LOCAL session ends with its terminal. And the status bar of
// the console stays, whatever a screen file does to it.

#include <gtest/gtest.h>

#include <csignal>

#include "e2e/console/console_fixture.h"

namespace {

using namespace std::chrono_literals;

// Each test gets its own door directory, starts the real door in it, takes it to the main menu and
// only then disturbs the console or the terminal. The outcome is read from three places: what the
// terminals show, the exit status, and the error log in the directory. Two tests lose a console
// while a caller stays on another line; the other two run LOCAL, where the terminal is the session
// itself.
class ConsoleLoss : public testing::Test {
  protected:
    // Runs anew for each test, since gtest builds a fresh fixture every time: a main.ans changed
    // by one test never reaches the next.
    ConsoleLoss() { e2e::PrepareDoorDirectory(dir.Path()); }

    // Splits the log at CR LF. No file gives an empty list, just as an empty file does, so
    // "nothing logged" needs no case of its own.
    std::vector<std::string> ErrorLog() const {
        const std::filesystem::path log = dir / "PORTICO.ERR";
        if (!std::filesystem::exists(log)) return {};
        std::vector<std::string> lines;
        const std::string text = e2e::ReadFile(log);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            // Without a closing CR LF, end is npos and substr stops at the end of the text. With
            // one, "a\r\nb\r\n" gives "a" and "b" and no empty third entry, as at then equals the
            // size.
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }

    e2e::TempDir dir;
};

TEST_F(ConsoleLoss, AConsoleDeviceThatCannotBeOpenedLeavesTheVisitRunning) {
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::WriteFile(dir / "DOOR.SYS", e2e::DoorSysOnNode(1));
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS",
                         "COM1=" + caller.DevicePath() + "\r\nCONSOLE=/nonexistent/tty9\r\n");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                       .workingDirectory = dir.Path(),
                       .lines = {&caller}});
    ASSERT_TRUE(e2e::WalkToTheMenu(caller));
    const std::string what =
        "cannot open console /nonexistent/tty9: No such file or directory; the visit goes on "
        "without it";
    const auto log = ErrorLog();
    // One error takes two lines, a header and an indented message. This has to be an ASSERT,
    // because the lines below index the list.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("Portico: ERROR #  57  in Line 0  ON ")) << log[0];
    EXPECT_EQ(log[1], "  " + what);

    // The socket works all the same, and the viewer says what became of the console.
    e2e::Process viewer({.argv = {e2e::ProgramPath("salvia-console"), "1"},
                         .workingDirectory = dir.Path(),
                         .console = {.size = {26, 80}}});
    ASSERT_TRUE(viewer.WaitForText("Your choice:"));
    ASSERT_TRUE(viewer.WaitForText("Node 1: cannot open console /nonexistent/tty9"));
    caller.Send("q");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
}

TEST_F(ConsoleLoss, AConsoleThatClosesMidVisitLeavesTheVisitRunning) {
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::CallerLine console(e2e::LineKind::Pty);
    e2e::WriteFile(dir / "DOOR.SYS", e2e::DoorSysOnNode(1));
    e2e::WriteDoorConfig(
        dir.Path(), "DOOR.SYS",
        "COM1=" + caller.DevicePath() + "\r\nCONSOLE=" + console.DevicePath() + "\r\n");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                       .workingDirectory = dir.Path(),
                       .lines = {&caller, &console}});
    ASSERT_TRUE(e2e::WalkToTheMenu(caller));
    // The console must have shown the menu before it hangs up; otherwise this could pass as a
    // console that never opened.
    ASSERT_TRUE(console.WaitForText("Your choice:"));
    console.HangUp();
    // The search makes the door draw new screens after the loss. The log is read only once they
    // have reached the caller, and still holds a single entry.
    caller.Send("d");
    ASSERT_TRUE(caller.WaitForText("Enter SearchWord"));
    caller.Send("fever\r");
    ASSERT_TRUE(caller.WaitForText("Press Any Key for Next Page"));
    const auto log = ErrorLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].starts_with("  the console's terminal went away (")) << log[1];
    EXPECT_TRUE(log[1].ends_with("); the visit goes on without it")) << log[1];
    caller.HangUp();
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
    // The drop file started with "110 " on this line; the missing blank shows that the door wrote
    // the file back after the hang-up.
    EXPECT_EQ(e2e::FileLine(dir / "DOOR.SYS", 15), "110");
}

TEST_F(ConsoleLoss, ALocalSessionEndsWhenItsTerminalGoes) {
    struct Case {
        const char* name;
        void (*leave)(e2e::Process&);
    };
    const Case cases[] = {
        {"the terminal closes", [](e2e::Process& door) { door.HangUp(); }},
        {"SIGHUP", [](e2e::Process& door) { door.Signal(SIGHUP); }},
    };
    // The cases share one directory, so an error logged by the first would also fail the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                           .workingDirectory = dir.Path()});
        ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
        // Taken before the terminal goes, so the limit covers the whole ending. An exit after 4
        // seconds would pass the 5-second wait but fail the 3-second check.
        const auto left = std::chrono::steady_clock::now();
        c.leave(door);
        EXPECT_EQ(door.WaitExit(5s), e2e::Exited(0));            // ended as F8 ends it, not killed
        EXPECT_LT(std::chrono::steady_clock::now() - left, 3s);  // promptly, not as an orphan
        EXPECT_TRUE(ErrorLog().empty());
    }
}

TEST_F(ConsoleLoss, TheStatusBarIsBackAtOnceAfterTheMenusScreenFile) {
    // A hostile screen: a bell and a window title among the picture's bytes.
    const std::string menu = e2e::ReadFile(dir / "main.ans");
    // The escape sequence goes in front of the picture, so the rest of the menu still follows it
    // and the walk to the menu works as usual.
    e2e::WriteFile(dir / "main.ans", "\a\x1b]0;owned\a" + menu);
    // The clock starts just after a status refresh (at seconds 0 and 30): the next is far off.
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path(),
                       .fakeTime = "2026-12-22 10:00:01"});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    // From 10:00:01 the next refresh is 29 seconds off, so a 5-second wait tells a bar redrawn at
    // once from one that the timer brought back.
    ASSERT_TRUE(door.WaitFor(
        [](const e2e::Terminal& t) {
            return t.Row(24).find("(LOCAL) SysOp") != std::string::npos &&
                   t.Row(25).find("HOME=Help") != std::string::npos;
        },
        "the status bar on rows 24 and 25", 5s));
    EXPECT_EQ(door.Screen().Bells(), 0);
    // Looks at the raw bytes, since a window title leaves no trace in the rows of the screen.
    EXPECT_EQ(door.Received().find("\x1b]"), std::string::npos);
    door.Send("q");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
}

}  // namespace
