// DOOR32.SYS: the file a real Linux host wrote, each line type by hand, the emulations, and
// the end of the visit, which leaves the file as the host wrote it.

#include <gtest/gtest.h>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"

namespace dropfiles::testing {
namespace {

// A fixed clock. The file has no line for the logon time, so the reader takes it from here and
// logonTime becomes "16:20".
const text::CivilTime kNow{1994, 12, 21, 16, 20, 0, 0};

SessionInfo ReadBytes(std::string_view bytes) {
    SessionInfo session;
    ReadDoor32Sys(bytes, kNow, session);
    return session;
}

// Eleven lines, CR LF.
std::string Door32(const std::string& type, const std::string& handle,
                   const std::string& emulation = "1") {
    // In order: type, handle, speed, board, user record number, real name, alias, security level,
    // minutes left, emulation and node. Only the first two and the emulation vary between tests.
    return type + "\r\n" + handle +
           "\r\n38400\r\nMy BBS 1.0\r\n12\r\nMARY ANN SMITH\r\nmary\r\n110\r\n45\r\n" + emulation +
           "\r\n3\r\n";
}

TEST(Door32Sys, ReadsWhatALinuxHostWrote) {
    const SessionInfo s = ReadBytes(Fixture("enigma/door32.sys"));
    EXPECT_EQ(s.dropFileType, kDoor32Sys);
    EXPECT_EQ(s.commType, 2);
    EXPECT_EQ(s.commHandle, -1);
    // The file has a single speed line, which fills both the connect speed and the locked speed.
    EXPECT_EQ(s.connectSpeed, "115200");
    EXPECT_EQ(s.lockedSpeed, "115200");
    EXPECT_EQ(s.dropBbsName, "Lab BBS");
    EXPECT_EQ(s.userRecordNumber, 2);
    EXPECT_EQ(s.userName, "Carl Caller");
    EXPECT_EQ(s.userAlias, "caller");
    EXPECT_EQ(s.securityLevel, 30);
    EXPECT_EQ(s.minutesLeft, 546) << "the host's constant: the door's time comes from here";
    EXPECT_EQ(s.graphicsMode, "1");
    EXPECT_EQ(s.ansiOn, -1);
    EXPECT_EQ(s.colorOn, -1);
    EXPECT_EQ(s.nodeNumber, 1);
    EXPECT_EQ(s.comPort, 0);
    EXPECT_EQ(s.localScreenOn, -1);
    EXPECT_EQ(s.logonTime, "16:20");
}

// Type 0 overrides the speed line, so 38400 in the file reads as LOCAL. Only type 1 gets a serial
// port number. An empty handle gives -1, the value for stdio, and not 0, which could pass for a
// descriptor. The last case stops after three lines, and the missing ones do no harm.
TEST(Door32Sys, EachTypeOfLine) {
    struct Case {
        const char* name;
        std::string bytes;
        int commType, commHandle;
        const char* connectSpeed;
        int comPort;
    } cases[] = {
        {"local", Door32("0", "0"), 0, 0, "LOCAL", 0},
        {"serial on a descriptor", Door32("1", "4"), 1, 4, "38400", 1},
        {"telnet on a descriptor", Door32("2", "7"), 2, 7, "38400", 0},
        {"telnet on stdio", Door32("2", "-1"), 2, -1, "38400", 0},
        {"a handle line left empty", Door32("2", ""), 2, -1, "38400", 0},
        {"blanks around the lines", " 2 \r\n 9 \r\n 2400 \r\n", 2, 9, "2400", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionInfo s = ReadBytes(c.bytes);
        EXPECT_EQ(s.commType, c.commType);
        EXPECT_EQ(s.commHandle, c.commHandle);
        EXPECT_EQ(s.connectSpeed, c.connectSpeed);
        EXPECT_EQ(s.comPort, c.comPort);
    }
    EXPECT_EQ(ReadBytes(Door32("2", "7")).userAlias, "mary");
}

TEST(Door32Sys, EmulationsThatSpeakAnsi) {
    struct Case {
        const char* emulation;
        int ansiOn;
    } cases[] = {{"0", 0}, {"1", -1}, {"2", 0}, {"3", -1}, {"4", -1}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emulation);
        const SessionInfo s = ReadBytes(Door32("2", "-1", c.emulation));
        EXPECT_EQ(s.ansiOn, c.ansiOn);
        // Colour has no line of its own and follows ANSI. graphicsMode keeps the emulation as
        // text, even when it is empty.
        EXPECT_EQ(s.colorOn, c.ansiOn);
        EXPECT_EQ(s.graphicsMode, c.emulation);
    }
}

using Door32SysFile = DropFileTest;

TEST_F(Door32SysFile, FoundInAnyCaseAndNeverWrittenBack) {
    // Installed in lower case but asked for in upper case below, which matters where file names
    // are case-sensitive.
    Install("enigma/door32.sys", "door32.sys");
    SessionInfo session = Read("DOOR32.SYS");
    EXPECT_EQ(session.dropFileType, kDoor32Sys);
    // A comPort of 0 does not make this caller local, as it does in CALLINFO.BBS; here the type
    // line decides.
    EXPECT_EQ(session.localMode, 0);
    // Changes the session first, so that a writer which did touch the file would have different
    // minutes to put in it.
    SpendMinutes(session, 20);
    WriteDropFile(session, Context());
    EXPECT_EQ(ReadFile(dir_ / "door32.sys"), Fixture("enigma/door32.sys"));
}

}  // namespace
}  // namespace dropfiles::testing
