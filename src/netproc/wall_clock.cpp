/*
 * Implements the platform clock with system calls: the realtime clock gives the local date and
 * time, the steady clock gives milliseconds, and poll waits for input. Deadlines for WaitForInput
 * must be counted on SteadyMs, not on the time of day.
 */
#include "netproc/wall_clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace tansy {

text::CivilTime WallClock::Now() const {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    ::localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0; a leap second, 60, becomes 59.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            std::min(local.tm_sec, 59),
            static_cast<int>(now.tv_nsec / 1'000'000)};
}

std::int64_t WallClock::SteadyMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WallClock::Delay(int seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::DelayMilliseconds(seconds)));
}

void WallClock::WaitForInput(std::initializer_list<const platform::Waitable*> sources,
                             std::int64_t deadlineMs) {
    std::vector<pollfd> fds;
    for (const platform::Waitable* source : sources) {
        if (source == nullptr) continue;
        // Input already buffered may not show on the descriptor, so poll could sleep despite it.
        if (source->InputBuffered()) return;
        if (source->PollDescriptor() >= 0) fds.push_back({source->PollDescriptor(), POLLIN, 0});
    }
    // A past deadline gives 0, since a negative timeout would make poll wait forever. The cap,
    // about 12 days, keeps the cast within int.
    const std::int64_t wait = std::max<std::int64_t>(0, deadlineMs - SteadyMs());
    ::poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
}

}  // namespace tansy
