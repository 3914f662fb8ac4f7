#pragma once
// The colour markup of Display: seven marker characters, each pair around a span colouring it,
// with "*" (dark variant) and "%" (blink) as modifiers right before the opening marker.
// An unpaired marker is ordinary text.

#include <string>
#include <string_view>

namespace portico {

// The colour a marker character stands for, or -1 for any other character.
int MarkerColour(char c);

// The two forms of one Display text.
struct MarkedText {
    std::string coloured;  // the text behind its colour sequence, spans in their colours
    std::string plain;     // the visible characters alone
};

struct MarkupColours {
    int fg = 15;
    int bg = 0;
    bool blink = false;
    bool colourOn = true;  // false: every colour sequence is bright white on black
};

// One colour sequence's two parts: ESC "[a;ff;" and "bbm".
std::string AnsiForeground(int fg, bool colourOn);
std::string AnsiBackground(int bg, bool colourOn);

// The coloured form of text in fg on bg, with the blink treatment when blink is set.
std::string ColouredForm(std::string_view text, const MarkupColours& colours);

// Both forms of text; markup interpreted when interpret is true.
MarkedText ApplyMarkup(std::string_view text, const MarkupColours& colours, bool interpret);

}  // namespace portico
