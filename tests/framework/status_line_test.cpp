/*
 * Checks the two status rows, 24 and 25, that the sysop sees below the caller's screen, column by
 * column. A test changes the door's session, calls UpdateStatus or ToggleStatusHelp, and reads the
 * fake screen back. UpdateStatus also works out the time used and left, so one test follows the
 * clock past midnight. Row returns text counted from 0, while Screen().At counts rows and columns
 * from 1, so substr(26) begins in column 27.
 */
#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace {

using fakes::Caller;

class StatusLineTest : public fakes::DoorTest {};

TEST_F(StatusLineTest, StatusPageColumns) {
    dropfiles::SessionInfo& s = door.Session();
    s.nodeNumber = 3;
    s.connectSpeed = "14400";
    // True is -1 in these session fields; here it puts the E after the speed.
    s.errorCorrected = -1;
    s.userName = "MARY ANN SMITH";
    s.timesOn = 12345;
    s.securityLevel = 110;
    s.lastCallDate = "12-20-94";
    s.uploads = 4;
    s.downloads = 17;
    s.logonTime = "15:59";
    // The text is what row 24 shows, and the minute, 959, is what the sums use. Keep the two in
    // step: 21 minutes on is minute 980, the 16:20 of row 25.
    s.logonMinute = 15 * 60 + 59;
    door.UpdateStatus();
    EXPECT_EQ(Row(24).substr(0, 25), "3 (14400E) MARY ANN SMITH");
    EXPECT_EQ(Screen().At(24, 1).attribute, 0x4E);
    EXPECT_EQ(Screen().At(24, 3).attribute, 0x70);
    // The title is centred: (79 - 24) / 2 = 27.
    EXPECT_EQ(Row(24).substr(26, 24), "Hollisoft's Salvia 2.0.0");
    EXPECT_EQ(Row(24).substr(70, 3), " 21");
    EXPECT_EQ(Row(24).substr(74, 5), "15:59");
    EXPECT_EQ(Row(25).substr(0, 12), "G (12-20-94)");
    EXPECT_EQ(Row(25).substr(14, 12), "Sec(0)=110  ");
    EXPECT_EQ(Row(25).substr(26, 33), "Times On=12,345  Up:Dn=4:17      ");
    EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
    EXPECT_EQ(Row(25).substr(70, 3), " 60");
    EXPECT_EQ(Row(25).substr(74, 5), "16:20");
}

TEST_F(StatusLineTest, NumberForms) {
    struct Case {
        int timesOn;
        const char* shown;
    };
    // The values sit on both sides of each change of width. A single digit is centred in three
    // places, and the comma comes in at 1000.
    for (const Case c : {Case{7, " 7 "}, Case{12, "12"}, Case{999, "999"}, Case{1000, "1,000"},
                         Case{9999, "9,999"}, Case{10000, "10,000"}}) {
        SCOPED_TRACE(c.timesOn);
        door.Session().timesOn = static_cast<std::int16_t>(c.timesOn);
        door.UpdateStatus();
        // The label "Times On=" fills nine places from 26, so the number starts at 35.
        EXPECT_EQ(Row(25).substr(35, std::string(c.shown).size()), c.shown);
    }
    // Minutes used of 1000 start in column 70, 999 in column 71; both end in column 73.
    door.Session().logonMinute =
        static_cast<std::int16_t>(door.Session().doorStartMinute - 1000 + 1440);
    // The added 1440 puts the logon on the day before. For a door started at minute 980 the logon
    // is 1420; 980 - 1420 is -440, and a day added makes 1000.
    door.UpdateStatus();
    EXPECT_EQ(Row(24).substr(69, 4), "1000");
    // No day is added here, so an early door start makes the logon minute negative, and the
    // difference is still 999.
    door.Session().logonMinute = static_cast<std::int16_t>(door.Session().doorStartMinute - 999);
    door.UpdateStatus();
    EXPECT_EQ(Row(24).substr(69, 4), " 999");
}

