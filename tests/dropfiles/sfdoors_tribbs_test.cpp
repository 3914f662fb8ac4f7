// SFDOORS.DAT, and TRIBBS.SYS, whose lines are not trimmed and which names the sysop.

#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"

namespace dropfiles::testing {
namespace {

// The fixed clock handed to both readers. 16:20 is minute 16 * 60 + 20 = 980 of the day, the value
// ReadSfdoors leaves in logonMinute, and its date is the one expected back as 12-21-94.
const text::CivilTime kNow{1994, 12, 21, 16, 20, 0, 0};

SessionInfo ReadSfdoorsBytes(std::string_view bytes) {
    SessionInfo session;
    ReadSfdoors(bytes, kNow, session);
    return session;
}

SessionInfo ReadTribbsBytes(std::string_view bytes) {
    SessionInfo session;
    session.sysopFirstName = "SYSOP";
    session.sysopLastName = "JONES";
    session.sysopName = "SYSOP JONES";
    ReadTribbs(bytes, kNow, session);
    return session;
}

TEST(Sfdoors, ReadsTheFixture) {
    const SessionInfo s = ReadSfdoorsBytes(Fixture("sfdoors/SFDOORS.DAT"));
    EXPECT_EQ(s.dropFileType, kSfdoorsDat);
    EXPECT_EQ(s.userRecordNumber, 17);
    EXPECT_EQ(s.userName, "JOHN Q PUBLIC");
    EXPECT_EQ(s.password, "SECRET");
    EXPECT_EQ(s.connectSpeed, "2400");
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.minutesLeft, 60);
    EXPECT_EQ(s.ansiOn, -1);
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.timeLimit, 90);
    EXPECT_EQ(s.logonTime, "16:15");  // 58500 seconds after midnight
    // The file's 16:15 would be minute 975; 980 shows that the file's time goes to logonTime
    // alone.
    EXPECT_EQ(s.logonMinute, 980);    // stays the clock's
    EXPECT_EQ(s.errorCorrected, -1);
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.downloadK, 1500);
    EXPECT_EQ(s.userCity, "SPRINGFIELD, IL");
    EXPECT_EQ(s.lastCallDate, "12-21-94");  // today
    EXPECT_EQ(s.timesOn, 1);
}

TEST(Sfdoors, EdgeCasesOfSingleLines) {
    // line is replaced in the input and writtenLine is looked up in the output after a full read
    // and write, so a case covers both directions at once.
    struct Case {
        const char* name;
        int line;
        const char* text;
        int writtenLine;
        const char* written;
    } cases[] = {
        {"speed 0 is local, written back as 0", 5, "0", 5, "0"},
        {"an empty speed is local", 5, "", 5, "0"},
        {"speed 2400 stays", 5, "2400", 5, "2400"},
        {"true in lower case goes back as read", 10, "true", 10, "true"},
        {"TRUE goes back TRUE", 21, "TRUE", 21, "TRUE"},
        {"yes is not true", 21, "yes", 21, "FALSE"},
        {"kept number 30", 16, "30", 16, "30"},
        {"kept number with text", 8, "3600 s", 8, "3600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionInfo s =
            ReadSfdoorsBytes(WithLine(Fixture("sfdoors/SFDOORS.DAT"), c.line, c.text));
        EXPECT_EQ(LineOf(WriteSfdoors(s), c.writtenLine), c.written);
    }
    // The written "0" does not show what the session holds in between, so the field is checked
    // here directly.
    EXPECT_EQ(ReadSfdoorsBytes(WithLine(Fixture("sfdoors/SFDOORS.DAT"), 5, "")).connectSpeed,
              "LOCAL");
    EXPECT_EQ(ReadSfdoorsBytes(WithLine(Fixture("sfdoors/SFDOORS.DAT"), 10, "true")).ansiOn, -1);
    // 37800 seconds are 10 hours and 30 minutes. Below, 3725 seconds are 1 hour, 2 minutes and 5
    // seconds: the seconds are dropped and neither number gets a leading zero, hence "1:2".
    EXPECT_EQ(ReadSfdoorsBytes(WithLine(Fixture("sfdoors/SFDOORS.DAT"), 15, "37800")).logonTime,
              "10:30");
    EXPECT_EQ(ReadSfdoorsBytes(WithLine(Fixture("sfdoors/SFDOORS.DAT"), 15, "3725")).logonTime,
              "1:2");
}

// The unchanged fixture is counted too, which shows that the missing line comes from the empty
// value and not from the writer.
TEST(Sfdoors, AnEmptyLine33IsLeftOut) {
    const SessionInfo s = ReadSfdoorsBytes(WithLine(Fixture("sfdoors/SFDOORS.DAT"), 33, ""));
    EXPECT_EQ(LineCount(WriteSfdoors(s)), 32);
    EXPECT_EQ(LineCount(WriteSfdoors(ReadSfdoorsBytes(Fixture("sfdoors/SFDOORS.DAT")))), 33);
}

TEST(Tribbs, ReadsTheFixture) {
    const SessionInfo s = ReadTribbsBytes(Fixture("tribbs/TRIBBS.SYS"));
    EXPECT_EQ(s.dropFileType, kTribbsSys);
    EXPECT_EQ(s.userRecordNumber, 17);
    EXPECT_EQ(s.userName, "JOHN Q PUBLIC");
    EXPECT_EQ(s.userFirstName, "JOHN");
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.expertMode, "N");
    EXPECT_EQ(s.ansiOn, -1);
    EXPECT_EQ(s.minutesLeft, 60);
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.connectSpeed, "14400");
    EXPECT_EQ(s.lockedSpeed, "38400");
    EXPECT_EQ(s.errorCorrected, -1);
    EXPECT_EQ(s.dropBbsName, "HERBAL BBS");
    EXPECT_EQ(s.sysopName, "JANE Q PUBLIC");
    EXPECT_EQ(s.sysopFirstName, "JANE");
    // The name is split at its first blank, so the middle initial belongs to the last name.
    EXPECT_EQ(s.sysopLastName, "Q PUBLIC");
    // Unlike SFDOORS.DAT, this format does not take the date of kNow, which would give 12-21-94.
    EXPECT_EQ(s.lastCallDate, "01-01-80");
}

