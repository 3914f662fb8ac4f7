#include "text/lines.h"

namespace text {

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = bytes.size();
        std::size_t stop = end;
        if (!last && stop > start && bytes[stop - 1] == '\r') --stop;
        lines.emplace_back(bytes.substr(start, stop - start));
        start = last ? bytes.size() : end + 1;
    }
    return lines;
}

bool ReadLine(std::istream& in, std::string& line, std::size_t maxLength, std::uint64_t& consumed) {
    line.clear();
    std::streambuf* bytes = in.rdbuf();
    if (!in.good() || bytes == nullptr) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // Straight from the stream's buffer: a line costs a look at each byte, not a call per byte.
    bool any = false;
    bool cut = false;
    for (int c = bytes->sbumpc();; c = bytes->sbumpc()) {
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit | std::ios::failbit);  // as get() leaves it
            break;
        }
        any = true;
        ++consumed;
        if (c == '\n') break;
        if (line.size() <= maxLength) {
            line.push_back(static_cast<char>(c));
        } else {
            cut = true;
        }
    }
    // The CR of a CR LF belongs to the line end, not to the line.
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLength) line.resize(maxLength);
    return any;
}

bool ReadLine(std::istream& in, std::string& line, std::size_t maxLength) {
    std::uint64_t consumed = 0;
    return ReadLine(in, line, maxLength, consumed);
}

}  // namespace text
