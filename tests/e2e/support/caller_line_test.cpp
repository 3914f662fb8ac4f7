#include "e2e/support/caller_line.h"

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/support/files.h"
#include "e2e/support/process.h"
#include "e2e/support/programs.h"

namespace {

using e2e::LineKind;

std::string StandIn() {
    return e2e::ProgramPath("e2e_stand_in").string();
}

// The same conversation runs over each kind of line: the caller's text must show on both the line
// and the console, and the hang-up must reach the program.
TEST(CallerLine, CarriesTheCallerBesideTheConsoleUntilHangUp) {
    struct Way {
        const char* name;
        LineKind kind;
        bool byPath;  // opened by its device path, else handed over as descriptor 3
    };
    const Way ways[] = {
        {"pty named by its path", LineKind::Pty, true},
        {"pty on descriptor 3", LineKind::Pty, false},
        {"unix socket on descriptor 3", LineKind::UnixSocket, false},
        {"tcp socket on descriptor 3", LineKind::TcpSocket, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        e2e::CallerLine caller(way.kind, {.encoding = e2e::Encoding::Cp437});
        // The program's argument is either a device path to open or the number of the descriptor
        // it already holds.
        e2e::ProcessOptions options{.argv = {StandIn(), way.byPath ? caller.DevicePath() : "3"}};
        if (way.byPath) {
            options.lines = {&caller};
        } else {
            options.handOver = {{&caller, {3}}};
        }
        e2e::Process door(std::move(options));
        ASSERT_TRUE(door.WaitForText("ready"));
        caller.Send("hi \x82");
        ASSERT_TRUE(caller.WaitForText("echo: hi é"));  // CP437 0x82 seen as its glyph
        ASSERT_TRUE(door.WaitForText("caller: hi"));
        caller.HangUp();
        ASSERT_TRUE(door.WaitForText("line closed"));
        // Status 3 follows the loss of the caller and status 4, in HearsTheConsoleHangUp, the loss
        // of the console, so the status tells which line dropped.
        EXPECT_EQ(door.WaitExit(), e2e::Exited(3));
    }
}

TEST(CallerLine, AnswersTheProbeOnlyWhenItsTerminalDoes) {
    for (const e2e::Replies replies : {e2e::Replies::Answer, e2e::Replies::Ignore}) {
        const bool answers = replies == e2e::Replies::Answer;
        SCOPED_TRACE(answers ? "answers" : "keeps silent");
        e2e::CallerLine caller(LineKind::TcpSocket, {.replies = replies});
        e2e::Process door({.argv = {StandIn(), "3", "probe"}, .handOver = {{&caller, {3}}}});
        ASSERT_TRUE(door.WaitForText("ready"));
        // Bytes on one connection keep their order, so a reply sent before the x reaches the
        // program before it. The x thus gives the silent case something to wait for instead of a
        // timeout.
        caller.Send("x");
        ASSERT_TRUE(door.WaitForText("x"));
        // Comparing with the expected answer checks both cases at once: the cursor report must be
        // there when replies are on and absent when they are off.
        EXPECT_EQ(door.Screen().Text().find("caller: ^[[1;1R") != std::string::npos, answers)
            << door.Screen().Dump();
    }
}

TEST(CallerLine, HearsTheConsoleHangUp) {
    e2e::CallerLine caller(LineKind::Pty);
    e2e::Process door({.argv = {StandIn(), caller.DevicePath()}, .lines = {&caller}});
    ASSERT_TRUE(door.WaitForText("ready"));
    door.HangUp();
    // The console is gone by now, so the news can only be read on the caller's line.
    ASSERT_TRUE(caller.WaitForText("console hung up"));
    EXPECT_EQ(door.WaitExit(), e2e::Exited(4));
}

// One socket serves as both descriptor 0 and 1, so cat sends the caller's bytes back to the
// caller. The hang-up is cat's end of input, which lets the shell go on to its echo.
TEST(CallerLine, HandedOverAsStandardInputAndOutput) {
    e2e::CallerLine caller(LineKind::UnixSocket);
    e2e::Process program(
        {.argv = {"sh", "-c", "cat; echo 'end of input' >&2"}, .handOver = {{&caller, {0, 1}}}});
    caller.Send("ping\r\n");
    ASSERT_TRUE(caller.WaitForText("ping"));
    caller.HangUp();
    ASSERT_TRUE(program.WaitForText("end of input"));  // standard error stays on the console
    EXPECT_EQ(program.WaitExit(), e2e::Exited(0));
}

TEST(CallerLine, AProgramClosingItsSocketReadsAsAHangUp) {
    e2e::CallerLine caller(LineKind::TcpSocket);
    e2e::Process program({.argv = {"sh", "-c", "echo bye >&3"}, .handOver = {{&caller, {3}}}});
    ASSERT_TRUE(caller.WaitForText("bye"));
    // A socket reports its end only when every copy of the other end is closed, so this fails if
    // the test still holds the program's end.
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_EQ(program.WaitExit(), e2e::Exited(0));
}

TEST(CallerLine, OpensADeviceSuchAsOneOfSocatsLinkedPtys) {
    e2e::TempDir dir;
    const std::filesystem::path serial = dir / "ttyS0";
    const std::filesystem::path modem = dir / "modem";
    // The door opens one pty, the caller the other, and socat copies between them. The wide screen
    // keeps log lines with long paths from wrapping.
    e2e::Process socat({
        .argv = {"socat", "-d", "-d", "pty,raw,echo=0,link=" + serial.string(),
                 "pty,raw,echo=0,link=" + modem.string()},
        .console = {.size = {25, 200}},
    });
    // Both links must exist before the caller's line is opened, since opening a missing path
    // throws.
    ASSERT_TRUE(socat.WaitForText("starting data transfer loop"));
    e2e::CallerLine caller(modem);
    e2e::Process door({.argv = {StandIn(), serial.string()}, .lines = {&caller}});
    ASSERT_TRUE(door.WaitForText("ready"));
    caller.Send("hi");
    ASSERT_TRUE(caller.WaitForText("echo: hi"));
    // Closing one of socat's ptys leaves socat running; the line drops when socat ends.
    socat.Signal(SIGTERM);
    ASSERT_TRUE(door.WaitForText("line closed"));
    EXPECT_EQ(door.WaitExit(), e2e::Exited(3));
}

}  // namespace
