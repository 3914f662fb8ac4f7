/*
 * Checks the file helpers against real directories: a tree copy with its bytes intact, a copy
 * limited to what git tracks, and the lookup of test programs. The git test builds a small
 * checkout step by step and copies from it twice, before and after git knows the folder.
 */
#include "e2e/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/support/command.h"
#include "e2e/support/programs.h"

namespace {

TEST(Files, TempDirCopiesAndGoesAway) {
    std::filesystem::path kept;
    {
        e2e::TempDir from;
        e2e::TempDir to;
        // Copied out so that the path can be checked after the inner scope has destroyed the
        // directory.
        kept = to.Path();
        std::filesystem::create_directory(from / "SCREENS");
        // Carriage return, escape and 0x1a would show up a text-mode change to the bytes.
        e2e::WriteFile(from / "SCREENS" / "MENU.ANS", "\x1b[0m\r\nmenu\x1a");
        e2e::CopyTree(from.Path(), to.Path());
        EXPECT_EQ(e2e::ReadFile(to / "SCREENS" / "MENU.ANS"), "\x1b[0m\r\nmenu\x1a");
        EXPECT_THROW(e2e::ReadFile(to / "MISSING"), std::system_error);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// What a run left in a folder of the checkout (an error log, a database built there) is not
// copied with it; outside a checkout everything is.
TEST(Files, OnlyTrackedFilesAreCopied) {
    e2e::TempDir top;
    e2e::WriteFile(top / "README", "top\n");
    std::filesystem::create_directories(top / "demo" / "tools");
    e2e::WriteFile(top / "demo" / "salvia.cfg", "cfg\r\n");
    e2e::WriteFile(top / "demo" / "tools" / "make.py", "py\n");
    e2e::WriteFile(top / "demo" / "gone.txt", "gone\n");
    e2e::TempDir plain;
    e2e::CopyTracked(top.Path(), "demo", plain.Path());
    EXPECT_TRUE(std::filesystem::exists(plain / "gone.txt"));  // no checkout: all of it

    const auto git = [&](std::vector<std::string> arguments) {
        // RunCommand does no PATH search, so env finds git.
        arguments.insert(arguments.begin(), {"/usr/bin/env", "git", "-C", top.Path().string()});
        ASSERT_EQ(e2e::RunCommand({.argv = arguments}).status, e2e::Exited(0));
    };
    git({"init", "-q"});
    // ls-files reads the index, so adding is enough and no commit is needed.
    git({"add", "README", "demo"});
    std::filesystem::remove(top / "demo" / "gone.txt");  // tracked, and lost since
    e2e::WriteFile(top / "demo" / "PORTICO.ERR", "an error\r\n");
    e2e::WriteFile(top / "demo" / "tools" / "scratch.tmp", "x");
    e2e::TempDir to;
    e2e::CopyTracked(top.Path(), "demo", to.Path());
    std::vector<std::string> copied;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(to.Path())) {
        if (entry.is_regular_file())
            copied.push_back(entry.path().lexically_relative(to.Path()).string());
    }
    // Directory iteration has no set order.
    std::sort(copied.begin(), copied.end());
    // README lies outside demo, gone.txt no longer exists, and the error log and scratch file were
    // never added, which leaves two.
    EXPECT_EQ(copied, (std::vector<std::string>{"salvia.cfg", "tools/make.py"}));
    EXPECT_EQ(e2e::ReadFile(to / "tools" / "make.py"), "py\n");
}

TEST(Files, ProgramPathNamesOnlyTheTestsPrograms) {
    EXPECT_TRUE(std::filesystem::exists(e2e::ProgramPath("e2e_stand_in")));
    EXPECT_THROW(e2e::ProgramPath("salvia"), std::invalid_argument);
    EXPECT_TRUE(std::filesystem::exists(e2e::SourceDir() / "CMakeLists.txt"));
}

}  // namespace
