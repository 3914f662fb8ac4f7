// DORINFOx.DEF, and GTUSER.BBS with its word rules and level codes.

#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"

namespace dropfiles::testing {
namespace {

// DORINFOx.DEF has no line for the logon time, so the session takes it from this clock: 16:20. The
// GTUSER.BBS tests count the minutes since logon up to it.
const text::CivilTime kNow{1994, 12, 21, 16, 20, 0, 0};

// The path matters although the bytes are passed in: the reader takes the node number from the
// file name, so dropFilePath has to be set before the call.
SessionInfo ReadDorinfoBytes(std::string_view bytes, std::string path = "D:\\BBS\\DORINFO1.DEF") {
    SessionInfo session;
    session.dropFilePath = std::move(path);
    ReadDorinfo(bytes, kNow, session);
    return session;
}

TEST(Dorinfo, ReadsTheFixture) {
    const SessionInfo s = ReadDorinfoBytes(Fixture("dorinfo/DORINFO1.DEF"));
    EXPECT_EQ(s.dropFileType, kDorinfoDef);
    EXPECT_EQ(s.dropBbsName, "HERBAL BBS");
    EXPECT_EQ(s.dropSysopFirstName, "SYSOP");
    EXPECT_EQ(s.dropSysopLastName, "JONES");
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.connectSpeed, "9600");
    EXPECT_EQ(s.lockedSpeed, "9600");
    EXPECT_EQ(s.userName, "JOHN PUBLIC");
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.minutesLeft, 45);
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.logonTime, "16:20");
    // The format has no line for the number of calls or the last call date, so the reader fills in
    // fixed values, 1 and 01-01-80.
    EXPECT_EQ(s.timesOn, 1);
    EXPECT_EQ(s.lastCallDate, "01-01-80");
    EXPECT_EQ(s.localScreenOn, -1);
}

// The digit before the extension is the node. Without a digit, or with 0, the node falls back to
// 1, so it is never 0 here. The last path shows that no directory is needed.
TEST(Dorinfo, NodeFromTheName) {
    const std::string bytes = Fixture("dorinfo/DORINFO1.DEF");
    EXPECT_EQ(ReadDorinfoBytes(bytes, "D:\\BBS\\DORINFO3.DEF").nodeNumber, 3);
    EXPECT_EQ(ReadDorinfoBytes(bytes, "D:\\BBS\\DORINFO.DEF").nodeNumber, 1);
    EXPECT_EQ(ReadDorinfoBytes(bytes, "DORINFO0.DEF").nodeNumber, 1);
}

TEST(Dorinfo, PortSpeedAndColourLines) {
    struct Case {
        const char* name;
        int line;
        const char* text;
        const char* connectSpeed;
        int localMode, colorOn;
        const char* writtenLine4;
    } cases[] = {
        {"COM0 is local", 4, "COM0", "LOCAL", 1, -1, "COM0"},
        {"LOCAL is local", 4, "LOCAL", "LOCAL", 1, -1, "COM0"},
        {"COM1", 4, "COM1", "9600", 0, -1, "COM1"},
        {"speed without a blank leaves it empty", 5, "57600", "", 0, -1, "COM2"},
        {"graphics 0", 10, "0", "9600", 0, 0, "COM2"},
        {"graphics 2", 10, "2", "9600", 0, -1, "COM2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionInfo s =
            ReadDorinfoBytes(WithLine(Fixture("dorinfo/DORINFO1.DEF"), c.line, c.text));
        EXPECT_EQ(s.connectSpeed, c.connectSpeed);
        EXPECT_EQ(s.localMode, c.localMode);
        EXPECT_EQ(s.colorOn, c.colorOn);
        const std::string written = WriteDorinfo(s);
        EXPECT_EQ(LineOf(written, 4), c.writtenLine4);
        EXPECT_EQ(LineOf(written, 10),
                  LineOf(WithLine(Fixture("dorinfo/DORINFO1.DEF"), c.line, c.text), 10));
    }
}

TEST(Dorinfo, NumbersGoBackWithTheirSignBlankAndAnEmptyLine13IsLeftOut) {
    SessionInfo s = ReadDorinfoBytes(WithLine(Fixture("dorinfo/DORINFO1.DEF"), 13, ""));
    s.timeLeft = 35;  // 45 at the start, 10 minutes in the door
    std::string written = WriteDorinfo(s);
    // The file read had 13 lines. The empty last one is dropped, not written as an empty line.
    EXPECT_EQ(LineCount(written), 12);
    // A number that is not negative gets a blank where the sign would stand, and a negative one
    // fills that place with its minus: " 110" but "-1".
    EXPECT_EQ(LineOf(written, 11), " 110");
    EXPECT_EQ(LineOf(written, 12), " 35");
    s.securityLevel = -1;
    EXPECT_EQ(LineOf(WriteDorinfo(s), 11), "-1");
}

TEST(Dorinfo, ARealHostsFile) {
    const SessionInfo s = ReadDorinfoBytes(Fixture("enigma/DORINFO1.DEF"));
    EXPECT_EQ(s.dropBbsName, "Lab BBS");
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.connectSpeed, "");  // "57600" alone on line 5
    EXPECT_EQ(s.userName, "caller caller");
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.minutesLeft, 546);
    EXPECT_EQ(LineOf(WriteDorinfo(s), 13), "-1");
}

