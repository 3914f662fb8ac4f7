// The pacing rule on a scripted line: a kernel queue that a reader drains at a given rate (in
// bursts, as a caller's terminal reads), on virtual time. Each case sends a long screen and
// looks at how much is queued at any moment, in milliseconds of the line's rate: what a Q
// typed then would still let through.

#include "platform/line_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::LinePacer;

constexpr std::int64_t kMs = 1'000'000;

// A socket's queue: bytes written wait until the reader takes them, every readEveryMs as many
// as its rate allows. unitsPerBuffer: what the kernel adds to its count for each write (a Unix
// socket charges each buffer it holds), taken back once the reader has read all of it.
class ScriptedLine {
  public:
    ScriptedLine(std::size_t bytesPerSecond, std::int64_t readEveryMs, std::size_t unitsPerBuffer)
        : rate_(bytesPerSecond), readEveryNs_(readEveryMs * kMs), overhead_(unitsPerBuffer) {}

    std::int64_t Now() const { return now_; }
    std::size_t QueuedBytes() const { return queuedBytes_; }
    std::size_t Reported() const { return queuedBytes_ + buffers_ * overhead_; }

    void Write(std::size_t bytes) {
        queuedBytes_ += bytes;
        ++buffers_;
        bufferBytes_.push_back(bytes);
    }

