// salvia-console [--run-dir DIR] [--list] [[BOARD] NODE]: the sysop's console of any running
// node, from any terminal. It attaches to the console a door publishes in its board's run
// folder, draws the door's 80 x 25 screen as the door's own console has it, and passes the
// sysop's keys to the door as its local keyboard (every hot key, the chat, F8, the record
// editor). Ctrl-] detaches and leaves the door running untouched. With no NODE it lists the
// running nodes of every board and lets the sysop pick one; --list prints that list and exits.
//
// Exit status: 0, or 1 when it cannot attach (the message says why), 2 on a wrong command
// line.

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/posix/console_client.h"
#include "platform/posix/run_folder.h"
#include "salvia_version.h"
#include "tools/console/node_list.h"
#include "tools/console/sysop_terminal.h"
#include "tools/console/viewer.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: salvia-console [--run-dir DIR] [--list] [[BOARD] NODE]
       salvia-console --help | --version

Shows the sysop's console of a running door on this terminal and passes the keys
to it as the door's own keyboard: the hot keys, the chat, F8. Ctrl-] detaches and
leaves the door running.

  NODE           attach to that node's console: its newest door, or N-PID for an
                 older door a newer one took the node over from
  BOARD NODE     the same, on that board (the name of its door directory), when
                 more than one board runs that node
  (no NODE)      list every board's running nodes and pick one; Ctrl-] comes
                 back to the list
  --list         print every board's running nodes and exit
  --run-dir DIR  where the doors publish their consoles: the doors' RUN_DIR, by
                 default the boards' folders in $XDG_RUNTIME_DIR/salvia, else in
                 /tmp/salvia-<uid>
)";

struct Options {
    std::optional<std::filesystem::path> runDir;
    std::optional<std::string> board;
    std::optional<std::string> node;
    bool list = false;
};

// A node as the sysop names it: N, or N-PID.
bool IsNodeName(std::string_view text) {
    const std::string name = "node" + std::string(text) + ".sock";
    return platform::posix::ParseSocketName(name).has_value();
}

// The options, or an exit status when there is nothing more to do.
std::variant<Options, int> Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "salvia-console " << kSalviaVersion << "\n";
            return 0;
        }
        if (argument == "--list") {
            options.list = true;
        } else if (argument == "--run-dir" && i + 1 < argc) {
            options.runDir = argv[++i];
        } else if (argument.starts_with("--run-dir=")) {
            options.runDir = std::string(argument.substr(10));
        } else if (!options.node && IsNodeName(argument)) {
            options.node = std::string(argument);
        } else if (!options.node && !options.board && !argument.starts_with("-")) {
            options.board = std::string(argument);
        } else {
            std::cerr << "salvia-console: " << argument << "?\n" << kUsage;
            return 2;
        }
    }
    if (options.board && !options.node) {
        std::cerr << "salvia-console: " << *options.board << "? name a node of the board too\n"
                  << kUsage;
        return 2;
    }
    return options;
}

int List(const std::filesystem::path& folder) {
    const auto nodes = platform::posix::ListBoardsNodes(folder);
    if (nodes.empty()) {
        std::cout << "No node is running (run folder " << folder.string() << ").\n";
        return 0;
    }
    std::cout << salvia_console::ListingHeading() << "\n";
    for (const auto& node : nodes)
        std::cout << platform::Cp437GlyphsToUtf8(salvia_console::ListingLine(node)) << "\n";
    return 0;
}

// Attaches to one node; what keeps it from attaching is told before the screen is taken.
int AttachTo(const std::filesystem::path& folder, const std::optional<std::string>& board,
             const std::string& node) {
    const auto client = salvia_console::Connect(
        salvia_console::FindNode(platform::posix::ListBoardsNodes(folder), board, node, folder));
    salvia_console::SysopTerminal terminal;
    salvia_console::Watch(terminal, *client);
    return 0;
}

// The list, and the nodes the sysop picks from it one after another.
int PickAndAttach(const std::filesystem::path& folder) {
    salvia_console::SysopTerminal terminal;
    std::string notice;
    while (const auto socket = salvia_console::PickNode(terminal, folder, notice)) {
        notice.clear();
        try {
            const auto client = salvia_console::Connect(*socket);
            if (salvia_console::Watch(terminal, *client) ==
                salvia_console::Outcome::kTerminalGone) {
                return 0;
            }
        } catch (const std::system_error& error) {
            notice = error.what();  // the node went away meanwhile: back to the list
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = Parse(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const Options& options = std::get<Options>(parsed);
    platform::ProcessEnvironment environment;
    const std::filesystem::path folder =
        options.runDir ? *options.runDir : platform::posix::DefaultRunFolder(environment);
    try {
        if (options.list) return List(folder);
        return options.node ? AttachTo(folder, options.board, *options.node)
                            : PickAndAttach(folder);
    } catch (const std::system_error& error) {
        // The terminal is the sysop's again by now: the message goes below what was shown.
        std::cerr << "salvia-console: " << error.what() << "\n";
        return 1;
    }
}
