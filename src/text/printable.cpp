/*
 * Filters a copy of the text, one byte at a time.
 */
#include "text/printable.h"

namespace text {

std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // As plain char, 128-255 could be negative and pass for control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32) continue;
        c = byte == 0 || byte == '\t' ? ' ' : kControlShown;
    }
    return shown;
}

}  // namespace text
