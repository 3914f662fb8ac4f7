#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "support/door_fixture.h"

namespace {

using fakes::Caller;

class InputTest : public fakes::DoorTest {
  protected:
    // Runs GetInput with the caller's bytes already waiting.
    std::string Type(const std::string& remote, portico::InputOptions options) {
        machine.port.Receive(remote);
        return door.GetInput(options);
    }
};

TEST_F(InputTest, AcceptsPrintableCodesOnly) {
    struct Case {
        const char* name;
        std::string remote;
        int useFossil;
        std::string expected;
    };
    const Case cases[] = {
        {"a * is a key", "a*b\r", 0, "a*b"},
        {"the BBS's driver drops *", "a*b\r", 1, "ab"},
        {"127 (DEL) erases like Backspace", "xz\x7fy\r", 0, "xy"},
        {"128-255 and control codes are ignored", "a\x80\xff\x01\x1b\x09z\r", 0, "az"},
        {"Escape from the caller does nothing", "\x1b\x1b\r", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.UseFossil(c.useFossil);
        EXPECT_EQ(Type(c.remote, {.maxLength = 20}), c.expected);
    }
}

// A terminal's arrow and function keys are escape sequences; none of their bytes is typed into
// the line, echoed or rubbed out, whether the sequence comes at once or a byte at a time at
// 2400 bps. The caller's own ESC, with nothing after it, is the Escape key, and a "[" typed
// well after it is text.
TEST_F(InputTest, FunctionKeysFromTheCallerTypeNothing) {
    struct Arrival {
        std::int64_t atMs;
        std::string bytes;
    };
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::string expected;
        int lastKeyCode;
    };
    const Case cases[] = {
        {"left arrow in the text", {{0, "fe\x1b[Dver\r"}}, "fever", 13},
        {"every kind of key", {{0, "a\x1bOA\x1b[5~\x1b[1;2C\x1b[15~\x1bOPb\r"}}, "ab", 13},
        {"at 2400 bps", {{0, "x"}, {4, "\x1b"}, {8, "["}, {12, "D"}, {16, "y\r"}}, "xy", 13},
        {"a lone ESC, then [ by hand", {{0, "\x1b"}, {800, "[k\r"}}, "[k", 13},
        {"an arrow last", {{0, "q\x1b[B"}, {5000, "\r"}}, "q", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.port.ClearSent();
        const std::int64_t start = machine.clock.SteadyMs();
        for (const Arrival& a : c.arrivals)
            machine.port.ReceiveAt(start + a.atMs, a.bytes);
        EXPECT_EQ(door.GetInput({.maxLength = 40}), c.expected);
        // What the caller saw typed: the echoes without their positioning and colours.
        static const std::regex kSequence("\x1b\\[[0-9;]*[A-Za-z]");
        EXPECT_EQ(std::regex_replace(Sent(), kSequence, ""), c.expected + "\r\n");
        EXPECT_EQ(State().lastKeyCode, c.lastKeyCode);
    }
}

// The decoded key stays for the menus above: a letter and an arrow are told apart.
TEST_F(InputTest, TheLastCallerKeyIsAFunctionKeyOrACharacter) {
    machine.port.Receive("\x1b[A");
    machine.port.ReceiveAt(machine.clock.SteadyMs() + 2000, "z");
    EXPECT_EQ(door.GetInput({.maxLength = 1, .autoFinish = true}), "z");
    EXPECT_EQ(door.LastCallerKey(), portico::CallerKey::Character('z'));
    machine.port.Receive("\x1b[A");
    EXPECT_EQ(door.GetInput({.maxLength = 1, .timeoutSeconds = 1, .autoFinish = true}), "-1");
    EXPECT_EQ(door.LastCallerKey(), portico::CallerKey::Function(portico::FunctionKey::kUp));
}

TEST_F(InputTest, FullLineRingsTheCallersBell) {
    const std::string result = Type("abcd\r", {.maxLength = 3, .autoFinish = false, .echo = true});
    EXPECT_EQ(result, "abc");
    // The prompt's write, three echoes, the bell in place of the fourth, the line break.
    const std::string white = "[1;37;40m";
    EXPECT_EQ(Sent(), fakes::Positioned(1, 1, white, "") + fakes::Positioned(1, 1, white, "a") +
                          fakes::Positioned(1, 2, white, "b") +
                          fakes::Positioned(1, 3, white, "c") + fakes::Positioned(1, 4, white, "") +
                          "\a\r\n");
    EXPECT_EQ(machine.console.Beeps(), 0);  // nothing is heard locally
}

TEST_F(InputTest, AutoFinishEndsAtMaxLength) {
    EXPECT_EQ(Type("yz", {.maxLength = 1, .autoFinish = true}), "y");
    EXPECT_EQ(machine.port.ReadChar(), 'z');  // z is still waiting
    door.PlaceCursor(5, State().curCol);
    door.NoNewLineOnce();
    EXPECT_EQ(Type("q", {.maxLength = 1, .autoFinish = true}), "q");
    EXPECT_EQ(State().curRow, 5);  // no line break this time
    EXPECT_EQ(State().noNewLineOnce, 0);
}

TEST_F(InputTest, TimeoutCountsFromTheStartAndIgnoresKeys) {
    // One key every 3 seconds; a timeout of -10 is 10 seconds.
    for (int i = 1; i <= 5; ++i)
        machine.port.ReceiveAt(i * 3000, "k");
    EXPECT_EQ(door.GetInput({.timeoutSeconds = -10}), "-1");
    EXPECT_GE(machine.clock.SteadyMs(), 10'000);
    EXPECT_LE(machine.clock.SteadyMs(), 12'000);
}

TEST_F(InputTest, WaitingIsBlockingNotSpinning) {
    machine.port.ReceiveAt(60'000, "\r");
    door.GetInput({});
    // One wait per second at most (the status refresh and the watches run each second).
    EXPECT_LE(machine.clock.Waits(), 62);
    EXPECT_GE(machine.console.Presents(), 1);
}

TEST_F(InputTest, WordWrapCarriesThePartialWordAndBackspaceReturnsToIt) {
    door.PlaceCursor(5, 1);
    const std::string first = std::string(70, 'a') + " " + "wrapped";  // 78 characters
    machine.port.Receive(first + "xyz");             // the wrap comes at column 80
    machine.port.Receive("\b\b\b\b\b\b\b\b\b\b\b");  // back into the first line
    machine.port.Receive("!\r");
    const std::string reply = door.GetInput({.maxLength = 0, .echoFg = 15, .echoBg = 0});
    EXPECT_EQ(reply, std::string(70, 'a') + " !");
    EXPECT_EQ(Row(5).substr(0, 72), std::string(70, 'a') + " !");
    EXPECT_EQ(Row(6).substr(0, 10), std::string(10, ' '));
}

TEST_F(InputTest, WrappedLinesComeBackInOrder) {
    door.PlaceCursor(2, 1);
    std::string typed;
    for (int i = 0; i < 30; ++i)
        typed += "word" + std::to_string(i) + " ";
    machine.port.Receive(typed + "\r");
    EXPECT_EQ(door.GetInput({.maxLength = 0}), typed);
    EXPECT_GT(State().curRow, 3);
}

TEST_F(InputTest, WithoutSpacesTheTextRunsPastTheEdge) {
    door.PlaceCursor(3, 1);
    const std::string typed(100, 'x');
    EXPECT_EQ(Type(typed + "\r", {.maxLength = 0}), typed);
    EXPECT_EQ(Row(4).substr(0, 5), "     ");
}

TEST_F(InputTest, ATwentyFirstWrappedLineIsRefusedWithTheBell) {
    door.PlaceCursor(1, 1);
    std::string typed;
    for (int line = 0; line < 22; ++line)
        typed += std::string(78, 'a' + line % 26) + " ";
    const std::string result = Type(typed + "\r", {.maxLength = 0});
    // 20 wrapped lines; each space that needed a 21st (the last two) is refused with the
    // bell, and the letters between them run on.
    EXPECT_EQ(result.size(), 20u * 79 + 78 + 78);
    EXPECT_EQ(std::count(Sent().begin(), Sent().end(), '\a'), 2);
}

TEST_F(InputTest, LocalKeysAndHotKeys) {
    // A local key wins over a remote one in the same pass; Escape outside chat does nothing.
    machine.keys.Press("L");
    machine.port.Receive("r");
    machine.keys.PressAt(10, "\x1b");
    machine.keys.PressAt(20, "\r");
    EXPECT_EQ(door.GetInput({.maxLength = 0}), "L");
    // Up arrow gives five minutes; the status line follows.
    const int before = door.Session().sysopTimeAdjust;
    machine.keys.Press(platform::ExtendedKey(platform::scan::kUp));
    machine.keys.PressAt(machine.clock.SteadyMs() + 10, platform::ExtendedKey(platform::scan::kUp));
    machine.port.ReceiveAt(machine.clock.SteadyMs() + 20, "\r");
    door.GetInput({});
    EXPECT_EQ(door.Session().sysopTimeAdjust, before - 10);
}

TEST_F(InputTest, BackspaceWithTheLocalDisplayOffStillMovesTheCursorModel) {
    door.Session().localScreenOn = 0;
    door.PlaceCursor(4, 10);
    machine.port.Receive("ab\b");
    machine.port.ReceiveAt(10, "c\r");
    EXPECT_EQ(door.GetInput({.maxLength = 0}), "ac");
    // c was echoed where the caller's cursor stood: column 11, right after a.
    const auto last = Sent().rfind("\x1b[4;");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(Sent().substr(last, 7), "\x1b[4;11f");
}

// A modern terminal's Backspace key sends DEL: the caller sees "cough" and the door searches
// for "cough", not "coughx" with a DEL inside.
TEST_F(InputTest, DelErasesOnTheCallersScreenAndInTheInputAlike) {
    door.PlaceCursor(5, 1);
    machine.port.Receive("coughx\x7f\r");
    EXPECT_EQ(door.GetInput({.maxLength = 0}), "cough");
    EXPECT_EQ(Sent().substr(Sent().size() - 5), "\b \b\r\n");
    EXPECT_EQ(Row(5).substr(0, 6), "cough ");
    EXPECT_EQ(State().curCol, 1);  // after the line break
}

TEST_F(InputTest, PressEnterPromptsOnRow23AndRestoresTheCursor) {
    door.PlaceCursor(7, 12);
    machine.port.Receive("typed\r");
    door.PressEnter();
    // Row 23 cleared, the prompt centred on it, the wait (nothing typed is echoed, no line
    // break at its end), row 23 cleared again.
    const std::string clearRow23 = fakes::Positioned(23, 1, "[0;30;40m", "") +
                                   fakes::Sgr("[1;37;40m") + fakes::Sgr("[0K") +
                                   fakes::Positioned(23, 1, "[0;30;40m", "");
    const std::string prompt = "\x1b[23;26f" + fakes::Sgr("[1;31;40m") + " Press (" +
                               fakes::Sgr("[0m") + fakes::Sgr("[1;37;40m") +
                               fakes::Sgr("[5;37;40m") + "ENTER" + fakes::Sgr("[0m") +
                               fakes::Sgr("[1;31;40m") + ") to Continue " + fakes::Sgr("[0m");
    EXPECT_EQ(Sent(),
              clearRow23 + prompt + fakes::Positioned(23, 53, "[1;36;40m", "") + clearRow23);
    EXPECT_EQ(State().curRow, 7);
    EXPECT_EQ(State().curCol, 12);
    EXPECT_EQ(Row(23), std::string(80, ' '));  // the prompt line is cleared again

    Reset(Caller::kPlain);
    machine.port.ClearSent();
    machine.port.Receive("\r");
    door.PressEnter();
    EXPECT_EQ(Sent(), "\r\n" + std::string(27, ' ') + " Press (ENTER) to Continue ");
}

TEST_F(InputTest, PressEnterOrExitReturnsTheKey) {
    machine.port.Receive("e");
    EXPECT_EQ(door.PressEnterOrExit(), "e");
    machine.port.Receive("\r");
    EXPECT_EQ(door.PressEnterOrExit(), "");
    // An arrow goes on as one key: its final letter is left for no one, and the next pause
    // still reads the caller's E.
    machine.port.Receive("\x1b[De");
    EXPECT_EQ(door.PressEnterOrExit(), "");
    EXPECT_EQ(door.PressEnterOrExit(), "e");
}

// A pause that waits for Enter lets an arrow pass as nothing.
TEST_F(InputTest, PressEnterWaitsThroughArrows) {
    machine.port.Receive("\x1b[A\x1b[6~\x1bOP");
    machine.port.ReceiveAt(machine.clock.SteadyMs() + 5000, "\r");
    const std::int64_t start = machine.clock.SteadyMs();
    door.PressEnter();
    EXPECT_GE(machine.clock.SteadyMs() - start, 5000);
}

TEST(KeyCode, FirstByteLowSecondHigh) {
    EXPECT_EQ(portico::KeyCodeOf("\r"), 13);
    EXPECT_EQ(portico::KeyCodeOf(""), 0);
    EXPECT_EQ(portico::KeyCodeOf(platform::ExtendedKey(platform::scan::kUp)), 0x4800);
    EXPECT_EQ(portico::KeyCodeOf("\xe9"), 0xE9);
}

}  // namespace
