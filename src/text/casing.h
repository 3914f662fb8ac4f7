#pragma once
// Upper- and lower-casing as the door does it: only the letters a-z and A-Z change; every other
// byte of code page 437 (accented letters included) stays as it is.

#include <span>
#include <string>
#include <string_view>

namespace text {

// The byte with a-z turned into A-Z.
constexpr char UpperChar(char c) {
    return static_cast<char>(c - 32 * (static_cast<unsigned char>(c - 'a') < 26));
}

// The byte with A-Z turned into a-z.
constexpr char LowerChar(char c) {
    return static_cast<char>(c + 32 * (static_cast<unsigned char>(c - 'A') < 26));
}

// Folds a-z to A-Z in place. Branch-free, so the compiler vectorises it over large buffers.
void UpperInPlace(std::span<char> bytes);

std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);

// True when a and b are equal once a-z are folded to A-Z.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace text
