// The sysop's keys from several keyboards as one, with one descriptor to wait on.

#include "platform/posix/merged_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/posix/pty_pair.h"
#include "platform/posix/signal_guard.h"

namespace {

// Keys read from a pipe, one byte each; its end of file is the terminal gone.
class PipeKeyboard final : public platform::Keyboard {
  public:
    PipeKeyboard() { ::pipe2(ends_, O_NONBLOCK | O_CLOEXEC); }
    ~PipeKeyboard() override {
        if (ends_[0] >= 0) ::close(ends_[0]);
        if (ends_[1] >= 0) ::close(ends_[1]);
    }
    void Press(char key) { ASSERT_EQ(::write(ends_[1], &key, 1), 1); }
    void Close() {
        ::close(ends_[1]);
        ends_[1] = -1;
    }

    std::string ReadKey() override {
        char key;
        const ssize_t n = ::read(ends_[0], &key, 1);
        if (n == 0) gone_ = true;
        return n == 1 ? std::string(1, key) : std::string();
    }
    bool KeyWaiting() override { return false; }
    bool InputBuffered() const override { return false; }
    int PollDescriptor() const override { return gone_ ? -1 : ends_[0]; }
    std::string TerminalGone() override { return gone_ ? "end of file" : ""; }
    int LookIntervalMs() const override { return lookMs; }

    int lookMs = 0;

  private:
    int ends_[2] = {-1, -1};
    bool gone_ = false;
};

bool Readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
}

TEST(MergedKeyboard, KeysOfEitherWakeTheOneWaitAndComeOut) {
    PipeKeyboard terminal;
    PipeKeyboard viewer;
    platform::posix::MergedKeyboard keys({&terminal, &viewer});
    EXPECT_FALSE(Readable(keys.PollDescriptor()));
    viewer.Press('v');
    EXPECT_TRUE(Readable(keys.PollDescriptor()));
    terminal.Press('t');
    EXPECT_EQ(keys.ReadKey(), "t");
    EXPECT_EQ(keys.ReadKey(), "v");
    EXPECT_EQ(keys.ReadKey(), "");
    EXPECT_FALSE(Readable(keys.PollDescriptor()));
    EXPECT_EQ(keys.TerminalGone(), "");
}

TEST(MergedKeyboard, ATerminalThatHangsUpIsNoLongerWaitedOn) {
    PipeKeyboard terminal;
    PipeKeyboard viewer;
    platform::posix::MergedKeyboard keys({&terminal, &viewer});
    terminal.Close();
    EXPECT_TRUE(Readable(keys.PollDescriptor()));
    EXPECT_EQ(keys.ReadKey(), "");
    EXPECT_EQ(keys.TerminalGone(), "end of file");
    EXPECT_FALSE(Readable(keys.PollDescriptor()));  // no endless wake-ups from a dead end
    viewer.Press('v');
    EXPECT_EQ(keys.ReadKey(), "v");  // the other keyboard works on
}

// The kernel's SIGHUP for the door's terminal is the terminal gone; a SIGHUP that a process
// sends wakes the wait but is a request to stop, not the terminal's news.
TEST(MergedKeyboard, TheKernelsSighupIsTheTerminalGoneWhenAsked) {
    EXPECT_EXIT(
        {
            platform::posix::SignalGuard signals;
            testing_pty::PtyPair own;
            if (!own.BecomeControllingTerminal()) std::exit(2);
            PipeKeyboard terminal;
            platform::posix::MergedKeyboard keys({&terminal}, &signals);
            if (keys.TerminalGone() != "") std::exit(3);
            ::raise(SIGHUP);
            if (!Readable(keys.PollDescriptor())) std::exit(4);
            if (keys.TerminalGone() != "") std::exit(5);
            if (signals.TakeStopRequest() != "SIGHUP") std::exit(6);
            own.CloseMaster();
            for (int i = 0; i < 500 && !Readable(keys.PollDescriptor()); ++i)
                ::usleep(10'000);
            if (keys.TerminalGone() != "hung up (SIGHUP)") std::exit(7);
            std::exit(Readable(keys.PollDescriptor()) ? 8 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A keyboard that must be looked at now and then is, through the one it is merged into.
TEST(MergedKeyboard, AsksForTheShortestLookOfItsKeyboards) {
    PipeKeyboard terminal;
    PipeKeyboard viewer;
    platform::posix::MergedKeyboard keys({&terminal, &viewer});
    EXPECT_EQ(keys.LookIntervalMs(), 0);
    viewer.lookMs = 700;
    EXPECT_EQ(keys.LookIntervalMs(), 700);
    terminal.lookMs = 1000;
    EXPECT_EQ(keys.LookIntervalMs(), 700);
}

}  // namespace
