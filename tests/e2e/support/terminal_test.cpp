/*
 * Checks the code page 437 conversions, then drives Terminal directly with escape sequences, with
 * no child process involved. The expected values cover both directions: what the screen shows for
 * bytes fed in, and what the terminal sends back for queries and keys.
 */
#include "e2e/support/terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/support/cp437.h"

namespace {

using e2e::Encoding;
using e2e::Key;
using e2e::Position;
using e2e::Terminal;
using testing::HasSubstr;

TEST(Cp437, EveryByteHasAGlyphOfItsOwn) {
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // The round trip fails if two bytes share a character, since the way back can give only
        // one of them.
        EXPECT_EQ(e2e::UnicodeToCp437(e2e::Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
    }
    // The escape byte passes through unchanged, so colour sequences still work after the
    // conversion.
    EXPECT_EQ(e2e::Cp437ToUtf8("\xC9\xCD\xBB\x1B[0m\xB0\xE1\xFE"), "╔═╗\x1B[0m░ß■");
    EXPECT_EQ(e2e::UnicodeToCp437(U'€'), std::nullopt);
}

TEST(Terminal, CellsCarryGlyphAndPcColours) {
    struct Case {
        const char* name;
        std::string_view bytes;
        Encoding encoding;
        char32_t codePoint;
        int cp437;
        int fg;
        int bg;
        bool bold;
        bool blink;
    };
    // Colours are expected as PC numbers, not ANSI ones: 94, bright blue, is 1 + 8 = 9, and 102,
    // bright green, is 2 + 8 = 10.
    const Case cases[] = {
        {"bold yellow on blue, a CP437 corner", "\x1b[1;33;44m\xC9", Encoding::Cp437, U'╔', 0xC9,
         14, 1, true, false},
        {"blinking red on light grey", "\x1b[5;31;47mA", Encoding::Cp437, U'A', 'A', 4, 7, false,
         true},
        {"SGR 0 restores grey on black", "\x1b[1;32;41m\x1b[0mz", Encoding::Cp437, U'z', 'z', 7, 0,
         false, false},
        {"bright colours by number", "\x1b[94;102m\xB0", Encoding::Cp437, U'░', 0xB0, 9, 10, false,
         false},
        {"a UTF-8 glyph on the console", "\x1b[36m╔", Encoding::Utf8, U'╔', 0xC9, 3, 0, false,
         false},
        {"a 256-colour index is no PC colour", "\x1b[38;5;200mx", Encoding::Utf8, U'x', 'x', -1, 0,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new terminal for each case, so no colour or cursor position carries over.
        Terminal terminal({25, 80}, c.encoding);
        terminal.Feed(c.bytes);
        const e2e::Cell cell = terminal.At(1, 1);
        EXPECT_EQ(cell.codePoint, c.codePoint);
        EXPECT_EQ(cell.cp437, c.cp437);
        EXPECT_EQ(cell.fg, c.fg);
        EXPECT_EQ(cell.bg, c.bg);
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.blink, c.blink);
    }
}

TEST(Terminal, RowsTextAttributesAndCursor) {
    Terminal terminal;
    terminal.Feed("\x1b[2J\x1b[3;5Hhello   \x1b[1;37;41m\x1b[1;1HAB\x1b[0m\x1b[25;80HX");
    EXPECT_EQ(terminal.Row(3), "    hello");
    EXPECT_EQ(terminal.Row(1), "AB");
    // Bright white on red is 4F; the third column was erased before any colour was set, so it
    // reads 07.
    EXPECT_EQ(terminal.RowAttributes(1).substr(0, 6), "4F4F07");
    EXPECT_EQ(terminal.Cursor(), (Position{25, 80}));  // writing column 80 leaves a wrap pending
    EXPECT_THAT(terminal.Dump(), HasSubstr("cursor at row 25 column 80\n 1|AB\n 2|\n 3|    hello"));

    // The carriage return cancels the pending wrap, so the screen moves up by one row and not two.
    terminal.Feed("\r\n");  // scrolls at row 25
    EXPECT_EQ(terminal.Row(24), std::string(79, ' ') + "X");
    EXPECT_EQ(terminal.Row(2), "    hello");
    // Row 1's "AB" has scrolled away. From row 2 to row 24 there are 22 newlines, and the last one
    // leads to the empty row 25.
    EXPECT_EQ(terminal.Text(),
              "\n    hello" + std::string(22, '\n') + std::string(79, ' ') + "X\n");
}

TEST(Terminal, AnswersQueriesAndSendsKeysAsXtermDoes) {
    Terminal terminal;
    terminal.Feed("\x1b[5;10H\x1b[6n\a");
    EXPECT_EQ(terminal.TakeOutput(), "\x1b[5;10R");
    // Taking the output empties the queue, so the same answer is not given twice.
    EXPECT_EQ(terminal.TakeOutput(), "");
    EXPECT_EQ(terminal.Bells(), 1);

    EXPECT_EQ(terminal.KeyBytes(Key::F1), "\x1bOP");
    EXPECT_EQ(terminal.KeyBytes(Key::F8), "\x1b[19~");
    EXPECT_EQ(terminal.KeyBytes(Key::F10), "\x1b[21~");
    EXPECT_EQ(terminal.KeyBytes(Key::Up), "\x1b[A");
    terminal.Feed("\x1b[?1h");  // application cursor keys, as ncurses asks for
    // The same key now starts with ESC O in place of ESC [, which shows that KeyBytes follows
    // modes set by earlier output.
    EXPECT_EQ(terminal.KeyBytes(Key::Up), "\x1bOA");
    EXPECT_EQ(terminal.CharacterBytes(U'x', e2e::kAlt), "\x1bx");
    EXPECT_EQ(terminal.TakeOutput(), "");  // key bytes are returned, not queued
}

}  // namespace
