// Choosing the reader by the drop file's name, the notices when the door refuses the file,
// and the rules every reader ends with.

#include <gtest/gtest.h>

#include "dropfiles/drop_file.h"
#include "dropfiles/drop_file_fixture.h"

namespace dropfiles::testing {
namespace {

TEST(SelectDropFile, ComparesTheRightEndOfThePathInOrder) {
    // The path is compared by its last characters and without regard to case. DORINFO1.DEF has 12
    // characters and DORINFO.DEF 11, so one character may stand between the name and the
    // extension, but not two.
    struct Case {
        const char* path;
        DropFileType type;
    } cases[] = {
        {"D:\\PCB\\PCBOARD.SYS", kPcboardSys},
        {"D:\\PCB\\USERS.SYS", kUsersSys},
        {"D:\\BBS\\DOOR.SYS", kDoorSys},
        {"D:\\BBS\\XDOOR.SYS", kDoorSys},  // only the right end counts
        {"/HOME/BBS/NODE1/DOOR.SYS", kDoorSys},
        {"C:\\RA\\CALLINFO.BBS", kCallinfoBbs},
        {"D:\\BBS\\DORINFO1.DEF", kDorinfoDef},
        {"D:\\BBS\\DORINFO.DEF", kDorinfoDef},
        {"D:\\BBS\\DORINFO12.DEF", kNoDropFile},  // its last 12 characters miss "DORINFO"
        {"C:\\SF\\SFDOORS.DAT", kSfdoorsDat},
        {"D:\\WC\\USERINFO.DAT", kUserinfoDat},
        {"C:\\GT\\GTUSER.BBS", kGtuserBbs},
        {"C:\\TRI\\TRIBBS.SYS", kTribbsSys},
        {"D:\\BBS\\DROP.TXT", kNoDropFile},
        {"/HOME/BBS/DOOR32.SYS", kDoor32Sys},
        {"/home/bbs/node1/door.sys", kDoorSys},  // a DROPFILE setting keeps its case
        {"", kNoDropFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SelectDropFile(c.path), c.type);
    }
}

// What the door asks of a type, answered by its row in the table of formats.
TEST(DropFileFormats, TheQuestionsTheDoorAsksOfAType) {
    struct Case {
        DropFileType type;
        const char* name;
        // The first is true for the two files that work with the PCBoard records. The second is
        // false for GTUSER.BBS and DOOR32.SYS, which are read but not written back.
        bool pcboard, writesBack;
    } cases[] = {
        {kPcboardSys, "PCBOARD.SYS", true, true},    {kUsersSys, "USERS.SYS", true, true},
        {kDoorSys, "DOOR.SYS", false, true},         {kCallinfoBbs, "CALLINFO.BBS", false, true},
        {kDorinfoDef, "DORINFOx.DEF", false, true},  {kSfdoorsDat, "SFDOORS.DAT", false, true},
        {kUserinfoDat, "USERINFO.DAT", false, true}, {kGtuserBbs, "GTUSER.BBS", false, false},
        {kTribbsSys, "TRIBBS.SYS", false, true},     {kDoor32Sys, "DOOR32.SYS", false, false},
    };
    // A format added to the table without a row here fails at this point, so its answers cannot go
    // untested.
    ASSERT_EQ(DropFileFormats().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsDropFileFormat(c.type));
        EXPECT_EQ(DropFileTypeName(c.type), c.name);
        EXPECT_EQ(IsPcboardKind(c.type), c.pcboard);
        EXPECT_EQ(WritesBack(c.type), c.writesBack);
    }
    // Start-up stopped before a drop file was read, or a value no row has.
    for (int none : {0, 5, 12, -1}) {
        SCOPED_TRACE(none);
        // The cast makes values that no row of the table has. The questions must still answer,
        // with no and an empty name, because they can be asked when no drop file was read.
        const auto type = static_cast<DropFileType>(none);
        EXPECT_FALSE(IsDropFileFormat(type));
        EXPECT_EQ(DropFileTypeName(type), "");
        EXPECT_FALSE(IsPcboardKind(type));
        EXPECT_FALSE(WritesBack(type));
    }
}

using ReadDropFileTest = DropFileTest;

TEST_F(ReadDropFileTest, AnUnknownNameIsRefusedWithTheConfigurationNotice) {
    SessionInfo session = StartUp("D:\\BBS\\DROP.TXT");
    try {
        ReadDropFile(session, Context());
        // Without this, a read that returned normally would pass the test, since the checks all
        // stand in the handler.
        FAIL() << "read a drop file of no known kind";
    } catch (const ConfigurationError& e) {
        // The message holds the resolved path, which depends on the temporary directory and the
        // platform, so the expected text is built with the same function the message is compared
        // against.
        const std::string path = ResolveDropFilePath(Context(), "D:\\BBS\\DROP.TXT").string();
        EXPECT_EQ(std::string(e.what()),
                  "cannot use " + path +
                      ": not the name of a drop file the door reads (DOOR.SYS, DORINFOx.DEF, ...)");
        // Reported as any failure is.
        EXPECT_EQ(e.Code(), std::errc::invalid_argument);
        // The empty line first, then the three lines, for 3 seconds.
        EXPECT_EQ(e.GetNotice().text,
                  "\r\n"
                  "Configuration error!  You must specify the path to one of the following:\r\n"
                  "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
                  "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS\r\n");
        // One second less than the notice for a file that cannot be read.
        EXPECT_EQ(e.GetNotice().seconds, 3);
    }
}

TEST_F(ReadDropFileTest, AMissingFileFailsWithTheReadersLineAndTheRedNotice) {
    // The directory is empty in this test, so each read fails on the first file it tries to open.
    // The line tells which reader gave up.
    struct Case {
        const char* path;
        int line;
    } cases[] = {
        {"CALLINFO.BBS", 20}, {"DOOR.SYS", 30},     {"DORINFO1.DEF", 40},
        {"GTUSER.BBS", 45},   {"PCBOARD.SYS", 50},  {"TRIBBS.SYS", 73},
        {"SFDOORS.DAT", 120}, {"USERINFO.DAT", 30},  // the DOOR.SYS beside it is read first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SessionInfo session = StartUp(c.path);
        try {
            ReadDropFile(session, Context());
            FAIL() << "read a missing file";
        } catch (const DropFileError& e) {
            // A missing PCBOARD.SYS gets the general notice like the others. Its own text, "Error
            // reading PCBOARD.SYS", belongs to a file that is there but too short.
            EXPECT_EQ(e.Code(), std::errc::no_such_file_or_directory);
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.GetNotice().text, "Error reading System File!!");
            EXPECT_EQ(e.GetNotice().seconds, 4);
            // The string_view makes this a comparison of text. Two plain char pointers would be
            // compared by address.
            const std::string name =
                std::string_view(c.path) == "USERINFO.DAT" ? "DOOR.SYS" : c.path;
            EXPECT_EQ(e.Path(), dir_ / name);
        }
    }
}