    // Lets virtual time pass; the reader reads on its ticks.
    void Advance(std::int64_t ns) {
        const std::int64_t until = now_ + ns;
        while (nextReadNs_ <= until) {
            now_ = nextReadNs_;
            Read(static_cast<std::size_t>(rate_ * readEveryNs_ / 1'000'000'000));
            nextReadNs_ += readEveryNs_;
        }
        now_ = until;
    }

  private:
    void Read(std::size_t bytes) {
        while (bytes > 0 && !bufferBytes_.empty()) {
            const std::size_t taken = std::min(bytes, bufferBytes_.front());
            bufferBytes_.front() -= taken;
            queuedBytes_ -= taken;
            bytes -= taken;
            if (bufferBytes_.front() == 0) {
                bufferBytes_.erase(bufferBytes_.begin());
                --buffers_;
            }
        }
    }

    std::size_t rate_;
    std::int64_t readEveryNs_;
    std::size_t overhead_;
    std::int64_t now_ = 0;
    std::int64_t nextReadNs_ = 0;
    std::size_t queuedBytes_ = 0;
    std::size_t buffers_ = 0;
    std::vector<std::size_t> bufferBytes_;
};

struct SendResult {
    std::size_t mostQueued = 0;  // the most bytes queued after the pacer's first second
    std::size_t sent = 0;        // bytes handed over in all
    std::size_t blockAtEnd = 0;  // OutputBlock at the end
};

// Sends for seconds of virtual time, as the port does: look at the queue, write or wait.
SendResult Send(LinePacer& pacer, ScriptedLine& line, std::int64_t seconds,
                std::size_t chunkLimit) {
    SendResult run;
    const std::int64_t end = seconds * 1000 * kMs;
    while (line.Now() < end) {
        const std::size_t before = line.Reported();
        const LinePacer::Step step = pacer.Next(line.Now(), before);
        if (step.write == 0) {
            EXPECT_GT(step.waitNs, 0);
            if (step.waitNs <= 0) return run;
            line.Advance(step.waitNs);
            continue;
        }
        const std::size_t bytes = std::min(step.write, chunkLimit);
        line.Write(bytes);
        run.sent += bytes;
        pacer.Wrote(line.Now(), bytes, before, line.Reported());
        line.Advance(10'000);  // a write and a look take some microseconds
        if (line.Now() > 1000 * kMs) run.mostQueued = std::max(run.mostQueued, line.QueuedBytes());
    }
    run.blockAtEnd = pacer.Block();
    return run;
}

TEST(LinePacer, AnUnknownSpeedIsLearnedAndTheQueueKeptNearFiftyMilliseconds) {
    struct Case {
        std::string name;
        std::size_t bytesPerSecond;
        std::int64_t readEveryMs;
        std::size_t overhead;
    };
    const Case cases[] = {
        {"960 B/s, a TCP socket's count", 960, 20, 0},
        {"960 B/s, a Unix socket's count", 960, 5, 768},
        {"11,520 B/s, TCP", 11'520, 20, 0},
        {"11,520 B/s, Unix", 11'520, 5, 768},
        {"1 MB/s, Unix", 1'000'000, 1, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinePacer pacer(0);
        ScriptedLine line(c.bytesPerSecond, c.readEveryMs, c.overhead);
        const SendResult run = Send(pacer, line, 4, 1 << 20);
        // A Q typed at any moment lets through at most about 200 ms of the line...
        EXPECT_LE(run.mostQueued, c.bytesPerSecond / 5);
        // ...while the line is kept busy: after the first second's learning, at least two
        // thirds of its rate is sent (a Unix socket frees a buffer only once all of it is read).
        EXPECT_GE(run.sent, c.bytesPerSecond * 2);
        // And the sender looks for keys about as often.
        EXPECT_LE(run.blockAtEnd,
                  std::max<std::size_t>(LinePacer::kFirstQueue, c.bytesPerSecond / 5));
    }
}

TEST(LinePacer, AFastLineIsNotHeldBack) {
    // A reader that empties the queue at once: the block grows within a few looks to the most a
    // send hands over, and the pacer never asks to wait once it has seen that.
    LinePacer pacer(0);
    int waits = 0;
    std::int64_t now = 0;
    for (int i = 0; i < 20; ++i) {
        const LinePacer::Step step = pacer.Next(now, 0);
        if (step.write == 0) ++waits;
        pacer.Wrote(now, step.write, 0, step.write + 768);
        now += 20'000;
    }
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(pacer.Block(), LinePacer::kMostBlock);
}

TEST(LinePacer, PromptsBetweenScreensLeaveAFastLinesBlockAlone) {
    // A fast line learned; then a few two-byte echoes, each costing a whole buffer of a Unix
    // socket, that the caller's terminal reads only 200 ms later: the sender never waited, so
    // this says nothing of the line, and the next screen still goes in one block.
    LinePacer pacer(0);
    ScriptedLine fast(100'000'000, 1, 768);
    Send(pacer, fast, 1, 1 << 20);
    ASSERT_EQ(pacer.Block(), LinePacer::kMostBlock);
    std::int64_t now = fast.Now();
    std::size_t queued = 0;
    for (int echo = 0; echo < 8; ++echo) {
        const LinePacer::Step step = pacer.Next(now, queued);
        ASSERT_GE(step.write, 2u);
        pacer.Wrote(now, 2, queued, queued + 770);
        queued += 770;
        now += 30 * kMs;
    }
    EXPECT_EQ(pacer.Block(), LinePacer::kMostBlock);
}

TEST(LinePacer, ALineThatSlowsDownIsFollowed) {
    // Fast at first, then congested: the learned rate comes down and the queue with it.
    LinePacer pacer(0);
    ScriptedLine fast(1'000'000, 1, 0);
    Send(pacer, fast, 1, 1 << 20);
    ScriptedLine slow(960, 20, 0);
    const SendResult run = Send(pacer, slow, 6, 1 << 20);
    EXPECT_LE(run.mostQueued, 960u / 5);
    EXPECT_LE(run.blockAtEnd, 960u / 5);
}

TEST(LinePacer, AKnownSpeedPacesByItsOwnModel) {
    // 960 B/s named: about 48 bytes may wait, a line that reports nothing is paced all the
    // same, and a look at once after a write asks to wait.
    LinePacer pacer(960);
    EXPECT_EQ(pacer.Block(), 48u);
    LinePacer::Step step = pacer.Next(0, 0);
    EXPECT_EQ(step.write, 48u);
    pacer.Wrote(0, 48, 0, 0);
    step = pacer.Next(0, 0);
    EXPECT_EQ(step.write, 0u);
    EXPECT_GE(step.waitNs, 25 * kMs - kMs);
    // Once the model has carried half, writing goes on; a kernel queue beyond it counts too.
    EXPECT_EQ(pacer.Next(25 * kMs, 0).write, 48u - 24u);
    EXPECT_EQ(pacer.Next(25 * kMs, 40).write, 0u);
}

}  // namespace
