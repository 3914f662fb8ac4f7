#include "support/fake_clock.h"

#include <algorithm>
#include <stdexcept>

#include "platform/port_layer.h"

namespace fakes {

FakeClock::FakeClock(text::CivilTime start) : start_(start) {}

text::CivilTime FakeClock::Now() const {
    return text::AddMilliseconds(start_, nowMs_);
}

void FakeClock::Advance(std::int64_t ms) {
    nowMs_ += std::max<std::int64_t>(ms, 0);
    if (nowMs_ > limitMs_)
        throw std::runtime_error("fake clock ran past its limit: a test that never ends");
}

void FakeClock::Delay(int seconds) {
    if (onDelay_) onDelay_(seconds);
    delays_.push_back(seconds);
    Advance(platform::DelayMilliseconds(seconds));
}

void FakeClock::WaitForInput(std::initializer_list<platform::Waitable*> sources,
                             std::int64_t deadlineMs) {
    ++waits_;
    std::int64_t until = deadlineMs;
    // Only the sources waited on count, as with poll(): a keyboard-only wait does not end
    // because the caller's line has bytes.
    for (const platform::Waitable* waitable : sources) {
        if (waitable == nullptr) continue;
        if (waitable->InputBuffered()) return;
        // A layer over a fake line (telnet, character set) waits on the fake below it.
        while (const auto* layer = dynamic_cast<const platform::PortLayer*>(waitable))
            waitable = &layer->Inner();
        const auto* source = dynamic_cast<const FakeInputSource*>(waitable);
        if (source == nullptr) continue;
        if (source->WakesNow()) return;
        if (auto next = source->NextArrivalMs()) until = std::min(until, *next);
    }
    Advance(until - nowMs_);
}

}  // namespace fakes
