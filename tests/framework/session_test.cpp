/*
 * Follows a session from its command line and configuration to the farewell and the drop file's
 * write-back. The first tests call the parsers alone; the later ones start a door with LoadStartUp
 * and StartSession, then look at the port, screen, logs and drop file of the fake machine.
 * LoadStartUp reads the configuration and the caller, and StartSession acts on what was read, so a
 * test's files must be written before the first of them. A polite stop arrives as ProgramEnd and a
 * failure as DoorError; RunSession turns either into an exit code. The pauses recorded by the
 * virtual clock show which notices were given time on the screen.
 */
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
    // irqText comes from the first flag: "/7 /FD" gives 7 and "/FD /7" gives FD, while fossil is
    // true for /FD in either place. Slashes and the word LOCAL inside the path count for nothing,
    // and LOCALLY is no flag, since only a whole word is one.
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
    // Flags are matched in either case, but the path must keep its own, because file names can
    // differ by case alone.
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
    // A placeholder whose variable is not set is replaced by nothing, and the rest of the path
    // stays.
    EXPECT_EQ(portico::ReplacePlaceholders("%PCBDRIVE%%PCBDIR%\\PCBOARD.SYS", env),
              "D:\\PCBOARD.SYS");
    // Only the first occurrence of a name is replaced. PCBNODE is not set here, so the first one
    // vanishes and the second stays as text.
    EXPECT_EQ(portico::ReplacePlaceholders("%PCBNODE%/%PCBNODE%", env), "/%PCBNODE%");

    // The first six lines have fixed meanings, so settings are read from the seventh on. Comments
    // and blank lines are skipped, names match in either case, and blanks around the equals sign
    // do not matter.
    const portico::DoorSettings settings = portico::ParseSettings(
        {"a", "b", "c", "d", "e", "f", "; comment", "", "com2 = /dev/ttyUSB0",
         "SYSOP_LOGIN=Jane Doe", "FOSSIL_FD=3", "COLOUR=blue", "COM16=/dev/x"});
    EXPECT_EQ(settings.DeviceForPort(2), "/dev/ttyUSB0");
    // A port without a setting of its own falls back to a device counted from zero: COM1 is ttyS0.
    EXPECT_EQ(settings.DeviceForPort(1), "/dev/ttyS0");
    EXPECT_EQ(settings.sysopLogin, "Jane Doe");
    EXPECT_EQ(settings.fossilFd, 3);
    // COM16 is no port that can be mapped, so it is reported as an unknown name, in the order of
    // the file, and does not stop the parse.
    EXPECT_EQ(settings.unknownNames, (std::vector<std::string>{"COLOUR", "COM16"}));
}

TEST(DoorConfig, LineSettingsAndValuesTheyCannotTake) {
    using Telnet = platform::TelnetPort::Mode;
    // Names and values are both accepted in mixed case, as in telnet=On and Charset=UTF8.
    const portico::DoorSettings settings =
        portico::ParseSettings({"a", "b", "c", "d", "e", "f", "telnet=On", "Charset=UTF8",
                                "DEL=character", "IDLE_MINUTES=20", "CONNECT=127.0.0.1:5000"});
    EXPECT_EQ(settings.telnet, Telnet::kOn);
    EXPECT_EQ(settings.charset, portico::CharsetSetting::kUtf8);
    EXPECT_FALSE(settings.delIsBackspace);
    EXPECT_EQ(settings.idleMinutes, 20);
    EXPECT_EQ(settings.connect, "127.0.0.1:5000");
    EXPECT_TRUE(settings.malformed.empty());

    // With no lines at all the parser returns its defaults. The idle limit has no value then,
    // which leaves the application's own limit in force.
    const portico::DoorSettings defaults = portico::ParseSettings({});
    EXPECT_EQ(defaults.telnet, Telnet::kAuto);
    EXPECT_EQ(defaults.charset, portico::CharsetSetting::kCp437);
    EXPECT_TRUE(defaults.delIsBackspace);
    EXPECT_FALSE(defaults.idleMinutes);

    struct Bad {
        const char* setting;
        const char* reason;
    };
    // The values 0 and 1441 lie just outside the range 1 to 1440, and 5m checks that the whole
    // text must be a number. A port of 70000 is above 65535, the highest TCP port.
    const Bad bad[] = {
        {"TELNET=maybe", "not on, off or auto"},
        {"CHARSET=latin1", "not cp437, utf8 or auto"},
        {"DEL=", "not backspace or character"},
        {"IDLE_MINUTES=0", "not a number of minutes from 1 to 1440"},
        {"IDLE_MINUTES=1441", "not a number of minutes from 1 to 1440"},
        {"IDLE_MINUTES=5m", "not a number of minutes from 1 to 1440"},
        {"NODE=-1", "not a node number from 1 to 9999"},
        {"DROPFILE=", "names no file"},
        {"DOOR_DIR=", "names no directory"},
        {"CONNECT=localhost", "not HOST:PORT"},
        {"CONNECT=host:70000", "not HOST:PORT"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.setting);
        // Each bad setting is given twice, once as a line of the file and once on the command
        // line. The reason is kept with the setting exactly as written, and onCommandLine tells
        // the two sources apart for the report.
        const portico::DoorSettings inFile =
            portico::ParseSettings({"a", "b", "c", "d", "e", "f", b.setting});
        ASSERT_EQ(inFile.malformed.size(), 1u);
        EXPECT_EQ(inFile.malformed[0].setting, b.setting);
        EXPECT_EQ(inFile.malformed[0].reason, b.reason);
        EXPECT_FALSE(inFile.malformed[0].onCommandLine);
        EXPECT_EQ(inFile.telnet, Telnet::kAuto) << "the default stays";
        const portico::DoorSettings onLine = portico::ParseSettings({}, {b.setting});
        ASSERT_EQ(onLine.malformed.size(), 1u);
        EXPECT_TRUE(onLine.malformed[0].onCommandLine);
    }
}

