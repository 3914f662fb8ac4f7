/*
 * Checks the two results of one write: the bytes sent to the caller and the cells drawn on the
 * sysop's local screen. The fixture starts with an ANSI colour caller, and Reset switches to a
 * plain, colourless or LOCAL one, which changes what is sent. Most tests go through the door's
 * Display, cursor and clearing calls; two call the markup and colour functions directly, where the
 * exact sequences are easier to see. Sent() gathers everything since the last Reset or ClearSent,
 * so a test with several steps clears it in between.
 */
#include <gtest/gtest.h>

#include "framework/markup.h"
#include "support/door_fixture.h"

namespace {

using fakes::Caller;

const std::string kEsc = "\x1b";
// Puts the escape character before the rest of a sequence. It serves for the clearing sequences
// too, such as [2J, not only for colours.
std::string Sgr(const char* parts) {
    return kEsc + parts;
}

class OutputTest : public fakes::DoorTest {};

TEST_F(OutputTest, PressEnterPromptToAnAnsiColourCaller) {
    door.PlaceCursor(5, State().curCol);
    door.Display(" Press (%}ENTER}) to Continue ",
                 {.fg = 12, .row = 23, .col = 1, .centre = true, .markup = true});
    // Each coloured piece is closed by a reset, and the outer colour is sent afresh after the
    // inner span. The % adds a sequence with blink after the bright one and leaves no character of
    // its own.
    const std::string expected = kEsc + "[23;26f" + Sgr("[1;31;40m") + " Press (" + Sgr("[0m") +
                                 Sgr("[1;37;40m") + Sgr("[5;37;40m") + "ENTER" + Sgr("[0m") +
                                 Sgr("[1;31;40m") + ") to Continue " + Sgr("[0m");
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(State().curCol, 53);  // (80 - 27) / 2 = 26, plus the 27 visible characters
    // The local screen shows the same: ENTER blinking bright white, the rest light red.
    EXPECT_EQ(Row(23).substr(25, 27), " Press (ENTER) to Continue ");
    // Centred at column 26, the eight characters of " Press (" fill columns 26 to 33, so ENTER
    // starts at 34 and the closing bracket stands at 39. 0x8F is the blink bit 0x80 plus bright
    // white, 15.
    EXPECT_EQ(Screen().At(23, 34).attribute, 0x8F);
    EXPECT_EQ(Screen().At(23, 33).attribute, 0x0C);
    EXPECT_EQ(Screen().At(23, 39).attribute, 0x0C);
}

TEST_F(OutputTest, WithoutAnsiTheMarkupGoes) {
    Reset(Caller::kPlain);
    // Starting at column 10, the 27 visible characters end with the cursor at 37; the markers must
    // not count towards it.
    door.PlaceCursor(State().curRow, 10);
    door.Display(" Press (%}ENTER}) to Continue ", {.fg = 12, .markup = true});
    EXPECT_EQ(Sent(), " Press (ENTER) to Continue ");
    EXPECT_EQ(State().curCol, 37);
    machine.port.ClearSent();
    door.Display("[^S^]elect [^M^]ore or [^Q^]uit : ", {.fg = 3, .markup = true});
    EXPECT_EQ(Sent(), "[S]elect [M]ore or [Q]uit : ");
    EXPECT_EQ(Sent().size(), 28u);
}

// Text from a file reaches neither screen with a control byte in it: each shows as "?", one
// column for one byte, before the markup is read, which still colours the text. The bell in
// it rings neither the caller's terminal nor the sysop's console.
TEST_F(OutputTest, TextFromAFileShowsItsControlBytesAsQuestionMarks) {
    // The zero byte is appended as a single character, since a string literal passed as a pointer
    // would end there. In the result it and the tab show as blanks, while the escapes and the bell
    // show as question marks.
    door.Display(std::string("^Flu^\x1b]0;pwned\x07\x1b[2J") + '\0' + "\t!",
                 {.fg = 15, .row = 3, .col = 1, .markup = true, .fromFile = true});
    EXPECT_EQ(Sent(), kEsc + "[3;1f" + Sgr("[1;37;40m") + Sgr("[0m") + Sgr("[1;31;40m") + "Flu" +
                          Sgr("[0m") + Sgr("[1;37;40m") + "?]0;pwned??[2J  !" + Sgr("[0m"));
    EXPECT_EQ(Row(3).substr(0, 19), "Flu?]0;pwned??[2J  ");
    EXPECT_EQ(Screen().At(3, 1).attribute, 0x0C);  // the markup coloured it
    // Flu, the 14 characters up to [2J, two blanks and the exclamation mark make 20 columns, so
    // the cursor goes from 1 to 21.
    EXPECT_EQ(State().curCol, 21);
    // The console is brought up to date before the beeps are counted, so that a bell waiting for
    // the next update would count too.
    machine.console.Present();
    EXPECT_EQ(machine.console.Beeps(), 0);

    Reset(Caller::kPlain);
    machine.port.ClearSent();
    door.Display("A\x1b[?1049lB", {.fromFile = true});
    EXPECT_EQ(Sent(), "A?[?1049lB");
}

// Upper or lower case changes a-z only: a CP437 letter (0x84, a with diaeresis) stays.
TEST_F(OutputTest, CaseModeChangesAToZOnly) {
    Reset(Caller::kPlain);
    struct Case {
        portico::CaseMode mode;
        std::string shown;
    };
    const Case cases[] = {
        {portico::CaseMode::kUnchanged, "Flu \x84 oK"},
        {portico::CaseMode::kUpper, "FLU \x84 OK"},
        {portico::CaseMode::kLower, "flu \x84 ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        machine.port.ClearSent();
        door.Display("Flu \x84 oK", {.fg = 15, .caseMode = c.mode});
        EXPECT_EQ(Sent(), c.shown);
    }
}

TEST_F(OutputTest, AnsiWithoutColourGetsPositionAndPlainText) {
    Reset(Caller::kAnsiNoColour);
    // The pairs of | and @ go although no colour is sent for them. Such a caller still gets the
    // cursor position and one closing reset.
    door.Display("|[|1|]| @Index@", {.fg = 5, .row = 4, .col = 2, .markup = true});
    EXPECT_EQ(Sent(), kEsc + "[4;2f[1] Index" + Sgr("[0m"));
}

TEST_F(OutputTest, NestedAndModifiedSpans) {
    struct Case {
        const char* name;
        const char* text;
        std::string coloured;
        std::string plain;
    };
    // In the first case the inner ^ span closes with the write's own colour, 0;37, and not with
    // the 1;36 of the @ span around it. The modifiers * and % act on the span right after them:
    // *@x@ is dark, and the next @y@ is bright again.
    const Case cases[] = {
        {"a ^ span inside an @ span returns to the write's colour", "@a ^b^ c@ d",
         Sgr("[0;37;40m") + Sgr("[0m") + Sgr("[1;36;40m") + "a " + Sgr("[0m") + Sgr("[1;31;40m") +
             "b" + Sgr("[0m") + Sgr("[0;37;40m") + " c" + Sgr("[0m") + Sgr("[0;37;40m") + " d",
         "a b c d"},
        {"* is the dark variant, a later plain span is bright", "*@x@ @y@",
         Sgr("[0;37;40m") + Sgr("[0m") + Sgr("[0;36;40m") + "x" + Sgr("[0m") + Sgr("[0;37;40m") +
             " " + Sgr("[0m") + Sgr("[1;36;40m") + "y" + Sgr("[0m") + Sgr("[0;37;40m"),
         "x y"},
        {"%* dark and blinking", "%*^r^",
         Sgr("[0;37;40m") + Sgr("[0m") + Sgr("[5;31;40m") + "r" + Sgr("[0m") + Sgr("[0;37;40m"),
         "r"},
        {"an unpaired marker is text", "50% @off", Sgr("[0;37;40m") + "50% @off", "50% @off"},
        {"markup characters outside the seven are text", "a*b%c", Sgr("[0;37;40m") + "a*b%c",
         "a*b%c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const portico::MarkedText forms = portico::ApplyMarkup(c.text, {.fg = 7, .bg = 0}, true);
        EXPECT_EQ(forms.coloured, c.coloured);
        EXPECT_EQ(forms.plain, c.plain);
    }
}

TEST_F(OutputTest, BlinkPositionRule) {
    // A dark colour blinks by its own attribute digit; a bright one keeps bold and adds blink.
    EXPECT_EQ(portico::ColouredForm("x", {.fg = 4, .bg = 1, .blink = true}),
              Sgr("[5;31;44m") + "x");
    // A bright colour takes two sequences, the first for bold and the second for blink, because
    // one leading digit cannot hold both. The dark case above needs just one.
    EXPECT_EQ(portico::ColouredForm("x", {.fg = 12, .bg = 0, .blink = true}),
              Sgr("[1;31;40m") + Sgr("[5;31;40m") + "x");
    // Colours outside the range do not fail: 99 on 9 comes out as bright white on black, the same
    // result as with colour switched off.
    EXPECT_EQ(portico::ColouredForm("x", {.fg = 99, .bg = 9}), Sgr("[1;37;40m") + "x");
    EXPECT_EQ(portico::ColouredForm("x", {.fg = 2, .bg = 3, .colourOn = false}),
              Sgr("[1;37;40m") + "x");
}

TEST_F(OutputTest, PositionsAndCentring) {
    // Empty text still moves the caller's cursor, with a colour and a reset behind it.
    door.Display("", {.row = 5, .col = 10});
    EXPECT_EQ(Sent(), kEsc + "[5;10f" + Sgr("[1;37;40m") + Sgr("[0m"));

    machine.port.ClearSent();
    // Row 25 and column 99 are held to row 23 and column 80, the last cell a caller can be sent
    // to. The sequence is eight bytes long, hence the substr.
    door.Display("x", {.row = 25, .col = 99});
    EXPECT_EQ(Sent().substr(0, 8), kEsc + "[23;80f");

    door.PlaceCursor(State().curRow, 7);
    door.Display(std::string(81, 'x'), {.row = 3, .centre = true});
    EXPECT_EQ(Screen().At(3, 6).character, ' ');  // too long to centre: starts where it was
    EXPECT_EQ(Screen().At(3, 7).character, 'x');
    door.Display("", {.row = 1, .centre = true});
    EXPECT_EQ(State().curCol, 40);
    // (80 - 70) / 2 gives column 5, which is index 4 in the row's text. The empty text above lands
    // on column 40 by the same sum.
    door.Display(std::string(70, 'y'), {.row = 2, .centre = true});
    EXPECT_EQ(Row(2).substr(4, 70), std::string(70, 'y'));

    Reset(Caller::kPlain);
    machine.port.ClearSent();
    door.Display("", {.row = 5, .col = 10});
    EXPECT_EQ(Sent(), "");
}

TEST_F(OutputTest, NoMarkupOnceLastsOneWrite) {
    door.NoMarkupOnce();
    // With the request pending the markers are shown as they stand. The write uses it up, so the
    // next one reads its markup again.
    door.Display("@^", {.fg = 15, .markup = true});
    EXPECT_EQ(Row(1).substr(0, 2), "@^");
    EXPECT_EQ(State().noMarkupOnce, 0);
    door.Display("@x@", {.fg = 15, .row = 2, .col = 1, .markup = true});
    EXPECT_EQ(Row(2).substr(0, 3), "x  ");
}

TEST_F(OutputTest, LocalModeSendsNothingAtAll) {
    Reset(Caller::kLocal);
    door.Display("hello", {.beep = true, .newline = true});
    door.NewLines(30);
    door.ClearScreen(4);
    door.ClearToEol(5, 1, 0);
    EXPECT_EQ(Sent(), "");
    // Nothing is sent, but the local screen is still painted: 0x4F is background 4 with bright
    // white, 15.
    EXPECT_EQ(Screen().At(1, 1).attribute, 0x4F);
}

TEST_F(OutputTest, NewLinesScrollTheCallerOnceMoreAtTheBottom) {
    door.NewLines(0);
    door.PlaceCursor(State().curRow, 9);
    door.NewLines(0);
    EXPECT_EQ(State().curCol, 9);
    door.PlaceCursor(22, State().curCol);
    door.NewLines(3);
    // This is the total for all three NewLines calls. The cursor stays on row 23, the caller's
    // last row, however many breaks were sent.
    EXPECT_EQ(Sent(), "\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(State().curRow, 23);
    EXPECT_EQ(State().curCol, 1);
}

TEST_F(OutputTest, ClearScreenReducesTheBackground) {
    door.PlaceCursor(9, State().curCol);
    // A background has eight colours, so 12 is brought down to 4: red, 41 for the caller and the 4
    // in 0x4F locally.
    door.ClearScreen(12);
    EXPECT_EQ(Sent(), Sgr("[1;37;41m") + Sgr("[2J") + Sgr("[H"));
    EXPECT_EQ(State().curRow, 1);
    EXPECT_EQ(Screen().At(10, 10).attribute, 0x4F);
    EXPECT_EQ(Screen().At(24, 40).attribute, 0x70);  // the status bar is drawn again

    Reset(Caller::kPlain);
    machine.port.ClearSent();
    // A caller without ANSI gets a form feed in place of the sequences, and the colour number
    // plays no part.
    door.ClearScreen(33);
    EXPECT_EQ(Sent(), "\f");
}

TEST_F(OutputTest, ClearToEolLeavesTheCursorThere) {
    door.PlaceCursor(4, 4);
    // The position is sent twice, before and after the erase, so that the cursor ends at the start
    // of the cleared part.
    door.ClearToEol(23, 1, 0);
    EXPECT_EQ(Sent(), kEsc + "[23;1f" + Sgr("[0;30;40m") + Sgr("[0m") + Sgr("[1;37;40m") +
                          Sgr("[0K") + kEsc + "[23;1f" + Sgr("[0;30;40m") + Sgr("[0m"));
    EXPECT_EQ(State().curRow, 23);
    machine.port.ClearSent();
    // Row 24 belongs to the sysop's status bar and lies below the caller's 23 rows, so nothing may
    // be sent for it.
    door.ClearToEol(24, 1, 0);
    EXPECT_EQ(Sent(), "");
    // A caller without ANSI is never sent the sequence.
    Reset(Caller::kPlain);
    door.ClearToEol(23, 1, 0);
    EXPECT_EQ(Sent(), "");
}

TEST_F(OutputTest, LocalDisplayOffLeavesTheScreenAlone) {
    // The switch affects the sysop's side alone; the caller still gets the whole write.
    door.Session().localScreenOn = 0;
    door.Display("unseen", {.row = 3, .col = 1});
    EXPECT_EQ(Row(3), std::string(80, ' '));
    EXPECT_EQ(Sent(), fakes::Positioned(3, 1, "[1;37;40m", "unseen"));
}

}  // namespace
