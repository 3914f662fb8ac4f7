// --help and --version of each program: the usage or the version on standard output and
// exit status 0, with nothing read or written; and the usage on standard error for a
// command line that names nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/support/e2e.h"
#include "salvia_version.h"

namespace {
namespace fs = std::filesystem;

bool IsEmpty(const fs::path& directory) {
    return fs::directory_iterator(directory) == fs::directory_iterator();
}

TEST(HelpAndVersion, GoToStandardOutputAndTouchNothing) {
    for (const char* program : {"salvia", "salvia-db", "salvia-dropfile", "salvia-console"}) {
        for (const char* argument : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program) + " " + argument);
            e2e::TempDir directory;
            const e2e::CommandResult run =
                e2e::RunCommand({.argv = {e2e::ProgramPath(program), argument},
                                 .workingDirectory = directory.Path()});
            EXPECT_EQ(run.status, e2e::Exited(0));
            EXPECT_EQ(run.err, "");
            if (argument == std::string("--help")) {
                EXPECT_EQ(run.out.substr(0, 6), "Usage:") << run.out;
                EXPECT_NE(run.out.find(std::string(program) + " "), std::string::npos);
            } else {
                EXPECT_EQ(run.out, std::string(program) + " " + std::string(kSalviaVersion) + "\n");
            }
            EXPECT_TRUE(IsEmpty(directory.Path()));
        }
    }
}

TEST(HelpAndVersion, ACommandLineThatNamesNothingGetsTheUsageOnStandardError) {
    for (const char* program : {"salvia-db", "salvia-dropfile"}) {
        SCOPED_TRACE(program);
        e2e::TempDir directory;
        const e2e::CommandResult run = e2e::RunCommand(
            {.argv = {e2e::ProgramPath(program)}, .workingDirectory = directory.Path()});
        EXPECT_EQ(run.status, e2e::Exited(2));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, 6), "Usage:") << run.err;
    }
}

// The door keeps its banner on the console and, once it has left the console's screen,
// prints its usage on the terminal it was started from.
TEST(HelpAndVersion, TheDoorWithoutArgumentsShowsItsBannerThenItsUsage) {
    e2e::TempDir directory;
    e2e::Process door({.argv = {e2e::ProgramPath("salvia")}, .workingDirectory = directory.Path()});
    ASSERT_TRUE(door.WaitForText("No Configuration file has been specified!"));
    EXPECT_EQ(door.WaitExit(), e2e::Exited(2));
    const std::string& seen = door.Received();
    const std::size_t left = seen.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "the console's screen was never left";
    EXPECT_NE(seen.find("Usage: salvia CONFIG", left), std::string::npos) << seen.substr(left);
    EXPECT_TRUE(door.WaitForText("Usage: salvia CONFIG"));
    EXPECT_TRUE(IsEmpty(directory.Path()));
}

}  // namespace

namespace {

// An option the door does not know is named as one, before anything is read or drawn: it is
// no configuration file to look for.
TEST(HelpAndVersion, AnUnknownOptionIsNamedAsOne) {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"--bogus"}, {"salvia.cfg", "/FD", "--verbose"}}) {
        SCOPED_TRACE(argv.back());
        e2e::TempDir directory;
        std::vector<std::string> line = argv;
        line.insert(line.begin(), e2e::ProgramPath("salvia"));
        const e2e::CommandResult run =
            e2e::RunCommand({.argv = line, .workingDirectory = directory.Path()});
        EXPECT_EQ(run.status, e2e::Exited(2));
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("salvia: unknown option " + argv.back() + "\n\nUsage:"))
            << run.err;
        EXPECT_TRUE(IsEmpty(directory.Path()));
    }
}

// A LOCAL session is the sysop at a terminal: with none to show it on, the door says so and
// ends instead of waiting where nobody sees it.
TEST(HelpAndVersion, ALocalSessionWithoutATerminalSaysSo) {
    e2e::TempDir directory;
    const e2e::CommandResult run =
        e2e::RunCommand({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                         .workingDirectory = directory.Path()});
    EXPECT_EQ(run.status, e2e::Exited(1));
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("salvia: a LOCAL session needs a terminal: ")) << run.err;
}

}  // namespace