// Starts from a LOCAL caller, so tests that need a remote one call Reset first.
class SessionTest : public fakes::DoorTest {
  protected:
    SessionTest() : fakes::DoorTest(Caller::kLocal) {}
    // Tells whether the step ended the program. The exit code is checked inside, so a wrong code
    // fails the test even though the answer is true; exceptions other than ProgramEnd are passed
    // on.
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
    door.StartSession(fakes::LoadStartUp(machine, door, "local"));
    EXPECT_EQ(door.Session().userName, "SysOp");
    // Without a drop file to supply them, start-up fills in the caller's fields itself, the
    // minutes with 999.
    EXPECT_EQ(door.Session().minutesLeft, 999);
    EXPECT_EQ(door.Session().lastCallDate, "122194");
    EXPECT_EQ(door.Session().logonTime, "16:20");
    EXPECT_EQ(door.Session().localMode, 1);
    EXPECT_TRUE(machine.port.Opens().empty());
    // The farewell mode is taken in lower case as well. A LOCAL session has nobody on the line, so
    // the words appear on the local screen only.
    EXPECT_TRUE(Ends([&] { door.EndSession("y"); }));
    EXPECT_EQ(Row(2), "Returning you to DOS" + std::string(60, ' '));
    EXPECT_EQ(Sent(), "");
}

TEST_F(SessionTest, NoConfigurationFileNamed) {
    // An empty command line ends the program with the usage code; it is not reported as an error
    // with a number.
    EXPECT_TRUE(Ends([&] { door.StartSession(fakes::LoadStartUp(machine, door, "")); },
                     portico::kExitUsage));
    EXPECT_EQ(Row(20).substr(19, 41), "No Configuration file has been specified!");
    EXPECT_EQ(Screen().At(8, 20 + 8).character, '#');  // the banner's letters
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{3});
}

TEST_F(SessionTest, FarewellPaddingForCallersWithoutAnsi) {
    struct Case {
        std::size_t nameLength;
        std::size_t padding;
    };
    // The line is centred in 80 columns: its fixed words take 20, so a name of 30 leaves (80 - 50)
    // / 2 = 15 blanks, and 31 leaves 14 after rounding down. A name of 59 would leave none by that
    // sum, but at least one blank is sent.
    for (const Case c : {Case{30, 15}, Case{31, 14}, Case{59, 1}}) {
        SCOPED_TRACE(c.nameLength);
        Reset(Caller::kPlain);
        machine.port.ClearSent();
        door.Session().doorName = std::string(c.nameLength, 'N');
        // The blanks around the board's name must be gone in the reload line, which reads "while
        // Board reloads".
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
    // The kind of drop file decides how it is written back, so with none known EndSession can only
    // show the notice, pause and end. The exit code is still 0.
    door.Session().dropFileType = dropfiles::kNoDropFile;
    EXPECT_TRUE(Ends([&] { door.EndSession("N"); }));
    EXPECT_EQ(Row(20).substr(19, 27), "Error writing System File!!");
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{4});
    EXPECT_EQ(Sent(), "");  // mode N: no farewell
}

