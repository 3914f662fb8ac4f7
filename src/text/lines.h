#pragma once
// Text files as lines. Files are written with CR LF; they are read accepting CR LF or LF.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The lines of a text, without their line ends. A final line without a line end counts; an
// empty text has no lines. A CR is taken off only when it stands right before the LF.
std::vector<std::string> SplitLines(std::string_view bytes);

// Reads one line from in into line, without its line end. A line longer than maxLength is
// cut there; the rest of it is read and dropped, so memory stays bounded whatever the input.
// Returns false at the end of the input when nothing was read.
bool ReadLine(std::istream& in, std::string& line, std::size_t maxLength = 65536);

// The same, adding to consumed the bytes the line took from the input: its line end and any
// cut-off rest included, so that consumed follows the offset in a file.
bool ReadLine(std::istream& in, std::string& line, std::size_t maxLength, std::uint64_t& consumed);

inline constexpr std::string_view kCrLf = "\r\n";

}  // namespace text
