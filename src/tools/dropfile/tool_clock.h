#pragma once
// The system clock for the tool: local time as the door would see it. The tool reads and
// never waits, so Delay and WaitForInput return at once.

#include "platform/clock.h"

namespace salvia_dropfile {

class ToolClock final : public platform::Clock {
  public:
    text::CivilTime Now() const override;
    std::int64_t SteadyMs() const override;
    void Delay(int) override {}
    void WaitForInput(std::initializer_list<const platform::Waitable*>, std::int64_t) override {}
};

}  // namespace salvia_dropfile
