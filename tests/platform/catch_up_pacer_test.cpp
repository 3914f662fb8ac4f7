// The catch-up rule on a scripted pty: a reader that takes what is queued at a given rate (in
// reads of a few milliseconds' worth, as a host relaying to a slow link does), on virtual time.
// After each read that leaves at most the slack unread, the writer's side is woken: a catch-up.
// Each case sends a long screen and looks at how much is queued at any moment, in milliseconds
// of the reader's rate: what a Q typed then would still let through.

#include "platform/catch_up_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

using platform::CatchUpPacer;

constexpr std::int64_t kMs = 1'000'000;
// What a pty takes before it is full, and what of it its reader's side holds: the rest waits
// in the kernel's buffers until that side has been read down to the slack.
constexpr std::size_t kPtyHolds = 14 * 1024;
constexpr std::size_t kReaderSideHolds = 4095;

class ScriptedPty {
  public:
    ScriptedPty(std::size_t bytesPerSecond, std::int64_t readEveryMs)
        : rate_(bytesPerSecond), readEveryNs_(readEveryMs * kMs) {}

    std::int64_t Now() const { return now_; }
    std::size_t Queued() const { return queued_; }
    void SetRate(std::size_t bytesPerSecond) { rate_ = bytesPerSecond; }
    // The next catch-up is lost (it came as the writer took its own write's wake-up).
    void LoseNextCatchUp() { loseNext_ = true; }

    // What the pty takes of bytes: all of it, unless it is full.
    std::size_t Write(std::size_t bytes) {
        const std::size_t taken = std::min(bytes, kPtyHolds - queued_);
        queued_ += taken;
        if (!full_) MoveUp();
        return taken;
    }
    bool TakeCatchUp() { return std::exchange(caughtUp_, false); }

    // Lets virtual time pass until ns have gone or, with untilCatchUp, a catch-up comes; the
    // reader reads on its ticks, banking at most 20 ms of its rate.
    void Advance(std::int64_t ns, bool untilCatchUp = false) {
        const std::int64_t until = now_ + ns;
        while (nextReadNs_ <= until) {
            now_ = nextReadNs_;
            nextReadNs_ += readEveryNs_;
            Read();
            if (untilCatchUp && caughtUp_) return;
        }
        now_ = until;
    }

  private:
    void Read() {
        const double most = static_cast<double>(rate_) * 0.02;
        budget_ = std::min(
            most, budget_ + static_cast<double>(rate_) * static_cast<double>(readEveryNs_) / 1e9);
        const auto bytes = std::min(readerSide_, static_cast<std::size_t>(budget_));
        if (bytes == 0) return;  // a read that finds nothing waits, and wakes no writer
        queued_ -= bytes;
        readerSide_ -= bytes;
        budget_ -= static_cast<double>(bytes);
        if (readerSide_ > CatchUpPacer::kCatchUpSlack) return;
        MoveUp();
        if (!std::exchange(loseNext_, false)) caughtUp_ = true;
    }

    // Bytes move to the reader's side until it is full; then not again until it is read down.
    void MoveUp() {
        readerSide_ = std::min(queued_, kReaderSideHolds);
        full_ = readerSide_ == kReaderSideHolds;
    }

    std::size_t rate_;
    std::int64_t readEveryNs_;
    std::int64_t now_ = 0;
    std::int64_t nextReadNs_ = 0;
    double budget_ = 0;
    std::size_t queued_ = 0;
    std::size_t readerSide_ = 0;
    bool full_ = false;
    bool caughtUp_ = false;
    bool loseNext_ = false;
};

struct SendResult {
    std::size_t mostQueued = 0;  // the most bytes queued after the first second
    std::size_t sent = 0;        // bytes handed over in all
    int waits = 0;               // steps that waited
};

