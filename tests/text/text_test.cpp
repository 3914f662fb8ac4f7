/*
 * Holds the small text helpers to exact bytes: case changes, trimming and padding, making control
 * bytes visible, splitting and reading lines, and calendar arithmetic. The tests share no state,
 * and each works on literals or an in-memory stream. Many inputs sit at the edge of a range, where
 * a comparison wrong by one would show.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "text/casing.h"
#include "text/civil_time.h"
#include "text/lines.h"
#include "text/printable.h"
#include "text/trim.h"

namespace {

TEST(Casing, ChangesOnlyAsciiLetters) {
    // The backquote and the opening brace border a to z, so a range one too wide would change
    // them; the bracket does the same for A to Z in the next check.
    EXPECT_EQ(text::ToUpper("abc xyz {|}\x81\xA4@`"), "ABC XYZ {|}\x81\xA4@`");
    EXPECT_EQ(text::ToLower("ABC XYZ [\\]\x9A"), "abc xyz [\\]\x9A");
    EXPECT_TRUE(text::EqualsIgnoringCase("Door.Sys", "DOOR.SYS"));
    EXPECT_FALSE(text::EqualsIgnoringCase("\x81", "\x9A"));  // accented letters are not folded
}

TEST(Trim, TrimsBlanksOnly) {
    // The tab counts as text: the space after it goes, the one before it stays.
    EXPECT_EQ(text::Trim("  a b \t "), "a b \t");
    EXPECT_EQ(text::Trim("    "), "");
    EXPECT_EQ(text::PadRight("abc", 5), "abc  ");
    // A text longer than the width is cut to it, so the result has exactly the width asked for.
    EXPECT_EQ(text::PadRight("abcdef", 4), "abcd");
}

TEST(Printable, ControlBytesShowOneForOneAndTheRestPasses) {
    std::string every;
    // The counter is an int because a byte-sized one would wrap before reaching 256 and the loop
    // would not end.
    for (int byte = 0; byte < 256; ++byte)
        every += static_cast<char>(byte);
    const std::string shown =
        text::Printable(every, text::Keep::kCodePage437, text::Shown::kMarkOrBlank);
    // The checks below index by byte value, which holds only if each byte gives exactly one.
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown[0], ' ');  // NUL: the padding of a field
    EXPECT_EQ(shown[9], ' ');  // TAB: space in a text
    for (int byte : {1, 7, 8, 10, 13, 26, 27, 31}) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(shown[static_cast<std::size_t>(byte)], '?');
    }
    EXPECT_EQ(shown.substr(32), every.substr(32));  // markup, CP437 letters and lines, DEL
}

// What each pair of choices makes of the same bytes: the edges of both ranges, NUL and TAB,
// an escape sequence, and letters of code page 437.
TEST(Printable, KeepsAndShowsAsAskedAtEveryEdge) {
    // The length is given because the text begins with NUL, where a view made from the bare
    // pointer would end, leaving it empty.
    const std::string_view bytes("\0\t\x1b[2J~\x7f\x80\x9b\xff A", 13);
    struct Case {
        const char* name;
        text::Keep keep;
        text::Shown shown;
        std::string expected;
    };
    // DEL passes with code page 437 but not with ASCII. kMark turns NUL and TAB into question
    // marks too, where kMarkOrBlank shows spaces.
    const Case cases[] = {
        {"caller's line", text::Keep::kCodePage437, text::Shown::kMarkOrBlank,
         "  ?[2J~\x7f\x80\x9b\xff A"},
        {"log of any code page", text::Keep::kAscii, text::Shown::kMark, "???[2J~???? A"},
        {"report of the bytes", text::Keep::kAscii, text::Shown::kHexEscape,
         "\\x00\\x09\\x1B[2J~\\x7F\\x80\\x9B\\xFF A"},
        {"code page 437 in hex", text::Keep::kCodePage437, text::Shown::kHexEscape,
         "\\x00\\x09\\x1B[2J~\x7f\x80\x9b\xff A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::Printable(bytes, c.keep, c.shown), c.expected);
    }
    EXPECT_EQ(text::Printable("", text::Keep::kAscii, text::Shown::kHexEscape), "");
}

TEST(Lines, AcceptCrLfAndLf) {
    EXPECT_EQ(text::SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // A line end closes its line and opens no further one, so two of them make two lines, not
    // three. A CR without LF is ordinary text.
    EXPECT_EQ(text::SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(text::SplitLines("a\rb\n"), (std::vector<std::string>{"a\rb"}));
    EXPECT_TRUE(text::SplitLines("").empty());
}

TEST(Lines, ReadLineKeepsMemoryBounded) {
    // The first line is far over the limit of 80: the excess is read and dropped up to its line
    // end, so the second call gives "next" and not more of the x's. The last line counts without a
    // line end.
    std::istringstream in(std::string(100000, 'x') + "\r\nnext\n\nlast");
    std::string line;
    ASSERT_TRUE(text::ReadLine(in, line, 80));
    EXPECT_EQ(line, std::string(80, 'x'));
    ASSERT_TRUE(text::ReadLine(in, line, 80));
    EXPECT_EQ(line, "next");
    ASSERT_TRUE(text::ReadLine(in, line, 80));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(text::ReadLine(in, line, 80));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(text::ReadLine(in, line, 80));
}

TEST(CivilTime, TextsAndArithmetic) {
    // The last field is milliseconds. TimeText drops the half second and shows 05, while
    // SecondsOfDay rounds 5.5 up to 6.
    const text::CivilTime t{1994, 12, 21, 16, 20, 5, 500};
    EXPECT_EQ(text::TimeText(t), "16:20:05");
    EXPECT_EQ(text::HourMinuteText(t), "16:20");
    EXPECT_EQ(text::DateText(t), "12-21-1994");
    EXPECT_EQ(text::ShortDateText(t), "12-21-94");
    EXPECT_EQ(text::MinuteOfDay(t), 980);
    EXPECT_EQ(text::SecondsOfDay(t), 16 * 3600 + 20 * 60 + 6);  // hundredths of 50 round up

    const text::CivilTime late{1999, 12, 31, 23, 59, 59, 0};
    const text::CivilTime next = text::AddMilliseconds(late, 2000);
    EXPECT_EQ(text::DateText(next), "01-01-2000");
    EXPECT_EQ(text::TimeText(next), "00:00:01");
    EXPECT_EQ(text::DaysFromCivil(1970, 1, 1), 0);
    // A negative amount borrows backwards through the day and month, here into the leap day of
    // 2024.
    EXPECT_EQ(text::DateText(text::AddMilliseconds({2024, 3, 1, 0, 0, 0, 0}, -1)), "02-29-2024");
}

}  // namespace
