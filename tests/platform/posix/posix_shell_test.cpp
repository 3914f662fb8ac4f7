// The sysop's shell on a pty standing for the console's terminal.

#include "platform/posix/posix_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/pty_pair.h"
#include "platform/posix/signal_guard.h"

namespace {

using platform::posix::PosixShell;
using testing_pty::PtyPair;

// Runs real programs through RunInteractive with a pty's slave as both terminal descriptors, and
// checks the status it returns; one test also reads from the master what the program wrote.
// Script() makes throwaway sh scripts, which TearDown() removes. The shell takes its descriptors
// from pty, so pty must stay declared before it.
class PosixShellTest : public ::testing::Test {
  protected:
    std::string Script(const std::string& body) {
        const auto path =
            std::filesystem::temp_directory_path() /
            ("salvia-shell-" + std::to_string(getpid()) + "-" + std::to_string(scripts_++));
        // The unnamed stream closes at the end of this statement, so the script is complete and no
        // longer open for writing when it is run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
        paths_.push_back(path);
        return path.string();
    }
    void TearDown() override {
        for (const auto& path : paths_)
            std::filesystem::remove(path);
    }

    PtyPair pty;
    PosixShell shell{pty.Slave(), pty.Slave()};

  private:
    int scripts_ = 0;
    std::vector<std::filesystem::path> paths_;
};

TEST_F(PosixShellTest, ExitStatusOfTheInterpreter) {
    EXPECT_EQ(shell.RunInteractive("/bin/true"), 0);
    EXPECT_EQ(shell.RunInteractive("false"), 1) << "found on PATH";
    EXPECT_EQ(shell.RunInteractive("/nonexistent/shell"), 127);
    // The script kills itself: SIGTERM is 15, so the status is 143, as sh reports it.
    EXPECT_EQ(shell.RunInteractive(Script("kill -TERM $$")), 128 + SIGTERM);
}

TEST_F(PosixShellTest, RunsOnTheTerminalWithNothingBlocked) {
    platform::posix::SignalGuard signals;  // the door blocks SIGHUP and SIGPIPE
    const std::string script = Script(
        "test -t 0 && test -t 1 && echo on-terminal\n"
        "exec grep SigBlk /proc/self/status");
    EXPECT_EQ(shell.RunInteractive(script), 0);
    // The output is far shorter than 1000 bytes, so the read ends after 500 ms of quiet.
    const std::string output = pty.Read(1000, 500);
    EXPECT_NE(output.find("on-terminal"), std::string::npos) << output;
    EXPECT_NE(output.find("SigBlk:\t0000000000000000"), std::string::npos) << output;
}

TEST_F(PosixShellTest, InterruptInTheShellLeavesTheDoorAlone) {
    // Status 4 shows that the script outlived both signals to its parent and reached its last
    // command.
    EXPECT_EQ(shell.RunInteractive(Script("kill -INT $PPID; kill -QUIT $PPID; exit 4")), 4);
}

TEST(PosixShell, WithoutATerminalNothingStarts) {
    PosixShell shell(-1, -1);
    EXPECT_EQ(shell.RunInteractive("/bin/true"), -1);
}

}  // namespace
