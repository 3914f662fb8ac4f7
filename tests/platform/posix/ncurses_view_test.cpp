// The console view drawn on a pty and read back by an independent terminal emulator
// (libvterm), as the sysop's terminal would show it.

#include "platform/posix/ncurses_view.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/posix/pty_pair.h"

// ncurses keeps the screen it began to set up when newterm() fails; a sanitizer build of this
// test program must not count that as a fault of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:new_prescr\n";
}

namespace {

using platform::MakeAttribute;
using platform::posix::NcursesView;
using testing_pty::PtyPair;

// The far end of the console's pty: everything drawn goes into libvterm.
class Emulator {
  public:
    Emulator(PtyPair& pty, int rows, int columns) : pty_(pty), vterm_(vterm_new(rows, columns)) {
        vterm_set_utf8(vterm_, 1);
        screen_ = vterm_obtain_screen(vterm_);
        vterm_screen_reset(screen_, 1);
        reader_ = std::thread([this] { Drain(); });
    }
    ~Emulator() {
        stop_ = true;
        reader_.join();
        vterm_free(vterm_);
    }

    VTermScreenCell Cell(int row, int column) {
        std::lock_guard lock(mutex_);
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, {row, column}, &cell);
        return cell;
    }
    // A row's text (0-based), trailing blanks dropped; '?' for a glyph beyond ASCII.
    std::string Row(int row) {
        std::lock_guard lock(mutex_);
        int rows = 0;
        int columns = 0;
        vterm_get_size(vterm_, &rows, &columns);
        std::string text;
        for (int column = 0; column < columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, {row, column}, &cell);
            const char32_t c = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    void Resize(int rows, int columns) {
        std::lock_guard lock(mutex_);
        vterm_set_size(vterm_, rows, columns);
    }
    VTermPos Cursor() {
        std::lock_guard lock(mutex_);
        VTermPos position{};
        vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
        return position;
    }

    // Waits until the screen shows what done() looks for, or five seconds.
    bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

  private:
    void Drain() {
        char buffer[4096];
        while (!stop_) {
            pollfd ready{pty_.Master(), POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            const ssize_t n = read(pty_.Master(), buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
        }
    }

    PtyPair& pty_;
    VTerm* vterm_;
    VTermScreen* screen_ = nullptr;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

class NcursesViewTest : public ::testing::Test {
  protected:
    void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

// What the door's wait does with nothing to read: it comes back to present the console only
// when the console asks it to.
void PresentWhenAsked(platform::LocalConsole& console) {
    const int look = console.LookIntervalMs();
    if (look == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(look));
    console.Present();
}

int Index(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

TEST_F(NcursesViewTest, CellsShowGlyphColourBlinkAndCursor) {
    PtyPair pty(25, 80);
    Emulator terminal(pty, 25, 80);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    ASSERT_EQ(view.ColourDepth(), NcursesView::Colours::kSixteen);
    platform::LocalConsole console;
    console.AddView(view);

    auto& screen = console.Screen();
    screen.MoveCursor(3, 10);
    screen.SetAttribute(MakeAttribute(14, 1));      // bright yellow on blue
    console.Write("\x01\xC9");                      // a smiling face, a double-line corner
    screen.SetAttribute(MakeAttribute(4 + 16, 7));  // blinking red on grey
    console.Write("Z");
    screen.MoveCursor(25, 80);
    screen.Set(25, 80, {'#', 0x07});
    console.Present();

    // The bottom right cell is drawn last, the cursor placed after it.
    ASSERT_TRUE(terminal.WaitFor([&] {
        const VTermPos cursor = terminal.Cursor();
        return terminal.Cell(24, 79).chars[0] == U'#' && cursor.row == 24 && cursor.col == 79;
    }));
    EXPECT_EQ(terminal.Cell(2, 10).chars[0], U'\u2554');
    const VTermScreenCell face = terminal.Cell(2, 9);
    EXPECT_EQ(face.chars[0], U'\u263A');
    EXPECT_EQ(Index(face.fg), 11);  // xterm's bright yellow
    EXPECT_EQ(Index(face.bg), 4);   // xterm's blue
    EXPECT_FALSE(face.attrs.blink);
    const VTermScreenCell z = terminal.Cell(2, 11);
    EXPECT_EQ(z.chars[0], U'Z');
    EXPECT_EQ(Index(z.fg), 1);  // red
    EXPECT_EQ(Index(z.bg), 7);  // grey
    EXPECT_TRUE(z.attrs.blink);

    // One cell changed in the middle of a row is drawn, and the cells beside it stay.
    screen.Set(3, 11, {'Q', MakeAttribute(10, 0)});
    console.Present();
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.Cell(2, 10).chars[0] == U'Q'; }));
    EXPECT_EQ(Index(terminal.Cell(2, 10).fg), 10);
    EXPECT_EQ(terminal.Cell(2, 9).chars[0], U'\u263A');
    EXPECT_EQ(terminal.Cell(2, 11).chars[0], U'Z');
    EXPECT_TRUE(terminal.Cell(2, 11).attrs.blink);
}

TEST_F(NcursesViewTest, ASmallerTerminalIsToldSoUntilItGrows) {
    PtyPair pty(24, 80);
    Emulator terminal(pty, 24, 80);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    platform::LocalConsole console;
    console.AddView(view);
    auto& screen = console.Screen();
    for (int row = 1; row <= 25; ++row) {
        screen.MoveCursor(row, 1);
        console.Write(std::string(80, static_cast<char>('A' + row - 1)));
    }
    console.Present();
    const std::string notice = "Terminal 80 x 24 is too small: the console needs 80 x 25";
    EXPECT_EQ(NcursesView::TooSmallNotice(24, 80), notice);
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.Row(0) == notice; }));
    for (int row = 1; row < 24; ++row)
        EXPECT_EQ(terminal.Row(row), "") << row;  // no clipped rows of the screen

