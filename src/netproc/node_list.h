#pragma once
// node.dat, the boards a query goes to: four lines per board (zone, net, node, point),
// any number of boards, nothing else. Empty lines at the end of the file are not a board.

#include <filesystem>
#include <istream>
#include <string_view>
#include <vector>

#include "netproc/address.h"

namespace tansy {

// A board takes four short lines: 4 MB would list some 200,000 boards, far more than a
// network has. A larger file is refused unread.
inline constexpr std::size_t kMaxNodeListBytes = 4 * 1024 * 1024;

// Reads the node list from in; source names it in errors. Throws RunError when the last
// board has fewer than four lines or a part of an address is no number in its range.
std::vector<Destination> ParseNodeList(std::istream& in, std::string_view source);

// Reads the node list file: a regular file of at most kMaxNodeListBytes, read without
// blocking. Throws std::system_error when it is none or cannot be read.
std::vector<Destination> ReadNodeList(const std::filesystem::path& path);

}  // namespace tansy
