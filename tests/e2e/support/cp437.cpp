/*
 * Converts between CP437 bytes, code points and UTF-8, taking the glyphs from the platform's table
 * and encoding the UTF-8 itself.
 */
#include "e2e/support/cp437.h"

#include "platform/cp437.h"

namespace e2e {

// The door's own table: the harness shows a caller's screen the way the sysop's console does.
char32_t Cp437ToUnicode(std::uint8_t byte) {
    return byte == 0 ? U'\0' : platform::Cp437ToUnicode(byte);
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint) {
    return platform::UnicodeToCp437(codePoint);
}

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, 0x82 would be negative and pass the ASCII test below; the cast
        // makes it 130.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            AppendUtf8(out, platform::Cp437ToUnicode(byte));
        }
    }
    return out;
}

// The ranges choose one to four bytes, the first holding the top bits and each later one six more:
// U+2588 becomes E2 96 88. Surrogates and values past U+10FFFF are not rejected.
void AppendUtf8(std::string& out, char32_t codePoint) {
    const auto put = [&out](std::uint32_t value) { out += static_cast<char>(value); };
    const auto cp = static_cast<std::uint32_t>(codePoint);
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

}  // namespace e2e
