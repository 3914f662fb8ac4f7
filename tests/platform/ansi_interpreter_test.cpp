/*
 * Feeds strings with ANSI escape sequences to the interpreter and checks the screen model it draws
 * on: cells, attributes, cursor and window. The interpreter keeps its parsing state between
 * writes, so a sequence may be cut at any byte, while the model keeps the screen and the cursor.
 * Rows and columns count from 1 on a screen of 25 by 80.
 */
#include "platform/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::AnsiInterpreter;
using platform::ScreenModel;

struct Screen {
    ScreenModel model;
    // Must stay below model: members are set up in the order they are declared, and this one is
    // bound to the model at once.
    AnsiInterpreter ansi{model};
    void Write(std::string_view s) { ansi.Write(s); }
};

TEST(AnsiInterpreter, CursorMovement) {
    struct Case {
        const char* name;
        std::string input;
        int row;
        int column;
    };
    // In the last case "ab" takes the cursor from column 5 to 7, the backspace to 6, the carriage
    // return to 1, and the line feed from row 2 to 3.
    const Case cases[] = {
        {"CUP", "\x1b[5;10H", 5, 10},
        {"HVP", "\x1b[5;10f", 5, 10},
        {"CUP missing parameters are 1", "\x1b[;7H", 1, 7},
        {"CUP zero is 1", "\x1b[0;0H", 1, 1},
        {"CUP past the edges", "\x1b[99;99H", 25, 80},
        {"CUU bounded by the top", "\x1b[3;3H\x1b[9A", 1, 3},
        {"CUD", "\x1b[3;3H\x1b[2B", 5, 3},
        {"CUF default 1", "\x1b[3;3H\x1b[C", 3, 4},
        {"CUB bounded by column 1", "\x1b[3;3H\x1b[9D", 3, 1},
        {"save and restore", "\x1b[4;4H\x1b[s\x1b[9;9H\x1b[u", 4, 4},
        {"split across writes", "\x1b[1", 0, 0},
        {"unknown sequences are dropped", "\x1b[2;2H\x1b[?25l\x1b[1;2;3q\x1b)0", 2, 2},
        {"CR LF BS", "\x1b[2;5Hab\b\r\n", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.Write(c.input);
        // Row 0 marks the case that ends inside a sequence. The 1 already written and the 2 that
        // follows form one number, 12, for the row.
        if (c.row == 0) {
            s.Write("2;12H");
            EXPECT_EQ(s.model.CursorRow(), 12);
            EXPECT_EQ(s.model.CursorColumn(), 12);
            continue;
        }
        EXPECT_EQ(s.model.CursorRow(), c.row);
        EXPECT_EQ(s.model.CursorColumn(), c.column);
        // Back in the ground state, also after a dropped sequence; otherwise the text that follows
        // would be taken for parameters.
        EXPECT_EQ(s.ansi.CurrentState(), AnsiInterpreter::State::kGround);
    }
}

TEST(AnsiInterpreter, SelectGraphicRendition) {
    struct Case {
        const char* input;
        std::uint8_t attribute;
    };
    // The low four bits are the foreground, with 8 for bold, the next three the background, and
    // 0x80 is blink. ANSI and the PC number colours differently: red is 1 in ANSI and 4 here, blue
    // 4 and 1, so 0;31;44 gives 0x14. In 5;33;40 bold is not mentioned and stays from 0x1F: 0x80 +
    // 8 + 6 is 0x8E.
    const Case cases[] = {
        {"\x1b[0;30;40m", 0x00},        {"\x1b[1;36;40m", 0x0B}, {"\x1b[0;31;44m", 0x14},
        {"\x1b[1;37;41m", 0x4F},        {"\x1b[5;33;40m", 0x8E}, {"\x1b[1;37;40m\x1b[0m", 0x07},
        {"\x1b[0;34;47m\x1b[7m", 0x17}, {"\x1b[m", 0x07},        {"\x1b[1m\x1b[35m", 0x1D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        Screen s;
        s.model.SetAttribute(0x1F);  // blue background, bold white: SGR keeps what it is not told
        s.Write(c.input);
        EXPECT_EQ(s.model.Attribute(), c.attribute);
    }
}

TEST(AnsiInterpreter, ColouredTextLandsInCells) {
    Screen s;
    s.Write("\x1b[1;36;40mHi\x1b[0;31;40m!");
    EXPECT_EQ(s.model.At(1, 1), (platform::Cell{'H', 0x0B}));
    EXPECT_EQ(s.model.At(1, 3), (platform::Cell{'!', 0x04}));
}

TEST(AnsiInterpreter, EraseInWindowAndLine) {
    Screen s;
    s.model.SetWindow(1, 23);
    // Row 24 lies below the window, so clearing the window must leave this cell alone.
    s.model.Set(24, 1, {'S', 0x70});
    s.Write("hello\x1b[1;37;41m\x1b[2J");
    // Erased cells take the current attribute, here 0x4F, and not a default one.
    EXPECT_EQ(s.model.At(1, 1), (platform::Cell{' ', 0x4F}));
    EXPECT_EQ(s.model.At(24, 1).character, 'S');
    EXPECT_EQ(s.model.CursorRow(), 1);

    // The erase runs from the cursor, in column 3, to the end of the row, so "ab" stays and the
    // cursor does not move.
    s.Write("\x1b[3;1Habcdef\x1b[3;3H\x1b[0;30;42m\x1b[K");
    EXPECT_EQ(s.model.RowText(3).substr(0, 4), "ab  ");
    EXPECT_EQ(s.model.At(3, 80).attribute, 0x20);
    EXPECT_EQ(s.model.CursorColumn(), 3);
}

TEST(AnsiInterpreter, CursorPositionStaysInTheWindow) {
    Screen s;
    s.model.SetWindow(1, 23);
    s.Write("\x1b[25;1HX");
    EXPECT_EQ(s.model.At(23, 1).character, 'X');
    EXPECT_EQ(s.model.At(25, 1).character, ' ');
}

TEST(AnsiInterpreter, ControlCodesShowGlyphsAndBellAndSubAreDropped) {
    Screen s;
    // The length is given because the string holds a NUL, where a C string would end. Codes 7 and
    // 0x1A take up no cell, so three characters are drawn and the cursor stands in column 4.
    s.Write(std::string("\x01\x07\x1a\x00z", 5));
    EXPECT_EQ(s.model.At(1, 1).character, 1);
    EXPECT_EQ(s.model.At(1, 2).character, 0);
    EXPECT_EQ(s.model.At(1, 3).character, 'z');
    EXPECT_EQ(s.model.CursorColumn(), 4);
}

TEST(AnsiInterpreter, HugeParametersAndManySeparatorsAreHarmless) {
    Screen s;
    // The row has far more digits than an integer can hold and must end up at the bottom edge, 25;
    // the empty column counts as 1.
    s.Write("\x1b[" + std::string(5000, '9') + ";" + std::string(100, ';') + "HX");
    EXPECT_EQ(s.model.At(25, 1).character, 'X');
}

// Text is put on the screen a run at a time; the screen must be what one byte at a time gives,
// across the end of a row, a scroll, sequences and control codes between the runs.
TEST(AnsiInterpreter, WholeWritesAndByteWritesDrawTheSameScreen) {
    // The blocks are i * 7 % 90 characters long, up to 86 in this loop, so some run past the end
    // of a row.
    std::string art = "\x1b[1;33;44m";
    for (int i = 0; i < 40; ++i)
        art += "row " + std::to_string(i) +
               std::string(static_cast<std::size_t>(i * 7 % 90), '\xDB') +
               (i % 3 == 0 ? "\r\n" : "") +
               (i % 5 == 0 ? "\x1b[" + std::to_string(i % 26) + ";70H" : "") +
               (i % 7 == 0 ? "\t\b\x1b[0m" : "");
    for (const int bottom : {25, 23}) {
        Screen whole;
        Screen bytes;
        whole.model.SetWindow(1, bottom);
        bytes.model.SetWindow(1, bottom);
        whole.Write(art);
        for (char c : art)
            bytes.Write(std::string_view(&c, 1));
        EXPECT_EQ(whole.model.Text(), bytes.model.Text());
        for (int row = 1; row <= ScreenModel::kRows; ++row)
            EXPECT_EQ(whole.model.RowAttributes(row), bytes.model.RowAttributes(row)) << row;
        EXPECT_EQ(whole.model.CursorRow(), bytes.model.CursorRow());
        EXPECT_EQ(whole.model.CursorColumn(), bytes.model.CursorColumn());
        // A cursor in column 80 looks the same whether or not a wrap is due, so the flag is
        // compared too.
        EXPECT_EQ(whole.model.WrapPending(), bytes.model.WrapPending());
    }
}

}  // namespace
