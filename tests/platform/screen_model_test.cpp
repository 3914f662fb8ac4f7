/*
 * Exercises an in-memory text screen of 25 rows by 80 columns, with rows and columns counted from
 * 1. Each test builds a new ScreenModel, sets window, cursor and attribute, writes, and then reads
 * cells, row text or the cursor back. A character put in column 80 leaves the cursor there with a
 * wrap pending, so what the next call does depends on that state as well as on the position. The
 * last test takes a mark before writing and asks row by row what changed since.
 */
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::ScreenModel;

void Put(ScreenModel& s, std::string_view text) {
    for (char c : text)
        s.PutChar(static_cast<std::uint8_t>(c));
}

TEST(ScreenModel, WritingColumn80LeavesAWrapPending) {
    ScreenModel s;
    s.MoveCursor(5, 79);
    // The a goes to column 79 and the b to column 80. The cursor stays on 80 instead of moving to
    // row 6, so the next character does the wrapping.
    Put(s, "ab");
    EXPECT_EQ(s.CursorRow(), 5);
    EXPECT_EQ(s.CursorColumn(), 80);
    s.CarriageReturn();
    s.LineFeed();
    EXPECT_EQ(s.CursorRow(), 6);  // CR LF after a full row takes one row, not two
    s.MoveCursor(7, 80);
    // MoveCursor to column 80 sets no pending wrap: the c still fits there, and the d wraps to row
    // 8.
    Put(s, "cd");
    EXPECT_EQ(s.At(7, 80).character, 'c');
    EXPECT_EQ(s.At(8, 1).character, 'd');
}

TEST(ScreenModel, ScrollsWithinTheTextWindowOnly) {
    ScreenModel s;
    s.SetWindow(1, 23);
    s.Set(24, 1, {'S', 0x70});
    s.MoveCursor(1, 1);
    Put(s, "top");
    s.MoveCursor(23, 1);
    Put(s, "bottom");
    s.CarriageReturn();
    // On the window's bottom row a line feed scrolls instead of moving the cursor: row 23 goes to
    // row 22, a blank row comes in, and row 1 is lost.
    s.LineFeed();
    EXPECT_EQ(s.CursorRow(), 23);
    EXPECT_EQ(s.RowText(22).substr(0, 6), "bottom");
    EXPECT_EQ(s.RowText(23), std::string(80, ' '));
    EXPECT_EQ(s.At(24, 1).character, 'S');  // the status bar never scrolls
    EXPECT_NE(s.RowText(1).substr(0, 3), "top");

    s.SetWindow(1, 25);
    s.MoveCursor(25, 1);
    s.LineFeed();
    EXPECT_EQ(s.At(23, 1).character, 'S');  // a 25-row window scrolls everything
}

TEST(ScreenModel, ClearWindowLeavesTheRestAlone) {
    ScreenModel s;
    s.Set(25, 5, {'x', 0x70});
    s.SetWindow(1, 23);
    s.SetAttribute(0x41);
    s.ClearWindow();
    EXPECT_EQ(s.At(1, 1), (platform::Cell{' ', 0x41}));
    EXPECT_EQ(s.At(25, 5).character, 'x');
    EXPECT_EQ(s.CursorRow(), 1);
}

// PutText is PutChar for each character: across the end of a row, into a pending wrap and
// through a scroll at the bottom of the window.
TEST(ScreenModel, TextIsPutAsCharacterByCharacter) {
    std::string text;
    // The pattern repeats every 90 characters while a row holds 80, so adjacent full rows differ
    // and text put one row off shows up.
    for (int i = 0; i < 400; ++i)
        text += static_cast<char>('!' + i % 90);
    for (const int bottom : {25, 23}) {
        for (const int column : {1, 2, 79, 80}) {
            // The lengths fall on both sides of a row's end. From column 1, 80 characters end with
            // a wrap pending and 81 reach the bottom row; 400 fill five rows where only two are
            // left, which takes three scrolls.
            for (const std::size_t length : {1u, 79u, 80u, 81u, 160u, 400u}) {
                SCOPED_TRACE(testing::Message() << bottom << " " << column << " " << length);
                ScreenModel byText;
                ScreenModel byChar;
                for (ScreenModel* s : {&byText, &byChar}) {
                    s->SetWindow(1, bottom);
                    s->MoveCursor(bottom - 1, column);
                    s->SetAttribute(0x1E);
                }
                byText.PutText(std::string_view(text).substr(0, length));
                Put(byChar, std::string_view(text).substr(0, length));
                EXPECT_EQ(byText.Text(), byChar.Text());
                EXPECT_EQ(byText.RowAttributes(bottom), byChar.RowAttributes(bottom));
                EXPECT_EQ(byText.CursorRow(), byChar.CursorRow());
                EXPECT_EQ(byText.CursorColumn(), byChar.CursorColumn());
                // Column 80 alone doesn't tell whether the next character goes there or wraps, so
                // the flag is compared too.
                EXPECT_EQ(byText.WrapPending(), byChar.WrapPending());
            }
        }
    }
}

}  // namespace

