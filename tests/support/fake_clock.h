#pragma once
// Virtual time for tests. Delays and waits move the clock at once, so a test of a 300-second
// idle limit costs no wall time. A wait on fakes that deliver input (FakeInputSource) ends
// at the earlier of its deadline and the next scripted arrival on those fakes.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace fakes {

class FakeInputSource {
  public:
    virtual ~FakeInputSource() = default;
    // Virtual time of the next input not yet available, if any is scripted.
    virtual std::optional<std::int64_t> NextArrivalMs() const = 0;
    // True when input is available now.
    virtual bool AvailableNow() const = 0;
    // True when a wait should end at once (input, or a line that has gone away).
    virtual bool WakesNow() const { return AvailableNow(); }
};

class FakeClock final : public platform::Clock {
  public:
    // 21 December 1994, 16:20:00 unless told otherwise.
    explicit FakeClock(text::CivilTime start = {1994, 12, 21, 16, 20, 0, 0});

    text::CivilTime Now() const override;
    std::int64_t SteadyMs() const override { return nowMs_; }
    void Delay(int seconds) override;
    void WaitForInput(std::initializer_list<platform::Waitable*> sources,
                      std::int64_t deadlineMs) override;

    // Moves virtual time on. A run that passes the limit (two virtual days by default) is a
    // test that would never end: it throws.
    void Advance(std::int64_t ms);
    void SetLimitMs(std::int64_t limit) { limitMs_ = limit; }

    const std::vector<int>& Delays() const { return delays_; }
    // Runs hook at the start of every Delay: a look at what stands on a screen while the
    // program pauses over it.
    void OnDelay(std::function<void(int seconds)> hook) { onDelay_ = std::move(hook); }
    int Waits() const { return waits_; }

  private:
    text::CivilTime start_;
    std::int64_t nowMs_ = 0;
    std::int64_t limitMs_ = 2LL * 86'400'000;
    std::vector<int> delays_;
    std::function<void(int)> onDelay_;
    int waits_ = 0;
};

}  // namespace fakes
