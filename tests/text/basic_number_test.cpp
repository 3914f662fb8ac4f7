/*
 * Pins how text becomes numbers and numbers become text, mostly by tables of an input and its
 * result. ValInt16 and ValInt32 join reading a text to rounding and clamping the value. One
 * assertion serves a whole table, so SCOPED_TRACE names the input that failed.
 */
#include "text/basic_number.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Val, ReadsTheLeadingNumberAsBasicDoes) {
    struct Case {
        const char* input;
        double expected;
    };
    // Blanks, tabs and line feeds are skipped even between digits; the first character that cannot
    // continue the number ends it. &HFFFF is read as a signed 16-bit value, -1, while &H10000
    // stays 65536. An & without a letter is octal, so &17 is 8 + 7.
    const Case cases[] = {
        {"2400 BAUD,N,8,1", 2400},
        {"1:", 1},
        {"1 5", 15},
        {"  -12.5xyz", -12.5},
        {"- 1 2 . 5", -12.5},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {".", 0},
        {".5", 0.5},
        {"1E3", 1000},
        {"1e+2x", 100},
        {"2D-1", 0.2},
        {"1E", 1},
        {"&HFF", 255},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H10000", 65536},
        {"&O17", 15},
        {"&17", 15},
        {"&H", 0},
        {"\t3\n4", 34},
        {"COM2:", 0},
        {"12-21-94", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_DOUBLE_EQ(text::Val(c.input), c.expected);
    }
}

TEST(RoundHalfEven, SendsHalvesToTheEvenNeighbour) {
    const double cases[][2] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4, 2},
                               {2.6, 3}, {0.5, 0}, {1.5, 2},   {-0.4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_DOUBLE_EQ(text::RoundHalfEven(c[0]), c[1]);
    }
}

TEST(ToInt16, SaturatesInsteadOfWrapping) {
    EXPECT_EQ(text::ToInt16(40000), std::numeric_limits<std::int16_t>::max());
    EXPECT_EQ(text::ToInt16(-40000), std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(text::ToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(text::ValInt16("3.5"), 4);
    EXPECT_EQ(text::ValInt32("1E12"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(text::ValInt16("1E999"), std::numeric_limits<std::int16_t>::max());
}

TEST(Str, WritesTheSignBlank) {
    EXPECT_EQ(text::Str(5), " 5");
    EXPECT_EQ(text::Str(0), " 0");
    EXPECT_EQ(text::Str(-53), "-53");
    // The least long long has no positive counterpart, so negating it before writing the digits
    // would overflow.
    EXPECT_EQ(text::Str(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

TEST(LeadingInteger, TheSignAndDigitsAfterBlanks) {
    struct Case {
        const char* text;
        const char* number;
    };
    // The result is text, so a plus sign and leading zeros stay. A blank ends the digits here,
    // where Val reads "1 5" as 15.
    const Case cases[] = {
        {"2", "2"},         {"  2 ; our zone", "2"},
        {"\t250,x", "250"}, {"-5x", "-5"},
        {"+7", "+7"},       {"21st", "21"},
        {"; 2", ""},        {"", ""},
        {"-", ""},          {"1 5", "1"},
        {"007", "007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text::LeadingInteger(c.text), c.number);
    }
}

}  // namespace