// A drop file whose first lines are another format's, or hold no port or comm type, is refused
// before it is read: the message names the line, what it holds and the format it looks like.
TEST_F(ReadDropFileTest, AFileOfTheWrongShapeIsRefusedNamingTheLine) {
    const std::string door32Tail =
        "38400\r\nLab BBS\r\n2\r\nMary Smith\r\nmary\r\n30\r\n546\r\n1\r\n1\r\n";
    const std::string doorSys = Fixture("door_sys/DOOR.SYS");
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // after the path; empty: the file is read
        int line = 0;
    };
    const Case cases[] = {
        {"DOOR32.SYS", doorSys,
         ": line 1 holds \"COM2:\", not a comm type (0, 1 or 2): is this a DOOR.SYS?", 32},
        {"door32.sys", "2\r\nCOM1\r\n" + door32Tail, ": line 2 holds \"COM1\", not a handle number",
         32},
        {"door32.sys", "telnet\r\n-1\r\n" + door32Tail,
         ": line 1 holds \"telnet\", not a comm type (0, 1 or 2)", 32},
        {"door32.sys", "2\r\n", ": line 2 holds nothing, not a handle number", 32},
        {"DOOR.SYS", "2\r\n-1\r\n" + door32Tail,
         ": line 1 holds \"2\", not a port (COMn: or LOCAL): is this a DOOR32.SYS?", 30},
        {"DOOR.SYS", "\x1b[2J" + std::string(60, 'x') + "\r\n",
         ": line 1 holds \"?[2J" + std::string(36, 'x') + "...\", not a port (COMn: or LOCAL)", 30},
        {"DOOR.SYS", WithLine(doorSys, 1, "local"), ""},
        {"DOOR.SYS", WithLine(doorSys, 1, "  com12  "), ""},
        {"DOOR.SYS", WithLine(doorSys, 1, "COM0:"), ""},
        {"door32.sys", "0\r\n-1\r\n" + door32Tail, ""},
        {"door32.sys", " 1 \r\n 17 \r\n" + door32Tail, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        WriteFile(dir_ / c.name, c.bytes);
        SessionInfo session = StartUp(c.name);
        try {
            ReadDropFile(session, Context());
            EXPECT_EQ(c.message, "") << "read";
        } catch (const ConfigurationError& e) {
            EXPECT_EQ(std::string(e.what()), (dir_ / c.name).string() + c.message);
            EXPECT_EQ(e.Code(), std::errc::illegal_byte_sequence);
            EXPECT_EQ(e.Line(), c.line);
        }
        std::filesystem::remove(dir_ / c.name);
    }
}