    // Large enough now: the screen at the top left, the rest blank. The size is asked for at
    // most every quarter of a second; a Show that came sooner has the door's wait come back.
    terminal.Resize(30, 100);
    pty.Resize(30, 100);
    console.Present();
    EXPECT_TRUE(terminal.WaitFor([&] {
        PresentWhenAsked(console);
        return terminal.Cell(24, 79).chars[0] == U'Y';
    }));
    EXPECT_EQ(terminal.Row(0), std::string(80, 'A'));
    EXPECT_EQ(terminal.Row(25), "");
    EXPECT_EQ(terminal.Row(29), "");
}

TEST_F(NcursesViewTest, ShowWithoutChangesDrawsNothingAndBellsAreNeverWritten) {
    PtyPair pty(25, 80);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    platform::LocalConsole console;
    console.AddView(view);
    console.Write("hello");
    console.Present();
    PtyPair::ReadFrom(pty.Master(), 1 << 20, 200);
    console.Present();
    EXPECT_EQ(PtyPair::ReadFrom(pty.Master(), 1, 100), "");
    console.Write("!\a\x1b]0;title\a");  // a bell, and a title a hostile file would set
    console.Present();
    const std::string drawn = PtyPair::ReadFrom(pty.Master(), 1 << 20, 300);
    EXPECT_NE(drawn, "");
    EXPECT_EQ(drawn.find('\a'), std::string::npos);
    EXPECT_EQ(drawn.find("\x1b]"), std::string::npos);
}

TEST_F(NcursesViewTest, AViewOnATerminalThatHungUpDrawsNoMore) {
    PtyPair pty(25, 80);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    platform::LocalConsole console;
    console.AddView(view);
    console.Present();
    pty.CloseMaster();
    console.Write("after");
    console.Present();
    EXPECT_TRUE(view.TerminalGone());
}

