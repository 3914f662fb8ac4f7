#include "text/printable.h"

namespace text {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool Passes(unsigned char byte, Keep keep) {
    if (byte < 32) return false;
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
        case Shown::kControlMarks:
            if (byte == 0 || byte == '\t') {
                out += ' ';
            } else if (byte < 32) {
                out += kControlMark;
                out += static_cast<char>(byte | 0x80);
            } else {
                out += kControlShown;
            }
            return;
        case Shown::kHexEscape:
            out += "\\x";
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

std::optional<unsigned char> MarkAt(std::string_view marked, std::size_t at) {
    if (at + 1 >= marked.size() || marked[at] != kControlMark) return std::nullopt;
    const auto second = static_cast<unsigned char>(marked[at + 1]);
    if (second < 0x81 || second > 0x9F) return std::nullopt;
    return static_cast<unsigned char>(second & 0x1F);
}

std::string WithoutMarks(std::string_view marked) {
    std::string out;
    out.reserve(marked.size());
    for (std::size_t at = 0; at < marked.size(); ++at) {
        if (MarkAt(marked, at)) {
            out += kControlShown;
            ++at;
        } else {
            out += marked[at];
        }
    }
    return out;
}

std::size_t MarkedWidth(std::string_view marked) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < marked.size(); ++at, ++width) {
        if (MarkAt(marked, at)) ++at;
    }
    return width;
}

}  // namespace text
