#pragma once
// Text from outside, made fit to show on a terminal or write to a log. Records, reply files,
// the journal and pharmacy libraries, drop-file and configuration strings, file names from
// other boards come from files the sysop may not have read: sent as they stand, an escape
// sequence in them would act on the terminal that shows them (set its title, write its
// clipboard, make it answer on the caller's input, switch screens) and a BEL would ring the
// sysop's console. Such text passes this one filter before it is shown; screen files meant as
// ANSI art never do.
//
// Two things differ between the places that show such text, and each caller names both:
//   - which bytes pass as they stand (Keep): from 32 up, the colour markup and the code page
//     437 letters and lines of 128-255, where the text is shown as code page 437 (the caller's
//     line, the local console); printable ASCII alone where the terminal or log that shows it
//     may take bytes above 127 for anything (tansy's console, the sysop's tools);
//   - what stands for a byte that does not pass (Shown): a visible "?", one byte for one byte,
//     so that the text keeps its width (records and libraries are laid out in columns, and the
//     door's cursor model counts every byte as a column), with NUL and TAB a blank where they
//     stand for empty space (fields padded with NULs, columns lined up with tabs); or "\xXX",
//     for a report that must say which byte it was.
// Line breaks are not the filter's business: every reader splits its file into lines and the
// writer puts its own line ends between them.

#include <string>
#include <string_view>

namespace text {

inline constexpr char kControlShown = '?';

enum class Keep {
    kCodePage437,  // bytes 32-255
    kAscii,        // bytes 32-126
};

enum class Shown {
    kMark,         // "?" for each byte
    kMarkOrBlank,  // a blank for NUL and TAB, "?" for each other byte
    kHexEscape,    // "\x1B", two upper-case hex digits
};

std::string Printable(std::string_view text, Keep keep, Shown shown);

}  // namespace text
