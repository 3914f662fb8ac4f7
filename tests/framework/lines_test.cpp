/*
 * Draws box lines and big block letters through the door, then reads the cells back from the fake
 * console's screen model. Where the caller's side matters, the bytes sent are compared too. The
 * table-driven line tests clear the screen before each case, because a leftover line would widen
 * the next measured extent or turn into a crossing. The last test needs no door: it looks only at
 * the font table that the big letters are made from.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/font8x8.h"
#include "support/door_fixture.h"

namespace {

using portico::LineOptions;

class LinesTest : public fakes::DoorTest {
  protected:
    // Reads the local console only, so a check made through here says nothing about what the
    // caller was sent.
    unsigned char At(int row, int col) { return Screen().At(row, col).character; }

    // The columns of row (or rows of col) that show something.
    std::pair<int, int> Extent(bool horizontal, int fixed) {
        int first = 0;
        int last = 0;
        // Row 23 is scanned as well, although lines end at row 22, so that a line running one row
        // too far shows up in the result.
        for (int i = 1; i <= (horizontal ? 80 : 23); ++i) {
            if ((horizontal ? At(fixed, i) : At(i, fixed)) == ' ') continue;
            if (first == 0) first = i;
            last = i;
        }
        // Columns and rows count from 1, so {0, 0} can only mean that nothing was found. The pair
        // gives the outermost marks, not whether the cells between them are filled.
        return {first, last};
    }
};

// A line is cut at column 79 or row 22, not moved to fit: 20 cells from column 70 would reach 89
// and end at 79. A start on row 23 is pulled up to 22. The minimum length of two gives way to the
// cut, as the vertical line from row 23 keeps a single cell.
TEST_F(LinesTest, LinesStopShortOfColumn80AndRow23) {
    struct Case {
        const char* name;
        LineOptions line;
        int fixed;  // the row of a horizontal line, the column of a vertical one
        std::pair<int, int> covers;
    };
    const Case cases[] = {
        {"across the top", {.row = 1, .col = 1, .length = 80, .direction = "H"}, 1, {1, 79}},
        {"from column 70", {.row = 5, .col = 70, .length = 20, .direction = "H"}, 5, {70, 79}},
        {"a short line is two long",
         {.row = 5, .col = 10, .length = 0, .direction = "H"},
         5,
         {10, 11}},
        {"row 23 is row 22", {.row = 23, .col = 4, .length = 9, .direction = "H"}, 22, {4, 12}},
        {"down the screen", {.row = 1, .col = 7, .length = 40, .direction = "V"}, 7, {1, 22}},
        {"vertical at row 23", {.row = 23, .col = 7, .length = 5, .direction = "V"}, 7, {22, 22}},
        {"direction in lower case", {.row = 3, .col = 7, .length = 4, .direction = "v"}, 7, {3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.ClearScreen(0);
        door.DrawLine(c.line);
        const bool horizontal = c.line.direction == "H" || c.line.direction == "h";
        EXPECT_EQ(Extent(horizontal, c.fixed), c.covers);
    }
}

TEST_F(LinesTest, EndPiecesByEndStyleAndLineStyle) {
    struct Case {
        int endStyle;
        int lineStyle;
        // The values are code page 437 box characters: 196 and 179 are the single strokes, 205 and
        // 186 the double ones.
        unsigned char horizontal[3];  // first, body, last
        unsigned char vertical[3];    // top, body, bottom
    };
    const Case cases[] = {
        {0, 1, {196, 196, 196}, {179, 179, 179}},
        {0, 2, {205, 205, 205}, {186, 186, 186}},
        {1, 1, {195, 196, 180}, {194, 179, 193}},
        {1, 2, {198, 205, 181}, {210, 186, 208}},
        {2, 1, {199, 196, 182}, {209, 179, 207}},
        {2, 2, {204, 205, 185}, {203, 186, 202}},
        // Anything else is a single line, with single end pieces when it asks for ends.
        {3, 2, {195, 196, 180}, {194, 179, 193}},
        {0, 3, {196, 196, 196}, {179, 179, 179}},
        {-1, 0, {195, 196, 180}, {194, 179, 193}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.endStyle << ", " << c.lineStyle);
        door.ClearScreen(0);
        // Covers columns 10 to 14 of row 2, while the vertical line below covers rows 5 to 9 of
        // column 40. They share no cell, so no crossing piece can disturb the end pieces. The
        // checks read the first, third and fifth cell of each.
        door.DrawLine({.row = 2,
                       .col = 10,
                       .length = 5,
                       .direction = "H",
                       .endStyle = c.endStyle,
                       .lineStyle = c.lineStyle});
        door.DrawLine({.row = 5,
                       .col = 40,
                       .length = 5,
                       .direction = "V",
                       .endStyle = c.endStyle,
                       .lineStyle = c.lineStyle});
        EXPECT_EQ(At(2, 10), c.horizontal[0]);
        EXPECT_EQ(At(2, 12), c.horizontal[1]);
        EXPECT_EQ(At(2, 14), c.horizontal[2]);
        EXPECT_EQ(At(5, 40), c.vertical[0]);
        EXPECT_EQ(At(7, 40), c.vertical[1]);
        EXPECT_EQ(At(9, 40), c.vertical[2]);
    }
}

// The piece depends on three things: the stroke already in the cell, the direction of the new line
// and its style. A stroke is joined only when it runs the other way; a parallel one or a letter is
// simply replaced by the body of the new line.
TEST_F(LinesTest, CrossingsJoinTheLineOnTheScreen) {
    struct Case {
        const char* name;
        unsigned char shown;
        const char* direction;
        int lineStyle;
        unsigned char crossing;
    };
    const Case cases[] = {
        {"double across single vertical", 179, "H", 2, 216},
        {"single across single vertical", 179, "H", 1, 197},
        {"double across double vertical", 186, "H", 2, 206},
        {"single across double vertical", 186, "H", 1, 215},
        {"double down double horizontal", 205, "V", 2, 206},
        {"single down double horizontal", 205, "V", 1, 216},
        {"double down single horizontal", 196, "V", 2, 215},
        {"single down single horizontal", 196, "V", 1, 197},
        {"anything else is covered", 'x', "H", 2, 205},
        {"a vertical line is no crossing for a vertical one", 179, "V", 2, 186},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.ClearScreen(0);
        // Put straight into the screen model, so DrawLine can learn of the old character only by
        // reading the screen.
        machine.console.Screen().Set(6, 20, {c.shown, 0x07});
        // Either line passes through row 6, column 20 well inside its length: the horizontal one
        // spans columns 10 to 29, the vertical one rows 2 to 21. End pieces therefore play no part
        // in the result.
        door.DrawLine({.row = c.direction[0] == 'H' ? 6 : 2,
                       .col = c.direction[0] == 'H' ? 10 : 20,
                       .length = 20,
                       .direction = c.direction,
                       .lineStyle = c.lineStyle});
        EXPECT_EQ(At(6, 20), c.crossing);
    }
}

// The caller gets the line as one positioned write, not cell by cell. Colour 14 becomes bold 33
// for the caller and attribute 0x0E on the local screen.
TEST_F(LinesTest, BothScreensGetTheLineAndTheCursorGoesBack) {
    door.PlaceCursor(7, 33);
    door.DrawLine({.row = 4, .col = 10, .length = 3, .direction = "H", .lineStyle = 2, .fg = 14});
    // The line in yellow, then both cursors back where they were.
    EXPECT_EQ(Sent(), fakes::Positioned(4, 10, "[1;33;40m", "\xCD\xCD\xCD") +
                          fakes::Positioned(7, 33, "[1;37;40m", ""));
    EXPECT_EQ(Screen().At(4, 10).attribute, 0x0E);
    EXPECT_EQ(State().curRow, 7);
    EXPECT_EQ(State().curCol, 33);
}

TEST_F(LinesTest, AnotherDirectionIsReportedAndDrawsNothing) {
    door.PlaceCursor(5, State().curCol);
    door.DrawLine({.row = 2, .col = 1, .length = 30, .direction = "X"});
    EXPECT_EQ(Extent(true, 2), std::make_pair(0, 0));
    const std::string message = "Invalid Direction! Must be H or V string variable.";
    // The message appears on the row below the cursor, centred: 50 characters leave 14 blanks
    // before it and 16 after.
    EXPECT_EQ(Row(6), std::string(14, ' ') + message + std::string(66 - message.size(), ' '));
    EXPECT_EQ(Screen().At(6, 16).attribute, 0x8C);  // blinking light red
}

TEST_F(LinesTest, BigTextTouchesOnlyItsBlocksOnTheLocalScreen) {
    platform::ScreenModel& screen = machine.console.Screen();
    // A background of dots rather than blanks makes it visible if a cell is cleared where the
    // glyph has no dot.
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col)
            screen.Set(row, col, {'.', 0x07});
    }
    door.PlaceCursor(3, 4);
    const std::string word = "ERROR!";
    door.BigText(word, "#", 8, 20, 207);

    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            // Each glyph is 8 by 8, so six letters from column 20 fill columns 20 to 67 and rows 8
            // to 15.
            const bool inBlock = row >= 8 && row <= 15 && col >= 20 && col <= 67;
            bool dot = false;
            if (inBlock) {
                const auto bits =
                    portico::GlyphOf(static_cast<unsigned char>(word[(col - 20) / 8]))[row - 8];
                // The high bit is the leftmost column. Column 29 is offset 9: letter 1, the first
                // R, and bit 0x40 of its row.
                dot = (bits & (0x80 >> ((col - 20) % 8))) != 0;
            }
            const platform::Cell expected = dot ? platform::Cell{'#', 207} : platform::Cell{'.', 7};
            // ASSERT stops at the first wrong cell, instead of reporting up to 2000 of them.
            ASSERT_EQ(screen.At(row, col), expected) << "row " << row << ", column " << col;
        }
    }
    // The top of the E and of the first R, with the gap between them kept.
    EXPECT_EQ(screen.RowText(8).substr(19, 16), "#######.######..");
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(State().curRow, 3);
    EXPECT_EQ(State().curCol, 4);

    door.BigText("I", "", 1, 1, 0x0F);
    EXPECT_EQ(screen.At(1, 2).character, 219);  // an empty fill is the full block
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<portico::Glyph> seen;
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const portico::Glyph& glyph = portico::GlyphOf(static_cast<unsigned char>(c));
        const bool blank = glyph == portico::Glyph{};
        // Codes 33 to 126 must have dots, which gives the 94 distinct glyphs counted at the end.
        EXPECT_EQ(blank, c <= 32 || c >= 127);
        if (!blank) {
            EXPECT_TRUE(seen.insert(glyph).second) << "the same glyph as another";
        }
    }
    EXPECT_EQ(seen.size(), 94u);
}

}  // namespace
