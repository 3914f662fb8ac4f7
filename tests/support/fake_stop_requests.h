#pragma once
// Scripted requests from outside to end the visit (the host's signals) at virtual times.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/stop_requests.h"
#include "support/fake_clock.h"

namespace fakes {

class FakeStopRequests final : public platform::StopRequests, public FakeInputSource {
  public:
    explicit FakeStopRequests(FakeClock& clock) : clock_(clock) {}

    // signal ("SIGTERM") asks the door to end at virtual time atMs (or now).
    void RequestAt(std::int64_t atMs, std::string signal) {
        atMs_ = atMs;
        signal_ = std::move(signal);
    }
    void Request(std::string signal) { RequestAt(clock_.SteadyMs(), std::move(signal)); }

    std::string TakeStopRequest() override {
        if (!AvailableNow()) return {};
        taken_ = true;
        return signal_;
    }
    bool InputBuffered() const override { return AvailableNow(); }
    int PollDescriptor() const override { return -1; }

    std::optional<std::int64_t> NextArrivalMs() const override {
        if (taken_ || !atMs_ || *atMs_ <= clock_.SteadyMs()) return std::nullopt;
        return atMs_;
    }
    bool AvailableNow() const override { return !taken_ && atMs_ && *atMs_ <= clock_.SteadyMs(); }

  private:
    FakeClock& clock_;
    std::optional<std::int64_t> atMs_;
    std::string signal_;
    bool taken_ = false;
};

}  // namespace fakes
