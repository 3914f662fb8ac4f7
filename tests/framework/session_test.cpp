#include <gtest/gtest.h>

#include "framework/command_line.h"
#include "framework/door_config.h"
#include "support/door_fixture.h"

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
    bool Ends(const std::function<void()>& step) {
        try {
            step();
        } catch (const portico::ProgramEnd& end) {
            EXPECT_EQ(end.exitCode, 0);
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
    EXPECT_NE(Screen().Text().find("Returning you to DOS"), std::string::npos);
    EXPECT_EQ(Sent(), "");
}

TEST_F(SessionTest, NoConfigurationFileNamed) {
    EXPECT_TRUE(Ends([&] { door.StartSession(""); }));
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
        EXPECT_EQ(Sent().substr(0, expected.size()), expected);
        EXPECT_NE(Sent().find("Please wait while Board reloads."), std::string::npos);
        EXPECT_GT(machine.port.Closes(), 0);
    }
}

TEST_F(SessionTest, AnUnknownDropFileKindCannotBeWrittenBack) {
    Reset(Caller::kAnsiColour);
    door.Session().dropFileType = 0;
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
