// The door on a terminal as the README's demo runs it: LOCAL, in the demo directory.

#include <gtest/gtest.h>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {

// Runs the salvia program on a terminal and plays a person at the keyboard, sending a key only
// after the prompt for it has shown on the screen. Each test gets its own fixture object, and so
// its own freshly prepared directory, which means files changed in one test can't affect another.
// The door process is a local of the test body, so it is destroyed before the directory it works
// in.
class LocalSession : public testing::Test {
  protected:
    // The directory exists by the time this body runs, because members are initialized first even
    // when declared further down.
    LocalSession() { e2e::PrepareDoorDirectory(dir.Path()); }

    e2e::TempDir dir;
};

TEST_F(LocalSession, DisclaimerTitleMenuAndQuit) {
    // An editor's deletion killed half-way an hour ago left its copy of the database.
    const std::filesystem::path stale = dir.Path() / "salvia.dat.tmp123-0000abcd";
    std::filesystem::copy_file(dir.Path() / "salvia.dat", stale);
    // A new copy carries the current time, so its own write time is moved back an hour. This must
    // be done before the door starts.
    std::filesystem::last_write_time(
        stale, std::filesystem::last_write_time(stale) - std::chrono::hours(1));
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path()});
    ASSERT_TRUE(door.WaitForText("ENTERTAINMENT PURPOSES ONLY"));
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue"));
    ASSERT_TRUE(door.WaitForText("HOME=Help"));  // the status bar
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    ASSERT_TRUE(door.WaitForText("[G]  Online pharmacy"));
    // Checked at the main menu with the door still running, so the stale copy has to be gone by
    // then and not just after the exit.
    EXPECT_FALSE(std::filesystem::exists(stale));
    door.Send("q");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
}

TEST_F(LocalSession, DiagnosisReachesBothPagesOfAMatch) {
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path()});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    door.Send("a");
    ASSERT_TRUE(door.WaitForText("Enter Symptom #1 :"));
    // Typed answers end with a carriage return, while menu choices are sent as a single key.
    door.Send("high fever\r");
    ASSERT_TRUE(door.WaitForText("Enter Symptom #2 :"));
    door.Send("dry cough\r");
    ASSERT_TRUE(door.WaitForText("Page One"));
    // The row is part of the check, which a plain wait for the text would not cover.
    ASSERT_TRUE(door.WaitFor(
        [](const e2e::Terminal& t) {
            return t.Row(2).find("Illness: INFLUENZA (FLU)") != std::string::npos;
        },
        "the illness on row 2"));
    ASSERT_TRUE(door.WaitForText("Press Any Key for Next Page"));
    door.Send("x");
    ASSERT_TRUE(door.WaitForText("Page Two"));
    ASSERT_TRUE(door.WaitForText("HIGH FEVER"));
    ASSERT_TRUE(door.WaitForText("DRY COUGH"));
    door.Send("x");
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("MORE :"));
    door.Send("n");
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    // A capital here and a small q in other tests, so both cases must quit.
    door.Send("Q");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
}

TEST_F(LocalSession, JournalIndexSelectAndRead) {
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path()});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    door.Send("E");
    ASSERT_TRUE(door.WaitForText("Salvia Online Medical Journal"));
    door.Send("1");
    ASSERT_TRUE(door.WaitForText("[S]elect [M]ore or [Q]uit :"));
    ASSERT_TRUE(door.WaitForText("ALCOHOL IN MODERATION"));
    door.Send("S");
    ASSERT_TRUE(door.WaitForText("Enter ARTICLE NAME to read or Q to Quit :"));
    door.Send("seasonal flu\r");
    ASSERT_TRUE(
        door.WaitForText("Influenza, or flu, is an infection of the nose, throat and lungs"));
    ASSERT_TRUE(door.WaitFor(
        [](const e2e::Terminal& t) { return t.Row(2).find("SEASONAL FLU") != std::string::npos; },
        "the article's title in the heading"));
    // The test stops inside the article, so the door is ended by a signal and its exit status is
    // not checked.
    door.Signal(SIGTERM);
}

TEST_F(LocalSession, ASmallTerminalIsToldSoAndALargerOneHasTheScreenAtItsTopLeft) {
    // Sizes are given as rows, then columns, the reverse of the notice's "80 x 24". This is one
    // row short of the 25 needed.
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path(),
                       .console = {.size = {24, 80}}});
    ASSERT_TRUE(door.WaitForText("Terminal 80 x 24 is too small: the console needs 80 x 25"));
    EXPECT_EQ(door.Screen().Row(2), "");  // no clipped screen below the notice
    door.Resize({30, 100});
    ASSERT_TRUE(door.WaitForText("ENTERTAINMENT PURPOSES"));
    ASSERT_TRUE(door.WaitForText("HOME=Help"));
    // Rows count from 1, so the status bar stays on the 25th row of the screen and does not move
    // to the terminal's last row, 30.
    EXPECT_NE(door.Screen().Row(25).find("HOME=Help"), std::string::npos);
    for (int row = 26; row <= 30; ++row)
        EXPECT_EQ(door.Screen().Row(row), "") << row;
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Medical Information"));
    ASSERT_TRUE(door.WaitForText("Press (ENTER) to Continue"));
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    door.Send("q");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));
}

}  // namespace
