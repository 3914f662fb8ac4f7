#pragma once
// How much output a port lets wait to be carried, so that a sender that looks for the caller's
// keys between sends is never far ahead of what the caller has seen (a Q stops a screen soon).
//
// The pacer is told what the kernel has queued on the line and when, and answers with the next
// step: write so many bytes, or wait so long. It keeps the queue to about kPacedMs of the
// line's rate.
//
// - Known speed (a serial port's, or the one a sysop names): the rate is fixed. What waits is
//   the larger of the kernel's queue and what the speed says has not gone out yet since the
//   last writes (a line that reports no queue, or a slower one beyond it).
// - Speed not known, on a line that reports its queue (a socket: the unsent and unacknowledged
//   bytes, in the kernel's own units): the rate is learned from how fast that queue drains.
//   Until one is seen, at most kFirstQueue may wait; a queue found empty after more than the
//   allowance drained at twice the rate shows a faster line, so on a fast line the allowance
//   grows within a few looks and throughput is not lowered (a reader that reads in bursts
//   empties a short queue now and then, which by itself shows nothing). A queue busy at every
//   look of a kSampleNs window in which the sender had to wait gives the rate itself, so a line
//   that slows down is followed; looks further apart than kIdleNs (a prompt, then the caller's
//   answer) open a new window, since the queue may have emptied between them. A socket counts its
//   queue with overhead (a Unix socket charges each buffer it holds), so the pacer also learns how
//   many units a byte written adds, and hands out bytes by that.
//
// Time is given as an argument (nanoseconds of a monotonic clock), so the rule runs in a test
// on a scripted line.

#include <cstddef>
#include <cstdint>

#include "platform/serial_port.h"

namespace platform {

class LinePacer {
  public:
    // What may wait before any rate is known: about kPacedMs of a 9600 bps line.
    static constexpr std::size_t kFirstQueue = 64;
    // The window over which a busy queue's drain is taken as the line's rate.
    static constexpr std::int64_t kSampleNs = 100'000'000;
    // The longest and shortest pause a step asks for.
    static constexpr std::int64_t kLongestWaitNs = 50'000'000;
    static constexpr std::int64_t kShortestWaitNs = 50'000;
    // Looks further apart than this show a sender that was idle between them.
    static constexpr std::int64_t kIdleNs = kLongestWaitNs + 10'000'000;
    // The most OutputBlock hands out on a fast line whose rate was learned: a screen of 1 MB
    // goes to a fast socket in one send, and a key is looked at before the next.
    static constexpr std::size_t kMostBlock = 1024 * 1024;

    // bytesPerSecond: the line's known rate; 0 to learn it from the queue.
    explicit LinePacer(std::size_t bytesPerSecond) : knownRate_(bytesPerSecond) {}

    struct Step {
        std::size_t write = 0;  // bytes that may be written now; 0: wait first
        std::int64_t waitNs = 0;
    };

    // The next step, with queued the kernel's queue at nowNs (0 where it reports none).
    Step Next(std::int64_t nowNs, std::size_t queued);
    // bytes were written at nowNs, the kernel's queue going from before to after (looked at
    // only while Learning).
    void Wrote(std::int64_t nowNs, std::size_t bytes, std::size_t before, std::size_t after);
    // The sender waited until nowNs for a full line to take bytes again: busy, not idle.
    void Waited(std::int64_t nowNs);
    // True when the rate is learned from the queue rather than known.
    bool Learning() const { return knownRate_ == 0; }

    // How much a sender that looks for keys between sends should hand over at a time: kPacedMs
    // of the rate (known or learned), at least 1 byte.
    std::size_t Block() const;
    // The rate the pacer goes by, in bytes a second; 0 while none is known.
    std::size_t BytesPerSecond() const;

  private:
    double LimitUnits() const;
    std::size_t ModelQueued(std::int64_t nowNs) const;
    void Learn(std::int64_t nowNs, std::size_t queued);
    void OpenWindow(std::int64_t nowNs, std::size_t queued);

    std::size_t knownRate_;
    std::int64_t carriedByNs_ = 0;  // known rate: when the bytes handed so far have all gone

    // Learned rate, in the kernel's units a second, and the units one byte written adds.
    double unitRate_ = 0;
    double unitsPerByte_ = 1;
    double recentUnits_ = 0;  // units and bytes of the recent writes, older ones fading
    double recentBytes_ = 0;
    // The start of the current window: when, the queue then, the units added since.
    bool windowOpen_ = false;
    bool windowEmptied_ = false;  // a look in the window found the queue empty
    bool windowHeld_ = false;     // the sender waited in the window
    std::int64_t windowNs_ = 0;
    double windowQueue_ = 0;
    double windowAdded_ = 0;
    std::int64_t lastLookNs_ = 0;
};

}  // namespace platform
