/*
 * Folds ASCII letters byte by byte with the header's helpers, independent of any locale.
 */
#include "text/casing.h"

namespace text {

void UpperInPlace(std::span<char> bytes) {
    for (char& c : bytes)
        c = UpperChar(c);
}

std::string ToUpper(std::string_view s) {
    std::string out(s);
    UpperInPlace(out);
    return out;
}

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = LowerChar(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Folding never changes a length, so texts of different lengths cannot be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

}  // namespace text
