#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Rows of eight, the first byte of each row in the comment.
constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',      // 20
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',       // 28
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',       // 30
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',       // 38
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',       // 40
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',       // 48
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',       // 50
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',       // 58
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',       // 60
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',       // 68
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',       // 70
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',  // 78
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8
};

// A byte's UTF-8 form, ready to copy: up to three bytes and how many there are.
struct Utf8Form {
    char bytes[3];
    std::uint8_t length;
};

constexpr Utf8Form Utf8FormOf(char32_t c) {
    if (c < 0x80) return {{static_cast<char>(c), 0, 0}, 1};
    if (c < 0x800) {
        return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
    }
    return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))},
            3};
}

// Every byte as the caller's line carries it in UTF-8: itself below 0x80, its glyph above.
constexpr std::array<Utf8Form, 256> kLineForms = [] {
    std::array<Utf8Form, 256> forms{};
    for (std::size_t byte = 0; byte < forms.size(); ++byte)
        forms[byte] = Utf8FormOf(byte < 0x80 ? static_cast<char32_t>(byte) : kGlyphs[byte]);
    return forms;
}();

static_assert(sizeof(Utf8Form) == 4, "a form is copied as one four-byte word");

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
    return kGlyphs[byte];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
    // Position 0 is drawn as a blank too; the search starts at 1 so a blank gives 0x20.
    for (std::size_t byte = 1; byte < kGlyphs.size(); ++byte) {
        if (kGlyphs[byte] == character) return static_cast<std::uint8_t>(byte);
    }
    return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t AsciiRunEnd(std::string_view bytes, std::size_t at) {
    // Eight bytes at a time while a word has no high bit set, then byte by byte.
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (std::uint64_t word; at + sizeof word <= bytes.size(); at += sizeof word) {
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    while (at < bytes.size() && static_cast<std::uint8_t>(bytes[at]) < 0x80)
        ++at;
    return at;
}

// ASCII is copied a word at a time while a word has no high bit set; the bytes of a word that
// has one are copied by their forms, each form as one four-byte store with the end moved by its
// length, so the next store covers the spare bytes. The string is sized for the worst case
// first (a byte from 0x80 up is at most three, and a store may reach three bytes beyond) and
// cut to what was written.
std::string Cp437ToUtf8(std::string_view bytes) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t high = 0;
    for (const char byte : bytes)
        high += static_cast<std::uint8_t>(byte) >> 7;
    std::string out(bytes.size() + 2 * high + sizeof(Utf8Form) - 1, '\0');
    const char* in = bytes.data();
    char* end = out.data();
    for (std::size_t at = 0; at < bytes.size();) {
        for (std::uint64_t word; at + sizeof word <= bytes.size(); at += sizeof word) {
            std::memcpy(&word, in + at, sizeof word);
            if ((word & kHighBits) != 0) break;
            std::memcpy(end, &word, sizeof word);
            end += sizeof word;
        }
        for (const std::size_t stop = std::min(bytes.size(), at + 8); at < stop; ++at) {
            const Utf8Form& form = kLineForms[static_cast<std::uint8_t>(in[at])];
            std::memcpy(end, &form, sizeof form);
            end += form.length;
        }
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::string Cp437GlyphsToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes)
        AppendUtf8(out, kGlyphs[static_cast<std::uint8_t>(byte)]);
    return out;
}

}  // namespace platform
