// DOOR.SYS: the fields of its 52 lines, its length classes and the lines it keeps.

#include <gtest/gtest.h>

#include <functional>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"

namespace dropfiles::testing {
namespace {

const text::CivilTime kNow{1994, 12, 21, 16, 20, 0, 0};

SessionInfo ReadBytes(std::string_view bytes) {
    SessionInfo session;
    ReadDoorSys(bytes, kNow, session);
    return session;
}

TEST(DoorSys, ReadsEveryFieldOfAFullFile) {
    const SessionInfo s = ReadBytes(Fixture("door_sys/DOOR.SYS"));
    EXPECT_EQ(s.dropFileType, kDoorSys);
    EXPECT_EQ(s.comPortText, "COM2:");
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.connectSpeed, "14400");
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.lockedSpeed, "38400");
    // Yes and no are held as -1 and 0 in the session, here and in the other switch fields, so a
    // comparison with 1 would miss a yes.
    EXPECT_EQ(s.localScreenOn, -1);
    EXPECT_EQ(s.printerOn, 0);
    EXPECT_EQ(s.pageBell, -1);
    EXPECT_EQ(s.callerAlarm, -1);
    EXPECT_EQ(s.userName, "JOHN Q PUBLIC");
    EXPECT_EQ(s.userCity, "SPRINGFIELD, IL");
    EXPECT_EQ(s.homePhone, "217-555-1212");
    EXPECT_EQ(s.dataPhone, "217-555-3434");
    EXPECT_EQ(s.password, "SECRET");
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.timesOn, 42);
    // The last call date is brought to hyphens and a two-digit year, while the expiration, birth
    // and scan dates below keep their slashes.
    EXPECT_EQ(s.lastCallDate, "12-21-94");
    EXPECT_EQ(s.minutesLeft, 60);
    EXPECT_EQ(s.graphicsMode, "GR");
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.screenLines, 24);
    EXPECT_EQ(s.expertMode, "N");
    EXPECT_EQ(s.conferences, "1,2,3");
    EXPECT_EQ(s.lastConference, "1");
    EXPECT_EQ(s.expirationDate, "12/31/99");
    EXPECT_EQ(s.userRecordNumber, 17);
    EXPECT_EQ(s.protocol, "Z");
    EXPECT_EQ(s.uploads, 3);
    EXPECT_EQ(s.downloads, 25);
    EXPECT_EQ(s.downloadKToday, 120);
    EXPECT_EQ(s.downloadKLimit, 2048);
    EXPECT_EQ(s.birthDate, "01/15/60");
    EXPECT_EQ(s.dropSysopName, "SYSOP JONES");
    EXPECT_EQ(s.userAlias, "DOC");
    EXPECT_EQ(s.errorCorrected, -1);
    EXPECT_EQ(s.defaultColor, 7);
    EXPECT_EQ(s.timeCredits, 0);
    EXPECT_EQ(s.lastScanDate, "12/20/94");
    EXPECT_EQ(s.logonTime, "16:05");
    // Derived from the text above: 16 * 60 + 5 = 965.
    EXPECT_EQ(s.logonMinute, 965);
    EXPECT_EQ(s.maxDailyFiles, 50);
    EXPECT_EQ(s.filesToday, 2);
    EXPECT_EQ(s.uploadK, 300);
    EXPECT_EQ(s.downloadK, 1500);
    EXPECT_EQ(s.userComment, "Likes herbal tea");
    EXPECT_EQ(s.doorsOpened, 3);
    EXPECT_EQ(s.messagesLeft, 11);
}

