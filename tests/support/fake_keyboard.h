#pragma once
// Scripted sysop keys at virtual times.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "support/fake_clock.h"

namespace fakes {

class FakeKeyboard final : public platform::Keyboard, public FakeInputSource {
  public:
    explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}

    // A key (one character, or NUL + scan code) pressed at virtual time atMs (or now).
    void PressAt(std::int64_t atMs, std::string key);
    void Press(std::string key) { PressAt(clock_.SteadyMs(), std::move(key)); }
    // Each character of keys as its own key press, now.
    void Type(const std::string& keys);

    // The keyboard's terminal goes away at virtual time atMs, for the reason given.
    void HangUpAt(std::int64_t atMs, std::string reason);

    std::string ReadKey() override;
    std::string TerminalGone() override;
    bool KeyWaiting() override { return AvailableNow(); }
    bool InputBuffered() const override { return AvailableNow(); }
    int PollDescriptor() const override { return -1; }

    std::optional<std::int64_t> NextArrivalMs() const override;
    bool AvailableNow() const override;

  private:
    struct Press_ {
        std::int64_t atMs;
        std::string key;
    };
    FakeClock& clock_;
    std::deque<Press_> pending_;
    std::optional<std::int64_t> hangUpMs_;
    std::string hangUpReason_;
};

}  // namespace fakes
