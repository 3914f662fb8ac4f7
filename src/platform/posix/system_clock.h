#pragma once
// The real clock: local time from the system clock (TZ respected), delays on the monotonic
// clock, and the wait in poll() on the port and the keyboard.

#include <time.h>

#include "platform/clock.h"

namespace platform::posix {

class SystemClock final : public Clock {
  public:
    SystemClock();

    text::CivilTime Now() const override;
    std::int64_t SteadyMs() const override;
    void Delay(int seconds) override;

    // Returns at once when a source has input buffered; otherwise blocks in poll() on the
    // sources' descriptors until one is readable, hung up or in error, the deadline or the
    // sources' shortest look interval has come, or a signal that a handler catches arrives
    // (the console view's SIGWINCH: the next pass shows the terminal's new size).
    void WaitForInput(std::initializer_list<Waitable*> sources, std::int64_t deadlineMs) override;

  private:
    // The local time of the second asked for last: the door asks several times a pass, and
    // working out the local time (time zone rules) costs more than the whole pass besides.
    mutable time_t second_ = -1;
    mutable tm local_{};
};

}  // namespace platform::posix