// Sends for the given time as the port does: take a catch-up, then write or wait for one.
SendResult Send(CatchUpPacer& pacer, ScriptedPty& pty, std::int64_t ns,
                std::size_t total = std::numeric_limits<std::size_t>::max()) {
    SendResult run;
    const std::int64_t start = pty.Now();
    const std::int64_t end = start + ns;
    while (pty.Now() < end && run.sent < total) {
        if (pty.TakeCatchUp()) pacer.CaughtUp(pty.Now());
        const CatchUpPacer::Step step = pacer.Next(pty.Now());
        if (step.write == 0) {
            EXPECT_GT(step.waitNs, 0);
            if (step.waitNs <= 0) return run;
            ++run.waits;
            pty.Advance(step.waitNs, true);
            continue;
        }
        const std::size_t asked = std::min(step.write, total - run.sent);
        const std::size_t taken = pty.Write(asked);
        run.sent += taken;
        pacer.Wrote(pty.Now(), taken);
        if (taken < asked) {
            pacer.Held(pty.Now());
            pty.Advance(50 * kMs, true);  // the port waits until the line takes more
        }
        pty.Advance(10'000);  // a write and a look take some microseconds
        if (pty.Now() - start > 1000 * kMs) run.mostQueued = std::max(run.mostQueued, pty.Queued());
    }
    return run;
}

TEST(CatchUpPacer, ASlowReadersPaceIsLearnedAndTheQueueKeptShort) {
    struct Case {
        std::string name;
        std::size_t bytesPerSecond;
        std::int64_t readEveryMs;
    };
    const Case cases[] = {
        {"960 B/s in 5 ms reads", 960, 5},         {"960 B/s in 20 ms reads", 960, 20},
        {"11,520 B/s in 5 ms reads", 11'520, 5},   {"11,520 B/s in 20 ms reads", 11'520, 20},
        {"100,000 B/s in 1 ms reads", 100'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatchUpPacer pacer;
        ScriptedPty pty(c.bytesPerSecond, c.readEveryMs);
        const SendResult run = Send(pacer, pty, 4000 * kMs);
        // A Q typed at any moment finds at most about 200 ms of the line queued, or the slack
        // and a window where that is less than the slack...
        EXPECT_LE(run.mostQueued, std::max(c.bytesPerSecond / 5,
                                           CatchUpPacer::kCatchUpSlack + c.bytesPerSecond / 10));
        // ...while the reader is kept busy: 90 % of its rate.
        EXPECT_GE(run.sent, c.bytesPerSecond * 4 * 9 / 10);
        EXPECT_TRUE(pacer.Paced());
        EXPECT_NEAR(static_cast<double>(pacer.BytesPerSecond()),
                    static_cast<double>(c.bytesPerSecond), c.bytesPerSecond / 4.0);
        EXPECT_LE(pacer.Block(),
                  std::max<std::size_t>(CatchUpPacer::kLeastWindow, c.bytesPerSecond / 10));
    }
}

TEST(CatchUpPacer, AFastReaderIsNotHeldBack) {
    // A reader that takes everything at once: within a few catch-ups nothing is paced, and the
    // line takes a block of the size an unpaced line has.
    CatchUpPacer pacer;
    ScriptedPty pty(200'000'000, 1);
    const SendResult run = Send(pacer, pty, 50 * kMs);
    EXPECT_FALSE(pacer.Paced());
    EXPECT_LE(run.waits, 4);
    EXPECT_EQ(pacer.Block(), CatchUpPacer::kFastBlock);
    EXPECT_EQ(pacer.Next(pty.Now()).write, std::numeric_limits<std::size_t>::max());
}

TEST(CatchUpPacer, AFastReaderThatStallsForAMomentIsNotPaced) {
    // A terminal that takes 4 KB a millisecond, slower than the sender, so the line is full at
    // every catch-up; it is busy for 20 ms: the interval that ends then is slow, which alone
    // does not pace a line known to be fast.
    CatchUpPacer pacer;
    ScriptedPty pty(10'000'000, 1);
    Send(pacer, pty, 100 * kMs);
    ASSERT_FALSE(pacer.Paced());
    pty.SetRate(0);
    Send(pacer, pty, 20 * kMs);
    pty.SetRate(10'000'000);
    for (int ms = 0; ms < 20; ++ms) {
        Send(pacer, pty, kMs);
        ASSERT_FALSE(pacer.Paced()) << ms << " ms after";
    }
}

TEST(CatchUpPacer, AReaderThatSlowsDownIsFollowed) {
    // Fast at first, then a congested link: the line fills, the catch-ups while it is full show
    // the new rate, and the queue comes down to the window again.
    CatchUpPacer pacer;
    ScriptedPty pty(100'000'000, 1);
    Send(pacer, pty, 100 * kMs);
    ASSERT_FALSE(pacer.Paced());
    pty.SetRate(11'520);
    Send(pacer, pty, 3000 * kMs);
    const SendResult run = Send(pacer, pty, 2000 * kMs);
    EXPECT_TRUE(pacer.Paced());
    EXPECT_LE(run.mostQueued, 11'520u / 5);
}

TEST(CatchUpPacer, ALostCatchUpCostsOnlyThePatience) {
    // The catch-up that would have answered the window is lost: half a window goes out after
    // the patience, the reader answers it, and sending goes on at the reader's pace.
    CatchUpPacer pacer;
    ScriptedPty pty(960, 5);
    Send(pacer, pty, 2000 * kMs);
    for (int lost = 0; lost < 3; ++lost) {
        pty.LoseNextCatchUp();
        const SendResult run = Send(pacer, pty, 1000 * kMs);
        SCOPED_TRACE(lost);
        EXPECT_GE(run.sent, 960u * 6 / 10);
        EXPECT_LE(pty.Queued(), 960u / 5);
    }
}

TEST(CatchUpPacer, EchoesGoAtOnce) {
    // The caller types, a key every 100 ms, each echo two bytes: before any screen (no rate
    // known, so the port watches every catch-up) and after one (each echo comes after a pause in
    // which the reader has taken what waited); none of them waits.
    for (const bool screenFirst : {false, true}) {
        SCOPED_TRACE(screenFirst ? "after a screen" : "before any screen");
        CatchUpPacer pacer;
        ScriptedPty pty(960, 5);
        if (screenFirst) Send(pacer, pty, 10'000 * kMs, 2 * 960);
        pty.Advance(1000 * kMs);
        bool watched = true;
        for (int key = 0; key < 200; ++key) {
            SCOPED_TRACE(key);
            // A catch-up the port did not watch for is lost among its own writes' wake-ups.
            if (pty.TakeCatchUp() && watched) pacer.CaughtUp(pty.Now());
            ASSERT_GE(pacer.Next(pty.Now()).write, 2u);
            pacer.Wrote(pty.Now(), pty.Write(2));
            watched = pacer.AwaitsCatchUp();
            pty.Advance(100 * kMs);
        }
    }
}

TEST(CatchUpPacer, AReaderThatStopsGetsLittleMore) {
    // A reader that stops reading: without catch-ups, half a window goes after each patience,
    // and the patience doubles up to a second.
    CatchUpPacer pacer;
    ScriptedPty pty(960, 5);
    Send(pacer, pty, 2000 * kMs);
    pty.SetRate(0);
    const SendResult run = Send(pacer, pty, 10'000 * kMs);
    EXPECT_LE(run.sent, 10 * pacer.Block());
}

}  // namespace
