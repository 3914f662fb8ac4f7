#include "platform/posix/system_clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/posix/monotonic.h"

namespace platform::posix {
namespace {

// Sleeps until the monotonic clock reaches deadlineMs, through any signal.
void SleepUntil(std::int64_t deadlineMs) {
    const timespec deadline{static_cast<time_t>(deadlineMs / 1000),
                            static_cast<long>(deadlineMs % 1000) * 1'000'000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace

// localtime_r need not look at TZ again by itself; tzset() once makes it take effect.
SystemClock::SystemClock() {
    tzset();
}

text::CivilTime SystemClock::Now() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != second_) {
        localtime_r(&now.tv_sec, &local_);
        second_ = now.tv_sec;
    }
    const tm& local = local_;
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            std::min(local.tm_sec, 59),  // a leap second is shown as :59
            static_cast<int>(now.tv_nsec / 1'000'000)};
}

std::int64_t SystemClock::SteadyMs() const {
    return MonotonicMs();
}

void SystemClock::Delay(int seconds) {
    SleepUntil(MonotonicMs() + DelayMilliseconds(seconds));
}

void SystemClock::WaitForInput(std::initializer_list<Waitable*> sources, std::int64_t deadlineMs) {
    constexpr std::size_t kMaxSources = 8;
    std::array<pollfd, kMaxSources> descriptors{};
    std::array<Waitable*, kMaxSources> polled{};
    nfds_t count = 0;
    int look = 0;
    for (Waitable* source : sources) {
        if (source == nullptr) continue;
        if (source->InputBuffered()) return;
        look = ShorterLook(look, source->LookIntervalMs());
        const int fd = source->PollDescriptor();
        if (fd >= 0 && count < kMaxSources) {
            polled[count] = source;
            descriptors[count++] = {fd, POLLIN, 0};
        }
    }
    const std::int64_t until = look > 0 ? std::min(deadlineMs, MonotonicMs() + look) : deadlineMs;
    for (;;) {
        const std::int64_t remaining = until - MonotonicMs();
        if (remaining <= 0) return;
        const int timeout = static_cast<int>(std::min<std::int64_t>(remaining, INT_MAX));
        const int ready = ::poll(descriptors.data(), count, timeout);
        // EINTR is a signal that a handler caught: what the handler noted (a terminal's new
        // size) is for the next pass to act on.
        if (ready < 0) return;
        if (ready == 0 && MonotonicMs() < until) continue;
        // Readable, hung up, in error or closed: the caller finds out which on its next pass.
        // The sources with nothing are told so, which saves each its own look.
        for (nfds_t i = 0; i < count; ++i) {
            if (descriptors[i].revents == 0) polled[i]->NoteQuiet();
            if (descriptors[i].revents == POLLIN) polled[i]->NoteReadable();
        }
        return;
    }
}

}  // namespace platform::posix
