#include <gtest/gtest.h>

#include "support/door_fixture.h"
#include "support/terminal_bytes.h"

namespace {

using fakes::Caller;

class FileDisplayTest : public fakes::DoorTest {
  protected:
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

TEST_F(FileDisplayTest, TheStatusRowsAreOpenWhileAScreenIsShown) {
    machine.directory.Write("art.ans", "\x1b[25;1Hbottom!");
    door.ShowFile("art.ans");
    EXPECT_EQ(Row(25).substr(0, 6), "bottom");
}

TEST_F(FileDisplayTest, OutputContinuesWhereTheScreenLeftTheCursor) {
    machine.directory.Write("menu.ans", "\x1b[2J\x1b[20;30HYour choice:  ");
    door.ShowFile("menu.ans");
    EXPECT_EQ(State().curRow, 20);
    EXPECT_EQ(State().curCol, 43);
}

TEST_F(FileDisplayTest, MissingFileGivesANoticeAndGoesOn) {
    door.ShowFile("nothere.ans");
    EXPECT_NE(Sent().find("File not found!"), std::string::npos);
    EXPECT_NE(Sent().find('\a'), std::string::npos);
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
    EXPECT_NE(Sent().find(std::string("line 21\0\r\n", 10)), std::string::npos);
    EXPECT_NE(Sent().find(std::string("line 50\0\r\n", 10)), std::string::npos);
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
    EXPECT_NE(Sent().find(std::string("line 21\0", 8)), std::string::npos);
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
}

}  // namespace