TEST_F(NcursesViewTest, AFooterStandsOnRow26WhenTheTerminalHasOne) {
    PtyPair pty(26, 80);
    Emulator terminal(pty, 26, 80);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    platform::LocalConsole console;
    console.AddView(view);
    view.SetFooter("Node 3 \x10 Ctrl-] detaches");
    console.Present();
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.Row(25) == "Node 3 ? Ctrl-] detaches"; }));
    EXPECT_TRUE(terminal.Cell(25, 0).attrs.reverse);
}

// A console terminal that stops reading (held by Ctrl-S, a stalled session, a pty nobody
// reads) never holds the door up: the view only falls behind, loses nothing of what it sent,
// and shows the latest screen once the terminal reads again. The descriptor it shares with the
// door's parent is left blocking.
TEST_F(NcursesViewTest, ATerminalThatStopsReadingNeverHoldsTheDoorUp) {
    PtyPair pty(25, 80);
    const int flags = ::fcntl(pty.Slave(), F_GETFL);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    platform::LocalConsole console;
    console.AddView(view);
    ::alarm(60);  // should a Show wait for the terminal, the test ends here instead of hanging
    for (int round = 0; round < 400; ++round) {
        for (int row = 1; row <= 25; ++row) {
            console.Screen().MoveCursor(row, 1);
            console.Screen().SetAttribute(MakeAttribute(row % 16, round % 8));
            console.Write(std::string(80, static_cast<char>('A' + (round + row) % 26)));
        }
        console.Present();
        console.Beep();
    }
    ::alarm(0);
    EXPECT_EQ(::fcntl(pty.Slave(), F_GETFL), flags);

    Emulator terminal(pty, 25, 80);
    console.Screen().MoveCursor(1, 1);
    console.Write("the latest screen");
    EXPECT_TRUE(terminal.WaitFor([&] {
        console.Present();
        return terminal.Row(0).rfind("the latest screen", 0) == 0;
    }));
}

// What the terminal has not taken of the last screen goes at the next Show: a view behind asks
// the door's wait to come back for it within a second, and asks nothing once it has caught up.
TEST_F(NcursesViewTest, AViewBehindItsTerminalAsksToBeShownAgainSoon) {
    PtyPair pty(25, 80);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    platform::LocalConsole console;
    console.AddView(view);
    console.Present();
    for (int round = 0; round < 400 && console.LookIntervalMs() != platform::kPolledLookMs;
         ++round) {
        console.Screen().MoveCursor(1, 1);
        console.Write(std::string(80 * 23, static_cast<char>('A' + round % 26)));
        console.Present();
    }
    EXPECT_EQ(console.LookIntervalMs(), platform::kPolledLookMs);

    Emulator terminal(pty, 25, 80);
    EXPECT_TRUE(terminal.WaitFor([&] {
        console.Present();
        return console.LookIntervalMs() == 0;
    }));
}

