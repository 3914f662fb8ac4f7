#include "platform/posix/signal_guard.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/posix/pty_pair.h"
#include "platform/posix/system_clock.h"

namespace {

using platform::posix::SignalGuard;

// Waits up to five seconds for the guard's descriptor to become readable.
bool SignalArrives(const SignalGuard& signals) {
    pollfd check{signals.SignalDescriptor(), POLLIN, 0};
    return ::poll(&check, 1, 5000) == 1;
}

// A signal that a process sends (the host, systemd, the sysop's kill) asks the door to stop,
// once; it neither kills the process nor counts as the terminal's hang-up.
TEST(SignalGuard, SignalsAProcessSendsAreStopRequests) {
    EXPECT_EXIT(
        {
            struct Case {
                int signal;
                const char* name;
            };
            int failure = 10;
            for (const Case c :
                 {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
                SignalGuard signals;
                if (signals.TakeStopRequest() != "" || signals.InputBuffered()) std::exit(failure);
                ::kill(::getpid(), c.signal);
                ::kill(::getpid(), SIGTERM);  // a second request adds nothing
                if (!SignalArrives(signals)) std::exit(failure + 1);
                if (signals.TerminalHungUp()) std::exit(failure + 2);
                if (!signals.InputBuffered()) std::exit(failure + 3);  // a wait returns at once
                if (signals.TakeStopRequest() != c.name) std::exit(failure + 4);
                if (signals.TakeStopRequest() != "" || signals.InputBuffered()) {
                    std::exit(failure + 5);
                }
                failure += 10;
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A wait that found no signal saves the looks right after it a read, but a signal that comes
// after that wait ends the next one at once and is taken by the look that follows.
TEST(SignalGuard, ASignalAfterAQuietWaitIsTakenAfterTheNextWait) {
    EXPECT_EXIT(
        {
            SignalGuard signals;
            platform::posix::SystemClock clock;
            clock.WaitForInput({&signals}, clock.SteadyMs() + 20);
            if (signals.TakeStopRequest() != "") std::exit(1);
            ::kill(::getpid(), SIGTERM);
            const std::int64_t began = clock.SteadyMs();
            clock.WaitForInput({&signals}, began + 5000);
            if (clock.SteadyMs() - began >= 1000) std::exit(2);
            if (signals.TakeStopRequest() != "SIGTERM") std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The kernel's SIGHUP when the door's controlling terminal hangs up is that terminal's news,
// not a request to stop: the door decides what the terminal was (the caller's line or the
// sysop's console).
TEST(SignalGuard, TheKernelsSighupIsTheTerminalHangingUp) {
    EXPECT_EXIT(
        {
            SignalGuard signals;
            testing_pty::PtyPair terminal;
            if (!terminal.BecomeControllingTerminal()) std::exit(2);
            terminal.CloseMaster();
            if (!SignalArrives(signals)) std::exit(4);
            if (!signals.TerminalHungUp()) std::exit(5);
            std::exit(signals.TakeStopRequest().empty() && !signals.InputBuffered() ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
