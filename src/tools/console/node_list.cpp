/*
 * Turns the running doors found in the run folder into table lines, and settles which door's
 * socket to attach to. FindNode decides from a name given in advance and throws when no door or
 * more than one board fits. PickNode decides interactively: it reloads the list about once a
 * second, redraws the whole screen model, handles the waiting keys, then sleeps briefly. Both it
 * and FindNode return only a socket path, so connecting is left to the caller. Heading and lines
 * share the column widths below and must change together.
 */
#include "tools/console/node_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/keyboard.h"
#include "platform/posix/monotonic.h"

namespace salvia_console {
namespace {

constexpr std::uint8_t kText = 0x07;
constexpr std::uint8_t kTitle = 0x0F;
constexpr std::uint8_t kChosen = 0x70;
constexpr std::uint8_t kWarning = 0x0E;
// Rows 5 to 21 hold at most 17 nodes, which keeps the list clear of the notice on row 22.
constexpr int kFirstRow = 5;
constexpr int kLastRow = 21;
constexpr std::int64_t kRefreshMs = 1000;
constexpr std::size_t kBoardWidth = 12;
constexpr std::size_t kNodeWidth = 8;
constexpr std::size_t kCallerWidth = 20;

// Gives exactly width characters; cutting first keeps the unsigned subtraction from wrapping
// round.
std::string Column(std::string text, std::size_t width) {
    if (text.size() > width) text.resize(width);
    return text + std::string(width - text.size(), ' ');
}

// A text that is too long stays whole and pushes the rest of the line right, so no digits are
// lost: "12 min" in 7 gets one blank, "12345 min" stays as it is.
std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void Draw(platform::ScreenModel& screen, const std::filesystem::path& folder,
          const std::vector<platform::posix::RunningNode>& nodes, std::size_t chosen,
          const std::string& typed, const std::string& notice) {
    for (int row = 1; row <= platform::ScreenModel::kRows; ++row)
        screen.ClearRow(row, kText);
    PutText(screen, 1, 2, "salvia-console: the running nodes of " + folder.string(), kTitle);
    PutText(screen, 3, 2, ListingHeading(), kTitle);
    if (nodes.empty())
        PutText(screen, kFirstRow, 2, "No door publishes its console here yet; waiting.", kText);
    for (std::size_t i = 0; i < nodes.size() && kFirstRow + static_cast<int>(i) <= kLastRow; ++i) {
        const int row = kFirstRow + static_cast<int>(i);
        const std::uint8_t colour = i == chosen ? kChosen : kText;
        // Padded to 78 so that the chosen node's bar runs from column 2 to 79, however short its
        // line.
        PutText(screen, row, 2, Column(ListingLine(nodes[i]), 78), colour);
    }
    if (!notice.empty()) PutText(screen, 22, 2, notice, kWarning);
    PutText(screen, 24, 2,
            "Up and Down choose, Enter attaches (or type a node number and Enter); Q leaves.",
            kText);
    PutText(screen, 25, 2,
            "Attached, " + std::string(kDetachKeyName) + " detaches and comes back here.", kText);
    if (!typed.empty()) PutText(screen, 24, 2, Column("Node " + typed + "_", 78), kTitle);
    screen.SetCursorVisible(false);
}

}  // namespace

std::string ListingHeading() {
    return Column("Board", kBoardWidth) + "  " + Column("Node", kNodeWidth) + "  " +
           Column("Caller", kCallerWidth) + "  Time on  Left  Doing";
}

// The fixed columns and their gaps take 61 characters, so the cut at 78 leaves 17 for the
// activity.
std::string ListingLine(const platform::posix::RunningNode& node) {
    const platform::NodeStatus& s = node.status;
    const std::string caller = s.caller.empty() ? "(no caller yet)" : s.caller;
    const std::string line = Column(node.board, kBoardWidth) + "  " +
                             Column(node.Name(), kNodeWidth) + "  " + Column(caller, kCallerWidth) +
                             "  " + RightAligned(std::to_string(s.minutesOn) + " min", 7) + "  " +
                             RightAligned(std::to_string(s.minutesLeft), 4) + "  " + s.activity;
    return line.substr(0, 78);
}

std::filesystem::path FindNode(const std::vector<platform::posix::RunningNode>& nodes,
                               const std::optional<std::string>& board, const std::string& name,
                               const std::filesystem::path& folder) {
    // A dash asks for one door by its full name. Without it the node number is compared, so "3"
    // finds both 3 and 3-4242.
    const bool exact = name.find('-') != std::string::npos;
    std::vector<const platform::posix::RunningNode*> found;
    for (const auto& node : nodes) {
        if (exact ? node.Name() != name : std::to_string(node.node) != name) continue;
        if (board && node.board != *board && node.folder.filename() != *board) continue;
        found.push_back(&node);
    }
    if (found.empty()) {
        throw std::system_error(ENOENT, std::generic_category(),
                                "node " + name + " is not running" +
                                    (board ? " on board " + *board : std::string()) +
                                    " (run folder " + folder.string() + ")");
    }
    std::string boards;
    for (const auto* node : found) {
        // Several doors of one node in the same folder are no conflict; only a second folder makes
        // the name ambiguous.
        if (node->folder == found.front()->folder) continue;
        if (boards.empty()) boards = found.front()->folder.filename().string();
        const std::string other = node->folder.filename().string();
        if (boards.find(other) == std::string::npos) boards += ", " + other;
    }
    if (!boards.empty()) {
        throw std::system_error(EEXIST, std::generic_category(),
                                "node " + name + " runs on more than one board (" + boards +
                                    "); name the board: salvia-console BOARD " + name);
    }
    // Relies on the order of nodes: a node's newest door must come before its older ones.
    return found.front()->socket;  // the newest door of the node
}

std::optional<std::filesystem::path> PickNode(SysopTerminal& terminal,
                                              const std::filesystem::path& folder,
                                              const std::string& notice) {
    std::vector<platform::posix::RunningNode> nodes;
    std::size_t chosen = 0;
    std::string typed;
    std::string shownNotice = notice;
    std::int64_t nextRefresh = 0;
    for (;;) {
        if (platform::posix::MonotonicMs() >= nextRefresh) {
            // The choice is remembered by socket, not index, because nodes may come or go above
            // it. If the chosen node at index 2 moves to 1, the bar follows it; if it has gone,
            // the bar returns to the top.
            const std::filesystem::path chosenNode =
                chosen < nodes.size() ? nodes[chosen].socket : std::filesystem::path();
            try {
                nodes = platform::posix::ListBoardsNodes(folder);
            } catch (const std::system_error& error) {
                // A failed listing doesn't end the picker: the list shows empty with the reason,
                // and the next refresh tries again.
                nodes.clear();
                shownNotice = error.what();
            }
            const auto again = std::find_if(nodes.begin(), nodes.end(),
                                            [&](const auto& n) { return n.socket == chosenNode; });
            chosen = again != nodes.end() ? static_cast<std::size_t>(again - nodes.begin()) : 0;
            nextRefresh = platform::posix::MonotonicMs() + kRefreshMs;
        }
        Draw(terminal.Screen(), folder, nodes, chosen, typed, shownNotice);
        terminal.Show({}, false);

        // Takes every key already waiting before the next redraw; an empty key means none is left.
        for (std::string key = terminal.Keys().ReadKey(); !key.empty();
             key = terminal.Keys().ReadKey()) {
            // Longer key codes become '\0', which matches none of the character tests below.
            const char c = key.size() == 1 ? key[0] : '\0';
            if (key == platform::ExtendedKey(platform::scan::kUp) && chosen > 0) --chosen;
            // Adding to chosen, rather than subtracting from size(), keeps this right for an empty
            // list.
            if (key == platform::ExtendedKey(platform::scan::kDown) && chosen + 1 < nodes.size())
                ++chosen;
            // A dash counts only after something is typed, as in 3-4242.
            if (((c >= '0' && c <= '9') || (c == '-' && !typed.empty())) && typed.size() < 16)
                typed += c;
            if (c == 8 && !typed.empty()) typed.pop_back();
            if (c == 'q' || c == 'Q' || c == 27 || c == kDetachKey) return std::nullopt;
            if (c != 13) continue;
            if (!typed.empty()) {
                const std::string node = std::move(typed);
                // A moved-from string has unspecified contents, so it is cleared before more
                // typing.
                typed.clear();
                const auto it = std::find_if(nodes.begin(), nodes.end(),
                                             [&](const auto& n) { return n.Name() == node; });
                if (it != nodes.end()) return it->socket;
                shownNotice = "Node " + node + " is not running.";
            } else if (chosen < nodes.size()) {
                return nodes[chosen].socket;
            }
        }
        if (!terminal.Keys().TerminalGone().empty()) return std::nullopt;
        // Waking at least every 250 ms lets the refresh happen without a key press.
        terminal.Wait(-1, 250);
    }
}

}  // namespace salvia_console
