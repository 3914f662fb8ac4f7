// The real clock: local time under TZ, and the wait's ways out (input, hang-up, deadline, a
// source's look, a caught signal). The assertions are on what happens, never on how fast.

#include "platform/posix/system_clock.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/pty_pair.h"

namespace {

using platform::posix::SystemClock;
using testing_pty::PtyPair;

class Descriptor final : public platform::Waitable {
  public:
    explicit Descriptor(int fd, bool buffered = false, int lookMs = 0)
        : fd_(fd), buffered_(buffered), lookMs_(lookMs) {}
    bool InputBuffered() const override { return buffered_; }
    int PollDescriptor() const override { return fd_; }
    void NoteQuiet() override { ++quietNotes; }
    void NoteReadable() override { ++readableNotes; }
    int LookIntervalMs() const override { return lookMs_; }

    int quietNotes = 0;
    int readableNotes = 0;

  private:
    int fd_;
    bool buffered_;
    int lookMs_;
};

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> previous_;
};

std::int64_t RealtimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::int64_t EpochSeconds(const text::CivilTime& t) {
    return text::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

TEST(SystemClock, NowIsLocalTimeUnderTz) {
    ScopedTimeZone zone("XST-3");  // three hours east of UTC
    SystemClock clock;
    // time() reads the kernel's coarse clock, which can still show the last second when the
    // precise one the door reads has passed into the next: compare with the precise one.
    const std::int64_t before = RealtimeSeconds();
    const text::CivilTime now = clock.Now();
    const std::int64_t after = RealtimeSeconds();
    const std::int64_t shown = EpochSeconds(now) - 3 * 3600;
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
}

TEST(SystemClock, DelayLastsEighteenTicksASecond) {
    SystemClock clock;
    const std::int64_t start = clock.SteadyMs();
    clock.Delay(1);
    EXPECT_GE(clock.SteadyMs() - start, platform::DelayMilliseconds(1));
}

TEST(SystemClock, WaitEndsWhenInputArrives) {
    PtyPair pty;
    SystemClock clock;
    Descriptor line(pty.Slave());
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pty.Type("x\n");  // the pty is cooked: a line makes it readable
    });
    const std::int64_t deadline = clock.SteadyMs() + 10'000;
    clock.WaitForInput({&line}, deadline);
    caller.join();
    EXPECT_LT(clock.SteadyMs(), deadline);
    EXPECT_EQ(line.quietNotes, 0);
    EXPECT_EQ(line.readableNotes, 1);
    char byte = 0;
    EXPECT_EQ(read(pty.Slave(), &byte, 1), 1);
}

// A wait tells each source it polled and found nothing on, so the source need not look again
// at once; a source with input, or one without a descriptor, hears nothing.
TEST(SystemClock, WaitTellsTheQuietSourcesSo) {
    PtyPair pty;
    PtyPair other;
    SystemClock clock;
    Descriptor line(pty.Slave());
    Descriptor keys(other.Slave());
    Descriptor nothing(-1);
    clock.WaitForInput({&line, &keys, &nothing}, clock.SteadyMs() + 30);
    EXPECT_EQ(line.quietNotes, 1);
    EXPECT_EQ(keys.quietNotes, 1);
    EXPECT_EQ(nothing.quietNotes, 0);
    pty.Type("x\n");
    clock.WaitForInput({&line, &keys}, clock.SteadyMs() + 10'000);
    EXPECT_EQ(line.quietNotes, 1);
    EXPECT_EQ(keys.quietNotes, 2);
}

TEST(SystemClock, WaitEndsWhenTheLineHangsUp) {
    PtyPair pty;
    SystemClock clock;
    Descriptor line(pty.Slave());
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pty.CloseMaster();
    });
    const std::int64_t deadline = clock.SteadyMs() + 10'000;
    clock.WaitForInput({&line}, deadline);
    caller.join();
    EXPECT_LT(clock.SteadyMs(), deadline);
    EXPECT_EQ(line.readableNotes, 0);  // a hang-up is not only input
}

TEST(SystemClock, WaitEndsAtTheDeadlineWithoutInput) {
    PtyPair pty;
    SystemClock clock;
    Descriptor line(pty.Slave());
    Descriptor nothing(-1);
    const std::int64_t deadline = clock.SteadyMs() + 50;
    clock.WaitForInput({&line, &nothing}, deadline);
    EXPECT_GE(clock.SteadyMs(), deadline);
}

// A source that must be looked at now and then (a modem's DCD) ends the wait by its look; the
// wait found it quiet and says so.
TEST(SystemClock, WaitEndsAtTheShortestLookOfItsSources) {
    PtyPair pty;
    SystemClock clock;
    Descriptor line(pty.Slave(), false, 30);
    Descriptor keys(-1, false, 5'000);
    const std::int64_t began = clock.SteadyMs();
    const std::int64_t deadline = began + 10'000;
    clock.WaitForInput({&keys, &line}, deadline);
    EXPECT_GE(clock.SteadyMs() - began, 30);
    EXPECT_LT(clock.SteadyMs(), deadline);
    EXPECT_EQ(line.quietNotes, 1);
}

// A signal that a handler catches (the console view's SIGWINCH) ends the wait, so that the
// next pass acts on what the handler noted.
TEST(SystemClock, ACaughtSignalEndsTheWait) {
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, &caught, &before), 0);
    PtyPair pty;
    SystemClock clock;
    Descriptor line(pty.Slave());
    const pthread_t waiter = pthread_self();
    std::atomic<bool> woken{false};
    // Again and again: one sent before the wait began would be lost.
    std::thread signaller([&] {
        while (!woken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!woken) pthread_kill(waiter, SIGUSR1);
        }
    });
    const std::int64_t deadline = clock.SteadyMs() + 10'000;
    clock.WaitForInput({&line}, deadline);
    woken = true;
    signaller.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_LT(clock.SteadyMs(), deadline);
}

TEST(SystemClock, WaitReturnsAtOnceForBufferedInput) {
    PtyPair pty;
    SystemClock clock;
    Descriptor line(pty.Slave());
    Descriptor keys(-1, /*buffered=*/true);
    const std::int64_t deadline = clock.SteadyMs() + 10'000;
    clock.WaitForInput({&line, &keys}, deadline);
    EXPECT_LT(clock.SteadyMs(), deadline);
}

}  // namespace
