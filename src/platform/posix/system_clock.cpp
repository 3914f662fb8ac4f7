#include "platform/posix/system_clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <span>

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

// One poll() of the sources' own descriptors, where an epoll set cannot hold them.
int PollSources(std::span<Waitable* const> sources, int timeoutMs,
                std::span<WaitSet::Finding> findings) {
    std::array<pollfd, WaitSet::kMaxSources> descriptors{};
    std::array<std::size_t, WaitSet::kMaxSources> polled{};
    nfds_t count = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        findings[i] = {};
        const int fd = sources[i]->PollDescriptor();
        if (fd < 0) continue;
        polled[count] = i;
        descriptors[count++] = {fd, POLLIN, 0};
    }
    const int ready = ::poll(descriptors.data(), count, timeoutMs);
    for (nfds_t k = 0; k < count; ++k) {
        const short found = ready > 0 ? descriptors[k].revents : 0;
        findings[polled[k]] = {true, found == 0, found == POLLIN};
    }
    return ready;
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
    std::array<Waitable*, WaitSet::kMaxSources> waited{};
    std::size_t count = 0;
    int look = 0;
    for (Waitable* source : sources) {
        if (source == nullptr) continue;
        if (source->InputBuffered()) return;
        look = ShorterLook(look, source->LookIntervalMs());
        if (count < waited.size()) waited[count++] = source;
    }
    const std::span<Waitable* const> waiting(waited.data(), count);
    const std::int64_t until = look > 0 ? std::min(deadlineMs, MonotonicMs() + look) : deadlineMs;
    std::array<WaitSet::Finding, WaitSet::kMaxSources> findings{};
    for (;;) {
        const std::int64_t remaining = until - MonotonicMs();
        if (remaining <= 0) return;
        const int timeout = static_cast<int>(std::min<std::int64_t>(remaining, INT_MAX));
        std::optional<int> ready = waits_.Wait(waiting, timeout, findings);
        if (!ready) ready = PollSources(waiting, timeout, findings);
        // EINTR is a signal that a handler caught: what the handler noted (a terminal's new
        // size) is for the next pass to act on.
        if (*ready < 0) return;
        if (*ready == 0 && MonotonicMs() < until) continue;
        // Readable, hung up, in error or closed: the caller finds out which on its next pass.
        // The sources with nothing are told so, which saves each its own look.
        for (std::size_t i = 0; i < count; ++i) {
            if (!findings[i].watched) continue;
            if (findings[i].nothing) waited[i]->NoteQuiet();
            if (findings[i].onlyInput) waited[i]->NoteReadable();
        }
        return;
    }
}

}  // namespace platform::posix
