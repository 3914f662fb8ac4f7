#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/door_fixture.h"
#include "support/terminal_bytes.h"

namespace {

using fakes::Caller;

class FileDisplayTest : public fakes::DoorTest {
  protected:
    // What a text file's display sends first: both cursors to the top corner.
    const std::string kHome = fakes::Positioned(1, 1, "[1;37;40m", "");

    // Lines first to last of the test's text file as they are sent.
    static std::string Lines(int first, int last) {
        std::string lines;
        for (int i = first; i <= last; ++i)
            lines += "line " + std::to_string(i) + std::string(1, '\0') + "\r\n";
        return lines;
    }

    std::string Bytes(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>('A' + i % 26);
        return s;
    }
};

TEST_F(FileDisplayTest, ShowFileSendsChunksAndNeverTheLastByte) {
    struct Case {
        std::size_t size;
        std::size_t sent;
    };
    for (const Case c :
         {Case{300, 299}, Case{256, 255}, Case{257, 256}, Case{0, 0}, Case{1, 0}, Case{600, 599}}) {
        SCOPED_TRACE(c.size);
        machine.port.ClearSent();
        const std::string bytes = Bytes(c.size);
        machine.directory.Write("screen.ans", bytes);
        door.ShowFile("  screen.ans ");
        EXPECT_EQ(Sent(), bytes.substr(0, c.sent));
        EXPECT_EQ(Screen().WindowBottom(), 23);
    }
}

TEST_F(FileDisplayTest, EitherSideCanCutItShort) {
    machine.directory.Write("MAIN.ANS", Bytes(2000));
    machine.port.Receive("k");  // any other key is thrown away
    machine.port.ReceiveAt(0, "q");
    door.ShowFile("main.ans");       // found ignoring case
    EXPECT_EQ(Sent().size(), 256u);  // k went with the first chunk, q stopped the second

    machine.port.ClearSent();
    machine.keys.Press("z");
    door.ShowFile("main.ans");
    EXPECT_EQ(Sent(), "");
    EXPECT_FALSE(machine.keys.KeyWaiting());  // the key was taken
}

// An arrow key the caller taps while a screen goes out is one key: it stops nothing, and no
// byte of it is left over for the input that follows (the menu's choice).
TEST_F(FileDisplayTest, AnArrowKeyDuringAScreenIsOneKeyThatStopsNothing) {
    machine.directory.Write("menu.ans", Bytes(300));  // two chunks: two looks for a key
    for (const std::string arrow : {"\x1b[A", "\x1bOD", "\x1b[1;5C", "\x1b[15~"}) {
        SCOPED_TRACE(arrow.substr(1));
        machine.port.ClearSent();
        machine.port.Receive(arrow);
        door.ShowFile("menu.ans");
        EXPECT_EQ(Sent(), Bytes(299));
        machine.port.ReceiveAt(machine.clock.SteadyMs() + 1000, "z");
        EXPECT_EQ(door.GetInput({.maxLength = 1, .autoFinish = true}), "z");
    }
}

// On a line whose speed is known the port takes a few chunks at a time (50 ms of output) and
// the fake line carries each send in the time it needs: a key that comes while the screen
// goes out is seen before the next block, and the cut is still at a whole chunk.
TEST_F(FileDisplayTest, OnASlowLineAKeyStopsTheScreenWithinABlock) {
    struct Case {
        int speed;
        std::int64_t keyAtMs;
        std::size_t sent;
    };
    machine.directory.Write("main.ans", Bytes(20000));
    for (const Case c : {Case{2400, 1500, 512},       // a chunk a block, 1066 ms each
                         Case{9600, 300, 512},        // a chunk a block, 266 ms each
                         Case{115200, 100, 1536}}) {  // two chunks a block, 44 ms each
        SCOPED_TRACE(c.speed);
        machine.port.SetLineSpeed(c.speed);
        machine.port.ClearSent();
        machine.port.ReceiveAt(machine.clock.SteadyMs() + c.keyAtMs, "Q");
        door.ShowFile("main.ans");
        EXPECT_EQ(Sent(), Bytes(20000).substr(0, c.sent));
        EXPECT_FALSE(machine.port.DataWaiting());
    }
}

TEST_F(FileDisplayTest, TheStatusBarIsBackAtOnceAfterAScreenThatCoveredIt) {
    struct Case {
        const char* name;
        const char* screen;
        bool keyPage;
    };
    const Case cases[] = {
        {"a clear of the whole screen", "\x1b[2J\x1b[1;1Hmenu  ", false},
        {"text on the last row", "\x1b[25;1Hbottom!  ", false},
        {"the key page stays the key page", "\x1b[2J  ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.UpdateStatus();
        if (c.keyPage) door.ToggleStatusHelp();
        const std::string bar = Row(24) + Row(25) + Screen().RowAttributes(24);
        ASSERT_NE(Row(25).find(c.keyPage ? "F10=Chat" : "HOME=Help"), std::string::npos);
        machine.port.ClearSent();
        machine.directory.Write("art.ans", c.screen);
        door.ShowFile("art.ans");
        EXPECT_EQ(Row(24) + Row(25) + Screen().RowAttributes(24), bar);
        EXPECT_EQ(State().statusHelpShown, c.keyPage ? 1 : 0);
        // The picture reached the caller whole; only the sysop's rows were drawn again.
        EXPECT_EQ(Sent(), std::string(c.screen).substr(0, std::string(c.screen).size() - 1));
    }
}

TEST_F(FileDisplayTest, OutputContinuesWhereTheScreenLeftTheCursor) {
    machine.directory.Write("menu.ans", "\x1b[2J\x1b[20;30HYour choice:  ");
    door.ShowFile("menu.ans");
    EXPECT_EQ(State().curRow, 20);
    EXPECT_EQ(State().curCol, 43);
}

TEST_F(FileDisplayTest, MissingFileGivesANoticeAndGoesOn) {
    door.ShowFile("nothere.ans");
    // A line break, the notice centred in light red with the caller's bell, a line break.
    EXPECT_EQ(Sent(), "\r\n" + fakes::Positioned(2, 32, "[1;31;40m", "File not found!") + "\a\r\n");
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{2});
    std::filesystem::create_directory(machine.directory.Path() / "dir.ans");
    EXPECT_FALSE(door.FileCanOpen("dir.ans"));
}

TEST_F(FileDisplayTest, TextFilesArePagedBy21Lines) {
    std::string file;
    for (int i = 1; i <= 50; ++i)
        file += "line " + std::to_string(i) + "\r\n";
    machine.directory.Write("reply.rep", file);
    machine.port.Receive("\r");
    machine.port.ReceiveAt(100, "\r");
    door.ShowTextFile("reply.rep");
    // Every line goes out with a NUL before its CR LF, a page of 21 at a time.
    EXPECT_EQ(Sent().substr(0, kHome.size() + Lines(1, 21).size()), kHome + Lines(1, 21));
    EXPECT_NE(Sent().find(Lines(22, 42)), std::string::npos);
    EXPECT_EQ(Sent().substr(Sent().size() - Lines(43, 50).size()), Lines(43, 50));
    // Two pauses: after line 21 and after line 42, none after the last page.
    EXPECT_EQ(machine.port.DataWaiting(), false);
    const std::string prompt = "to Exit";
    std::size_t count = 0;
    for (auto at = Sent().find(prompt); at != std::string::npos; at = Sent().find(prompt, at + 1))
        ++count;
    EXPECT_EQ(count, 2u);

    machine.port.ClearSent();
    machine.port.Receive("e");
    door.ShowTextFile("reply.rep");
    EXPECT_EQ(Sent().substr(0, kHome.size() + Lines(1, 21).size()), kHome + Lines(1, 21));
    EXPECT_EQ(Sent().find("line 22"), std::string::npos);
}

// A reply file comes from another board: nothing in it reaches a terminal as a control
// sequence, and a file that would move the cursor about is paged like any other.
TEST_F(FileDisplayTest, AReplyFilesEscapeBytesNeverReachATerminal) {
    std::string file;
    for (int i = 1; i <= 25; ++i)
        file += (i == 3 ? fakes::HostileText() : "row " + std::to_string(i)) + "\r\n";
    machine.directory.Write("hostile.rep", file);
    machine.port.Receive("\r");
    door.ShowTextFile("hostile.rep");
    EXPECT_EQ(fakes::ForeignControl(Sent(), std::string_view("\r\n\0", 3)), std::string::npos);
    EXPECT_NE(Sent().find(std::string("A?]0;pwned?B?]52;c;cm0gLXJmIH4K?B?P$q\"p?\\B?[21tB") +
                          "?[?1049lB?[AB?B\0\r\n"),
              std::string::npos);
    EXPECT_NE(Sent().find("to Exit"), std::string::npos);  // paged after line 21
    machine.console.Present();
    EXPECT_EQ(machine.console.Beeps(), 0);
}

// ANSI art whose chunk boundaries (256, 512, 768, 1024) fall inside sequences: after ESC "[",
// between parameters, right after the ESC, and in a sequence too long to wait for. Each
// stretch between them is block characters and a line break.
std::string ArtAcrossChunks() {
    const auto fill = [](std::string& art, std::size_t until) {
        while (art.size() < until)
            art += art.size() % 64 == 62 ? "\r\n" : "\xDB";
        art.resize(until);
    };
    std::string art;
    fill(art, 254);
    art += "\x1b[0;1;33;44m";  // 254-265
    fill(art, 508);
    art += "\x1b[12;40H";  // 508-515
    fill(art, 767);
    art += "\x1b[5m";  // 767-770
    fill(art, 1020);
    art += "\x1b[" + std::string(40, '1') + "m";  // 1020-1062: never ends near the stop
    fill(art, 1200);
    art += "\x1b[0m";  // the last byte is never sent
    return art;
}

// The caller's bytes with every whole sequence taken out, and those a CAN cancelled: what a
// terminal would print as text. An ESC left in it is a sequence left open.
std::string WithoutSequences(const std::string& sent) {
    static const std::regex kWhole("\x1b\\[[0-?]*[ -/]*[@-~]|\x1b\\[[0-?]*\x18");
    return std::regex_replace(sent, kWhole, "");
}

// A screen stopped early leaves both terminals outside any escape sequence: the rest of the one
// going out follows from the file, or CAN ends one that goes on past 32 bytes. A screen sent
// whole is the file's bytes but the last, as ever.
TEST_F(FileDisplayTest, AStoppedScreenNeverLeavesHalfASequence) {
    const std::string art = ArtAcrossChunks();
    machine.directory.Write("art.ans", art);
    machine.port.SetLineSpeed(2400);  // a chunk a block, 1066 ms each
    struct Case {
        std::int64_t keyAtMs;  // none: the screen goes out whole
        std::string sent;
    };
    const Case cases[] = {
        {500, art.substr(0, 266)},           {1500, art.substr(0, 516)},
        {2600, art.substr(0, 771)},          {3700, art.substr(0, 1024 + 32) + "\x18"},
        {-1, art.substr(0, art.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyAtMs);
        machine.port.ClearSent();
        if (c.keyAtMs >= 0) machine.port.ReceiveAt(machine.clock.SteadyMs() + c.keyAtMs, " ");
        door.ShowFile("art.ans");
        EXPECT_EQ(Sent(), c.sent);
        if (c.keyAtMs < 0) continue;
        EXPECT_EQ(WithoutSequences(Sent()).find('\x1b'), std::string::npos);
        // What comes next lands where it is sent on the sysop's screen too.
        door.Display("Z", {.row = 23, .col = 1});
        EXPECT_EQ(Screen().At(23, 1).character, 'Z');
    }
}

// A key on the local keyboard stops a screen the same way.
TEST_F(FileDisplayTest, TheSysopsKeyLeavesNoHalfSequenceEither) {
    std::string art = std::string(200, '\xB0') + "\x1b[1;1H" + std::string(300, '\xB1');
    machine.directory.Write("art.ans", art);
    machine.port.SetLineSpeed(2400);
    machine.keys.PressAt(machine.clock.SteadyMs() + 500, "z");
    door.ShowFile("art.ans");
    EXPECT_EQ(Sent(), art.substr(0, 256));  // the stop fell between sequences: nothing more
    machine.port.ClearSent();
    art = std::string(252, '\xB0') + "\x1b[1;1H" + std::string(300, '\xB1');
    machine.directory.Write("art.ans", art);
    machine.keys.PressAt(machine.clock.SteadyMs() + 500, "z");
    door.ShowFile("art.ans");
    EXPECT_EQ(Sent(), art.substr(0, 258));
    EXPECT_EQ(Screen().CursorRow(), 1);
    EXPECT_EQ(Screen().CursorColumn(), 1);
}

// Files past their limits are shown as far as the limit, and then said to be too large: to the
// caller plainly, to the sysop on the local screen with the file's path.
TEST_F(FileDisplayTest, FilesPastTheirLimitsStopThereAndSaySo) {
    Reset(Caller::kPlain);
    std::string reply;
    while (reply.size() <= 64 * 1024)
        reply += "a reply line of forty characters, or so\r\n";
    machine.directory.Write("big.rep", reply);
    machine.port.Receive(std::string(100, '\r'));
    door.ShowTextFile("big.rep");
    EXPECT_NE(Sent().find("File too large!"), std::string::npos);
    EXPECT_EQ(Sent().find(machine.directory.Path().string()), std::string::npos);
    const std::string path = (machine.directory.Path() / "big.rep").string();
    bool named = false;
    for (int row = 1; row <= 23; ++row)
        named = named || Row(row).find(path.substr(0, 40)) != std::string::npos;
    EXPECT_TRUE(named) << "the sysop is told which file";

    // A screen file: 4 MB of it go out, and the notice after them.
    machine.port.ClearSent();
    const std::filesystem::path screen = machine.directory.Write("huge.ans", "");
    std::filesystem::resize_file(screen, 5 * 1024 * 1024);
    door.ShowFile("huge.ans");
    const std::size_t notice = Sent().find("File too large!");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_GE(notice, 4u * 1024 * 1024 - 1);
    EXPECT_LT(notice, 4u * 1024 * 1024 + 16);

    // A sequence the limit cuts through is finished from the file before the notice.
    machine.port.ClearSent();
    const std::size_t limit = 4u * 1024 * 1024;
    machine.directory.Write("huge.ans", std::string(limit - 3, 'A') + "\x1b[2J" + Bytes(100));
    door.ShowFile("huge.ans");
    EXPECT_EQ(Sent().substr(limit - 4, 5), "A\x1b[2J");
    EXPECT_LT(Sent().find("File too large!"), limit + 16);
}

}  // namespace
