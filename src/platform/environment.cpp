/*
 * Looks variables up in the process or in a map; either way an unset variable gives nullopt, while
 * one set to nothing gives an empty string.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> ProcessEnvironment::Get(std::string_view name) const {
    // getenv needs a terminating NUL, which a string_view does not promise.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> MapEnvironment::Get(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform
