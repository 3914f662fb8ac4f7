#include "platform/line_pacer.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr double kNsPerSecond = 1e9;
constexpr std::int64_t kUnknownRateWaitNs = 1'000'000;
constexpr double kMostUnitsPerByte = 32;

std::int64_t ClampWait(double ns) {
    return std::clamp(static_cast<std::int64_t>(ns), LinePacer::kShortestWaitNs,
                      LinePacer::kLongestWaitNs);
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

// Follows the queue's drain since the window opened. An empty queue shows the line took at
// least what drained (it may have waited idle for part of the time); a queue still busy after
// kSampleNs has drained at the line's rate all along.
void LinePacer::Learn(std::int64_t nowNs, std::size_t queued) {
    const double now = static_cast<double>(queued);
    if (windowOpen_ && nowNs > windowNs_) {
        const double seconds = static_cast<double>(nowNs - windowNs_) / kNsPerSecond;
        const double drained = std::max(0.0, windowQueue_ + windowAdded_ - now);
        const bool longEnough = nowNs - windowNs_ >= kSampleNs;
        if (queued == 0) {
            // A reader that reads in bursts empties a short queue at once now and then; only
            // a long window, or far more drained than was allowed to wait, shows a faster line.
            if (!longEnough && drained < 4 * LimitUnits()) return;
            unitRate_ = std::max(unitRate_, drained / seconds);
        } else if (longEnough) {
            const double rate = drained / seconds;
            unitRate_ = unitRate_ == 0 ? rate : (3 * unitRate_ + rate) / 4;
        } else {
            return;
        }
    } else if (windowOpen_) {
        return;
    }
    windowOpen_ = true;
    windowNs_ = nowNs;
    windowQueue_ = now;
    windowAdded_ = 0;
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
    const double units = std::min(added / static_cast<double>(bytes), kMostUnitsPerByte);
    unitsPerByte_ = ++unitWrites_ == 1 ? units : (3 * unitsPerByte_ + units) / 4;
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
