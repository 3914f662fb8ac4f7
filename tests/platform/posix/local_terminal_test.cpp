// The choice of the sysop's terminal.

#include "platform/posix/local_terminal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/pty_pair.h"

namespace {

using platform::posix::IsCallersLine;
using platform::posix::MakeLocalTerminal;
using platform::posix::StdioUse;
using platform::posix::StdioUseFor;

// Checks which terminal the sysop's console gets: a named device is used even when stdio carries
// the caller, a missing one throws, and with neither device nor free stdio the console runs
// without a view. The last test covers the decision behind the StdioUse value, made by comparing
// the line's descriptor with stdio.
TEST(LocalTerminal, ConsoleDeviceIsUsedWhenSet) {
    testing_pty::PtyPair pty;
    // MakeLocalTerminal takes no terminal type, so it is set in the environment, where it stays
    // for later tests in this process.
    setenv("TERM", "xterm", 1);
    auto terminal = MakeLocalTerminal(pty.SlaveName(), StdioUse::kCallersLine);
    EXPECT_NE(terminal.view, nullptr);
    EXPECT_FALSE(terminal.ownTerminal);
    pty.Type("q");
    EXPECT_EQ(terminal.keyboard->ReadKey(), "q");
}

TEST(LocalTerminal, MissingConsoleDeviceThrows) {
    EXPECT_THROW(MakeLocalTerminal("/nonexistent/console", StdioUse::kFree), std::system_error);
}

TEST(LocalTerminal, HeadlessWhenStdioIsTheCallersLine) {
    auto terminal = MakeLocalTerminal(std::nullopt, StdioUse::kCallersLine);
    // Only the view is null; keyboard and shell still exist and answer with "no key", "nothing to
    // poll" and "not run".
    EXPECT_EQ(terminal.view, nullptr);
    EXPECT_EQ(terminal.keyboard->ReadKey(), "");
    EXPECT_EQ(terminal.keyboard->PollDescriptor(), -1);
    EXPECT_EQ(terminal.shell->RunInteractive("/bin/true"), -1);
}

TEST(LocalTerminal, StdioUseOfTheLine) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // A duplicate has a new number but the same open file, so comparing numbers alone would miss
    // it.
    const int copyOfStdout = dup(1);
    EXPECT_EQ(StdioUseFor({.fossil = true, .descriptor = 0}, false), StdioUse::kCallersLine);
    EXPECT_EQ(StdioUseFor({.fossil = true, .descriptor = copyOfStdout}, false),
              StdioUse::kCallersLine);
    EXPECT_EQ(StdioUseFor({.fossil = true, .descriptor = ends[0]}, false), StdioUse::kFree);
    EXPECT_EQ(StdioUseFor({.fossil = true, .descriptor = 0}, true), StdioUse::kFree);
    EXPECT_EQ(StdioUseFor({.device = "/nonexistent/ttyS0"}, false), StdioUse::kFree);
    // A handed-over descriptor that is not there: the caller is taken to be on stdio, so
    // that the console never lands on the caller's terminal.
    const int closed = dup(ends[1]);
    // Nothing may open a descriptor before the check below, or this number could be reused.
    close(closed);
    EXPECT_EQ(StdioUseFor({.fossil = true, .descriptor = closed}, false), StdioUse::kCallersLine);

    const int copyOfLine = dup(ends[0]);
    EXPECT_TRUE(IsCallersLine(copyOfLine, {.fossil = true, .descriptor = ends[0]}, false));
    // The peer end is connected to the line but is a different socket.
    EXPECT_FALSE(IsCallersLine(ends[1], {.fossil = true, .descriptor = ends[0]}, false));
    EXPECT_FALSE(IsCallersLine(copyOfLine, {.fossil = true, .descriptor = ends[0]}, true));
    close(copyOfLine);
    close(copyOfStdout);
    close(ends[0]);
    close(ends[1]);
}

// The check of the test below, in a child whose standard descriptors it takes: 0 when stdio
// is the caller's for a default COM device with a socket or a pty on it, and free otherwise.
int CheckStdioForDefaultDevice() {
    int ends[2];
    int pipeEnds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) < 0 || pipe(pipeEnds) < 0) return 2;
    platform::PortRequest defaulted;
    defaulted.device = "/dev/ttyS0";
    defaulted.defaultDevice = true;
    platform::PortRequest named = defaulted;
    named.defaultDevice = false;
    testing_pty::PtyPair pty;
    for (const int input : {ends[0], pty.Slave()}) {
        for (const int fd : {0, 1, 2})
            dup2(input, fd);
        if (StdioUseFor(defaulted, false) != StdioUse::kCallersLine) return 3;
        if (!IsCallersLine(2, defaulted, false)) return 4;  // nothing on stderr either
        if (StdioUseFor(named, false) != StdioUse::kFree) return 5;
        if (StdioUseFor(defaulted, true) != StdioUse::kFree) return 6;
    }
    dup2(pipeEnds[0], 0);
    dup2(pipeEnds[1], 1);
    return StdioUseFor(defaulted, false) == StdioUse::kFree ? 0 : 7;
}

// A COM port's default device while standard input is a socket or a pty: the door refuses the
// device, and the host's caller is taken to be on stdio. A device a COMn setting names, or a
// standard input that is no host's line, leaves stdio free.
TEST(LocalTerminal, StdioIsTheCallersWhenTheDefaultComDeviceIsRefused) {
    EXPECT_EXIT(std::exit(CheckStdioForDefaultDevice()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
