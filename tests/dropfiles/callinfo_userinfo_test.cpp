// CALLINFO.BBS with its speed codes, and USERINFO.DAT over the DOOR.SYS beside it.

#include <gtest/gtest.h>

#include <functional>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"

namespace dropfiles::testing {
namespace {

// Starts from an untouched session, so nothing carries over from one reading to the next.
SessionInfo ReadCallinfoBytes(std::string_view bytes) {
    SessionInfo session;
    ReadCallinfo(bytes, session);
    return session;
}

TEST(Callinfo, ReadsTheFixture) {
    const SessionInfo s = ReadCallinfoBytes(Fixture("callinfo/CALLINFO.BBS"));
    EXPECT_EQ(s.dropFileType, kCallinfoBbs);
    EXPECT_EQ(s.userName, "JOHN Q PUBLIC");
    EXPECT_EQ(s.connectSpeed, "2400");
    EXPECT_EQ(s.securityLevel, 110);
    EXPECT_EQ(s.minutesLeft, 60);
    // colorOn, errorCorrected and localScreenOn hold -1 for yes, while localMode uses 1.
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.userRecordNumber, 17);
    EXPECT_EQ(s.logonTime, "16:05");
    // Minutes since midnight: 16 * 60 + 5 = 965.
    EXPECT_EQ(s.logonMinute, 965);
    EXPECT_EQ(s.lastCallDate, "12-21-94");
    EXPECT_EQ(s.timesOn, 42);
    EXPECT_EQ(s.comPort, 2);
    EXPECT_EQ(s.lockedSpeed, "38400");
    EXPECT_EQ(s.errorCorrected, -1);  // line 33 mentions MNP
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.localScreenOn, -1);
}

// The session holds the speed and not the code, so the writer must translate back: "3" reads as
// 9600, and 9600 is written as "3". Code 5 stands for a local caller and sets localMode as well.
// An empty line is not taken for code 0; it stays empty both ways.
TEST(Callinfo, SpeedCodesReadAndWrittenBack) {
    struct Case {
        const char* code;
        const char* speed;
        int localMode;
    } cases[] = {
        {"0", "2400", 0},  {"1", "300", 0},   {"2", "1200", 0}, {"3", "9600", 0},
        {"4", "19200", 0}, {"5", "LOCAL", 1}, {"6", "6", 0},  // not a code: kept as it is
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const SessionInfo s =
            ReadCallinfoBytes(WithLine(Fixture("callinfo/CALLINFO.BBS"), 2, c.code));
        EXPECT_EQ(s.connectSpeed, c.speed);
        EXPECT_EQ(s.localMode, c.localMode);
        EXPECT_EQ(LineOf(WriteCallinfo(s), 2), c.code);
    }
}

