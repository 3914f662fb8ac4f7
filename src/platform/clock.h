#pragma once
// The door's clock: local wall-clock time, BIOS-tick delays, and the one blocking wait.

#include <cstdint>
#include <initializer_list>

#include "platform/waitable.h"
#include "text/civil_time.h"

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;

    // Local date and time of day (the TZ setting is respected).
    virtual text::CivilTime Now() const = 0;

    // Milliseconds of a steady clock, for deadlines; never jumps with the wall clock.
    virtual std::int64_t SteadyMs() const = 0;

    // Pauses for seconds x 18 ticks of the PC's 18.2 Hz timer (a little under a second each).
    virtual void Delay(int seconds) = 0;

    // Blocks until one of sources has input, or until SteadyMs() reaches deadlineMs.
    virtual void WaitForInput(std::initializer_list<Waitable*> sources,
                              std::int64_t deadlineMs) = 0;
};

// Milliseconds that Delay(seconds) waits: 18 ticks of 1/18.2 s per second.
constexpr std::int64_t DelayMilliseconds(int seconds) {
    return seconds <= 0 ? 0 : (static_cast<std::int64_t>(seconds) * 18 * 10000 + 91) / 182;
}

}  // namespace platform
