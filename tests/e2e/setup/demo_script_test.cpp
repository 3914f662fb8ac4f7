// scripts/demo, as a new user runs it before scripts/test: the session runs in a scratch copy of
// demo/, so that the source tree is as it was afterwards whatever the session did, and the copy
// goes too unless the door logged an error there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {
namespace fs = std::filesystem;

// Every entry of a folder with its size and time of change: what a run could alter.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        entries[entry.path().lexically_relative(folder).string()] =
            std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
            std::to_string(status.st_mtim.tv_nsec);
    }
    return entries;
}

std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path());
    return entries;
}

class DemoScript : public testing::Test {
  protected:
    // scripts/demo on this build, on a terminal of 80 x 25, its scratch copy in tmp.
    e2e::Process Start(std::vector<std::string> settings) {
        std::vector<std::string> argv = {(e2e::SourceDir() / "scripts" / "demo").string(),
                                         SALVIA_BUILD_DIR};
        argv.insert(argv.end(), settings.begin(), settings.end());
        return e2e::Process({.argv = argv,
                             .environment = {{"TMPDIR", tmp.Path().string()},
                                             {"XDG_RUNTIME_DIR", tmp.Path().string()}},
                             .console = {.size = {25, 80}}});
    }

    const fs::path demo = e2e::SourceDir() / "demo";
    const std::map<std::string, std::string> before = Snapshot(demo);
    e2e::TempDir tmp;
};

TEST_F(DemoScript, ASessionLeavesTheSourceTreeAndNoScratchCopy) {
    e2e::Process session = Start({});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(session));
    session.Send("q");
    EXPECT_EQ(session.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(Snapshot(demo), before);
    EXPECT_EQ(Entries(tmp.Path()), std::vector<fs::path>{tmp / "salvia"});  // the run folders
}

// A session that logged an error (here a run folder that cannot be made) keeps its copy, named,
// so that the sysop can read the log; demo/ has none of it.
TEST_F(DemoScript, ASessionThatLoggedAnErrorKeepsItsCopyOutsideTheTree) {
    e2e::Process session = Start({"RUN_DIR=/nonexistent/run"});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(session));
    session.Send("q");
    EXPECT_EQ(session.WaitExit(), e2e::Exited(0));
    EXPECT_EQ(Snapshot(demo), before);
    const std::vector<fs::path> left = Entries(tmp.Path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].filename().string().starts_with("salvia-demo.")) << left[0];
    const std::string log = e2e::ReadFile(left[0] / "PORTICO.ERR");
    EXPECT_NE(log.find("run folder /nonexistent/run cannot be made"), std::string::npos) << log;
    EXPECT_TRUE(
        session.WaitForText("The door logged an error: " + (left[0] / "PORTICO.ERR").string()));
}

}  // namespace