TEST(Callinfo, EdgeCasesOfSingleLines) {
    struct Case {
        const char* name;
        int line;
        const char* text;
        // Gets the session as read and the file written from it, so a case can check both what was
        // understood and what goes back.
        std::function<void(const SessionInfo&, const std::string& written)> check;
    } cases[] = {
        {"port COM0 is local, so the code goes back as 5", 29, "COM0",
         [](const SessionInfo& s, const std::string& w) {
             EXPECT_EQ(s.comPort, 0);
             EXPECT_EQ(s.connectSpeed, "LOCAL");
             EXPECT_EQ(LineOf(w, 2), "5");
         }},
        {"line 28 local in any case", 28, "local",
         [](const SessionInfo& s, const std::string& w) {
             // The word is recognised without regard to case, yet goes back exactly as it stood.
             EXPECT_EQ(s.localMode, 1);
             EXPECT_EQ(s.connectSpeed, "LOCAL");
             EXPECT_EQ(LineOf(w, 28), "local");
         }},
        {"the whole date line goes back", 18, "12/21/94 18:03",
         [](const SessionInfo& s, const std::string& w) {
             // The session's date drops the time and turns slashes into dashes, so the line cannot
             // be rebuilt from it; the original text has to be kept for writing.
             EXPECT_EQ(s.lastCallDate, "12-21-94");
             EXPECT_EQ(LineOf(w, 18), "12/21/94 18:03");
         }},
        {"colour in lower case is off", 6, "color",
         [](const SessionInfo& s, const std::string& w) {
             EXPECT_EQ(s.colorOn, 0);
             EXPECT_EQ(LineOf(w, 6), "color");
         }},
        {"node below 1 gives 1", 35, "0",
         [](const SessionInfo& s, const std::string&) { EXPECT_EQ(s.nodeNumber, 1); }},
        {"node 3", 35, "3",
         [](const SessionInfo& s, const std::string& w) {
             EXPECT_EQ(s.nodeNumber, 3);
             EXPECT_EQ(LineOf(w, 35), "3");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionInfo s =
            ReadCallinfoBytes(WithLine(Fixture("callinfo/CALLINFO.BBS"), c.line, c.text));
        c.check(s, WriteCallinfo(s));
    }
}

TEST(Callinfo, AThirtyLineFileComesBackWithThirtySixLines) {
    // The cut removes the lines for the locked speed, error correction and the node. Reading still
    // succeeds and falls back to an empty speed, 0 and node 1.
    SessionInfo s = ReadCallinfoBytes(FirstLines(Fixture("callinfo/CALLINFO.BBS"), 30));
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.lockedSpeed, "");
    EXPECT_EQ(s.errorCorrected, 0);
    const std::string written = WriteCallinfo(s);
    ASSERT_EQ(LineCount(written), 36);
    // The writer fills the file up to its full length: the added lines are empty except 35, which
    // gets the default node.
    for (int n = 31; n <= 36; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(LineOf(written, n), n == 35 ? "1" : "");
    }
}

TEST(Userinfo, ReplacesWhatDoorSysGave) {
    SessionInfo s;
    // DOOR.SYS has to be read first, because USERINFO.DAT is laid over the same session and its
    // values, the file type included, must win.
    ReadDoorSys(Fixture("door_sys/DOOR.SYS"), {1994, 12, 21, 16, 20, 0, 0}, s);
    ReadUserinfo(Fixture("userinfo/USERINFO.DAT"), s);
    EXPECT_EQ(s.dropFileType, kUserinfoDat);
    EXPECT_EQ(s.connectSpeed, "9600");
    EXPECT_EQ(s.errorCorrected, -1);
    // The clock passed in above says 16:20, so this is not the time of reading.
    EXPECT_EQ(s.logonTime, "16:05");
    EXPECT_EQ(s.minutesLeft, 45);
    EXPECT_EQ(s.userAlias, "DOC");
    EXPECT_EQ(s.lastScanDate, "12-20-94");

    // Only ten lines: the alias DOOR.SYS gave is emptied.
    SessionInfo shortFile;
    ReadDoorSys(Fixture("door_sys/DOOR.SYS"), {1994, 12, 21, 16, 20, 0, 0}, shortFile);
    ReadUserinfo(FirstLines(Fixture("userinfo/USERINFO.DAT"), 10), shortFile);
    EXPECT_EQ(shortFile.userAlias, "");
    EXPECT_EQ(shortFile.lastScanDate, "");
    // Ten lines were read, but the file is written at its full nineteen.
    const std::string written = WriteUserinfo(shortFile);
    EXPECT_EQ(LineCount(written), 19);
    EXPECT_EQ(LineOf(written, 13), "0");  // a missing kept number goes back as 0
}

TEST(Userinfo, KeptNumbersGoBackAsNumbers) {
    SessionInfo s;
    // Only the leading number is kept: "110 points" becomes 110, and the word is lost on writing.
    ReadUserinfo(WithLine(Fixture("userinfo/USERINFO.DAT"), 10, "110 points"), s);
    s.timeLeft = 30;
    const std::string written = WriteUserinfo(s);
    EXPECT_EQ(LineOf(written, 10), "110");
    EXPECT_EQ(LineOf(written, 8), "30");
    // logonTime holds only hours and minutes, so the seconds must come from the line kept at
    // reading.
    EXPECT_EQ(LineOf(written, 6), "16:05:12");
}

}  // namespace
}  // namespace dropfiles::testing
