#pragma once
// What the door itself sends a terminal, told apart from anything a file could have brought.
// The door writes control sequences of a few forms only: ESC [ followed by digits and ";"
// and one of f (cursor position), m (colours), J (clear), K (clear to the end of the line),
// H (home) or n (the ANSI probe); and, of the other control bytes, those a test allows (CR LF
// always, BS for an erased key, NUL after a text file's line, BEL for the door's own bell, FF
// for a plain clear). Header-only and free of the test framework, for fuzz targets too.
//
// The hostile texts are what a campaign found reaching callers from other boards' files:
// title and clipboard writes (OSC 0, OSC 52), a query the terminal answers on the caller's
// input (DCS DECRQSS), window reports (CSI t), a switch back from the alternate screen, a
// cursor move, and BEL.

#include <cstddef>
#include <string>
#include <string_view>

namespace fakes {

inline constexpr std::string_view kHostileSequences[] = {
    "\x1b]0;pwned\x07",            // the window title
    "\x1b]52;c;cm0gLXJmIH4K\x07",  // the clipboard
    "\x1bP$q\"p\x1b\\",            // DECRQSS: the terminal answers on the caller's input
    "\x1b[21t",                    // report the window title
    "\x1b[?1049l",                 // leave the alternate screen
    "\x1b[A",                      // cursor up
    "\a",                          // the bell
};

// Every hostile sequence in one text, between letters.
inline std::string HostileText() {
    std::string text = "A";
    for (std::string_view sequence : kHostileSequences) {
        text += sequence;
        text += "B";
    }
    return text;
}

// The position of the first byte in sent that is no part of the door's own output, or npos.
inline std::size_t ForeignControl(std::string_view sent,
                                  std::string_view allowed = std::string_view("\r\n", 2)) {
    constexpr std::string_view kFinals = "fmJKHn";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto byte = static_cast<unsigned char>(sent[i]);
        if (byte >= 32) continue;
        if (byte != 27) {
            if (allowed.find(sent[i]) == std::string_view::npos) return i;
            continue;
        }
        std::size_t j = i + 1;
        if (j >= sent.size() || sent[j] != '[') return i;
        for (++j; j < sent.size() && ((sent[j] >= '0' && sent[j] <= '9') || sent[j] == ';'); ++j) {
        }
        if (j >= sent.size() || kFinals.find(sent[j]) == std::string_view::npos) return i;
        i = j;
    }
    return std::string_view::npos;
}

}  // namespace fakes
