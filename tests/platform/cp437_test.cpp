/*
 * Pins the two-way mapping between code page 437 bytes and Unicode. The first test compares chosen
 * bytes with literal glyphs, the second sends the nonzero bytes to their glyphs and back, and the
 * third turns whole strings into UTF-8.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::Cp437ToUnicode;
using platform::UnicodeToCp437;

TEST(Cp437, GlyphsSpotChecked) {
    struct Case {
        // An int, so that a failing trace prints a number and not a raw character.
        int byte;
        char32_t glyph;
    };
    for (const Case& c :
         {Case{0x00, U' '}, Case{0x01, U'\u263A'}, Case{0x07, U'\u2022'}, Case{0x0D, U'\u266A'},
          Case{0x1B, U'\u2190'}, Case{0x41, U'A'}, Case{0x7F, U'\u2302'}, Case{0x80, U'\u00C7'},
          Case{0x9E, U'\u20A7'}, Case{0xB0, U'\u2591'}, Case{0xC4, U'\u2500'},
          Case{0xC9, U'\u2554'}, Case{0xDB, U'\u2588'}, Case{0xE1, U'\u00DF'},
          Case{0xE6, U'\u00B5'}, Case{0xFE, U'\u25A0'}, Case{0xFF, U'\u00A0'}}) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.byte)), c.glyph);
    }
}

TEST(Cp437, EveryByteButZeroHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> glyphs;
    // Starts at 1 because byte 0 shares the blank with 0x20, and the blank maps back to 0x20.
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(glyphs.insert(glyph).second);
        EXPECT_EQ(UnicodeToCp437(glyph), byte);
    }
    EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
}

}  // namespace

namespace {

TEST(Cp437, TextBecomesTheUtf8OfItsGlyphsWithNoControlCodeLeft) {
    EXPECT_EQ(platform::Cp437GlyphsToUtf8("Ab\x01\x07\x1b\xC9\xDB"),
              "Ab\u263A\u2022\u2190\u2554\u2588");
    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        every += static_cast<char>(byte);
    for (const char c : platform::Cp437GlyphsToUtf8(every)) {
        const auto byte = static_cast<unsigned char>(c);
        // Multi-byte UTF-8 uses bytes from 0x80 up, so a byte below 0x20 can only be a control
        // code.
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << static_cast<int>(byte);
    }
}

}  // namespace
