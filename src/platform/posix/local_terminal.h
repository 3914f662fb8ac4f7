#pragma once
// The sysop's terminal beside the door, chosen once at start-up: the console view, its
// keyboard and the shell, all on the same terminal.
//
//   1. the CONSOLE setting names a device: that terminal, opened read-write and never as the
//      door's controlling terminal;
//   2. otherwise, when stdin and stdout are a terminal and not the caller's line: the door's
//      own terminal;
//   3. otherwise none: the console is headless, no keys, no shell.
//
// A terminal needs a UTF-8 locale for the glyphs: LC_CTYPE is taken from the environment, and
// the plain "C" locale gives way to C.UTF-8. TERM names the terminal type; when ncurses does
// not know it, the door's own terminal falls back to none, while a CONSOLE device that cannot
// be used is an error.

#include <memory>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "platform/posix/ncurses_view.h"
#include "platform/serial_port.h"
#include "platform/shell.h"

namespace platform::posix {

// Declared in this order so that the keyboard and the shell, which use the view's terminal,
// go before it.
struct LocalTerminal {
    std::unique_ptr<NcursesView> view;  // none when there is no terminal
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Shell> shell;
    bool ownTerminal = false;  // the view is on the door's own stdin and stdout
};

enum class StdioUse { kFree, kCallersLine };

// Throws std::system_error when the CONSOLE device cannot be opened or driven.
LocalTerminal MakeLocalTerminal(const std::optional<std::string>& consoleDevice, StdioUse stdio);

// No terminal: no view, no keys, no shell.
LocalTerminal NoTerminal();

// Whether the door's own descriptor fd is the caller's line, as far as request tells before
// the line is opened: the handed-over descriptor itself or one that shares its file, or the
// serial device's terminal. A handed-over descriptor that is not there, and a default COM
// device while standard input is a socket or a pty (UncalledDevice), are taken to be where BBS
// hosts put a caller, on standard input and output, so that nothing meant for the sysop goes
// to a caller by mistake. A local session has no caller's line.
bool IsCallersLine(int fd, const PortRequest& request, bool localSession);

// Whether the line that request opens is stdin or stdout (IsCallersLine for 0 or 1).
StdioUse StdioUseFor(const PortRequest& request, bool localSession);

}  // namespace platform::posix
