#pragma once
// Fuzz input as the drop-file targets take it: the whole input as one file, or several files
// each but the last preceded by its length (two bytes, low byte first).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/civil_time.h"

namespace fuzzing {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::vector<std::string_view> Parts(std::string_view input, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        std::size_t length = 0;
        if (input.size() >= 2) {
            length = static_cast<std::uint8_t>(input[0]) | static_cast<std::uint8_t>(input[1]) << 8;
            input.remove_prefix(2);
        } else {
            input = {};
        }
        parts.push_back(input.substr(0, length));
        input.remove_prefix(std::min(length, input.size()));
    }
    parts.push_back(input);
    return parts;
}

// The clock the readers see: late in the evening, so that logon times before and after it
// both occur.
inline constexpr text::CivilTime kNow{1994, 12, 21, 23, 55, 30, 0};

}  // namespace fuzzing
