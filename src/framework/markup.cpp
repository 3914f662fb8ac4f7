#include "framework/markup.h"

namespace portico {
namespace {

constexpr char kEsc = 27;
constexpr std::string_view kReset = "\x1b[0m";

bool IsMarker(char c) {
    return MarkerColour(c) >= 0;
}

// The blink treatment of a part that begins with one colour sequence: the attribute digit of
// its leading sequence becomes 5. For a bright colour the sequence is put in front once more
// and the second copy's digit changes, so bold stays on and blink is added.
std::string Blinking(std::string part, int fg, int bg, bool colourOn) {
    if (fg > 7) {
        part.insert(0, AnsiForeground(fg, colourOn) + AnsiBackground(bg, colourOn));
        if (part.size() >= 13) part[12] = '5';
    } else if (part.size() >= 3) {
        part[2] = '5';
    }
    return part;
}

std::string Sequence(int fg, int bg, bool colourOn) {
    return AnsiForeground(fg, colourOn) + AnsiBackground(bg, colourOn);
}

// In the plain form, a modifier (or a pair of them) right before a marker goes, together with
// that marker, position by position from the left. Each position is looked at once.
void DropModifiers(std::string& plain) {
    const std::size_t positions = plain.size();
    for (std::size_t i = 0; i < positions && i < plain.size(); ++i) {
        if (i + 2 < plain.size() && IsMarker(plain[i + 2]) &&
            ((plain[i] == '%' && plain[i + 1] == '*') ||
             (plain[i] == '*' && plain[i + 1] == '%'))) {
            plain.erase(i, 3);
        }
        if (i + 1 < plain.size() && IsMarker(plain[i + 1]) &&
            (plain[i] == '*' || plain[i] == '%')) {
            plain.erase(i, 2);
        }
    }
}

void EraseFirst(std::string& s, char c) {
    const auto at = s.find(c);
    if (at != std::string::npos) s.erase(at, 1);
}

}  // namespace

int MarkerColour(char c) {
    switch (c) {
        case '@':
            return 11;
        case '^':
            return 12;
        case '|':
            return 13;
        case '{':
            return 14;
        case '}':
            return 15;
        case '~':
            return 9;
        case '`':
            return 10;
        default:
            return -1;
    }
}

std::string AnsiForeground(int fg, bool colourOn) {
    static constexpr const char* kParts[16] = {
        "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
        "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
    const char* part = colourOn && fg >= 0 && fg <= 15 ? kParts[fg] : "[1;37;";
    return std::string(1, kEsc) + part;
}

std::string AnsiBackground(int bg, bool colourOn) {
    static constexpr const char* kParts[8] = {"40m", "44m", "42m", "46m",
                                              "41m", "45m", "43m", "47m"};
    return colourOn && bg >= 1 && bg <= 7 ? kParts[bg] : "40m";
}

std::string ColouredForm(std::string_view text, const MarkupColours& colours) {
    std::string coloured = Sequence(colours.fg, colours.bg, colours.colourOn);
    coloured.append(text);
    if (colours.blink != 0)
        coloured = Blinking(std::move(coloured), colours.fg, colours.bg, colours.colourOn);
    return coloured;
}

MarkedText ApplyMarkup(std::string_view text, const MarkupColours& colours, bool interpret) {
    MarkedText out{ColouredForm(text, colours), std::string(text)};
    if (!interpret) return out;

    DropModifiers(out.plain);
    std::string& coloured = out.coloured;
    std::size_t from = 0;
    for (;;) {
        // The first marker from `from` on whose character occurs again later.
        std::size_t p = std::string::npos;
        std::size_t q = std::string::npos;
        for (std::size_t i = from; i < coloured.size(); ++i) {
            if (!IsMarker(coloured[i])) continue;
            const std::size_t partner = coloured.find(coloured[i], i + 1);
            if (partner != std::string::npos) {
                p = i;
                q = partner;
                break;
            }
        }
        if (p == std::string::npos) break;

        const char marker = coloured[p];
        int k = MarkerColour(marker);
        bool spanBlinks = false;
        std::size_t dropped = 0;
        const auto at = [&](std::size_t back) { return p >= back ? coloured[p - back] : '\0'; };
        if ((at(2) == '%' && at(1) == '*') || (at(2) == '*' && at(1) == '%')) {
            dropped = 2;
            k -= 8;
            spanBlinks = true;
        } else if (at(1) == '*') {
            dropped = 1;
            k -= 8;
        } else if (at(1) == '%') {
            dropped = 1;
            spanBlinks = true;
        }

        EraseFirst(out.plain, marker);
        EraseFirst(out.plain, marker);

        std::string span = Sequence(k, colours.bg, colours.colourOn);
        span.append(coloured, p + 1, q - p - 1);
        if (spanBlinks) span = Blinking(std::move(span), k, colours.bg, colours.colourOn);
        std::string resumed = Sequence(colours.fg, colours.bg, colours.colourOn);
        resumed.append(coloured, q + 1, std::string::npos);
        if (colours.blink != 0)
            resumed = Blinking(std::move(resumed), colours.fg, colours.bg, colours.colourOn);

        const std::size_t start = p - dropped;
        std::string rebuilt = coloured.substr(0, start);
        rebuilt.append(kReset);
        rebuilt.append(span);
        rebuilt.append(kReset);
        rebuilt.append(resumed);
        coloured = std::move(rebuilt);
        from = start + 1;
    }
    return out;
}

}  // namespace portico
