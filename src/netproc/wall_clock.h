#pragma once
// The system clock for the network processor: local time (TZ respected). The run only reads
// the date and time; the waits are there because the interface has them.

#include "platform/clock.h"

namespace tansy {

class WallClock final : public platform::Clock {
  public:
    text::CivilTime Now() const override;
    std::int64_t SteadyMs() const override;
    void Delay(int seconds) override;
    void WaitForInput(std::initializer_list<const platform::Waitable*> sources,
                      std::int64_t deadlineMs) override;
};

}  // namespace tansy
