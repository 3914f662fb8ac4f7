#pragma once
// How much output may wait on a pty whose reader's pace is not known, so that a sender that
// looks for the caller's keys between sends is never far ahead of what the caller has seen.
//
// A pty reports no queue (its driver keeps no count), and it holds 12-24 KB for a reader that
// is behind, seconds of a slow link. What it does tell is when its reader has caught up: each
// read on the other side that leaves at most kCatchUpSlack bytes unread wakes the writer's side
// (an edge-triggered epoll on the writer's descriptor sees each such wake-up). The pacer is told
// of every write and of every catch-up, and answers with the next step: write so many bytes,
// or wait so long for a catch-up.
//
// - The window: at most so many bytes are written after the last catch-up before the sender
//   waits for the next, so that a key is looked at while at most the slack and the window
//   wait. The window is about kPacedMs of the reader's rate, never more than kMostWindow: kept
//   under the 4 KB the reader's side holds, a catch-up means the whole queue is nearly empty.
// - The rate: between two catch-ups that both came while the sender waited for them, the
//   reader took what was written in between, give or take the slack. Such intervals are summed
//   over kSampleNs at least, so the slack does not matter, and the sums followed; an interval
//   whose bytes the reader took at twice the rate or more, even counting the slack against
//   it, shows a faster reader at once, and so do sums of many times the slack taken faster, so
//   on a fast line the window grows within a few catch-ups. Until a rate is known,
//   kFirstWindow may wait.
// - A fast reader: at kUnpacedRate or more, the kernel's own buffer (at most about 24 KB) goes
//   in kPacedMs or less, and nothing is paced. A line that was full when the sender wrote (the
//   reader fell behind) gives intervals too, so a line that slows down is paced again.
// - Idle: looks further apart than kIdleNs (a prompt, then the caller's answer) let the reader
//   take, at its rate, what waited; such an interval gives no rate.
// - No catch-up within the patience (a wake-up is lost when it comes just as the sender's own
//   write wakes the same queue, or the reader has stopped): half a window goes out, which a
//   live reader answers with a catch-up; the patience doubles up to kMostPatienceNs while none
//   comes, so a reader that has stopped gets little more.
//
// Time is given as an argument (nanoseconds of a monotonic clock), so the rule runs in a test
// on a scripted line.

#include <cstddef>
#include <cstdint>

namespace platform {

class CatchUpPacer {
  public:
    // What a catch-up may leave unread: the reader's side wakes the writer once it holds no more.
    static constexpr std::size_t kCatchUpSlack = 128;
    // What may wait after a catch-up before any rate is known.
    static constexpr std::size_t kFirstWindow = 256;
    // The window's bounds once a rate is known.
    static constexpr std::size_t kLeastWindow = 16;
    static constexpr std::size_t kMostWindow = 3 * 1024;
    // A reader this fast takes all the kernel holds for it within about kPacedMs.
    static constexpr double kUnpacedRate = 640.0 * 1024;
    // The least time and bytes of intervals summed into one measure of the rate.
    static constexpr std::int64_t kSampleNs = 100'000'000;
    static constexpr double kSampleBytes = 4 * kCatchUpSlack;
    // Intervals summed to this much measure the rate however short they are (a fast reader).
    static constexpr double kLargeSampleBytes = 16 * kCatchUpSlack;
    // Looks further apart than this show a sender that was idle between them.
    static constexpr std::int64_t kIdleNs = 60'000'000;
    // How long a catch-up is waited for before half a window goes out all the same.
    static constexpr std::int64_t kLeastPatienceNs = 100'000'000;
    static constexpr std::int64_t kMostPatienceNs = 1'000'000'000;
    // The block of a fast reader's line, as for any line that is not paced.
    static constexpr std::size_t kFastBlock = 8 * 1024;

    struct Step {
        std::size_t write = 0;  // bytes that may be written now; 0: wait first
        std::int64_t waitNs = 0;
    };

    // The next step at nowNs.
    Step Next(std::int64_t nowNs);
    // bytes were written at nowNs.
    void Wrote(std::int64_t nowNs, std::size_t bytes);
    // The line took fewer bytes than it was given at nowNs: the sender waits for it to take more.
    void Held(std::int64_t nowNs);
    // The reader caught up at nowNs.
    void CaughtUp(std::int64_t nowNs);

    // True while the sender is kept to a window (the reader is not known to be fast).
    bool Paced() const { return rate_ < kUnpacedRate; }
    // True when the sender's next steps depend on catch-ups: the port then watches for them
    // from its last write on.
    bool AwaitsCatchUp() const;
    // How much a sender that looks for keys between sends should hand over at a time.
    std::size_t Block() const;
    // The reader's rate the pacer goes by, in bytes a second; 0 while none is known.
    std::size_t BytesPerSecond() const { return static_cast<std::size_t>(rate_); }

  private:
    std::size_t Window() const;
    std::int64_t Patience() const;
    void NoteIdle(std::int64_t nowNs);
    void Measure(std::int64_t nowNs);
    void Follow(double rate);

    double rate_ = 0;               // the reader's bytes a second; 0 while not known
    std::size_t unacked_ = 0;       // bytes taken to wait since the last catch-up
    std::size_t writtenSince_ = 0;  // bytes written since the last catch-up
    bool waiting_ = false;          // the sender waits for a catch-up or for the line
    bool lastTimely_ = false;       // the last catch-up came while the sender waited for it
    bool spoilt_ = false;           // a wait since the last catch-up ran out of patience
    std::int64_t lastCatchUpNs_ = 0;
    std::int64_t lastStepNs_ = 0;  // the last write or look
    std::int64_t waitSinceNs_ = 0;
    int patienceDoublings_ = 0;
    // Intervals between timely catch-ups, summed until they are long enough to measure.
    double sampleBytes_ = 0;
    std::int64_t sampleNs_ = 0;
};

}  // namespace platform
