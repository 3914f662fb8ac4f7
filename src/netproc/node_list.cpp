/*
 * Turns a node list into destinations. ReadNodeList loads the size-limited file into memory and
 * hands it as a stream to ParseNodeList, which collects the lines, drops blank ones at the end and
 * cuts the rest into groups of four. An error in one group throws, so a caller gets the whole list
 * or nothing.
 */
#include "netproc/node_list.h"

#include <string>

#include <sstream>

#include "netproc/run_error.h"
#include "platform/files.h"
#include "text/lines.h"
#include "text/trim.h"

namespace tansy {
namespace {

constexpr std::size_t kMaxLineLength = 4096;

}  // namespace

std::vector<Destination> ParseNodeList(std::istream& in, std::string_view source) {
    std::vector<std::string> lines;
    std::string line;
    while (text::ReadLine(in, line, kMaxLineLength))
        lines.push_back(line);
    // Only the end is trimmed. A blank line between boards still counts and shifts the groups
    // after it.
    while (!lines.empty() && text::Trim(lines.back()).empty())
        lines.pop_back();

    if (lines.size() % 4 != 0) {
        throw RunError(std::string(source) + " ends inside a board: its " +
                       std::to_string(lines.size()) +
                       " lines are no whole number of groups of four (zone, net, node, point)");
    }
    std::vector<Destination> boards;
    for (std::size_t first = 0; first < lines.size(); first += 4) {
        Destination board;
        for (std::size_t i = 0; i < 4; ++i)
            board.text[i] = lines[first + i];
        board.address = ReadSettingsAddress(board.text, source, first + 1);
        boards.push_back(std::move(board));
    }
    return boards;
}

std::vector<Destination> ReadNodeList(const std::filesystem::path& path) {
    std::istringstream in(platform::ReadBoundedFile(path, kMaxNodeListBytes));
    return ParseNodeList(in, path.string());
}

}  // namespace tansy