TEST_F(SessionTest, GraphicsProbeReturnsAsSoonAsTheTerminalAnswers) {
    Reset(Caller::kPlain);
    // Set to 0 beforehand, so the -1 checked below can come only from the terminal's answer.
    door.Session().ansiOn = 0;
    machine.port.ReceiveAt(300, "\x1b[24;80R");
    // This byte is due long after the answer. A probe that waited out its full time would let the
    // clock pass 1,000 and find it in the input.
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
    // Nothing is queued at the port, so each of the two requests waits its whole time. Silence
    // leaves ansiOn as it was and does not count as a new finding.
    door.DetectGraphics();
    EXPECT_EQ(door.Session().ansiOn, 0);
    EXPECT_EQ(Sent(), "\x1b[6n\x1b[6n");
    EXPECT_GE(machine.clock.SteadyMs(), 2 * platform::DelayMilliseconds(2));
}

}  // namespace

namespace {

// A DOOR.SYS session on COM2 at 14400 with 60 minutes left and colour graphics.
std::string DoorSys(const std::string& line1 = "COM2:") {
    // As in the file itself, the order is everything: index n is line n + 1, and lines that are
    // not set stay blank but must be present. The first line is a parameter because it selects the
    // port, or a LOCAL session.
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

// Gives each test a configuration but no drop file. Tests write DOOR.SYS themselves, and those
// that leave it out are checking what happens when it is missing.
class RemoteSessionTest : public fakes::DoorTest {
  protected:
    RemoteSessionTest() {
        door.Session() = {};
        // The configuration says door.sys while the tests write DOOR.SYS, and the caller is found
        // all the same. The last line maps COM2 to a device name that can be recognised when the
        // port is opened.
        machine.directory.Write(
            "local.cfg", "door.sys\r\nTest BBS\r\nJane\r\nDoe\r\n\r\n\r\nCOM2=/dev/ttyTEST\r\n");
    }
    // Counts lines from 1, as the drop file's format does. A file that is too short gives a marker
    // text, so the comparison fails with something readable and does not index past the end.
    std::string DropFileLine(int n) {
        const auto lines =
            text::SplitLines(platform::ReadWholeFile(machine.directory.Path() / "DOOR.SYS"));
        return n <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)]
                                                   : "<missing>";
    }
};

