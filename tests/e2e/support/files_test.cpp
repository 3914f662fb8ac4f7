/*
 * Round-trips a file through two temporary directories and checks that the program and source
 * lookups resolve.
 */
#include "e2e/support/files.h"

#include <gtest/gtest.h>

#include "e2e/support/programs.h"

namespace {

TEST(Files, TempDirCopiesAndGoesAway) {
    std::filesystem::path kept;
    {
        e2e::TempDir from;
        e2e::TempDir to;
        // The path is copied out because the directory object is gone when its removal is checked.
        kept = to.Path();
        std::filesystem::create_directory(from / "SCREENS");
        // ESC, CR LF and 0x1A would expose a text-mode conversion.
        e2e::WriteFile(from / "SCREENS" / "MENU.ANS", "\x1b[0m\r\nmenu\x1a");
        e2e::CopyTree(from.Path(), to.Path());
        EXPECT_EQ(e2e::ReadFile(to / "SCREENS" / "MENU.ANS"), "\x1b[0m\r\nmenu\x1a");
        EXPECT_THROW(e2e::ReadFile(to / "MISSING"), std::system_error);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(Files, ProgramPathNamesOnlyTheTestsPrograms) {
    EXPECT_TRUE(std::filesystem::exists(e2e::ProgramPath("e2e_stand_in")));
    EXPECT_THROW(e2e::ProgramPath("salvia"), std::invalid_argument);
    EXPECT_TRUE(std::filesystem::exists(e2e::SourceDir() / "CMakeLists.txt"));
}

}  // namespace
