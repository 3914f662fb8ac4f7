/*
 * Formats the table of running nodes and runs the picker in which the sysop chooses one. PickNode
 * loops: it rereads the run folder once the refresh time has come, redraws the whole screen,
 * handles the keys that have arrived and then waits briefly for more. The list, the choice, the
 * typed number and the notice live in that loop and reach Draw as arguments, so Draw keeps nothing
 * between calls.
 */
#include "tools/console/node_list.h"

#include <algorithm>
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
// Rows 5 to 21 hold the nodes, 17 at most; the notice has row 22, the help rows 24 and 25.
constexpr int kFirstRow = 5;
constexpr int kLastRow = 21;
constexpr std::int64_t kRefreshMs = 1000;

std::string Column(std::string text, std::size_t width) {
    if (text.size() > width) text.resize(width);
    return text + std::string(width - text.size(), ' ');
}

// A text wider than the column is kept whole: a large number shifts what follows instead of losing
// digits.
std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void Draw(platform::ScreenModel& screen, const std::filesystem::path& folder,
          const std::vector<platform::posix::RunningNode>& nodes, std::size_t chosen,
          const std::string& typed, const std::string& notice) {
    // Clearing every row first keeps a shorter list or a dropped notice from leaving old text
    // behind.
    for (int row = 1; row <= platform::ScreenModel::kRows; ++row)
        screen.ClearRow(row, kText);
    PutText(screen, 1, 2, "salvia-console: the running nodes of " + folder.string(), kTitle);
    PutText(screen, 3, 2, ListingHeading(), kTitle);
    if (nodes.empty())
        PutText(screen, kFirstRow, 2, "No door publishes its console here yet; waiting.", kText);
    // Nodes past the last row are not drawn, but their numbers can still be typed.
    for (std::size_t i = 0; i < nodes.size() && kFirstRow + static_cast<int>(i) <= kLastRow; ++i) {
        const int row = kFirstRow + static_cast<int>(i);
        const std::uint8_t colour = i == chosen ? kChosen : kText;
        // Padded to 78 so that the chosen node shows as a full-width bar.
        PutText(screen, row, 2, Column(ListingLine(nodes[i]), 78), colour);
    }
    if (!notice.empty()) PutText(screen, 22, 2, notice, kWarning);
    PutText(screen, 24, 2,
            "Up and Down choose, Enter attaches (or type a node number and Enter); Q leaves.",
            kText);
    PutText(screen, 25, 2,
            "Attached, " + std::string(kDetachKeyName) + " detaches and comes back here.", kText);
    // Drawn after the help text so that it goes over it while a number is being typed.
    if (!typed.empty()) PutText(screen, 24, 2, Column("Node " + typed + "_", 78), kTitle);
    screen.SetCursorVisible(false);
}

}  // namespace

std::string ListingHeading() {
    // These widths must match ListingLine: 4 for the node, 26 for the caller, 7 and 4 for the
    // times, with two blanks between.
    return "Node  " + Column("Caller", 26) + "  Time on  Left  Doing";
}

std::string ListingLine(const platform::posix::RunningNode& node) {
    const platform::NodeStatus& s = node.status;
    const std::string caller = s.caller.empty() ? "(no caller yet)" : s.caller;
    const std::string line = RightAligned(std::to_string(node.node), 4) + "  " +
                             Column(caller, 26) + "  " +
                             RightAligned(std::to_string(s.minutesOn) + " min", 7) + "  " +
                             RightAligned(std::to_string(s.minutesLeft), 4) + "  " + s.activity;
    return line.substr(0, 78);
}

std::optional<std::filesystem::path> PickNode(SysopTerminal& terminal,
                                              const std::filesystem::path& folder,
                                              const std::string& notice) {
    std::vector<platform::posix::RunningNode> nodes;
    std::size_t chosen = 0;
    std::string typed;
    std::string shownNotice = notice;
    // Zero makes the first pass read the folder at once.
    std::int64_t nextRefresh = 0;
    for (;;) {
        if (platform::posix::MonotonicMs() >= nextRefresh) {
            // The choice is remembered by node number, since a refresh can move the node to
            // another index. If the node has gone, the choice returns to the first row.
            const int chosenNode = chosen < nodes.size() ? nodes[chosen].node : -1;
            try {
                nodes = platform::posix::ListRunningNodes(folder);
            } catch (const std::system_error& error) {
                // A folder that cannot be read shows as an empty list with the reason; the next
                // refresh tries again.
                nodes.clear();
                shownNotice = error.what();
            }
            const auto again = std::find_if(nodes.begin(), nodes.end(),
                                            [&](const auto& n) { return n.node == chosenNode; });
            chosen = again != nodes.end() ? static_cast<std::size_t>(again - nodes.begin()) : 0;
            nextRefresh = platform::posix::MonotonicMs() + kRefreshMs;
        }
        Draw(terminal.Screen(), folder, nodes, chosen, typed, shownNotice);
        terminal.Show({}, false);

        // Takes all waiting keys before the next redraw.
        for (std::string key = terminal.Keys().ReadKey(); !key.empty();
             key = terminal.Keys().ReadKey()) {
            // Keys longer than one character give NUL here, so they match none of the
            // single-character tests below.
            const char c = key.size() == 1 ? key[0] : '\0';
            if (key == platform::ExtendedKey(platform::scan::kUp) && chosen > 0) --chosen;
            if (key == platform::ExtendedKey(platform::scan::kDown) && chosen + 1 < nodes.size())
                ++chosen;
            // Five digits at most keep std::stoi below within the range of int.
            if (c >= '0' && c <= '9' && typed.size() < 5) typed += c;
            if (c == 8 && !typed.empty()) typed.pop_back();
            if (c == 'q' || c == 'Q' || c == 27 || c == kDetachKey) return std::nullopt;
            if (c != 13) continue;
            // A typed number goes before the highlighted row; it is looked up in the list as last
            // read.
            if (!typed.empty()) {
                const int node = std::stoi(typed);
                typed.clear();
                const auto it = std::find_if(nodes.begin(), nodes.end(),
                                             [&](const auto& n) { return n.node == node; });
                if (it != nodes.end()) return it->socket;
                shownNotice = "Node " + std::to_string(node) + " is not running.";
            } else if (chosen < nodes.size()) {
                return nodes[chosen].socket;
            }
        }
        if (!terminal.Keys().TerminalGone().empty()) return std::nullopt;
        // No second descriptor is watched. The 250 ms limit brings the loop round for the refresh
        // even when no key comes.
        terminal.Wait(-1, 250);
    }
}

}  // namespace salvia_console