TEST(ScreenModel, LocalBackspaceTakesBackTheCharacterBeforeTheCursor) {
    struct Case {
        const char* name;
        int row, column;  // where the text starts
        std::string_view text;
        platform::Position expected;
    };
    // With a wrap pending after "yz" the cursor is already on the z, so column 80 is blanked, not
    // 79. At row 1, column 1 there is nowhere to go back to, but that cell must still become a
    // blank in the current attribute.
    const Case cases[] = {
        {"within a row", 5, 10, "ab", {5, 11}},
        {"from column 1 to the end of the row above", 6, 1, "", {5, 80}},
        {"after the last column, the last column itself", 7, 79, "yz", {7, 80}},
        {"not above row 1", 1, 1, "", {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel s;
        s.MoveCursor(c.row, c.column);
        Put(s, c.text);
        s.SetAttribute(0x1E);  // the blank comes in the current attribute
        EXPECT_EQ(s.LocalBackspace(), c.expected);
        EXPECT_EQ(s.CursorRow(), c.expected.row);
        EXPECT_EQ(s.CursorColumn(), c.expected.column);
        EXPECT_EQ(s.At(c.expected.row, c.expected.column), (platform::Cell{' ', 0x1E}));
    }
}

// A view looks again only at the rows the model says were written since it drew: every way of
// writing a cell must say so, and a copy, whose history is not the view's, is new everywhere.
TEST(ScreenModel, ChangeMarksNameEveryRowWritten) {
    struct Case {
        const char* what;
        void (*write)(ScreenModel&);
        // Kept in ascending order, because the loop below collects the changed rows from 1 upwards
        // and compares the lists whole.
        std::vector<int> rows;
    };
    const std::vector<Case> cases = {
        {"a character", [](ScreenModel& s) { s.MoveCursor(4, 51), s.PutChar('k'); }, {4}},
        {"text over a row's end",
         [](ScreenModel& s) { s.MoveCursor(7, 79), s.PutText("abc"); },
         {7, 8}},
        {"a backspace", [](ScreenModel& s) { s.MoveCursor(9, 1), s.LocalBackspace(); }, {8}},
        {"a set cell",
         [](ScreenModel& s) {
             s.Set(25, 80, {'x', 7});
         },
         {25}},
        {"a cleared row's end",
         [](ScreenModel& s) { s.MoveCursor(3, 70), s.ClearToEndOfRow(); },
         {3}},
        {"a scroll of the window",
         [](ScreenModel& s) { s.SetWindow(2, 5), s.MoveCursor(5, 1), s.LineFeed(); },
         {2, 3, 4, 5}},
        {"a cleared window",
         [](ScreenModel& s) { s.SetWindow(10, 12), s.ClearWindow(); },
         {10, 11, 12}},
        {"the cursor only", [](ScreenModel& s) { s.MoveCursor(12, 3), s.SetAttribute(0x4f); }, {}},
    };
    for (const Case& c : cases) {
        ScreenModel screen;
        // Written before the mark is taken, so this text must not show up among the changed rows.
        screen.PutText("before");
        const ScreenModel::ChangeMark mark = screen.Changes();
        c.write(screen);
        std::vector<int> changed;
        for (int row = 1; row <= ScreenModel::kRows; ++row) {
            if (screen.RowChangedSince(row, mark)) changed.push_back(row);
        }
        EXPECT_EQ(changed, c.rows) << c.what;
    }

    ScreenModel screen;
    const ScreenModel::ChangeMark mark = screen.Changes();
    const ScreenModel copy = screen;
    ScreenModel assigned;
    // Assigned to an existing object so that the assignment operator runs; the line that declares
    // copy covers the copy constructor. Both must make the source's mark useless for the new
    // object.
    assigned = screen;
    for (int row = 1; row <= ScreenModel::kRows; ++row) {
        EXPECT_FALSE(screen.RowChangedSince(row, mark));
        EXPECT_TRUE(copy.RowChangedSince(row, mark));
        EXPECT_TRUE(assigned.RowChangedSince(row, mark));
    }
}
