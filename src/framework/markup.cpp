// The colour markup of Display, in two steps: the text is parsed into runs, each a stretch of
// text in one colour, and the runs are then rendered, each behind its own colour sequence.
//
// Parsing starts with one run, the whole text in the write's colour. Each marked span found
// splits the run it starts in: the text before the marker stays, the span becomes a run in
// the marker's colour, and the text after the closing marker resumes in the write's colour.
// The search goes on at the start of the span, so spans inside a span are found in turn; a
// span may close in a later run, and then holds the runs in between as they are. Every run
// after the first is rendered behind ESC "[0m", so one colour never leaks into the next.

#include "framework/markup.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace portico {
namespace {

constexpr char kEsc = 27;
constexpr std::string_view kReset = "\x1b[0m";
constexpr int kDarkOffset = 8;  // a bright colour's dark variant is eight below it

// The attribute digit at the head of a foreground part: normal, bold (bright colours) or
// blinking.
enum class Intensity : char { kNormal = '0', kBold = '1', kBlink = '5' };

struct Run {
    int colour = 15;
    bool blink = false;
    std::string text;
};

// A place in the runs' text.
struct Place {
    std::size_t run = 0;
    std::size_t at = 0;
};

bool IsMarker(char c) {
    return MarkerColour(c) >= 0;
}

// ESC "[d;3c;" for colour fg with attribute digit d: the colour's own (0, or 1 for a bright
// colour) or the one given. Without colour, and for a number outside the palette, bright
// white.
std::string ForegroundPart(int fg, bool colourOn, std::optional<Intensity> intensity) {
    // ANSI's colour digit for each PC colour 0-7: the PC's blue is 1, ANSI's 4.
    static constexpr std::array<char, 8> kAnsiDigit = {'0', '4', '2', '6', '1', '5', '3', '7'};
    const bool inPalette = colourOn && fg >= 0 && fg <= 15;
    const bool bright = !inPalette || fg > 7;
    const char digit = inPalette ? kAnsiDigit[static_cast<std::size_t>(fg % 8)] : '7';
    const Intensity own = bright ? Intensity::kBold : Intensity::kNormal;
    return {kEsc, '[', static_cast<char>(intensity.value_or(own)), ';', '3', digit, ';'};
}

// The colour sequence a part in fg on bg starts with. A blinking part has 5 for its attribute
// digit; a bright one keeps its bold sequence in front, so it stays bright and blinks.
std::string Sequence(int fg, int bg, bool colourOn, bool blink) {
    const std::string steady = AnsiForeground(fg, colourOn) + AnsiBackground(bg, colourOn);
    if (!blink) return steady;
    const std::string blinking =
        ForegroundPart(fg, colourOn, Intensity::kBlink) + AnsiBackground(bg, colourOn);
    return fg > 7 ? steady + blinking : blinking;
}

// The first marker at or after from whose character occurs again later, and that later
// place; nothing when there is none.
std::optional<std::pair<Place, Place>> NextSpan(const std::vector<Run>& runs, Place from) {
    for (std::size_t r = from.run; r < runs.size(); ++r) {
        const std::string& text = runs[r].text;
        for (std::size_t i = r == from.run ? from.at : 0; i < text.size(); ++i) {
            if (!IsMarker(text[i])) continue;
            for (std::size_t s = r, j = i + 1; s < runs.size(); ++s, j = 0) {
                const std::size_t partner = runs[s].text.find(text[i], j);
                if (partner != std::string::npos) return std::pair{Place{r, i}, Place{s, partner}};
            }
        }
    }
    return std::nullopt;
}

// The span's colour and blink from its marker and the modifiers right before it, and how
// many modifier characters to drop. Only text of the marker's own run can hold modifiers:
// what stands before a run's text is its colour sequence.
struct Modifiers {
    int colour;
    bool blink = false;
    std::size_t dropped = 0;
};

Modifiers ReadModifiers(const std::string& text, std::size_t marker) {
    const auto before = [&](std::size_t back) {
        return marker >= back ? text[marker - back] : '\0';
    };
    Modifiers m{MarkerColour(text[marker])};
    if ((before(2) == '%' && before(1) == '*') || (before(2) == '*' && before(1) == '%')) {
        m = {m.colour - kDarkOffset, true, 2};
    } else if (before(1) == '*') {
        m = {m.colour - kDarkOffset, false, 1};
    } else if (before(1) == '%') {
        m = {m.colour, true, 1};
    }
    return m;
}

// The text as runs, and the marker character of each span in the order they were found.
struct Parsed {
    std::vector<Run> runs;
    std::string markers;
};

Parsed Parse(std::string_view text, const MarkupColours& colours) {
    Parsed parsed{{{colours.fg, colours.blink, std::string(text)}}, {}};
    std::vector<Run>& runs = parsed.runs;
    Place from;
    while (const auto span = NextSpan(runs, from)) {
        const auto [open, close] = *span;
        parsed.markers += runs[open.run].text[open.at];
        const Modifiers m = ReadModifiers(runs[open.run].text, open.at);
        Run resumed{colours.fg, colours.blink, runs[close.run].text.substr(close.at + 1)};
        runs[close.run].text.resize(close.at);
        Run marked{m.colour, m.blink, runs[open.run].text.substr(open.at + 1)};
        runs[open.run].text.resize(open.at - m.dropped);
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(close.run) + 1, std::move(resumed));
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(open.run) + 1, std::move(marked));
        from = {open.run + 1, 0};
    }
    return parsed;
}

std::string Render(const std::vector<Run>& runs, int bg, bool colourOn) {
    std::string coloured;
    for (const Run& run : runs) {
        if (&run != &runs.front()) coloured += kReset;
        coloured += Sequence(run.colour, bg, colourOn, run.blink);
        coloured += run.text;
    }
    return coloured;
}

// The plain form: in the text, a modifier (or a pair of them) right before a marker goes,
// together with that marker, position by position from the left, each position looked at
// once; then each span's marker character goes twice, first occurrences first.
std::string PlainForm(std::string plain, std::string_view markers) {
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
    for (const char marker : markers) {
        for (int twice = 0; twice < 2; ++twice) {
            const std::size_t at = plain.find(marker);
            if (at != std::string::npos) plain.erase(at, 1);
        }
    }
    return plain;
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
    return ForegroundPart(fg, colourOn, std::nullopt);
}

std::string AnsiBackground(int bg, bool colourOn) {
    static constexpr std::array<const char*, 8> kParts = {"40m", "44m", "42m", "46m",
                                                          "41m", "45m", "43m", "47m"};
    return colourOn && bg >= 1 && bg <= 7 ? kParts[static_cast<std::size_t>(bg)] : "40m";
}

std::string ColouredForm(std::string_view text, const MarkupColours& colours) {
    return Sequence(colours.fg, colours.bg, colours.colourOn, colours.blink) + std::string(text);
}

MarkedText ApplyMarkup(std::string_view text, const MarkupColours& colours, bool interpret) {
    if (!interpret) return {ColouredForm(text, colours), std::string(text)};
    const Parsed parsed = Parse(text, colours);
    return {Render(parsed.runs, colours.bg, colours.colourOn),
            PlainForm(std::string(text), parsed.markers)};
}

}  // namespace portico