// Binary is a NUL or a file mostly of control bytes; a control byte in a line is text, as BBS
// user fields carry colour and pipe codes.
TEST_F(ReadDropFileTest, OnlyANulOrMostlyControlBytesIsBinary) {
    const std::string doorSys = Fixture("door_sys/DOOR.SYS");
    struct Case {
        std::string bytes;
        std::string refused;  // the end of the message; empty: read
    } cases[] = {
        {WithLine(doorSys, 10, "JOHN \x01Q PUBLIC"), ""},
        {WithLine(doorSys, 40, "comment \x03 with ^C"), ""},
        {WithLine(doorSys, 10, std::string("JOHN\0Q", 6)),
         "(byte 0 at offset " + std::to_string(doorSys.find("JOHN Q") + 4) + ")"},
        {"COM1:\r\n" + std::string(40, '\x01'), "(byte 1 at offset 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        WriteFile(dir_ / "DOOR.SYS", c.bytes);
        SessionInfo session = StartUp("DOOR.SYS");
        try {
            ReadDropFile(session, Context());
            EXPECT_EQ(c.refused, "") << "read";
        } catch (const ConfigurationError& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with("not a text file " + c.refused))
                << e.what();
            EXPECT_EQ(e.Code(), std::errc::illegal_byte_sequence);
        }
    }
    // The control byte stays in the field; the display filter shows it as "?".
    WriteFile(dir_ / "DOOR.SYS", WithLine(doorSys, 10, "JOHN \x01Q PUBLIC"));
    SessionInfo session = StartUp("DOOR.SYS");
    ReadDropFile(session, Context());
    EXPECT_EQ(session.userName, "JOHN \x01Q PUBLIC");
}

TEST_F(ReadDropFileTest, AFileThatIsADirectoryDoesNotOpen) {
    // Some platforms let a directory be opened as a stream and fail later, when it is read. The
    // reader has to treat it like a file that does not open, with its own line and the 4-second
    // notice.
    std::filesystem::create_directory(dir_ / "DOOR.SYS");
    SessionInfo session = StartUp("DOOR.SYS");
    try {
        ReadDropFile(session, Context());
        FAIL() << "read a directory";
    } catch (const DropFileError& e) {
        EXPECT_EQ(e.Line(), 30);
        EXPECT_EQ(e.GetNotice().seconds, 4);
    }
}

