#include "platform/line_pacer.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr double kNsPerSecond = 1e9;
constexpr std::int64_t kUnknownRateWaitNs = 1'000'000;
constexpr double kMostUnitsPerByte = 32;

// Clamped before the conversion: a rate learned on a stalled line can be tiny, and the wait
// it asks for beyond any integer.
std::int64_t ClampWait(double ns) {
    return static_cast<std::int64_t>(std::clamp(ns, static_cast<double>(LinePacer::kShortestWaitNs),
                                                static_cast<double>(LinePacer::kLongestWaitNs)));
}

}  // namespace

std::size_t LinePacer::ModelQueued(std::int64_t nowNs) const {
    const std::int64_t left = carriedByNs_ - nowNs;
    if (left <= 0) return 0;
    return static_cast<std::size_t>(static_cast<double>(left) * static_cast<double>(knownRate_) /
                                    kNsPerSecond);
}

// kPacedMs of the learned rate, in the kernel's units, and never less than kFirstQueue bytes.
double LinePacer::LimitUnits() const {
    const double floor = static_cast<double>(kFirstQueue) * unitsPerByte_;
    const double most = static_cast<double>(kMostBlock) * unitsPerByte_;
    return std::clamp(unitRate_ * kPacedMs / 1000, floor, most);
}

// Follows the queue's drain since the window opened. A look that finds the queue empty shows
// the line took at least what drained (it may have been idle part of the time); a queue busy at
// every look of a window of kSampleNs in which the sender was held back (it waited for the
// queue or for the line) has drained at the line's rate all along. Without a wait the sender
// was the slower side, and a few prompts not read yet say nothing of the line.
void LinePacer::Learn(std::int64_t nowNs, std::size_t queued) {
    // Looks further apart than any wait asked for: the sender was idle in between (a prompt),
    // and a queue it left may have emptied and been filled again unseen.
    const bool idle = nowNs - lastLookNs_ > kIdleNs;
    lastLookNs_ = nowNs;
    if (!windowOpen_ || idle) return OpenWindow(nowNs, queued);
    if (nowNs <= windowNs_) return;
    const double seconds = static_cast<double>(nowNs - windowNs_) / kNsPerSecond;
    const double drained = std::max(0.0, windowQueue_ + windowAdded_ - static_cast<double>(queued));
    const bool longEnough = nowNs - windowNs_ >= kSampleNs;
    if (queued == 0) {
        windowEmptied_ = true;
        // A reader that reads in bursts empties a short queue at once now and then, which
        // shows nothing by itself (the queue never holds more than the allowance): a short
        // window counts only when more than the allowance went at twice the rate or more (a
        // fast line, whose allowance then grows at once).
        const double rate = drained / seconds;
        if (longEnough) {
            unitRate_ = std::max(unitRate_, rate);
        } else if (drained > 1.25 * LimitUnits() && rate >= 2 * unitRate_) {
            unitRate_ = rate;
        } else {
            return;
        }
    } else if (!longEnough) {
        return;
    } else if (windowEmptied_ || !windowHeld_) {
        unitRate_ = std::max(unitRate_, drained / seconds);
    } else {
        const double rate = drained / seconds;
        unitRate_ = unitRate_ == 0 ? rate : (3 * unitRate_ + rate) / 4;
    }
    OpenWindow(nowNs, queued);
}

void LinePacer::OpenWindow(std::int64_t nowNs, std::size_t queued) {
    windowOpen_ = true;
    windowEmptied_ = false;
    windowHeld_ = false;
    windowNs_ = nowNs;
    windowQueue_ = static_cast<double>(queued);
    windowAdded_ = 0;
}

void LinePacer::Waited(std::int64_t nowNs) {
    lastLookNs_ = nowNs;
    windowHeld_ = true;
}

LinePacer::Step LinePacer::Next(std::int64_t nowNs, std::size_t queued) {
    if (knownRate_ > 0) {
        // Write while less than half the allowance waits, never past the allowance.
        const std::size_t block = Block();
        const std::size_t waiting = std::max(queued, ModelQueued(nowNs));
        if (waiting <= block / 2) return {.write = block - waiting};
        const double ns = static_cast<double>(waiting - block / 2) * kNsPerSecond /
                          static_cast<double>(knownRate_);
        return {.waitNs = std::max<std::int64_t>(1'000'000, static_cast<std::int64_t>(ns))};
    }
    Learn(nowNs, queued);
    const std::size_t limit = LimitUnits();
    if (queued <= limit / 2) {
        const auto bytes =
            static_cast<std::size_t>(static_cast<double>(limit - queued) / unitsPerByte_);
        return {.write = std::max<std::size_t>(1, bytes)};
    }
    windowHeld_ = true;
    if (unitRate_ == 0) return {.waitNs = kUnknownRateWaitNs};
    return {.waitNs =
                ClampWait(static_cast<double>(queued - limit / 2) * kNsPerSecond / unitRate_)};
}

void LinePacer::Wrote(std::int64_t nowNs, std::size_t bytes, std::size_t before,
                      std::size_t after) {
    if (bytes == 0) return;
    if (knownRate_ > 0) {
        carriedByNs_ = std::max(carriedByNs_, nowNs) +
                       static_cast<std::int64_t>(static_cast<double>(bytes) * kNsPerSecond /
                                                 static_cast<double>(knownRate_));
        return;
    }
    // A write adds at least its bytes; a socket that counts buffers adds more, and on one that
    // carried some at once (TCP on loopback) those count as drained.
    const double added = std::max(static_cast<double>(bytes),
                                  static_cast<double>(after) - static_cast<double>(before));
    // Units a byte, weighted by bytes over the recent writes: a two-byte echo that costs a
    // whole buffer does not make the next screen's block small.
    recentUnits_ = recentUnits_ * 0.75 + added;
    recentBytes_ = recentBytes_ * 0.75 + static_cast<double>(bytes);
    unitsPerByte_ = std::min(recentUnits_ / recentBytes_, kMostUnitsPerByte);
    windowAdded_ += added;
}

std::size_t LinePacer::Block() const {
    if (knownRate_ > 0) return OutputBlockFor(knownRate_);
    const double bytes = std::round(LimitUnits() / unitsPerByte_);
    return std::clamp<std::size_t>(static_cast<std::size_t>(bytes), 1, kMostBlock);
}

std::size_t LinePacer::BytesPerSecond() const {
    if (knownRate_ > 0) return knownRate_;
    return static_cast<std::size_t>(unitRate_ / unitsPerByte_);
}

}  // namespace platform
