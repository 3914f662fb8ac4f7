#include <gtest/gtest.h>

#include "framework/command_line.h"
#include "framework/door_config.h"
#include "platform/files.h"
#include "support/door_fixture.h"
#include "text/lines.h"

namespace {

using fakes::Caller;

TEST(CommandLine, FlagsAreWholeWordsAfterThePath) {
    struct Case {
        const char* tail;
        bool local;
        bool fossil;
        const char* irqText;
        bool irqFromEnvironment;
    };
    const Case cases[] = {
        {"salvia.cfg /FD", false, true, "FD", false},
        {"salvia.cfg /7", false, false, "7", false},
        {"salvia.cfg /7 /FD", false, true, "7", false},
        {"salvia.cfg /FD /7", false, true, "FD", false},
        {"salvia.cfg /10", false, false, "10", false},
        {"salvia.cfg local", true, false, "", false},
        {"  local", true, false, "", false},
        {"/usr/local/bbs/salvia.cfg", false, false, "", false},
        {"/bbs/LOCAL.CFG /FD", false, true, "FD", false},
        {"salvia.cfg %IRQ% /FD", false, true, "FD", true},
        {"salvia.cfg * %irq%", false, false, "* ", true},
        {"salvia.cfg %IRQ%", false, false, "", false},
        {"salvia.cfg LOCALLY", false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const portico::CommandLine line = portico::ParseCommandLine(c.tail);
        EXPECT_EQ(line.local, c.local);
        EXPECT_EQ(line.fossil, c.fossil);
        EXPECT_EQ(line.irqText, c.irqText);
        EXPECT_EQ(line.irqFromEnvironment, c.irqFromEnvironment);
    }
    EXPECT_EQ(portico::ParseCommandLine("/Home/Bbs/Salvia.cfg local").configPath,
              "/Home/Bbs/Salvia.cfg");
}

TEST(DoorConfig, PlaceholdersAndSettings) {
    platform::MapEnvironment env;
    env.Set("PCBDRIVE", "D:");
    env.Set("PCBDIR", "\\pcb");
    EXPECT_EQ(portico::ReplacePlaceholders("%PCBDRIVE%%PCBDIR%\\PCBOARD.SYS", env),
              "D:\\pcb\\PCBOARD.SYS");
    env = platform::MapEnvironment();
    env.Set("PCBDRIVE", "D:");
    EXPECT_EQ(portico::ReplacePlaceholders("%PCBDRIVE%%PCBDIR%\\PCBOARD.SYS", env),
              "D:\\PCBOARD.SYS");
    EXPECT_EQ(portico::ReplacePlaceholders("%PCBNODE%/%PCBNODE%", env), "/%PCBNODE%");

    const portico::DoorSettings settings = portico::ParseSettings(
        {"a", "b", "c", "d", "e", "f", "; comment", "", "com2 = /dev/ttyUSB0",
         "SYSOP_LOGIN=Jane Doe", "FOSSIL_FD=3", "COLOUR=blue", "COM16=/dev/x"});
    EXPECT_EQ(settings.DeviceForPort(2), "/dev/ttyUSB0");
    EXPECT_EQ(settings.DeviceForPort(1), "/dev/ttyS0");
    EXPECT_EQ(settings.sysopLogin, "Jane Doe");
    EXPECT_EQ(settings.fossilFd, 3);
    EXPECT_EQ(settings.unknownNames, (std::vector<std::string>{"COLOUR", "COM16"}));
}

class SessionTest : public fakes::DoorTest {
  protected:
    SessionTest() : fakes::DoorTest(Caller::kLocal) {}
    bool Ends(const std::function<void()>& step, int exitCode = 0) {
        try {
            step();
        } catch (const portico::ProgramEnd& end) {
            EXPECT_EQ(end.exitCode, exitCode);
            return true;
        }
        return false;
    }
};

TEST_F(SessionTest, ALocalSessionNeedsNoConfigurationAndEndsPolitely) {
    door.Session() = {};
    door.StartSession("local");
    EXPECT_EQ(door.Session().userName, "SysOp");
    EXPECT_EQ(door.Session().minutesLeft, 999);
    EXPECT_EQ(door.Session().lastCallDate, "122194");
    EXPECT_EQ(door.Session().logonTime, "16:20");
    EXPECT_EQ(door.Session().localMode, 1);
    EXPECT_TRUE(machine.port.Opens().empty());
    EXPECT_TRUE(Ends([&] { door.EndSession("y"); }));
    EXPECT_EQ(Row(2), "Returning you to DOS" + std::string(60, ' '));
    EXPECT_EQ(Sent(), "");
}

TEST_F(SessionTest, NoConfigurationFileNamed) {
    EXPECT_TRUE(Ends([&] { door.StartSession(""); }, portico::kExitUsage));
    EXPECT_EQ(Row(20).substr(19, 41), "No Configuration file has been specified!");
    EXPECT_EQ(Screen().At(8, 20 + 8).character, '#');  // the banner's letters
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{3});
}

TEST_F(SessionTest, FarewellPaddingForCallersWithoutAnsi) {
    struct Case {
        std::size_t nameLength;
        std::size_t padding;
    };
    for (const Case c : {Case{30, 15}, Case{31, 14}, Case{59, 1}}) {
        SCOPED_TRACE(c.nameLength);
        Reset(Caller::kPlain);
        machine.port.ClearSent();
        door.Session().doorName = std::string(c.nameLength, 'N');
        door.Session().bbsName = "  Board  ";
        EXPECT_TRUE(Ends([&] { door.EndSession("Y"); }));
        const std::string expected = "\r\n" + std::string(c.padding, ' ') + "Thank you for using " +
                                     std::string(c.nameLength, 'N') + "\r\n";
        // A line break, then the reload line with its own padding: (80 - 32) / 2 blanks.
        EXPECT_EQ(Sent(), expected + "\r\n" + std::string(24, ' ') +
                              "Please wait while Board reloads. \r\n");
        EXPECT_GT(machine.port.Closes(), 0);
    }
}

TEST_F(SessionTest, AnUnknownDropFileKindCannotBeWrittenBack) {
    Reset(Caller::kAnsiColour);
    door.Session().dropFileType = dropfiles::kNoDropFile;
    EXPECT_TRUE(Ends([&] { door.EndSession("N"); }));
    EXPECT_EQ(Row(20).substr(19, 27), "Error writing System File!!");
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{4});
    EXPECT_EQ(Sent(), "");  // mode N: no farewell
}

