// The glyphs, drawn as rows of eight cells: '#' is a set pixel, '.' a clear one. The table
// of 256 glyphs is built from the drawings at compile time.

#include "framework/font8x8.h"

#include <string_view>

namespace portico {
namespace {

struct Drawing {
    char character;
    std::string_view rows[8];
};

constexpr Drawing kDrawings[] = {
    {'!', {"...##...", "..####..", "..####..", "...##...", "...##...", "........", "...##...", "........"}},
    {'E', {"#######.", ".##...#.", ".##.#...", ".####...", ".##.#...", ".##...#.", "#######.", "........"}},
    {'O', {"..###...", ".##.##..", "##...##.", "##...##.", "##...##.", ".##.##..", "..###...", "........"}},
    {'R', {"######..", ".##..##.", ".##..##.", ".#####..", ".##.##..", ".##..##.", "###..##.", "........"}},
};

constexpr std::array<Glyph, 256> BuildFont() {
    std::array<Glyph, 256> font{};
    for (const Drawing& d : kDrawings) {
        Glyph& glyph = font[static_cast<unsigned char>(d.character)];
        for (std::size_t r = 0; r < 8; ++r) {
            std::uint8_t bits = 0;
            for (std::size_t c = 0; c < 8; ++c) {
                if (d.rows[r][c] == '#') bits = static_cast<std::uint8_t>(bits | (0x80 >> c));
            }
            glyph[r] = bits;
        }
    }
    return font;
}

constexpr std::array<Glyph, 256> kFont = BuildFont();

}  // namespace

const Glyph& GlyphOf(unsigned char character) { return kFont[character]; }

}  // namespace portico
