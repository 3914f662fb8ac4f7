#pragma once
// The 8 x 8 character font BigText draws its letters from: code page 437 style glyphs of the
// printable ASCII characters, drawn for this program. Row 0 is the top; bit 7 is the leftmost
// pixel. Characters without a glyph are blank.

#include <array>
#include <cstdint>

namespace portico {

using Glyph = std::array<std::uint8_t, 8>;

const Glyph& GlyphOf(unsigned char character);

}  // namespace portico
