#pragma once
// The running nodes of a run folder: as lines of a table (for --list and for the picker), and
// the picker itself, where the sysop chooses the node to attach to.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/console_client.h"
#include "tools/console/sysop_terminal.h"

namespace salvia_console {

// The table's heading and one line per node (code page 437 text, 80 columns at most):
//   Board         Node      Caller                Time on  Left  Doing
//   salvia        3         MARY ANN SMITH         12 min    48  Main menu
//   salvia        3-4242    JOHN SMITH             40 min    20  Diagnosis
std::string ListingHeading();
std::string ListingLine(const platform::posix::RunningNode& node);

// The socket of the node the sysop names (N: its newest door; N-PID: that door), on the board
// named (its name or its folder's), or on the one board that runs it. Throws
// std::system_error when none does, or when more than one board does and none is named.
std::filesystem::path FindNode(const std::vector<platform::posix::RunningNode>& nodes,
                               const std::optional<std::string>& board, const std::string& name,
                               const std::filesystem::path& folder);

// Lists every board's nodes, refreshed every second, until the sysop picks one (Up, Down and
// Enter, or its name and Enter) or leaves (Q, Escape, the detach key); nothing then, or when the
// terminal goes. `notice` is shown on the list (what ended the last attachment).
std::optional<std::filesystem::path> PickNode(SysopTerminal& terminal,
                                              const std::filesystem::path& folder,
                                              const std::string& notice);

}  // namespace salvia_console