TEST_F(SessionTest, GraphicsProbeReturnsAsSoonAsTheTerminalAnswers) {
    Reset(Caller::kPlain);
    door.Session().ansiOn = 0;
    machine.port.ReceiveAt(300, "\x1b[24;80R");
    machine.port.ReceiveAt(2000, "x");
    door.DetectGraphics();
    EXPECT_EQ(door.Session().ansiOn, -1);
    EXPECT_LT(machine.clock.SteadyMs(), 1000);
    EXPECT_EQ(Sent(), "\x1b[6n");
    // Nothing of the answer is left for the input.
    EXPECT_FALSE(machine.port.DataWaiting());
}

TEST_F(SessionTest, GraphicsProbeWithoutAnswerTriesTwiceAndKeepsTheDropFilesSetting) {
    Reset(Caller::kPlain);
    door.DetectGraphics();
    EXPECT_EQ(door.Session().ansiOn, 0);
    EXPECT_EQ(Sent(), "\x1b[6n\x1b[6n");
    EXPECT_GE(machine.clock.SteadyMs(), 2 * platform::DelayMilliseconds(2));
}

}  // namespace

namespace {

// A DOOR.SYS session on COM2 at 14400 with 60 minutes left and colour graphics.
std::string DoorSys(const std::string& line1 = "COM2:") {
    std::vector<std::string> lines(52, "");
    lines[0] = line1;
    lines[1] = "14400";
    lines[3] = "3";
    lines[4] = "38400";
    lines[5] = "Y";
    lines[9] = "MARY ANN SMITH";
    lines[13] = "SECRET99";
    lines[14] = "110";
    lines[15] = "42";
    lines[16] = "12/20/94";
    lines[18] = "60";
    lines[19] = "GR";
    lines[32] = "C:\\BBS";
    lines[33] = "C:\\BBS\\GEN";
    lines[37] = "Y";
    lines[43] = "16:05";
    std::string bytes;
    for (const std::string& l : lines)
        bytes += l + "\r\n";
    return bytes;
}

class RemoteSessionTest : public fakes::DoorTest {
  protected:
    RemoteSessionTest() {
        door.Session() = {};
        machine.directory.Write(
            "local.cfg", "door.sys\r\nTest BBS\r\nJane\r\nDoe\r\n\r\n\r\nCOM2=/dev/ttyTEST\r\n");
    }
    std::string DropFileLine(int n) {
        const auto lines =
            text::SplitLines(platform::ReadWholeFile(machine.directory.Path() / "DOOR.SYS"));
        return n <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)]
                                                   : "<missing>";
    }
};