TEST(Tribbs, LinesAreNotTrimmed) {
    const SessionInfo s = ReadTribbsBytes(WithLine(Fixture("tribbs/TRIBBS.SYS"), 2, " JOHN DOE"));
    EXPECT_EQ(s.userName, " JOHN DOE");
    EXPECT_EQ(s.userFirstName, "");  // the first blank is the leading one
    EXPECT_EQ(LineOf(WriteTribbs(s), 2), " JOHN DOE");

    EXPECT_EQ(ReadTribbsBytes(WithLine(Fixture("tribbs/TRIBBS.SYS"), 9, "SPRINGFIELD  ")).userCity,
              "SPRINGFIELD  ");
    // Blanks around a flag do not hide the Y, although blanks in text fields are kept.
    EXPECT_EQ(ReadTribbsBytes(WithLine(Fixture("tribbs/TRIBBS.SYS"), 6, " Y ")).ansiOn, -1);
}

TEST(Tribbs, LocalSpeedsAndSysopNames) {
    const std::string local = WithLine(WithLine(Fixture("tribbs/TRIBBS.SYS"), 13, "0"), 14, "0");
    const SessionInfo s = ReadTribbsBytes(local);
    EXPECT_EQ(s.connectSpeed, "LOCAL");
    EXPECT_EQ(s.lockedSpeed, "LOCAL");
    const std::string written = WriteTribbs(s);
    EXPECT_EQ(LineOf(written, 13), "0");
    EXPECT_EQ(LineOf(written, 14), "0");

    // A sysop name of one word replaces sysopName only.
    const SessionInfo one = ReadTribbsBytes(WithLine(Fixture("tribbs/TRIBBS.SYS"), 18, "OPERATOR"));
    EXPECT_EQ(one.sysopName, "OPERATOR");
    EXPECT_EQ(one.sysopFirstName, "SYSOP");
    EXPECT_EQ(one.sysopLastName, "JONES");

    // A lower-case y does not count as yes. It is read as 0 and therefore goes back as N, not as
    // the letter that was read.
    const SessionInfo lower = ReadTribbsBytes(WithLine(Fixture("tribbs/TRIBBS.SYS"), 6, "y"));
    EXPECT_EQ(lower.ansiOn, 0);
    EXPECT_EQ(LineOf(WriteTribbs(lower), 6), "N");
}

}  // namespace
}  // namespace dropfiles::testing
