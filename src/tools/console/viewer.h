#pragma once
// One node's console on the sysop's terminal: the door's screen cell by cell as the door's
// model has it, the sysop's keys sent to the door as its local keyboard, and a line that says
// which node this is and how to leave it.

#include <filesystem>

#include "tools/console/sysop_terminal.h"

namespace salvia_console {

enum class Outcome {
    kDetached,      // the sysop pressed the detach key; the door runs on untouched
    kEnded,         // the door ended the session (or went away), and the sysop has seen it
    kTerminalGone,  // the sysop's terminal went away
};

// Attaches to the console at socket until one of the outcomes. Throws std::system_error when
// it cannot attach (no door answers, not a salvia console, another protocol version).
Outcome Watch(SysopTerminal& terminal, const std::filesystem::path& socket);

}  // namespace salvia_console