TEST_F(RemoteSessionTest, ADoorSysCallerOnTheMappedDevice) {
    machine.directory.Write("DOOR.SYS", DoorSys());
    door.StartSession("local.cfg");  // a path holding LOCAL is not the LOCAL flag
    const dropfiles::SessionInfo& s = door.Session();
    EXPECT_EQ(s.localMode, 0);
    EXPECT_EQ(s.userName, "MARY ANN SMITH");
    EXPECT_EQ(s.userFirstName, "MARY");
    EXPECT_EQ(s.bbsName, "Test BBS");
    EXPECT_EQ(s.sysopName, "Jane Doe");
    ASSERT_EQ(machine.port.Opens().size(), 1u);
    EXPECT_EQ(machine.port.Opens()[0].device, "/dev/ttyTEST");
    EXPECT_EQ(machine.port.Opens()[0].port, 2);
    EXPECT_FALSE(machine.port.Opens()[0].fossil);
    EXPECT_TRUE(machine.port.CarrierEventEnabled());
    EXPECT_EQ(Row(24).substr(0, 26), "3 (14400E) MARY ANN SMITH ");

    // Fifteen minutes later the caller quits: 45 minutes go back to the BBS.
    machine.clock.Advance(15 * 60'000);
    door.UpdateStatus();
    EXPECT_THROW(door.EndSession("Y"), portico::ProgramEnd);
    EXPECT_EQ(DropFileLine(19), "45");
    EXPECT_EQ(DropFileLine(10), "MARY ANN SMITH");
    EXPECT_EQ(machine.port.Closes(), 1);
    EXPECT_NE(Sent().find("Please wait while "), std::string::npos);
}

TEST_F(RemoteSessionTest, AMissingDropFileIsError53AtLine30) {
    EXPECT_EQ(portico::RunSession(door, [&] { door.StartSession("local.cfg"); }),
              portico::kExitFailure);
    EXPECT_EQ(Row(20).substr(19, 31), "File not found  Aborting.......");
    EXPECT_NE(platform::ReadWholeFile(machine.directory.Path() / "PORTICO.ERR")
                  .find("#  53  in Line 30 "),
              std::string::npos);
    EXPECT_TRUE(machine.port.Opens().empty());
}

// The drop-file code says what to show when the door stops on a drop file; the door shows
// it on its local screen, beeps and pauses before it ends.
TEST_F(RemoteSessionTest, AMissingDropFileShowsTheRedNoticeBeforeTheErrorReport) {
    try {
        door.StartSession("local.cfg");
        FAIL() << "started without a drop file";
    } catch (const portico::DoorError& e) {
        EXPECT_EQ(e.Number(), 53);
        EXPECT_EQ(e.Line(), 30);
    }
    const std::string row19 = std::string(19, ' ') + "Error reading System File!!";
    EXPECT_EQ(Row(19), row19 + std::string(80 - row19.size(), ' '));
    for (int col = 20; col < 47; ++col)
        EXPECT_EQ(Screen().At(19, col).attribute, platform::MakeAttribute(12, 0));
    for (int row = 1; row <= 25; ++row) {
        if (row != 19) {
            EXPECT_EQ(Row(row), std::string(80, ' ')) << row;  // a cleared screen
        }
    }
    EXPECT_EQ(machine.console.Beeps(), 1);
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{4});
}

TEST_F(RemoteSessionTest, ADropFileOfNoKnownKindIsRefusedWithoutALogLine) {
    machine.directory.Write("other.cfg", "DROP.TXT\r\nTest BBS\r\nJane\r\nDoe\r\n");
    EXPECT_EQ(portico::RunSession(door, [&] { door.StartSession("other.cfg"); }), 0);
    const auto padded = [](std::string row) { return row + std::string(80 - row.size(), ' '); };
    EXPECT_EQ(Row(1), padded(""));  // the empty line first
    EXPECT_EQ(Row(2),
              padded("Configuration error!  You must specify the path to one of the following:"));
    EXPECT_EQ(Row(3), padded("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,"));
    EXPECT_EQ(Row(4), padded("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"));
    EXPECT_EQ(Row(5), padded(""));
    EXPECT_EQ(machine.console.Beeps(), 1);
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{3});
    EXPECT_FALSE(std::filesystem::exists(machine.directory.Path() / "PORTICO.ERR"));
    EXPECT_TRUE(machine.port.Opens().empty());
}

TEST_F(RemoteSessionTest, AMissingConfigurationFileIsError53) {
    EXPECT_EQ(portico::RunSession(door, [&] { door.StartSession("nothere.cfg LOCALISH"); }),
              portico::kExitFailure);
    EXPECT_NE(
        platform::ReadWholeFile(machine.directory.Path() / "PORTICO.ERR").find("#  53  in Line 0 "),
        std::string::npos);
}

TEST_F(RemoteSessionTest, TheBbssDriverMustAnswer) {
    machine.directory.Write("DOOR.SYS", DoorSys());
    machine.port.SetDriverPresent(false);
    EXPECT_THROW(door.StartSession("local.cfg /fd"), portico::ProgramEnd);
    // The caller has no ANSI: a form feed clears the screen, the notice comes plain, the
    // farewell follows.
    const std::string notice = "\fFossil driver not initialized!\r\n";
    EXPECT_EQ(Sent().substr(0, notice.size()), notice);
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{5});
    EXPECT_EQ(DropFileLine(19), "60");  // written back all the same

    machine.port.SetDriverPresent(true);
    door.Session() = {};
    door.StartSession("local.cfg /FD");
    EXPECT_TRUE(machine.port.Opens().back().fossil);
    EXPECT_EQ(machine.port.Opens().back().descriptor, 0);
}

TEST_F(RemoteSessionTest, ALocalLineInTheDropFileMakesALocalSession) {
    machine.directory.Write("DOOR.SYS", DoorSys("LOCAL"));
    door.StartSession("local.cfg");
    EXPECT_EQ(door.Session().localMode, 1);
    EXPECT_TRUE(machine.port.Opens().empty());
    EXPECT_THROW(door.EndSession("Y"), portico::ProgramEnd);
    EXPECT_EQ(DropFileLine(1), "COM0:");
    EXPECT_EQ(Sent(), "");
}

}  // namespace