// Takes one line without its CR LF and adds it. The clock is a parameter because minutesLeft
// depends on the time between the logon in the line and now.
SessionInfo ReadGtuserLine(std::string_view line, text::CivilTime now = kNow) {
    SessionInfo session;
    ReadGtuser(std::string(line) + "\r\n", now, session);
    return session;
}

TEST(Gtuser, ReadsTheFixture) {
    SessionInfo s;
    ReadGtuser(Fixture("gtuser/GTUSER.BBS"), kNow, s);
    EXPECT_EQ(s.dropFileType, kGtuserBbs);
    EXPECT_EQ(s.securityLevel, 52);
    EXPECT_EQ(s.userFirstName, "JOHN");
    EXPECT_EQ(s.userLastName, "PUBLIC");
    EXPECT_EQ(s.userName, "JOHN PUBLIC");
    EXPECT_EQ(s.lockedSpeed, "19200");
    EXPECT_EQ(s.connectSpeed, "2400");
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.lastCallDate, "12/20/94");
    EXPECT_EQ(s.logonTime, "16:10");
    EXPECT_EQ(s.minutesLeft, 35);  // the smaller of 60 and 45, less 10 minutes since logon
    EXPECT_EQ(s.localScreenOn, -1);
}

TEST(Gtuser, SecurityLevelCodes) {
    // The codes count down from 62 through digits, capitals and small letters, each group starting
    // where the last one ended: '9' is 62 - 9 = 53, 'Z' is 52 - 25 = 27, 'z' is 26 - 25 = 1. A
    // character outside the three groups gives 63.
    const std::pair<char, int> cases[] = {{'0', 62}, {'9', 53}, {'A', 52}, {'Z', 27},
                                          {'a', 26}, {'z', 1},  {'#', 63}, {'\0', 63}};
    for (const auto& [code, level] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GtuserSecurityLevel(code), level);
    }
    // The same code through the reader: the first character of the line sets the level.
    EXPECT_EQ(ReadGtuserLine("a JOHN PUBLIC X 2400 ANSI 12/20/94 60 45 16:10").securityLevel, 26);
}

TEST(Gtuser, WordRules) {
    struct Case {
        const char* line;
        const char* firstName;
        // A semicolon in the place of the last name gives a single blank, which differs from the
        // empty string of a line that ends before that word.
        const char* lastName;
        // Filled only when the speed word has a comma: "38400,LOCAL" splits into the locked speed
        // and the connect speed. Without a comma the whole word is the connect speed and this
        // stays empty.
        const char* locked;
        const char* connect;
        const char* lastCall;
        int localMode;
    } cases[] = {
        {"A JOHN ; X 2400 ANSI 12/20/94 60 45 16:10", "JOHN", " ", "", "2400", "12/20/94", 0},
        {"A JOHN PUBLIC X LOCAL ANSI 12/20/94 60 45 16:10", "JOHN", "PUBLIC", "", "LOCAL",
         "12/20/94", 1},
        {"A JOHN PUBLIC X 38400,LOCAL ANSI 12/20/94 60 45 16:10", "JOHN", "PUBLIC", "38400",
         "LOCAL", "12/20/94", 1},
        // The blank that ends word 7 is searched from its second character on.
        {"A JOHN PUBLIC X 2400 ANSI  12/20/94 60 45 16:10", "JOHN", "PUBLIC", "", "2400",
         "12/20/94", 0},
        // Fewer words than nine: the last one runs to the end, the rest are empty.
        {"A JOHN PUBLIC X 2400", "JOHN", "PUBLIC", "", "2400", "", 0},
        {"A JOHN", "JOHN", "", "", "", "", 0},
        {"A", "", "", "", "", "", 0},
        {"", "", "", "", "", "", 0},
        {"A JOHN PUBLIC X 2400 ANSI 1", "JOHN", "PUBLIC", "", "2400", "1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const SessionInfo s = ReadGtuserLine(c.line);
        // A short or empty line is no error: the reader returns normally and leaves the words it
        // did not find empty.
        EXPECT_EQ(s.userFirstName, c.firstName);
        EXPECT_EQ(s.userLastName, c.lastName);
        EXPECT_EQ(s.lockedSpeed, c.locked);
        EXPECT_EQ(s.connectSpeed, c.connect);
        EXPECT_EQ(s.lastCallDate, c.lastCall);
        EXPECT_EQ(s.localMode, c.localMode);
    }
}

TEST(Gtuser, MinutesLeftCountFromTheLogonAcrossMidnight) {
    const std::string line = "A JOHN PUBLIC X 2400 ANSI 12/20/94 60 45 23:55";
    // From 23:55 to 00:05 is 10 minutes, so the smaller limit 45 becomes 35. A plain difference of
    // the minutes of the day would be 5 - 1435 = -1430 and would add time.
    EXPECT_EQ(ReadGtuserLine(line, {1994, 12, 22, 0, 5, 0, 0}).minutesLeft, 35);
    // At the very minute of logon nothing is taken off, and the smaller of 60 and 45 remains.
    EXPECT_EQ(ReadGtuserLine(line, {1994, 12, 21, 23, 55, 0, 0}).minutesLeft, 45);
}

}  // namespace
}  // namespace dropfiles::testing