TEST_F(RemoteSessionTest, ADoorSysCallerOnTheMappedDevice) {
    machine.directory.Write("DOOR.SYS", DoorSys());
    door.StartSession(fakes::LoadStartUp(
        machine, door, "local.cfg"));  // a path holding LOCAL is not the LOCAL flag
    const dropfiles::SessionInfo& s = door.Session();
    EXPECT_EQ(s.localMode, 0);
    EXPECT_EQ(s.userName, "MARY ANN SMITH");
    EXPECT_EQ(s.userFirstName, "MARY");
    EXPECT_EQ(s.bbsName, "Test BBS");
    EXPECT_EQ(s.sysopName, "Jane Doe");
    // The count is asserted first because the next lines index the list, which must not be empty.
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

// The door takes the caller start-up read: a host that rewrites the drop file afterwards (or
// takes it away) cannot give the door a second caller or another line.
TEST_F(RemoteSessionTest, TheDoorKeepsTheCallerStartUpRead) {
    machine.directory.Write("DOOR.SYS", DoorSys());
    // From here on the caller is held in startUp, and it is moved into StartSession after the file
    // has changed. Reading the file a second time would show up as another name and as port 3.
    portico::StartUp startUp = fakes::LoadStartUp(machine, door, "local.cfg");
    std::string rewritten = DoorSys("COM3:");
    rewritten.replace(rewritten.find("MARY ANN SMITH"), 14, "SOMEONE ELSE");
    machine.directory.Write("DOOR.SYS", rewritten);
    door.StartSession(std::move(startUp));
    EXPECT_EQ(door.Session().userName, "MARY ANN SMITH");
    ASSERT_EQ(machine.port.Opens().size(), 1u);
    EXPECT_EQ(machine.port.Opens()[0].port, 2);
    EXPECT_EQ(door.LineRequest().port, 2);
}

// A write-back killed half-way left its temporary, the caller's password in it: the next
// session's start takes it away, and leaves what is not a dead writer's.
TEST_F(RemoteSessionTest, TheStartRemovesTemporariesAKilledWriteBackLeft) {
    namespace fs = std::filesystem;
    machine.directory.Write("DOOR.SYS", DoorSys());
    // The two files differ in name only: both are made an hour old below, so it must be the .tmp
    // form that marks one for removal. The age matters because a recent temporary could belong to
    // a writer still at work.
    const fs::path stale = machine.directory.Write("DOOR.SYS.tmp123-0000abcd", DoorSys());
    const fs::path other = machine.directory.Write("DOOR.SYS.old", DoorSys());
    fs::last_write_time(stale, fs::last_write_time(stale) - std::chrono::hours(1));
    fs::last_write_time(other, fs::last_write_time(other) - std::chrono::hours(1));
    door.StartSession(fakes::LoadStartUp(machine, door, "local.cfg"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(RemoteSessionTest, AMissingDropFileIsError53AtLine30) {
    // RunSession catches the failure, writes the report and the log, and returns the exit code.
    // The text on row 20 is its report, not the notice shown by the door before it.
    EXPECT_EQ(portico::RunSession(
                  door, [&] { door.StartSession(fakes::LoadStartUp(machine, door, "local.cfg")); }),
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
    // Calls StartSession without RunSession, so that the error report does not draw over the
    // notice and the notice can be read afterwards.
    try {
        door.StartSession(fakes::LoadStartUp(machine, door, "local.cfg"));
        FAIL() << "started without a drop file";
    } catch (const portico::DoorError& e) {
        EXPECT_EQ(e.Number(), 53);
        EXPECT_EQ(e.Line(), 30);
    }
    // The notice is 27 characters long and starts at column 20, so the colour is checked from
    // column 20 to 46.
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

// The notice first; then, as any failure, the error report (which replaces the notice with
// its banner) and a log line that names the file.
TEST_F(RemoteSessionTest, ADropFileOfNoKnownKindIsRefusedAndReported) {
    machine.directory.Write("other.cfg", "DROP.TXT\r\nTest BBS\r\nJane\r\nDoe\r\n");
    std::vector<std::string> notice;
    // Takes a copy of the top five rows at the first pause, while the notice is still up. Later
    // pauses leave the copy alone, and by the time RunSession returns the report has replaced the
    // screen.
    machine.clock.OnDelay([&](int) {
        if (notice.empty()) {
            for (int row = 1; row <= 5; ++row)
                notice.push_back(Row(row));
        }
    });
    EXPECT_EQ(portico::RunSession(
                  door, [&] { door.StartSession(fakes::LoadStartUp(machine, door, "other.cfg")); }),
              portico::kExitFailure);
    const auto padded = [](std::string row) { return row + std::string(80 - row.size(), ' '); };
    ASSERT_EQ(notice.size(), 5u);
    EXPECT_EQ(notice[0], padded(""));  // the empty line first
    EXPECT_EQ(notice[1],
              padded("Configuration error!  You must specify the path to one of the following:"));
    EXPECT_EQ(notice[2], padded("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,"));
    EXPECT_EQ(notice[3], padded("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"));
    EXPECT_EQ(notice[4], padded(""));
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{3});
    const std::string log = platform::ReadWholeFile(machine.directory.Path() / "PORTICO.ERR");
    // The refusal has an error number of its own, 64, and the detail line gives the full path, so
    // that the sysop can see which file was meant.
    EXPECT_NE(log.find("#  64  in Line 0 "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n  cannot use " + (machine.directory.Path() / "DROP.TXT").string()),
              std::string::npos)
        << log;
    EXPECT_TRUE(machine.port.Opens().empty());
}

// The sysop sees the unknown settings of a configuration start-up took, also when the caller's
// drop file stops it afterwards; a configuration it refused shows none.
TEST_F(RemoteSessionTest, UnknownSettingsAreShownBeforeAStopOnTheDropFile) {
    struct Case {
        const char* tail;
        const char* firstNotice;  // row 20 at the first pause
        std::vector<int> delays;
    };
    // In the first case the pause of 2 belongs to the unknown setting and the 4 to the missing
    // drop file, in that order. In the second the bad value stops start-up earlier, and the empty
    // list of pauses is what shows that no notice was put up.
    const Case cases[] = {
        {"odd.cfg", "Unknown setting ignored: COLOUR", {2, 4}},
        {"odd.cfg IDLE_MINUTES=abc", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        // Each case gets its own machine and door, since pauses, log entries and the screen would
        // otherwise carry over from the case before.
        fakes::Machine fresh;
        fresh.directory.Write("odd.cfg",
                              "door.sys\r\nTest BBS\r\nJane\r\nDoe\r\n\r\n\r\nCOLOUR=red\r\n");
        portico::Door stopped{fresh.Platform()};
        std::string notice;
        fresh.clock.OnDelay([&](int) {
            if (notice.empty()) notice = fresh.console.Screen().RowText(20);
        });
        EXPECT_EQ(
            portico::RunSession(
                stopped, [&] { stopped.StartSession(fakes::LoadStartUp(fresh, stopped, c.tail)); }),
            portico::kExitFailure);
        EXPECT_EQ(notice.substr(0, std::string_view(c.firstNotice).size()), c.firstNotice);
        EXPECT_EQ(fresh.clock.Delays(), c.delays);
    }
}

TEST_F(RemoteSessionTest, AMissingConfigurationFileIsError53) {
    // LOCALISH is not the LOCAL flag, so the session stays remote and cannot do without its
    // configuration file.
    EXPECT_EQ(
        portico::RunSession(
            door,
            [&] { door.StartSession(fakes::LoadStartUp(machine, door, "nothere.cfg LOCALISH")); }),
        portico::kExitFailure);
    EXPECT_NE(
        platform::ReadWholeFile(machine.directory.Path() / "PORTICO.ERR").find("#  53  in Line 0 "),
        std::string::npos);
}

// Every start the door refuses reaches the machine's log with the node, as far as start-up
// learnt it: the error log's failures with their number and words, and the refusals it does
// not log; a door directory that is not there is an error, named in full.
TEST_F(RemoteSessionTest, AFailedStartIsInTheMachinesLog) {
    struct Case {
        const char* config;
        const char* tail;
        int exitCode;
        std::string entry;  // "@" stands for the door's directory
    };
    // The first and last cases name a node on the command line, so their entries begin with it.
    // The middle one stops because no node is known: its entry has no node and no error number,
    // and its exit code is 0.
    const Case cases[] = {
        {"door.sys\r\nB\r\nJ\r\nD\r\n", "node.cfg NODE=3 DOOR_DIR=nowhere", portico::kExitFailure,
         "node 3: ERROR # 76 in Line 0 (Path not found): DOOR_DIR=nowhere: @/nowhere is not a "
         "directory"},
        {"node%NODE%/door.sys\r\nB\r\nJ\r\nD\r\n", "node.cfg", 0,
         "The drop file's path holds %NODE%: give the node as NODE=n."},
        {"door.sys\r\nB\r\nJ\r\nD\r\n", "node.cfg NODE=2", portico::kExitFailure,
         "node 2: ERROR # 53 in Line 30 (File not found): cannot open @/DOOR.SYS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        fakes::Machine fresh;
        fresh.directory.Write("node.cfg", c.config);
        portico::Door stopped{fresh.Platform()};
        EXPECT_EQ(
            portico::RunSession(
                stopped, [&] { stopped.StartSession(fakes::LoadStartUp(fresh, stopped, c.tail)); }),
            c.exitCode);
        std::string entry = c.entry;
        // The directory is different for each machine, so its path is put in only now, in place of
        // the @ if the entry has one.
        if (const std::size_t at = entry.find('@'); at != std::string::npos) {
            entry.replace(at, 1, fresh.directory.Path().string());
        }
        // One refused start makes exactly one entry. Only its beginning is compared, so further
        // details may follow.
        ASSERT_EQ(fresh.systemLog.Entries().size(), 1u);
        EXPECT_TRUE(fresh.systemLog.Entries()[0].starts_with(entry))
            << fresh.systemLog.Entries()[0];
    }
}

TEST_F(RemoteSessionTest, TheBbssDriverMustAnswer) {
    machine.directory.Write("DOOR.SYS", DoorSys());
    // The driver has to be missing before the start, since the door asks for it when it opens the
    // line. The flag is in lower case here and in upper case below, and both select the driver.
    machine.port.SetDriverPresent(false);
    EXPECT_THROW(door.StartSession(fakes::LoadStartUp(machine, door, "local.cfg /fd")),
                 portico::ProgramEnd);
    // The caller has no ANSI: a form feed clears the screen, the notice comes plain, the
    // farewell follows.
    const std::string notice = "\fFossil driver not initialized!\r\n";
    EXPECT_EQ(Sent().substr(0, notice.size()), notice);
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{5});
    // The session had already taken the caller over, so the drop file is still written when the
    // line fails, with all 60 minutes.
    EXPECT_EQ(DropFileLine(19), "60");  // written back all the same

    machine.port.SetDriverPresent(true);
    // The same door starts again, so the first attempt's session must be cleared before a new
    // caller is taken in.
    door.Session() = {};
    door.StartSession(fakes::LoadStartUp(machine, door, "local.cfg /FD"));
    EXPECT_TRUE(machine.port.Opens().back().fossil);
    EXPECT_EQ(machine.port.Opens().back().descriptor, 0);
}

TEST_F(RemoteSessionTest, LineSettingsShapeTheLineAndTheIdleLimit) {
    machine.directory.Write("DOOR.SYS", DoorSys());
    machine.directory.Write("door.cfg",
                            "door.sys\r\nTest BBS\r\nJane\r\nDoe\r\n\r\n\r\nTELNET=on\r\n"
                            "CHARSET=utf8\r\nDEL=character\r\nIDLE_MINUTES=5\r\n"
                            "CONNECT=127.0.0.1:5000\r\n");
    // IDLE_MINUTES=5 from the configuration has to win over this: 5 * 60 = 300 seconds, not 15000.
    door.SetIdleLimit(15000);  // the application's own limit
    door.StartSession(fakes::LoadStartUp(machine, door, "door.cfg /FD"));
    EXPECT_EQ(door.State().idleLimitSeconds, 300);
    ASSERT_EQ(machine.port.Opens().size(), 1u);
    EXPECT_EQ(machine.port.Opens()[0].connectTo, "127.0.0.1:5000");
    EXPECT_FALSE(machine.port.Opens()[0].fossil) << "the connection is the line, not /FD";
    // Telnet from the start: the options are offered as the line opens.
    EXPECT_EQ(Sent(),
              std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F", 15));
    machine.port.ClearSent();
    // The byte is the same as for any other caller; translation into the caller's charset happens
    // on the way out to the port.
    door.Display("\xDB", {.row = 1, .col = 1});
    EXPECT_NE(Sent().find("\xE2\x96\x88"), std::string::npos) << "a full block, in UTF-8";

    machine.port.Receive("a\x7f\r");
    EXPECT_EQ(door.GetInput({.maxLength = 0, .echo = false}), "a\x7f")
        << "DEL=character keeps DEL a character";

    // At an idle moment a connection is only looked at, never closed and made again.
    door.SetLastKeyTime(door.SecondsOfDay() - 52);
    // The last key was set 52 seconds back, well inside the limit of 300, so TimeWatch looks at
    // the line without ending the visit for idleness.
    door.TimeWatch();
    EXPECT_EQ(machine.port.Opens().size(), 1u);
    EXPECT_EQ(machine.port.Closes(), 0);
}

TEST_F(RemoteSessionTest, CharsetAutoAsksTheTerminalInTheProbesRoundTrip) {
    struct Case {
        const char* name;
        const char* answer;
        const char* erase;
        const char* block;
    };
    // The answers report the cursor before and after a two-byte test character. From column 22 to
    // 23 the terminal took the bytes as one character, so it reads UTF-8; from 22 to 24 it showed
    // two. A missing second report leaves CP437, and nothing is erased because the width is not
    // known.
    const Case cases[] = {
        {"one column: UTF-8", "\x1b[3;22R\x1b[3;23R", "\b \b", "\xE2\x96\x88"},
        {"two columns: CP437", "\x1b[3;22R\x1b[3;24R", "\b\b  \b\b", "\xDB"},
        {"one report only: CP437", "\x1b[3;22R", "", "\xDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::Machine fresh;
        fresh.directory.Write("DOOR.SYS", DoorSys());
        fresh.directory.Write("door.cfg",
                              "door.sys\r\nTest BBS\r\nJane\r\nDoe\r\n\r\n\r\nCHARSET=auto\r\n");
        portico::Door probed{fresh.Platform()};
        probed.StartSession(fakes::LoadStartUp(fresh, probed, "door.cfg"));
        fresh.port.ClearSent();
        fresh.port.ReceiveAt(fresh.clock.SteadyMs() + 300, c.answer);
        probed.DetectGraphics();
        EXPECT_EQ(probed.Session().ansiOn, -1);
        // Both position requests go out together with the test character between them, which is
        // why one wait is enough. The erase that follows has to match the columns used, one or
        // two, to leave the caller's screen as it was.
        EXPECT_EQ(fresh.port.Sent(), std::string("\x1b[6n\xC3\xA9\x1b[6n") + c.erase);
        EXPECT_LT(fresh.clock.SteadyMs(), 1000) << "one round trip";
        fresh.port.ClearSent();
        probed.Display("\xDB", {.row = 1, .col = 1});
        EXPECT_NE(fresh.port.Sent().find(c.block), std::string::npos);
    }
}

TEST_F(RemoteSessionTest, ALocalLineInTheDropFileMakesALocalSession) {
    // The word LOCAL in place of a port makes the session local, without the flag on the command
    // line.
    machine.directory.Write("DOOR.SYS", DoorSys("LOCAL"));
    door.StartSession(fakes::LoadStartUp(machine, door, "local.cfg"));
    EXPECT_EQ(door.Session().localMode, 1);
    EXPECT_TRUE(machine.port.Opens().empty());
    EXPECT_THROW(door.EndSession("Y"), portico::ProgramEnd);
    // The port line is written back as COM0:, not as the word LOCAL that was read.
    EXPECT_EQ(DropFileLine(1), "COM0:");
    EXPECT_EQ(Sent(), "");
}

// A sysop who tries a configuration in a LOCAL session meets what a remote caller would: an
// unknown name shown on the console and ignored, a value the door cannot use stopping it.
TEST(SettingsCheck, LocalAndRemoteSessionsCheckTheSettingsAlike) {
    // These are the six fixed lines; what a case appends becomes the seventh, where settings
    // begin.
    const std::string head = "door.sys\r\nTest BBS\r\nJane\r\nDoe\r\n\r\n\r\n";
    // The same checks run for a remote start and a LOCAL one. The flag goes between the path and
    // the extra setting, as a sysop would type it.
    for (const char* flags : {" /FD", " LOCAL"}) {
        SCOPED_TRACE(flags);
        {
            fakes::Machine machine;
            portico::Door door{machine.Platform()};
            machine.directory.Write("DOOR.SYS", DoorSys());
            machine.directory.Write("door.cfg", head + "COLOUR=blue\r\n");
            door.StartSession(
                fakes::LoadStartUp(machine, door, std::string("door.cfg") + flags + " SPEED=fast"));
            const auto row = [&](int n) { return machine.console.Screen().RowText(n); };
            // The name from the file comes first and the one from the command line second, on rows
            // 20 and 21.
            const std::string shown[] = {"Unknown setting ignored: COLOUR",
                                         "Unknown setting ignored: SPEED"};
            EXPECT_EQ(row(20), shown[0] + std::string(80 - shown[0].size(), ' '));
            EXPECT_EQ(row(21), shown[1] + std::string(80 - shown[1].size(), ' '));
            // Both notices share a single pause; there is not one for each name.
            EXPECT_EQ(machine.clock.Delays(), std::vector<int>{2});
        }
        {
            fakes::Machine machine;
            portico::Door door{machine.Platform()};
            machine.directory.Write("DOOR.SYS", DoorSys());
            machine.directory.Write("door.cfg", head + "IDLE_MINUTES=abc\r\n");
            EXPECT_EQ(portico::RunSession(door,
                                          [&] {
                                              door.StartSession(fakes::LoadStartUp(
                                                  machine, door, std::string("door.cfg") + flags));
                                          }),
                      portico::kExitFailure);
            const std::string log =
                platform::ReadWholeFile(machine.directory.Path() / "PORTICO.ERR");
            EXPECT_NE(log.find("#  5  in Line 0 "), std::string::npos) << log;
            // The detail line gives the setting, the file it stands in and the reason, so the
            // sysop can find and correct the value.
            EXPECT_NE(log.find("\r\n  IDLE_MINUTES=abc in " +
                               (machine.directory.Path() / "door.cfg").string() +
                               ": not a number of minutes from 1 to 1440\r\n"),
                      std::string::npos)
                << log;
            // The value is refused before the line is opened, so a caller's port is left
            // untouched, also in the run with /FD.
            EXPECT_TRUE(machine.port.Opens().empty());
        }
    }
}

}  // namespace
