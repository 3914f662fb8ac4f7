#pragma once
// One node's console on the sysop's terminal: the door's screen cell by cell as the door's
// model has it, the sysop's keys sent to the door as its local keyboard, and a line that says
// which node this is and how to leave it.

#include <filesystem>
#include <memory>

#include "platform/posix/console_client.h"
#include "tools/console/sysop_terminal.h"

namespace salvia_console {

enum class Outcome {
    kDetached,      // the sysop pressed the detach key; the door runs on untouched
    kEnded,         // the door ended the session (or went away), and the sysop has seen it
    kTerminalGone,  // the sysop's terminal went away
};

// Connects to the console at socket and waits for its first screen. Throws std::system_error
// when it cannot (no door answers, not a salvia console, another protocol version).
std::unique_ptr<platform::posix::ConsoleClient> Connect(const std::filesystem::path& socket);

// Shows the console on the terminal until one of the outcomes.
Outcome Watch(SysopTerminal& terminal, platform::posix::ConsoleClient& client);

}  // namespace salvia_console
