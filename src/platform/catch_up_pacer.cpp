#include "platform/catch_up_pacer.h"

#include <algorithm>
#include <limits>

#include "platform/serial_port.h"

namespace platform {
namespace {

constexpr double kNsPerSecond = 1e9;
constexpr int kMostDoublings = 4;

}  // namespace

std::size_t CatchUpPacer::Window() const {
    if (rate_ == 0) return kFirstWindow;
    const auto bytes = static_cast<std::size_t>(rate_ * kPacedMs / 1000);
    return std::clamp(bytes, kLeastWindow, kMostWindow);
}

// Four times what the window takes at the reader's rate, doubled for each wait in a row that
// saw no catch-up.
std::int64_t CatchUpPacer::Patience() const {
    double ns = 0;
    if (rate_ > 0) ns = 4 * static_cast<double>(Window()) * kNsPerSecond / rate_;
    const auto least = static_cast<double>(kLeastPatienceNs);
    const auto most = static_cast<double>(kMostPatienceNs);
    ns = std::clamp(ns, least, most) * static_cast<double>(1 << patienceDoublings_);
    return static_cast<std::int64_t>(std::min(ns, most));
}

// A sender that comes back after a pause: the reader has had the pause to take what waited,
// and the interval since the last catch-up says nothing of its rate.
void CatchUpPacer::NoteIdle(std::int64_t nowNs) {
    const std::int64_t gap = nowNs - lastStepNs_;
    lastStepNs_ = nowNs;
    if (waiting_ || gap <= kIdleNs) return;
    lastTimely_ = false;
    if (rate_ == 0) return;
    const double taken = rate_ * static_cast<double>(gap) / kNsPerSecond;
    unacked_ -= std::min(unacked_, static_cast<std::size_t>(std::min(taken, 1e15)));
}

CatchUpPacer::Step CatchUpPacer::Next(std::int64_t nowNs) {
    NoteIdle(nowNs);
    if (!Paced()) return {.write = std::numeric_limits<std::size_t>::max()};
    const std::size_t window = Window();
    if (unacked_ <= window / 2) return {.write = window - unacked_};
    if (!waiting_) {
        waiting_ = true;
        waitSinceNs_ = nowNs;
    }
    const std::int64_t deadline = waitSinceNs_ + Patience();
    if (nowNs < deadline) return {.waitNs = deadline - nowNs};
    // No catch-up came: the reader has not taken what was written since the last one (unless
    // that catch-up was lost), which bounds its rate. Half a window goes, and the next wait is
    // longer. The reader may have been idle since a lost catch-up, so the interval that ends
    // with the next one shows only at least its rate.
    if (rate_ > 0 && nowNs > lastCatchUpNs_) {
        const double most = static_cast<double>(writtenSince_) * kNsPerSecond /
                            static_cast<double>(nowNs - lastCatchUpNs_);
        rate_ = std::min(rate_, std::max(most, 1.0));
    }
    unacked_ = window / 2;
    patienceDoublings_ = std::min(patienceDoublings_ + 1, kMostDoublings);
    spoilt_ = true;
    return {.write = window - unacked_};
}

void CatchUpPacer::Wrote(std::int64_t nowNs, std::size_t bytes) {
    if (bytes == 0) return;
    unacked_ += bytes;
    writtenSince_ += bytes;
    waiting_ = false;
    lastStepNs_ = nowNs;
}

void CatchUpPacer::Held(std::int64_t nowNs) {
    if (!waiting_) waitSinceNs_ = nowNs;
    waiting_ = true;
    lastStepNs_ = nowNs;
}

void CatchUpPacer::CaughtUp(std::int64_t nowNs) {
    if (waiting_ && lastTimely_ && nowNs > lastCatchUpNs_) Measure(nowNs);
    lastTimely_ = waiting_;
    spoilt_ = false;
    lastCatchUpNs_ = nowNs;
    lastStepNs_ = nowNs;
    if (waiting_) waitSinceNs_ = nowNs;
    unacked_ = 0;
    writtenSince_ = 0;
    patienceDoublings_ = 0;
}

// Between two timely catch-ups the reader took what was written, give or take the slack; over
// intervals summed long enough, or holding many times the slack, the slack does not matter.
void CatchUpPacer::Measure(std::int64_t nowNs) {
    const std::int64_t ns = nowNs - lastCatchUpNs_;
    const auto bytes = static_cast<double>(writtenSince_);
    const double least =
        (bytes - static_cast<double>(kCatchUpSlack)) * kNsPerSecond / static_cast<double>(ns);
    if (least > 0 && least >= 2 * rate_) return Follow(least);
    if (spoilt_) return;
    sampleBytes_ += bytes;
    sampleNs_ += ns;
    const double measured = sampleBytes_ * kNsPerSecond / static_cast<double>(sampleNs_);
    if (sampleNs_ >= kSampleNs && sampleBytes_ >= kSampleBytes) return Follow(measured);
    // Many bytes in a short time show a faster reader; a slower one only over kSampleNs, so a
    // fast reader that stalls for a moment is not paced.
    if (sampleBytes_ >= kLargeSampleBytes && measured > rate_) Follow(measured);
}

void CatchUpPacer::Follow(double rate) {
    rate_ = rate;
    sampleBytes_ = 0;
    sampleNs_ = 0;
}

// Until a rate is known, every catch-up counts: there is no pause that shows the reader has
// taken what waited.
bool CatchUpPacer::AwaitsCatchUp() const {
    return waiting_ || rate_ == 0 || (Paced() && unacked_ > Window() / 2);
}

std::size_t CatchUpPacer::Block() const {
    return Paced() ? Window() : kFastBlock;
}

}  // namespace platform
