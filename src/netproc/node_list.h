#pragma once
// node.dat, the boards a query goes to: four lines per board (zone, net, node, point),
// any number of boards, nothing else. Empty lines at the end of the file are not a board.

#include <filesystem>
#include <istream>
#include <string_view>
#include <vector>

#include "netproc/address.h"

namespace tansy {

// Reads the node list from in; source names it in errors. Throws RunError when the last
// board has fewer than four lines or a number lies outside -32768..32767.
std::vector<Destination> ParseNodeList(std::istream& in, std::string_view source);

// Reads the node list file. Throws std::system_error when it cannot be read.
std::vector<Destination> ReadNodeList(const std::filesystem::path& path);

}  // namespace tansy
