/*
 * Filters text byte by byte: each byte either passes unchanged or is replaced by the form the
 * caller chose, so order is kept and nothing is dropped.
 */
#include "text/printable.h"

namespace text {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool Passes(unsigned char byte, Keep keep) {
    if (byte < 32) return false;
    // Byte 127 passes under kCodePage437 but not under kAscii.
    return keep == Keep::kCodePage437 || byte < 127;
}

void AppendShown(std::string& out, unsigned char byte, Shown shown) {
    switch (shown) {
        case Shown::kMark:
            out += kControlShown;
            return;
        case Shown::kMarkOrBlank:
            out += byte == 0 || byte == '\t' ? ' ' : kControlShown;
            return;
        case Shown::kHexEscape:
            out += "\\x";
            // High four bits first: 0x9C gives 9, then 12, hence "\x9C".
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 15];
            return;
    }
}

}  // namespace

std::string Printable(std::string_view text, Keep keep, Shown shown) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (Passes(byte, keep)) {
            out += c;
        } else {
            AppendShown(out, byte, shown);
        }
    }
    return out;
}

}  // namespace text
