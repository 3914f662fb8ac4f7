/*
 * Reads the wall clock as local calendar time and the steady clock as a millisecond count.
 */
#include "tools/dropfile/tool_clock.h"

#include <time.h>

#include <chrono>

namespace salvia_dropfile {

text::CivilTime ToolClock::Now() const {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Taken from the same reading as the seconds; the remainder is the part within the second, so
    // 5123 ms gives 123.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(ms.count())};
}

// The starting point is arbitrary, so only differences between two readings mean anything.
std::int64_t ToolClock::SteadyMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace salvia_dropfile
