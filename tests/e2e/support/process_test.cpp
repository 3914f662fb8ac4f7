#include "e2e/support/process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/support/files.h"
#include "e2e/support/programs.h"

namespace {

using std::chrono_literals::operator""ms;
using testing::HasSubstr;

TEST(Process, ColouredCp437TextLandsInItsCells) {
    // The doubled backslashes leave the escapes to printf, which turns \311\315\273 into the bytes
    // C9 CD BB, a double-line corner, bar and corner in code page 437.
    e2e::Process program({
        .argv = {"printf", "\\033[2J\\033[H\\033[1;33;44m\\311\\315\\273\\033[0m ok\\n"},
        .console = {.encoding = e2e::Encoding::Cp437},
    });
    ASSERT_EQ(program.WaitExit(), e2e::Exited(0));
    const e2e::Terminal& screen = program.Screen();
    EXPECT_EQ(screen.Row(1), "╔═╗ ok");
    EXPECT_EQ(screen.At(1, 1).cp437, 0xC9);
    // Two digits per column: bold yellow is 6 + 8 = 14 on blue 1, hence 1E three times, then 07
    // for the space and the "o" after the reset.
    EXPECT_EQ(screen.RowAttributes(1).substr(0, 10), "1E1E1E0707");
}

TEST(Process, ReadsALineEchoesItAndExitsWithItsCode) {
    e2e::Process program(
        {.argv = {"sh", "-c", "printf 'name? '; read -r n; echo \"hi, $n\"; exit 7"}});
    ASSERT_TRUE(program.WaitForText("name?"));
    // Enter sends a carriage return; the pty's input mode turns it into the newline that ends the
    // shell's read.
    program.Send("Ada\r");
    ASSERT_TRUE(program.WaitForText("hi, Ada"));
    EXPECT_EQ(program.WaitExit(), e2e::Exited(7));
}

TEST(Process, GetsItsEnvironmentDirectoryAndWindowSize) {
    e2e::TempDir dir;
    // ${LANG-none} gives "none" only for an unset variable, not an empty one, so this proves that
    // nullopt removes the harness's own LANG. stty prints rows before columns.
    e2e::Process program({
        .argv = {"sh", "-c", "echo \"[$TERM][${LANG-none}][$TZ][$(pwd)][$(stty size)]\""},
        .environment = {{"TZ", "UTC"}, {"LANG", std::nullopt}},
        .workingDirectory = dir.Path(),
        .console = {.size = {30, 100}},
    });
    ASSERT_EQ(program.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(program.Screen().Row(1),
              "[xterm-256color][none][UTC][" + dir.Path().string() + "][30 100]");
}

TEST(Process, FakeTimeStartsTheClockThereInLocalTime) {
    // Declared before the program, which is handed a plain pointer to it, so that the line is
    // destroyed last.
    e2e::CallerLine caller(e2e::LineKind::UnixSocket);
    // XST5 is five hours behind UTC: had the fake time been read as UTC, the program would print
    // 18:59:50.
    e2e::Process program({
        .argv = {e2e::ProgramPath("e2e_stand_in"), "3"},
        .environment = {{"TZ", "XST5"}},
        .fakeTime = "2026-12-22 23:59:50",
        .handOver = {{&caller, {3}}},
    });
    // The last digit is left open, so start-up may use up to ten seconds of the running clock.
    EXPECT_TRUE(program.WaitForText("ready 2026-12-22 23:59:5"));
}

TEST(Process, HangingUpTheConsoleSendsSighup) {
    e2e::Process program({.argv = {"cat"}});
    program.HangUp();
    EXPECT_EQ(program.WaitExit(), e2e::Signalled(SIGHUP));
}

TEST(Process, FailedWaitsSayWhyAndShowTheScreens) {
    e2e::CallerLine caller(e2e::LineKind::Pty);
    // The read keeps the shell alive, so the first failed wait ends by its timeout and not by the
    // program's end.
    e2e::Process waiting({.argv = {"sh", "-c", "echo 'Main Menu'; read -r x"}, .lines = {&caller}});
    ASSERT_TRUE(waiting.WaitForText("Main Menu"));
    const testing::AssertionResult timedOut = waiting.WaitForText("Goodbye", 200ms);
    EXPECT_FALSE(timedOut);
    EXPECT_THAT(timedOut.message(), HasSubstr("waited for the text \"Goodbye\": timed out"));
    EXPECT_THAT(timedOut.message(), HasSubstr("Main Menu\\r\\n"));   // the bytes received
    EXPECT_THAT(timedOut.message(), HasSubstr("\n 1|Main Menu\n"));  // the screen
    EXPECT_THAT(timedOut.message(), HasSubstr("\ncaller line (pty /dev/pts/"));  // and the other

    e2e::Process ending({.argv = {"sh", "-c", "echo bye; exit 5"}});
    const testing::AssertionResult ended = ending.WaitForText("never");
    EXPECT_FALSE(ended);
    EXPECT_THAT(ended.message(), HasSubstr("ended (exit code 5)"));
}

TEST(Process, CannotStartSaysWhy) {
    struct Case {
        const char* name;
        e2e::ProcessOptions options;
        const char* message;
    };
    const Case cases[] = {
        {"no such program", {.argv = {"no-such-program-here"}}, "cannot find no-such-program-here"},
        {"no such directory",
         {.argv = {"true"}, .workingDirectory = "/no/such/directory"},
         "cannot enter the working directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            e2e::Process program(c.options);
            ADD_FAILURE() << "started";
        } catch (const std::system_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST(Process, DestructionKillsTheWholeProcessGroup) {
    e2e::Descriptor sleeper;
    {
        e2e::Process program({.argv = {"sh", "-c", "sleep 300 & echo \"pid=$!.\"; wait"}});
        // The closing dot makes the pattern match only once the whole number has arrived, never a
        // part of it.
        const std::regex pid("pid=([0-9]+)\\.");
        ASSERT_TRUE(program.WaitFor(
            [&pid](const e2e::Terminal& screen) { return std::regex_search(screen.Text(), pid); },
            "the pid of the sleep"));
        std::smatch match;
        // The match holds iterators into this string, so it needs a name and must outlive the
        // match.
        const std::string text = program.Screen().Text();
        ASSERT_TRUE(std::regex_search(text, match, pid));
        // Opened while the sleep still runs: a pidfd stays tied to that one process even if its
        // number is used again later.
        sleeper.Reset(static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(match[1]), 0)));
        ASSERT_TRUE(sleeper);
    }
    pollfd ended{sleeper.Get(), POLLIN, 0};
    // A pidfd turns readable when its process ends, so 1 means the sleep was killed and 0 that the
    // wait ran out.
    EXPECT_EQ(::poll(&ended, 1, static_cast<int>(e2e::kDefaultTimeout.count())), 1);
}

}  // namespace
