#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "support/door_fixture.h"

namespace {

using platform::ExtendedKey;
namespace scan = platform::scan;

class ChatTest : public fakes::DoorTest {};

TEST_F(ChatTest, ChatGivesItsTimeBackAndRestoresTheInterruptedLine) {
    door.PlaceCursor(10, 1);
    door.Display("Prompt: ", {.fg = 14, .row = 10, .col = 1});
    // The caller has typed "ab" when the sysop starts a chat at 16:20:01; both type a line,
    // the sysop leaves with Escape at 16:25:30, Enter at the pause, and the caller finishes.
    machine.port.Receive("ab");
    machine.keys.PressAt(1000, ExtendedKey(scan::kF10));
    machine.keys.PressAt(2000, ExtendedKey(scan::kF10));  // a second F10 in the chat does nothing
    machine.port.ReceiveAt(3000, "hello sysop\r");
    machine.keys.PressAt(330'000, "\x1b");
    machine.port.ReceiveAt(331'000, "\r");
    machine.port.ReceiveAt(332'000, "c\r");
    EXPECT_EQ(door.GetInput({.maxLength = 0}), "abc");
    EXPECT_EQ(door.Session().sysopTimeAdjust, -5);
    const std::string white = "[1;37;40m";
    EXPECT_EQ(WriteWith("Sysop CHAT active at"),
              fakes::Positioned(1, 1, white, "Sysop CHAT active at 16:20"));
    EXPECT_EQ(WriteWith("Sysop CHAT ended at"),
              fakes::Positioned(6, 1, white, "Sysop CHAT ended at 16:25"));
    EXPECT_EQ(State().chatActive, 0);
    // The door screen is back on both sides, the prompt included.
    EXPECT_EQ(Row(10).substr(0, 11), "Prompt: abc");
    EXPECT_EQ(Screen().At(10, 1).attribute, 0x0E);
}

// The pause's wish for no line break is its own: a chat the sysop starts at "Press ENTER"
// ends each of its lines as any chat does.
TEST_F(ChatTest, AChatAtAPauseBreaksItsLines) {
    machine.keys.PressAt(1000, ExtendedKey(scan::kF10));
    machine.port.ReceiveAt(2000, "hi\r");
    machine.port.ReceiveAt(3000, "yo\r");
    machine.keys.PressAt(4000, "\x1b");
    machine.port.ReceiveAt(5000, "\r");  // the chat's own pause
    machine.port.ReceiveAt(6000, "\r");  // the interrupted one
    door.PressEnter();
    const std::string echoOfY = "\x1b[4;1f\x1b[1;32;40my\x1b[0m";
    EXPECT_NE(Sent().find(echoOfY), std::string::npos) << "the second line is not on row 4";
    EXPECT_EQ(State().noNewLineOnce, 0);
}

TEST_F(ChatTest, ChatOverMidnight) {
    fakes::Machine m;
    fakes::FakeClock clock({1994, 12, 21, 23, 58, 0, 0});
    fakes::FakeSerialPort port{clock};
    fakes::FakeKeyboard keys{clock};
    portico::Door night{{clock, port, m.console, keys, m.shell, m.environment, m.directory.Path()}};
    fakes::MakeCaller(night, fakes::Caller::kAnsiColour);
    keys.Press(ExtendedKey(scan::kF10));
    keys.PressAt(3 * 60'000, "\x1b");
    port.ReceiveAt(3 * 60'000 + 100, "\r");
    port.ReceiveAt(3 * 60'000 + 200, "\r");
    night.GetInput({});
    EXPECT_EQ(night.Session().sysopTimeAdjust, -3);
}

TEST_F(ChatTest, ShellRunsTheInterpreterWithTheConsoleSuspended) {
    machine.environment.Set("SHELL", "/bin/bash");
    bool suspendedDuringTheRun = false;
    machine.shell.OnRun([&] {
        suspendedDuringTheRun = machine.console.Suspended();
        machine.clock.Advance(600'000);  // ten minutes at the shell
    });
    machine.keys.Press(ExtendedKey(scan::kF5));
    machine.port.ReceiveAt(601'000, "\r");
    machine.port.ReceiveAt(602'000, "x\r");
    const std::string reply = door.GetInput({});
    EXPECT_EQ(machine.shell.Runs(), std::vector<std::string>{"/bin/bash"});
    EXPECT_TRUE(suspendedDuringTheRun);
    EXPECT_FALSE(machine.console.Suspended());
    EXPECT_EQ(WriteWith("Sysop has exited to DOS ..."),
              fakes::Positioned(2, 1, "[1;31;40m", "Sysop has exited to DOS ..."));
    EXPECT_EQ(WriteWith("I'm back. Thanks for waiting!"),
              fakes::Positioned(3, 25, "[1;36;40m", "I'm back. Thanks for waiting!"));
    EXPECT_EQ(reply, "x");
    EXPECT_EQ(door.Session().sysopTimeAdjust, 0);  // the shell's time is not given back
}

// What the node listing says the caller is doing follows the caller: once the chat or the
// shell is over, it is what the caller went back to, already at the pause that follows.
TEST_F(ChatTest, TheNodesActivityIsTheCallersAgainOnceTheChatOrShellIsOver) {
    // Notes the activity the views were told each time the local screen shows the pause.
    struct PauseWatcher final : platform::ConsoleView {
        void ShowStatus(const platform::NodeStatus& status) override { activity = status.activity; }
        void Show(const platform::ScreenModel& screen) override {
            std::string row;
            for (int col = 1; col <= platform::ScreenModel::kColumns; ++col)
                row += static_cast<char>(screen.At(portico::kLastTextRow, col).character);
            if (row.find("Press (ENTER) to Continue") != std::string::npos)
                atPause.push_back(activity);
        }
        std::string activity;
        std::vector<std::string> atPause;
    };
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // the sysop's, a second apart
        std::string typed;              // the caller's meanwhile
    };
    const Case cases[] = {
        {"chat", {ExtendedKey(scan::kF10), "\x1b"}, "hi\r"},
        {"shell", {ExtendedKey(scan::kF5)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.SetActivity("Main menu");
        PauseWatcher watcher;
        watcher.activity = machine.console.Status().activity;
        machine.console.AddView(watcher);
        const std::int64_t start = machine.clock.SteadyMs();
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            machine.keys.PressAt(start + 1000 * static_cast<std::int64_t>(i + 1), c.keys[i]);
        if (!c.typed.empty()) machine.port.ReceiveAt(start + 1500, c.typed);
        machine.port.ReceiveAt(start + 10'000, "\r");
        machine.port.ReceiveAt(start + 11'000, "x\r");
        EXPECT_EQ(door.GetInput({}), "x");
        machine.console.RemoveView(watcher);
        ASSERT_FALSE(watcher.atPause.empty());
        for (const std::string& activity : watcher.atPause)
            EXPECT_EQ(activity, "Main menu");
        EXPECT_EQ(machine.console.Status().activity, "Main menu");
    }
}

TEST_F(ChatTest, RestoreScreenKeepsEveryCell) {
    platform::ScreenModel& screen = machine.console.Screen();
    screen.Set(1, 1, {'A', 0x1E});
    screen.Set(5, 80, {'Z', 0x4F});
    screen.Set(7, 3, {0, 0x8C});  // character 0, blinking light red
    portico::ScreenBuffer saved{};
    door.SaveScreen(saved);
    screen.ClearWindow();
    door.RestoreScreen(saved);
    EXPECT_EQ(screen.At(1, 1), (platform::Cell{'A', 0x1E}));
    EXPECT_EQ(screen.At(5, 80), (platform::Cell{'Z', 0x4F}));
    EXPECT_EQ(screen.At(7, 3), (platform::Cell{0, 0x8C}));
}

}  // namespace
