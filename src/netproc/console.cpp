#include "netproc/console.h"

#include "text/printable.h"

namespace tansy {
namespace {

// ANSI colour numbers of the PC palette's 0-7: black, blue, green, cyan, red, magenta,
// brown, white.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// File names and paths come from other boards and from the disk, and none of their bytes may
// steer the terminal; a log or terminal of any code page shows printable ASCII alike.
std::string Shown(std::string_view text) {
    return text::Printable(text, text::Keep::kAscii, text::Shown::kMark);
}

}  // namespace

std::string AnsiColour(Colour colour) {
    const int fg = colour.fg & 15;
    // The leading 0 drops earlier bold or blinking. Foreground 12 on background 1 gives
    // "0;1;31;44": bold for 8 and up, then 12 & 7 = 4 mapped to 1.
    std::string sgr = "\x1b[0";
    if (fg >= 8) sgr += ";1";
    if (colour.fg & 16) sgr += ";5";
    sgr += ";3" + std::to_string(kAnsiOfPc[fg & 7]);
    sgr += ";4" + std::to_string(kAnsiOfPc[colour.bg & 7]);
    return sgr + "m";
}

void StreamConsole::ClearScreen() {
    if (mode_ == ConsoleMode::kAnsi) out_ << "\x1b[2J\x1b[H" << std::flush;
}

void StreamConsole::Line(std::string_view text, Colour colour) {
    if (mode_ == ConsoleMode::kAnsi) {
        out_ << AnsiColour(colour) << Shown(text) << "\x1b[0m\n";
    } else {
        out_ << Shown(text) << '\n';
    }
    out_.flush();
}

}  // namespace tansy
