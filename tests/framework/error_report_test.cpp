/*
 * Checks what a failing door leaves behind: a line in PORTICO.ERR, an entry in the system log, a
 * banner on the local screen and an exit code. ErrorReport records the failure and then throws
 * ProgramEnd, while LogError records and returns. RunSession turns exceptions that escape a
 * session into such a report and an exit code. The tests read the logs and screen of a fake
 * machine afterwards.
 */
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/door_fixture.h"

namespace {

class ErrorReportTest : public fakes::DoorTest {
  protected:
    // Reads the file anew on each call. A missing file throws, so a test that expects a log line
    // fails if none was written.
    std::string Log() { return platform::ReadWholeFile(machine.directory.Path() / "PORTICO.ERR"); }
};

TEST_F(ErrorReportTest, LogLineAndBanner) {
    machine.port.OpenPort({});
    EXPECT_THROW(door.ErrorReport(53, 0), portico::ProgramEnd);
    EXPECT_EQ(Log(), "Portico: ERROR #  53  in Line 0  ON 12-21-1994 AT 16:20:00\r\n");
    // The substring index counts from 0 and the screen from 1, so index 19 is column 20, the cell
    // whose attribute is checked next.
    EXPECT_EQ(Row(20).substr(19, 31), "File not found  Aborting.......");
    EXPECT_EQ(Screen().At(20, 20).attribute, 0x8C);
    EXPECT_EQ(machine.port.Closes(), 1);
    EXPECT_EQ(Sent(), "");  // nothing for the caller
}

// The machine's log takes every entry of the error log, with the node and the message, in one
// line; it is written first, so a door directory that cannot take the error log loses nothing.
TEST_F(ErrorReportTest, EveryEntryReachesTheMachinesLogWithTheNode) {
    door.Session().nodeNumber = 2;
    EXPECT_THROW(door.ErrorReport(53, 30, "cannot open /bbs/node2/DOOR.SYS\x1b]0;x\a"),
                 portico::ProgramEnd);
    door.LogError(58, 0, "a running door publishes node 2 already");
    EXPECT_EQ(machine.systemLog.Entries(),
              (std::vector<std::string>{
                  "node 2: ERROR # 53 in Line 30 (File not found): cannot open "
                  "/bbs/node2/DOOR.SYS?]0;x?",
                  "node 2: ERROR # 58 in Line 0 (File Already Exists): a running door publishes "
                  "node 2 already"}));

    fakes::Machine gone;
    portico::Platform platform = gone.Platform();
    platform.directory = gone.directory.Path() / "not-there";
    portico::Door homeless{platform};
    // The missing directory makes the error log fail, so system_error escapes instead of
    // ProgramEnd; the system log's entry shows that it was written before that.
    EXPECT_THROW(homeless.ErrorReport(61, 0, "the disk is full"), std::system_error);
    EXPECT_EQ(gone.systemLog.Entries(),
              std::vector<std::string>{"ERROR # 61 in Line 0 (Disk Full): the disk is full"});
}

TEST_F(ErrorReportTest, UnknownNumbersKeepTheirNumberAndLinesAccumulate) {
    for (int number : {8, 12, -3})
        EXPECT_THROW(door.ErrorReport(number, 30), portico::ProgramEnd);
    // Positive numbers keep a blank where a minus sign would stand, so 8 follows two blanks and -3
    // only one.
    EXPECT_EQ(Log(),
              "Portico: ERROR #  8  in Line 30  ON 12-21-1994 AT 16:20:00\r\n"
              "Portico: ERROR #  12  in Line 30  ON 12-21-1994 AT 16:20:00\r\n"
              "Portico: ERROR # -3  in Line 30  ON 12-21-1994 AT 16:20:00\r\n");
    EXPECT_EQ(Row(20).substr(19, 15), "Undefined error");
}

TEST_F(ErrorReportTest, RunSessionMapsFailuresToTheVocabulary) {
    struct Case {
        const char* name;
        std::function<void()> failure;
        const char* logged;
    };
    const Case cases[] = {
        {"a missing file", [] { platform::ReadWholeFile("/nonexistent/file"); },
         "#  53  in Line 0 "},
        {"a door error", [] { throw portico::DoorError(62, 7); }, "#  62  in Line 7 "},
        {"a drop-file failure",
         [] {
             throw dropfiles::DropFileError(
                 std::make_error_code(std::errc::no_such_file_or_directory), 30, "x");
         },
         "#  53  in Line 30 "},
        {"a full disk", [] { throw std::system_error(ENOSPC, std::generic_category()); },
         "#  61  in Line 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line left by an earlier case could satisfy the search below.
        std::filesystem::remove(machine.directory.Path() / "PORTICO.ERR");
        EXPECT_EQ(portico::RunSession(door, c.failure), portico::kExitFailure);
        EXPECT_NE(Log().find(c.logged), std::string::npos);
    }
    // ProgramEnd is an orderly end, not a failure to map: its own code, here 0, becomes the
    // result.
    EXPECT_EQ(portico::RunSession(door, [] { throw portico::ProgramEnd{0}; }), 0);
}

TEST_F(ErrorReportTest, ThePasswordNeverReachesTheLog) {
    door.Session().password = "SECRET99";
    EXPECT_THROW(door.ErrorReport(75, 1), portico::ProgramEnd);
    EXPECT_EQ(Log().find("SECRET99"), std::string::npos);
    EXPECT_EQ(Screen().Text().find("SECRET99"), std::string::npos);
}

}  // namespace
