#pragma once
// Code page 437 and Unicode: the glyph each byte shows on a PC screen, and back. The door
// speaks CP437 to the caller, so a test's terminal maps the bytes to these glyphs before it
// renders them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace e2e {

// The glyph of a CP437 byte. Bytes 1-31 and 127 give their PC glyphs (smiley, arrows, house);
// byte 0 gives U+0000.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows a code point, if one does. ASCII maps to itself.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);

// CP437 bytes as UTF-8 text, the control range 0-31 and 127 kept as the bytes they are (so an
// escape sequence stays one), bytes 128-255 as their glyphs.
std::string Cp437ToUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace e2e