// The view sets the terminal's modes itself: raw while it draws, as they were when it goes.
TEST_F(NcursesViewTest, TheTerminalIsRawWhileViewedAndAsItWasAfter) {
    PtyPair pty(25, 80);
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
    {
        NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
        termios during{};
        ASSERT_EQ(::tcgetattr(pty.Slave(), &during), 0);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(during.c_oflag & OPOST, 0u);
        view.Suspend();  // the sysop's shell gets the terminal as it was
        termios shell{};
        ASSERT_EQ(::tcgetattr(pty.Slave(), &shell), 0);
        EXPECT_EQ(shell.c_lflag, before.c_lflag);
        view.Resume();
        ASSERT_EQ(::tcgetattr(pty.Slave(), &during), 0);
        EXPECT_EQ(during.c_lflag & ICANON, 0u);
        PtyPair::ReadFrom(pty.Master(), 1 << 20, 100);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// The sysop's shell may leave the terminal another size: the view comes back at that size, at
// once, with the screen drawn whole.
TEST_F(NcursesViewTest, AfterTheShellTheViewTakesTheSizeTheTerminalHasNow) {
    PtyPair pty(25, 80);
    NcursesView view(pty.Slave(), pty.Slave(), "xterm-256color");
    platform::LocalConsole console;
    console.AddView(view);
    console.Write("before the shell");
    console.Present();
    view.Suspend();
    PtyPair::ReadFrom(pty.Master(), 1 << 20, 100);
    pty.Resize(30, 100);
    Emulator terminal(pty, 30, 100);
    view.Resume();
    console.Present();
    EXPECT_EQ(view.TerminalRows(), 30);
    EXPECT_TRUE(terminal.WaitFor([&] { return terminal.Row(0) == "before the shell"; }));
    console.Present();
    EXPECT_EQ(view.TerminalRows(), 30);
}

// Where the emulator's cell differs from the model's, as text; empty when it shows the cell as
// a terminal of that colour depth would.
std::string CellMismatch(Emulator& terminal, const platform::ScreenModel& model, int row,
                         int column, NcursesView::Colours depth) {
    const platform::Cell want = model.At(row + 1, column + 1);
    const VTermScreenCell got = terminal.Cell(row, column);
    const char32_t glyph = got.chars[0] == 0 ? U' ' : got.chars[0];
    const char32_t wanted = want.character == 0 ? U' ' : platform::Cp437ToUnicode(want.character);
    const std::string at = "at " + std::to_string(row + 1) + "," + std::to_string(column + 1);
    if (glyph != wanted) return "glyph " + at;
    if (want.attribute == platform::kNormalAttribute) return {};
    const int fg = want.attribute & 0x0F;
    const int bg = (want.attribute >> 4) & 0x07;
    if (static_cast<bool>(got.attrs.blink) != ((want.attribute & 0x80) != 0)) return "blink " + at;
    using Colours = NcursesView::Colours;
    if (depth != Colours::kSixteen && static_cast<bool>(got.attrs.bold) != (fg >= 8))
        return "bold " + at;
    if (depth == Colours::kNone) {
        if (static_cast<bool>(got.attrs.reverse) != (bg != 0)) return "reverse " + at;
        return {};
    }
    const int wantFg = platform::posix::TerminalColour(depth == Colours::kSixteen ? fg : fg & 7);
    if (Index(got.fg) != wantFg) return "foreground " + at;
    if (Index(got.bg) != platform::posix::TerminalColour(bg)) return "background " + at;
    return {};
}

// The whole screen and the cursor as the model has them, or the first difference.
std::string ScreenMismatch(Emulator& terminal, const platform::ScreenModel& model,
                           NcursesView::Colours depth) {
    for (int row = 0; row < platform::ScreenModel::kRows; ++row) {
        for (int column = 0; column < platform::ScreenModel::kColumns; ++column) {
            std::string mismatch = CellMismatch(terminal, model, row, column, depth);
            if (!mismatch.empty()) return mismatch;
        }
    }
    const VTermPos cursor = terminal.Cursor();
    if (cursor.row != model.CursorRow() - 1 || cursor.col != model.CursorColumn() - 1)
        return "cursor at " + std::to_string(cursor.row + 1) + "," + std::to_string(cursor.col + 1);
    return {};
}

// A key's echo is written straight to the terminal, a screen through ncurses: whatever their
// order, at every colour depth, the terminal shows the model's cells and cursor.
TEST_F(NcursesViewTest, TypedCellsAndDrawnScreensAgreeOnTheTerminal) {
    using platform::ScreenModel;
    struct Step {
        const char* name;
        std::function<void(platform::LocalConsole&, NcursesView&)> make;
    };
    const auto type = [](std::uint8_t attribute, std::string keys) {
        return [attribute, keys](platform::LocalConsole& console, NcursesView&) {
            console.Screen().SetAttribute(attribute);
            console.Write(keys);
        };
    };
    platform::Cell overwritten;
    const std::vector<Step> steps = {
        {"a screen of text and glyphs",
         [](platform::LocalConsole& console, NcursesView&) {
             auto& screen = console.Screen();
             for (int row = 1; row <= 23; row += 2) {
                 screen.MoveCursor(row, 1);
                 screen.SetAttribute(MakeAttribute(row % 16, row % 8));
                 console.Write("\xC9\xCD\xCD\xBB row " + std::to_string(row));
             }
             screen.MoveCursor(4, 51);
         }},
        {"h", type(MakeAttribute(15, 4), "h")},
        {"i", type(MakeAttribute(15, 4), "i")},
        {"backspace", type(MakeAttribute(15, 4), "\b \b")},
        {"a blinking key", type(MakeAttribute(14, 1) | 0x80, "!")},
        {"a dim key on black", type(MakeAttribute(1, 0), "x")},
        {"normal colours", type(platform::kNormalAttribute, "n")},
        {"two keys at once", type(MakeAttribute(2, 6), "ok")},
        {"the right edge, then the next row",
         [](platform::LocalConsole& console, NcursesView&) {
             console.Screen().MoveCursor(10, 79);
             console.Screen().SetAttribute(MakeAttribute(12, 3));
             console.Write("ab");
         }},
        {"after the edge", type(MakeAttribute(12, 3), "c")},
        {"a glyph drawn by ncurses", type(MakeAttribute(11, 5), "\xB0")},
        {"a key after it",
         [&overwritten](platform::LocalConsole& console, NcursesView&) {
             auto& screen = console.Screen();
             overwritten = screen.At(screen.CursorRow(), screen.CursorColumn());
             screen.SetAttribute(MakeAttribute(11, 5));
             console.Write("d");
         }},
        // The cell as ncurses last drew it, again: ncurses must know the key was there.
        {"the key undone beside a glyph",
         [&overwritten](platform::LocalConsole& console, NcursesView&) {
             auto& screen = console.Screen();
             screen.MoveCursor(screen.CursorRow(), screen.CursorColumn() - 1);
             screen.Set(screen.CursorRow(), screen.CursorColumn(), overwritten);
             screen.Set(15, 1, {0xB1, MakeAttribute(3, 1)});
         }},
        {"the cursor hidden",
         [](platform::LocalConsole& console, NcursesView&) {
             console.Screen().SetCursorVisible(false);
             console.Write("e");
         }},
        {"a key while hidden", type(MakeAttribute(9, 0), "f")},
        {"the cursor shown again",
         [](platform::LocalConsole& console, NcursesView&) {
             console.Screen().SetCursorVisible(true);
             console.Screen().MoveCursor(20, 10);
         }},
        {"the last cell",
         [](platform::LocalConsole& console, NcursesView&) {
             console.Screen().Set(25, 80, {'#', MakeAttribute(10, 2)});
         }},
        {"keys on a row and a cleared row",
         [](platform::LocalConsole& console, NcursesView&) {
             console.Write("gh");
             console.Screen().MoveCursor(5, 1);
             console.Write("\x1b[K");
         }},
        {"back from the shell",
         [](platform::LocalConsole& console, NcursesView& view) {
             console.Write("before");
             console.Present();
             view.Suspend();
             view.Resume();
             console.Write("after");
         }},
        {"a key after the shell", type(MakeAttribute(15, 4), "z")},
    };
    // Sixteen colours, eight, none; vt100's sequences carry padding, which only ncurses gives.
    for (const char* terminalType : {"xterm-256color", "xterm", "vt220", "vt100", "linux"}) {
        SCOPED_TRACE(terminalType);
        PtyPair pty(25, 80);
        Emulator terminal(pty, 25, 80);
        NcursesView view(pty.Slave(), pty.Slave(), terminalType);
        platform::LocalConsole console;
        console.AddView(view);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.make(console, view);
            console.Present();
            std::string mismatch;
            EXPECT_TRUE(terminal.WaitFor([&] {
                mismatch = ScreenMismatch(terminal, console.Screen(), view.ColourDepth());
                return mismatch.empty();
            })) << mismatch;
        }
    }
}

TEST_F(NcursesViewTest, UnknownTerminalTypeThrows) {
    PtyPair pty;
    EXPECT_THROW(NcursesView(pty.Slave(), pty.Slave(), "no-such-terminal-type"), std::system_error);
}

}  // namespace
