#pragma once
// Text from outside, made fit to show on a terminal. Records, reply files, the journal and
// pharmacy libraries, drop-file and configuration strings come from files the sysop may not
// have read, some from other boards: sent as they stand, an escape sequence in them would act
// on the caller's terminal (set its title, write its clipboard, make it answer on the caller's
// input, switch screens) and a BEL would ring the sysop's console. Such text passes this one
// filter before it is shown; screen files meant as ANSI art never do.
//
// Every C0 control byte (0-31, ESC and BEL among them) becomes a visible "?", one byte for one
// byte, so that the text keeps its width (records and libraries are laid out in columns, and
// the door's cursor model counts every byte as a column) and a reader can see that something
// was there. NUL and TAB become a blank: in text they stand for empty space (fields padded with
// NULs, columns lined up with tabs). Everything from 32 up passes: the colour markup, and the
// code page 437 letters and lines of 128-255. Line breaks are not the filter's business: every
// reader splits its file into lines and the door writes its own CR LF between them.

#include <string>
#include <string_view>

namespace text {

inline constexpr char kControlShown = '?';

std::string Printable(std::string_view text);

}  // namespace text