TEST_F(ReadDropFileTest, UserinfoDatReadsTheDoorSysBesideItFirst) {
    std::filesystem::create_directories(dir_ / "wc");
    // Both names differ in case from the path asked for, and so does the directory, so the search
    // has to ignore case in each part of the path, for the file named and for the one beside it.
    Install("door_sys/DOOR.SYS", "wc/door.sys");
    Install("userinfo/USERINFO.DAT", "wc/UserInfo.Dat");
    const SessionInfo session = Read("WC/USERINFO.DAT");
    EXPECT_EQ(session.dropFileType, kUserinfoDat);
    // The path and the type still name USERINFO.DAT, although another drop file was read into the
    // same session on the way.
    EXPECT_EQ(session.dropFilePath, "WC/USERINFO.DAT");
    EXPECT_EQ(session.connectSpeed, "9600");  // USERINFO.DAT's, over DOOR.SYS's 14400
    EXPECT_EQ(session.minutesLeft, 45);
    EXPECT_EQ(session.comPort, 2);  // only DOOR.SYS has it
    EXPECT_EQ(session.securityLevel, 110);

    // A USERINFO.DAT that is missing fails with its own line once DOOR.SYS has been read.
    std::filesystem::remove(dir_ / "wc/UserInfo.Dat");
    SessionInfo missing = StartUp("WC/USERINFO.DAT");
    try {
        ReadDropFile(missing, Context());
        FAIL();
    } catch (const DropFileError& e) {
        EXPECT_EQ(e.Line(), 75);
    }
}

TEST_F(ReadDropFileTest, FirstNameAndLocalModeAreDerivedAfterEveryReader) {
    struct Case {
        const char* name;
        const char* userName;
        const char* speed;  // DOOR.SYS line 2; line 1 stays COM2:
        // The part of the name before its first blank. A name without a blank has no such part, so
        // "MARY" gives an empty first name and not "MARY".
        const char* firstName;
        int localMode;
    } cases[] = {
        {"name with blanks", "MARY ANN SMITH", "2400", "MARY", 0},
        {"name without blank", "MARY", "2400", "", 0},
        {"speed LOCAL", "MARY SMITH", "LOCAL", "MARY", 1},
        {"speed in lower case", "MARY SMITH", "local", "MARY", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_ / "DOOR.SYS",
                  WithLine(WithLine(Fixture("door_sys/DOOR.SYS"), 10, c.userName), 2, c.speed));
        const SessionInfo session = Read("DOOR.SYS");
        EXPECT_EQ(session.userFirstName, c.firstName);
        EXPECT_EQ(session.localMode, c.localMode);
    }
}

TEST_F(ReadDropFileTest, GtuserBbsTakesPortAndNodeFromTheConfigurationFile) {
    Install("gtuser/GTUSER.BBS", "GTUSER.BBS");
    struct Case {
        // The port and the node. Blanks around the number are accepted, and a line that is absent,
        // has no number at its start, or has one below 1 gives 1: "0" and "-4" both do.
        std::optional<std::string> line5, line6;
        int port, node;
    } cases[] = {
        {std::nullopt, std::nullopt, 1, 1},  // a configuration file of four lines
        {" 2 ", "3", 2, 3},
        {"0", "-4", 1, 1},
        {"COM2", "", 1, 1},  // the number in the line, and "COM2" has none at its start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line5.value_or("(none)"));
        // Set before Read, which copies or refers to these members when it builds the context for
        // that one call. Both are assigned in every case, so an earlier value cannot remain.
        configLine5_ = c.line5;
        configLine6_ = c.line6;
        const SessionInfo session = Read("GTUSER.BBS");
        EXPECT_EQ(session.comPort, c.port);
        EXPECT_EQ(session.nodeNumber, c.node);
    }
}

}  // namespace
}  // namespace dropfiles::testing