// Each case puts one changed line into the full file, so the other 51 lines stay valid and the
// checked field can differ only because of that line.
TEST(DoorSys, EdgeCasesOfSingleLines) {
    // Has to outlive the table, which holds a bare pointer from c_str(). Of its 100,000 characters
    // the reader keeps 255.
    const std::string longName(100'000, 'N');
    struct Case {
        const char* name;
        int line;
        // Number lines are read leniently: "1 5x" gives 15 because the blank is skipped and
        // reading ends at the x, "99999" stops at 32767, and "24.5" goes to the even neighbour 24.
        // Words are stricter: a lower-case "y" counts as no.
        const char* text;
        std::function<void(const SessionInfo&)> check;
    } cases[] = {
        {"port COM0: is local", 1, "COM0:",
         [](const SessionInfo& s) {
             EXPECT_EQ(s.comPort, 0);
             EXPECT_EQ(s.localMode, 1);
             EXPECT_EQ(s.connectSpeed, "LOCAL");
         }},
        {"port LOCAL in any case becomes COM0:", 1, "local",
         [](const SessionInfo& s) {
             // The port text itself is rewritten, so a writer that uses it puts out COM0: and not
             // the word that was read.
             EXPECT_EQ(s.comPortText, "COM0:");
             EXPECT_EQ(s.comPort, 0);
             EXPECT_EQ(s.connectSpeed, "LOCAL");
         }},
        {"port 16 is out of range", 1,
         "COM16:", [](const SessionInfo& s) { EXPECT_EQ(s.comPort, 0); }},
        {"port 15", 1, "COM15", [](const SessionInfo& s) { EXPECT_EQ(s.comPort, 15); }},
        {"date with slashes", 17, "12/21/94",
         [](const SessionInfo& s) { EXPECT_EQ(s.lastCallDate, "12-21-94"); }},
        {"date with a four-digit year", 17, "12-21-1994",
         [](const SessionInfo& s) { EXPECT_EQ(s.lastCallDate, "12-21-94"); }},
        {"no date", 17, "", [](const SessionInfo& s) { EXPECT_EQ(s.lastCallDate, ""); }},
        {"graphics in lower case", 20, "gr",
         [](const SessionInfo& s) {
             // The text is raised to upper case before it decides the colour: "gr" and "RIP" turn
             // colour on, "NG" turns it off.
             EXPECT_EQ(s.graphicsMode, "GR");
             EXPECT_EQ(s.colorOn, -1);
         }},
        {"RIP graphics", 20, "RIP", [](const SessionInfo& s) { EXPECT_EQ(s.colorOn, -1); }},
        {"no graphics", 20, "NG", [](const SessionInfo& s) { EXPECT_EQ(s.colorOn, 0); }},
        {"yes in lower case is no", 38, "y",
         [](const SessionInfo& s) { EXPECT_EQ(s.errorCorrected, 0); }},
        {"a trailing blank", 15, "110 ",
         [](const SessionInfo& s) { EXPECT_EQ(s.securityLevel, 110); }},
        {"number with text after it", 16, "1 5x",
         [](const SessionInfo& s) { EXPECT_EQ(s.timesOn, 15); }},
        {"number beyond 16 bits saturates", 19, "99999",
         [](const SessionInfo& s) { EXPECT_EQ(s.minutesLeft, 32767); }},
        {"half rounds to even", 21, "24.5",
         [](const SessionInfo& s) { EXPECT_EQ(s.screenLines, 24); }},
        {"logon time from the clock", 44, "",
         [](const SessionInfo& s) {
             EXPECT_EQ(s.logonTime, "16:20");
             EXPECT_EQ(s.logonMinute, 980);
         }},
        {"logon time with one-digit hour", 44, "9:05",
         [](const SessionInfo& s) { EXPECT_EQ(s.logonMinute, 545); }},
        {"a name longer than any line is cut", 10, longName.c_str(),
         [](const SessionInfo& s) { EXPECT_EQ(s.userName, std::string(255, 'N')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is loaded again for each case, so a line changed by one case is back to
        // normal in the next.
        c.check(ReadBytes(WithLine(Fixture("door_sys/DOOR.SYS"), c.line, c.text)));
    }
}

TEST(DoorSys, LocalPortGoesBackAsCom0AndTheSpeedLineAsItCame) {
    SessionInfo s =
        ReadBytes(WithLine(WithLine(Fixture("door_sys/DOOR.SYS"), 1, "LOCAL"), 2, "Local"));
    const std::string written = WriteDoorSys(s);
    EXPECT_EQ(LineOf(written, 1), "COM0:");
    EXPECT_EQ(LineOf(written, 2), "Local");
    EXPECT_EQ(s.connectSpeed, "LOCAL");
}

TEST(DoorSys, KeepsItsLengthClass) {
    const std::string full = Fixture("door_sys/DOOR.SYS");
    struct Case {
        const char* name;
        std::string bytes;
        int linesWritten;
    } cases[] = {
        {"52 lines", full, 52},
        {"31 lines come back with 32", FirstLines(full, 31), 32},
        {"32 lines", FirstLines(full, 32), 32},
        {"empty line 33", WithLine(full, 33, ""), 32},
        {"empty line 34", WithLine(full, 34, ""), 33},
        {"no lines at all", "", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = WriteDoorSys(ReadBytes(c.bytes));
        EXPECT_EQ(LineCount(written), c.linesWritten);
        // The last line needs its CR LF too. Taking the last two bytes relies on the output not
        // being empty, which the 32-line minimum ensures.
        EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    }
    // A 31-line file has no birth date: line 32 goes back empty.
    const SessionInfo shortFile = ReadBytes(FirstLines(full, 31));
    EXPECT_EQ(shortFile.birthDate, "");
    EXPECT_EQ(shortFile.userAlias, "");
    EXPECT_EQ(shortFile.messagesLeft, 0);
    EXPECT_EQ(LineOf(WriteDoorSys(shortFile), 32), "");
}

TEST(DoorSys, WritesTheVisitAndTheKeptLines) {
    SessionInfo s = ReadBytes(WithLine(
        WithLine(WithLine(Fixture("door_sys/DOOR.SYS"), 15, "110 "), 3, "8 data bits"), 24, "1"));
    s.timeLeft = 45;  // 60 at the start, 15 minutes in the door
    s.printerOn = -1;
    // The line was read as "110 ". Once the value differs, the new number is written and the kept
    // text with its blank is dropped.
    s.securityLevel = -5;
    const std::string written = WriteDoorSys(s);
    EXPECT_EQ(LineOf(written, 19), "45");
    EXPECT_EQ(LineOf(written, 7), "Y");
    EXPECT_EQ(LineOf(written, 15), "-5");
    EXPECT_EQ(LineOf(written, 3), "8");  // a kept number goes back as the number
    EXPECT_EQ(LineOf(written, 18), "3600");
    EXPECT_EQ(LineOf(written, 45), "15:10");
}

TEST(DoorSys, ARealHostsFile) {
    const SessionInfo s = ReadBytes(Fixture("enigma/DOOR.SYS"));
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.connectSpeed, "57600");
    EXPECT_EQ(s.userName, "Carl Caller");
    EXPECT_EQ(s.lastCallDate, "12-22-26");
    EXPECT_EQ(s.minutesLeft, 256);
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.userAlias, "caller");
    EXPECT_EQ(s.logonTime, "01:40");
    // This field is wider than the 16-bit ones: minutesLeft would have stopped at 32767.
    EXPECT_EQ(s.downloadKLimit, 999999);
    EXPECT_EQ(LineCount(WriteDoorSys(s)), 52);
}

}  // namespace
}  // namespace dropfiles::testing
