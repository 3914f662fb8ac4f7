// The sysop's record editor on the real door, LOCAL in the demo directory: one illness added,
// one deleted, and the record file checked afterwards with salvia-db.

#include <gtest/gtest.h>

#include <string>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {

// Adds and deletes a record through the door's own prompts, then reads the database back with a
// separate program, so the result is judged from the file and not from the door's screen. The
// listing is taken before the door starts and again after it has exited, which lets the test
// compare record numbers. Both programs run in the fixture's temporary directory and share the one
// salvia.dat there.
class RecordEditor : public testing::Test {
  protected:
    RecordEditor() { e2e::PrepareDoorDirectory(dir.Path()); }

    // Everything salvia-db writes for args, run in the door's directory.
    std::string Db(const std::string& command) {
        e2e::Process db({.argv = {e2e::ProgramPath("salvia-db"), command, "salvia.dat"},
                         .workingDirectory = dir.Path()});
        // Waiting for the exit first means the output is complete when it is returned. EXPECT is
        // used because ASSERT cannot return from a function that yields a value.
        EXPECT_EQ(db.WaitExit(), e2e::Exited(0));
        return db.Received();
    }

    e2e::TempDir dir;
};

TEST_F(RecordEditor, AddsAnIllnessAndDeletesAnother) {
    const std::string before = Db("list");
    // The test relies on these two positions: record 2 is the one deleted later, and record 53 is
    // the last. Numbers are padded to five columns, so the spaces are part of the match.
    ASSERT_NE(before.find("    2  INFLUENZA (FLU)"), std::string::npos) << before;
    ASSERT_NE(before.find("   53  DEPRESSION"), std::string::npos) << before;

    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = dir.Path()});
    ASSERT_TRUE(e2e::PassTitlesToMainMenu(door));
    door.Send("!");
    ASSERT_TRUE(door.WaitForText("There are  53 Medical records in DataBase"));
    door.Send("1\r");
    ASSERT_TRUE(door.WaitForText("Enter Illness Name:"));
    door.Send("Test fever\r");
    ASSERT_TRUE(door.WaitForText("You have 12 LINES to Enter an Illness Description."));
    // The second \r enters an empty line, which ends the description before its 12 lines are used
    // up. Single-line prompts below take one \r.
    door.Send("an illness made up for a test\r\r");
    ASSERT_TRUE(door.WaitForText("Enter Body Parts Involved."));
    door.Send("forehead\r\r");
    ASSERT_TRUE(door.WaitForText("Enter Sex/Age/High Risk on one line below:"));
    door.Send("anyone\r");
    ASSERT_TRUE(door.WaitForText("Enter up to 10 Symptoms"));
    door.Send("warm hands\rsighing\r\r");
    ASSERT_TRUE(door.WaitForText("Enter Cause on One line below:"));
    door.Send("testing\r");
    ASSERT_TRUE(door.WaitForText("Enter Preventative Steps."));
    door.Send("a day off\r\r");
    ASSERT_TRUE(door.WaitForText("Enter Another?"));
    door.Send("n\r");
    ASSERT_TRUE(door.WaitForText("There are  54 Medical records in DataBase"));
    door.Send("4\r");
    ASSERT_TRUE(door.WaitForText("Number of Record to Delete:"));
    // Record 2 is still influenza, because the new illness went in as number 54 at the end.
    door.Send("2\r");
    ASSERT_TRUE(door.WaitForText("There are  53 Medical records in DataBase"));
    door.Send("5\r");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    door.Send("q");
    EXPECT_EQ(door.WaitExit(), e2e::Exited(0));

    const std::string after = Db("list");
    // Deleting record 2 leaves record 1 alone and moves the later ones down by one: DEPRESSION
    // goes from 53 to 52, TEST FEVER from 54 to 53.
    EXPECT_EQ(after.find("INFLUENZA (FLU)"), std::string::npos) << after;
    EXPECT_NE(after.find("    1  COMMON COLD"), std::string::npos) << after;
    EXPECT_NE(after.find("   52  DEPRESSION"), std::string::npos) << after;
    EXPECT_NE(after.find("   53  TEST FEVER"), std::string::npos) << after;

    const std::string dump = Db("dump");
    // Dropping everything before the new name keeps earlier records from satisfying the searches
    // below.
    const std::string added = dump.substr(dump.find("Name: TEST FEVER"));
    for (const char* line : {"  AN ILLNESS MADE UP FOR A TEST", "  FOREHEAD", "Risk group: ANYONE",
                             "  WARM HANDS", "  SIGHING", "Cause: TESTING", "  A DAY OFF"}) {
        EXPECT_NE(added.find(line), std::string::npos) << line << "\n" << added;
    }
    // Neither the add nor the delete may leave a temporary file beside the database.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "left behind: " << entry.path();
    }
}

}  // namespace
