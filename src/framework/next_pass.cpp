#include "framework/next_pass.h"

#include <algorithm>

namespace portico {
namespace {

// Of a count that is `first` one second from now and grows by one a second: the seconds from
// now until it first exceeds limit.
std::int64_t UntilAbove(std::int32_t first, std::int64_t limit) {
    return first > limit ? 1 : limit - first + 2;
}

}  // namespace

bool InReinitWindow(std::int32_t idle) {
    return std::any_of(std::begin(kReinitWindows), std::end(kReinitWindows),
                       [&](const IdleWindow& w) { return idle >= w.from && idle <= w.to; });
}

int EffectiveIdleLimit(int idleLimitSeconds) {
    return idleLimitSeconds < 60 ? 300 : idleLimitSeconds;
}

std::int32_t SecondsSince(std::int32_t start, std::int32_t now) {
    const std::int32_t d = now - start;
    return d < 0 ? d + kSecondsPerDay : d;
}

std::int32_t WholeSecondOfDay(const text::CivilTime& t) {
    return t.hour * 3600 + t.minute * 60 + t.second;
}

int SecondsToNextPass(const PassClock& c) {
    if (c.lastKeyTime < 1 || c.timeLeft < 2 || c.cursorAway) return 1;
    // The refresh's next second; every other wake is sooner or does not count.
    std::int64_t next = 30 - c.now % 30;
    const std::int32_t first = (c.now + 1) % kSecondsPerDay;
    const std::int32_t idle = SecondsSince(c.lastKeyTime, first);
    next = std::min(next, UntilAbove(idle, EffectiveIdleLimit(c.idleLimitSeconds)));
    if (c.remote) {
        for (const IdleWindow& w : kReinitWindows) {
            // A window already behind comes back only a day on.
            if (idle <= w.to) next = std::min<std::int64_t>(next, std::max(1, w.from - idle + 1));
        }
    }
    if (c.timeoutSeconds != 0)
        next = std::min(next, UntilAbove(SecondsSince(c.inputStart, first), c.timeoutSeconds));
    return static_cast<int>(next);
}

bool PassesOtherSecond(std::int32_t from, std::int32_t to) {
    const std::int32_t seconds = SecondsSince(from, to);
    return seconds >= 2 || (seconds == 1 && to % 30 != 0);
}

}  // namespace portico
