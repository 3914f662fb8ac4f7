// The real clock: local time under TZ, and the wait's three ways out (input, hang-up,
// deadline). The assertions are on what happens, never on how fast.

#include "platform/posix/system_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
    explicit Descriptor(int fd, bool buffered = false) : fd_(fd), buffered_(buffered) {}
    bool InputBuffered() const override { return buffered_; }
    int PollDescriptor() const override { return fd_; }
    void NoteQuiet() override { ++quietNotes; }

    int quietNotes = 0;

  private:
    int fd_;
    bool buffered_;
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

std::int64_t EpochSeconds(const text::CivilTime& t) {
    return text::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

TEST(SystemClock, NowIsLocalTimeUnderTz) {
    ScopedTimeZone zone("XST-3");  // three hours east of UTC
    SystemClock clock;
    const std::int64_t before = std::time(nullptr);
    const text::CivilTime now = clock.Now();
    const std::int64_t after = std::time(nullptr);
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
