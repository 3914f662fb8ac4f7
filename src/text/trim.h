#pragma once
// Trimming of blanks. Only the blank (32) counts: drop files pad with blanks, and a tab or a
// NUL inside a field is data.

#include <string>
#include <string_view>

namespace text {

std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);
std::string_view Trim(std::string_view s);

// s cut to at most width characters and padded with blanks to exactly width.
std::string PadRight(std::string_view s, std::size_t width);

}  // namespace text
