#pragma once
// Code page 437, the PC's character set, as Unicode: how the local screen's bytes are drawn on
// a modern terminal, and how characters typed there come back as bytes. The positions of the
// control codes carry the pictures a PC shows for them (1 is U+263A, 7 is U+2022), 127 is
// U+2302, and 0 is drawn blank.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character a PC shows for byte.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte that shows character, if code page 437 has it. The pictures give back their
// control codes; U+0020 gives 0x20, never 0.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// Appends the UTF-8 form of a character of code page 437's (none lies beyond the Basic
// Multilingual Plane).
void AppendUtf8(std::string& out, char32_t character);

// Where the run of ASCII bytes (below 0x80, the same in code page 437 and UTF-8) that starts
// at at ends.
std::size_t AsciiRunEnd(std::string_view bytes, std::size_t at);

// The UTF-8 form of code page 437 text as the caller's line carries it: bytes below 0x80 as
// they are (control codes stay controls), every byte from 0x80 up as its glyph.
std::string Cp437ToUtf8(std::string_view bytes);

// Code page 437 text as the UTF-8 of its glyphs: every byte a picture, none a control code
// (for text shown to the sysop; the caller's line keeps its control codes: charset_port.h).
std::string Cp437GlyphsToUtf8(std::string_view bytes);

}  // namespace platform
