/*
 * Trims and pads with blanks. The Trim functions return views into their argument, so the text
 * behind it must outlive the result.
 */
#include "text/trim.h"

namespace text {

std::string_view TrimLeft(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view TrimRight(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

std::string PadRight(std::string_view s, std::size_t width) {
    // substr cuts a longer text; resize fills a shorter one.
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace text