TEST_F(StatusLineTest, NoErrorCorrectionMarkInALocalSession) {
    Reset(Caller::kLocal);
    door.Session().errorCorrected = -1;
    door.Session().nodeNumber = 12;
    door.UpdateStatus();
    // A two-digit node takes the place of the blank after a single digit.
    EXPECT_EQ(Row(24).substr(0, 10), "12(LOCAL) ");
}

TEST_F(StatusLineTest, ALongNameMovesTheTitleRight) {
    door.Session().userName = std::string(30, 'N');
    door.UpdateStatus();
    // The name ends in column 40, past the centre column 27: two blanks, then the title.
    EXPECT_EQ(Row(24).substr(40, 4), "  Ho");
}

// A name as long as a drop-file line can be is cut where the title must start, so that the
// title, the minutes and the logon time stay whole and in their columns.
TEST_F(StatusLineTest, AnOverlongNameKeepsToItsPartOfTheRow) {
    dropfiles::SessionInfo& s = door.Session();
    s.userName = std::string(255, 'N');
    s.lastCallDate = std::string(255, '1');
    s.logonTime = "15:59";
    s.logonMinute = 15 * 60 + 59;
    door.UpdateStatus();
    const std::string row = Row(24);
    // The name is cut at column 42. Two blanks and the 24-character title then end in column 68,
    // just short of the minutes.
    EXPECT_EQ(row.substr(42, 26), "  Hollisoft's Salvia 2.0.0") << row;
    EXPECT_EQ(row.substr(68, 11), "   21 15:59") << row;
    // The date is cut to eight characters, the length of 12-20-94.
    EXPECT_EQ(Row(25).substr(0, 14), "G (11111111)  ");
    EXPECT_EQ(Row(25).substr(14, 7), "Sec(0)=");
}

TEST_F(StatusLineTest, TimeAccountingAcrossMidnight) {
    fakes::Machine late;
    late.clock.Advance(0);
    // The night door gets its own clock, port and keyboard, all on this one clock, and borrows the
    // rest from late.
    fakes::FakeClock clock({1994, 12, 21, 23, 50, 0, 0});
    fakes::FakeSerialPort port{clock};
    fakes::FakeKeyboard keys{clock};
    portico::Door night{
        {clock, port, late.console, keys, late.shell, late.environment, late.directory.Path()}};
    fakes::MakeCaller(night, Caller::kAnsiColour);
    night.Session().minutesLeft = 60;
    clock.Advance(20 * 60 * 1000);  // 00:10
    night.UpdateStatus();
    // From minute 1430 to minute 10 is -1420; adding 1440 gives 20, which leaves 40 of the 60.
    EXPECT_EQ(night.Session().minutesInDoor, 20);
    EXPECT_EQ(night.Session().timeLeft, 40);
    EXPECT_EQ(night.Session().minutesUsed, 20);
    // A positive adjustment takes time away, so 40 - 100 would be -60 without the floor.
    night.Session().sysopTimeAdjust = 100;
    night.UpdateStatus();
    EXPECT_EQ(night.Session().timeLeft, 0);  // never below 0
}

TEST_F(StatusLineTest, KeyPages) {
    door.Session().nodeNumber = 12;
    door.Session().dropFileType = dropfiles::kPcboardSys;
    door.ToggleStatusHelp();
    EXPECT_EQ(Row(24).substr(2, 30), "ALT-N = NEXT   ALT-X = DOS    ");
    EXPECT_EQ(Row(24)[78], '-');  // ends in column 79
    // This goes back to the status page, so that the next toggle draws the key page for the new
    // drop file type.
    door.ToggleStatusHelp();
    door.Session().dropFileType = dropfiles::kDoorSys;
    door.ToggleStatusHelp();
    // Character 0x18 is the up arrow in the PC character set.
    EXPECT_EQ(Row(24).substr(2, 16), " \x18 = Add Time   ");
    EXPECT_EQ(Row(24)[78], ' ');
    EXPECT_EQ(Row(24)[77], 'l');
}

}  // namespace
