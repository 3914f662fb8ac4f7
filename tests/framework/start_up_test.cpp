// Start-up as Linux BBS hosts drive it: settings on the command line over the configuration
// file's, one configuration file serving several nodes through DROPFILE and NODE, and the
// door's own directory apart from the one the BBS starts it in.

#include "framework/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// A DOOR.SYS for a caller on the given node line.
std::string DoorSys(const std::string& node) {
    std::string bytes;
    for (int i = 1; i <= 52; ++i) {
        const std::string line = i == 1    ? "COM1:"
                                 : i == 2  ? "38400"
                                 : i == 4  ? node
                                 : i == 10 ? "MARY ANN SMITH"
                                 : i == 19 ? "60"
                                           : "";
        bytes += line + "\r\n";
    }
    return bytes;
}

class StartUpTest : public testing::Test {
  protected:
    StartUpTest() {
        fs::create_directories(bbs / "node1");
        fs::create_directories(bbs / "node2");
        fs::create_directories(bbs / "door");
        bbs.Write("node1/DOOR.SYS", DoorSys("1"));
        bbs.Write("node2/door.sys", DoorSys(""));
    }
    portico::StartUp Start(const std::string& tail) {
        return portico::LoadStartUp({tail, environment, bbs / "door", bbs.Path()}, now);
    }
    // What start-up read, where it came to the end.
    portico::LoadedSession Load(const std::string& tail) {
        portico::StartUp startUp = Start(tail);
        if (startUp.error) throw *startUp.error;
        return std::move(startUp.loaded);
    }
    // The stop start-up comes to, with its plain-words reason.
    portico::StartUpFailure Stop(const std::string& tail, std::string& why) {
        try {
            Load(tail);
        } catch (const portico::StartUpError& e) {
            why = e.what();
            return e.Failure();
        }
        ADD_FAILURE() << "start-up went on";
        return {};
    }

    testing_support::TempDirectory bbs;
    platform::MapEnvironment environment;
    text::CivilTime now{2026, 12, 22, 10, 0, 0, 0};
};

TEST(CommandLine, SettingsAreNameValueWordsAfterThePathAndNoFlags) {
    // The first word is the path and lands in neither list. A word is a setting when a plain name
    // stands before its equals sign, and it keeps its case: x=y stays as it is. With no name (=z)
    // or a hyphen in the name (a-b=c) it counts as a flag and is upper-cased.
    const portico::CommandLine line = portico::ParseCommandLine(
        "salvia.cfg /FD DROPFILE=/bbs/LOCAL/Door32.sys NODE=2 TELNET=on x=y =z a-b=c");
    EXPECT_EQ(line.settings, (std::vector<std::string>{"DROPFILE=/bbs/LOCAL/Door32.sys", "NODE=2",
                                                       "TELNET=on", "x=y"}));
    EXPECT_EQ(line.flags, (std::vector<std::string>{"/FD", "=Z", "A-B=C"}));
    EXPECT_TRUE(line.fossil);
    EXPECT_FALSE(line.local) << "LOCAL inside a setting's value is no flag";
}

TEST_F(StartUpTest, OneConfigurationServesTwoNodes) {
    bbs.Write("door/salvia.cfg",
              "/BBS/NODE%NODE%/DOOR.SYS\r\nTest Board\r\nJane\r\nDoe\r\n\r\n\r\nTELNET=on\r\n");
    // The file's line 1 with %NODE%, and DROPFILE in its place, case kept; the command line's
    // settings override the file's.
    const portico::LoadedSession first =
        Load("door/salvia.cfg DROPFILE=" + (bbs / "node%NODE%" / "DOOR.SYS").string() +
             " NODE=1 TELNET=off");
    EXPECT_EQ(first.session.dropFilePath, (bbs / "node1" / "DOOR.SYS").string());
    EXPECT_EQ(first.session.nodeNumber, 1);
    EXPECT_EQ(first.settings.telnet, platform::TelnetPort::Mode::kOff);

    // The variable is written %node% here and %NODE% above, so its name must match in either case.
    const portico::LoadedSession second =
        Load("door/salvia.cfg DROPFILE=node%node%/door.sys NODE=2");
    EXPECT_EQ(second.session.dropFilePath, (bbs / "node2" / "door.sys").string())
        << "a relative DROPFILE starts where the BBS started the door";
    EXPECT_EQ(second.session.nodeNumber, 2) << "NODE stands in for the file's empty node";
    EXPECT_EQ(second.session.userName, "MARY ANN SMITH");
    // This command line has no TELNET, so the file's TELNET=on holds, where the first load's
    // TELNET=off replaced it.
    EXPECT_EQ(second.settings.telnet, platform::TelnetPort::Mode::kOn);
}

TEST_F(StartUpTest, LineOneWithTheNodeAndTheEnvironment) {
    environment.Set("BBSROOT", "ignored");
    environment.Set("PCBDIR", bbs.Path().string());
    bbs.Write("door/salvia.cfg", "%PCBDIR%/node%NODE%/door.sys\r\nB\r\nJ\r\nD\r\n");
    // Upper-casing has to come before PCBDIR is filled in, or the temporary directory's own name
    // would change too. The session reports NODE1 although the directory was created as node1.
    EXPECT_EQ(Load("door/salvia.cfg NODE=1").session.dropFilePath,
              bbs.Path().string() + "/NODE1/DOOR.SYS")
        << "line 1 is upper-cased; the variable's value is not";
}

TEST_F(StartUpTest, SettingsThatCannotWorkStopTheDoorSayingWhy) {
    bbs.Write("door/salvia.cfg", "node%NODE%/DOOR.SYS\r\nB\r\nJ\r\nD\r\n");
    std::string why;
    portico::StartUpFailure failure = Stop("door/salvia.cfg", why);
    EXPECT_EQ(failure.end, portico::StartUpEnd::kQuiet);
    EXPECT_NE(failure.notice.find("NODE="), std::string::npos) << failure.notice;

    failure = Stop("door/salvia.cfg NODE=one", why);
    EXPECT_EQ(failure.end, portico::StartUpEnd::kErrorReport);
    EXPECT_EQ(why, "NODE=one on the command line: not a node number from 1 to 9999");

    // A door directory that is not there is an error the log keeps (Path not found), named as
    // the door resolved it from where it was started.
    failure = Stop("door/salvia.cfg NODE=1 DOOR_DIR=nowhere", why);
    EXPECT_EQ(failure.end, portico::StartUpEnd::kErrorReport);
    EXPECT_EQ(failure.number, 76);
    EXPECT_EQ(why,
              "DOOR_DIR=nowhere: " + (bbs.Path() / "nowhere").string() + " is not a directory");
}

// A stop for want of a setting names an unknown one given that is likely it misspelt, and only
// such a one.
TEST_F(StartUpTest, AStopForWantOfASettingNamesItsMisspelling) {
    struct Case {
        const char* lineOne;
        const char* settings;
        const char* note;  // empty: the reason says nothing of the unknown names
    };
    const Case cases[] = {
        {"", "DROPFLIE=/bbs/door.sys", "(DROPFLIE= is given: is it DROPFILE misspelt?)"},
        {"", "DROP_FILE=/bbs/door.sys COLOUR=red",
         "(DROP_FILE= is given: is it DROPFILE misspelt?)"},
        {"", "COLOUR=red", ""},
        {"node%NODE%/DOOR.SYS", "NOED=1", "(NOED= is given: is it NODE misspelt?)"},
        {"node%NODE%/DOOR.SYS", "NODES=1", "(NODES= is given: is it NODE misspelt?)"},
        {"node%NODE%/DOOR.SYS", "MODEM=1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        bbs.Write("door/salvia.cfg", std::string(c.lineOne) + "\r\nB\r\nJ\r\nD\r\n");
        std::string why;
        Stop("door/salvia.cfg " + std::string(c.settings), why);
        if (*c.note) {
            EXPECT_TRUE(why.ends_with(c.note)) << why;
        } else {
            EXPECT_EQ(why.find("misspelt"), std::string::npos) << why;
        }
    }
}

// Start-up runs once and keeps what stopped it together with what it had learnt by then: the
// command line always, the settings once read, the configuration's fields once checked, the
// caller only when the drop file was read. Until the settings are checked, the program goes by
// the defaults.
TEST_F(StartUpTest, AStopIsKeptWithWhatStartUpHadLearnt) {
    using portico::StartUpEnd;
    using portico::StartUpStage;
    bbs.Write("door/salvia.cfg",
              "../node1/DOOR.SYS\r\nTest Board\r\nJane\r\nDoe\r\n\r\n\r\nCONSOLE=/dev/tty9\r\n");
    struct Case {
        const char* name;
        std::string tail;
        StartUpStage reached;
        std::optional<StartUpEnd> end;  // none: start-up went through
        int number;
    };
    const Case cases[] = {
        {"no configuration named", "", StartUpStage::kCommandLine, StartUpEnd::kUsage, 0},
        {"a configuration file that is not there", "nothere.cfg /FD", StartUpStage::kCommandLine,
         StartUpEnd::kErrorReport, 53},
        {"a malformed setting", "door/salvia.cfg /FD IDLE_MINUTES=abc", StartUpStage::kSettingsRead,
         StartUpEnd::kErrorReport, 5},
        {"a drop file that is not there", "door/salvia.cfg /FD DROPFILE=node3/DOOR.SYS",
         StartUpStage::kConfigured, StartUpEnd::kErrorReport, 53},
        {"the whole start", "door/salvia.cfg /FD", StartUpStage::kLoaded, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const portico::StartUp startUp = Start(c.tail);
        EXPECT_EQ(startUp.reached, c.reached);
        ASSERT_EQ(startUp.error.has_value(), c.end.has_value());
        if (c.end) {
            EXPECT_EQ(startUp.error->Failure().end, *c.end);
            EXPECT_EQ(startUp.error->Failure().number, c.number);
        }
        const portico::LoadedSession& loaded = startUp.loaded;
        const bool handedOver = !c.tail.empty();
        EXPECT_EQ(loaded.commandLine.fossil, handedOver);
        EXPECT_EQ(portico::CallersLine(startUp).fossil, handedOver) << "the line /FD names";
        const bool read = c.reached >= StartUpStage::kSettingsRead;
        const bool checked = c.reached >= StartUpStage::kConfigured;
        EXPECT_EQ(loaded.settings.console.has_value(), read);
        EXPECT_EQ(startUp.SettingsInForce().console.has_value(), checked);
        EXPECT_EQ(loaded.session.bbsName, checked ? "Test Board" : "");
        EXPECT_EQ(loaded.session.userName,
                  c.reached == StartUpStage::kLoaded ? "MARY ANN SMITH" : "");
        EXPECT_EQ(startUp.doorDirectory, bbs / "door");
    }
}

// DOOR_DIR moves the door's own files, and the drop file line 1 names relatively with them;
// the configuration file is still found where the BBS started the door.
TEST_F(StartUpTest, TheDropFileOfLineOneIsReadInTheDoorsDirectory) {
    bbs.Write("door/salvia.cfg", "DOOR.SYS\r\nB\r\nJ\r\nD\r\n");
    const portico::StartUp moved = Start("door/salvia.cfg DOOR_DIR=node1");
    ASSERT_FALSE(moved.error) << moved.error->what();
    EXPECT_EQ(moved.doorDirectory, bbs / "node1");
    EXPECT_EQ(moved.loaded.dropFile, bbs / "node1" / "DOOR.SYS");
    EXPECT_EQ(moved.loaded.session.userName, "MARY ANN SMITH");
    // A LOCAL session does not stop on a DOOR_DIR that is no directory: its files stay put.
    EXPECT_EQ(Start("LOCAL DOOR_DIR=nowhere").doorDirectory, bbs / "door");
}

TEST_F(StartUpTest, GtuserTakesItsNodeFromNode) {
    bbs.Write("door/GTUSER.BBS", "A JOHN PUBLIC X 19200,2400 ANSI 12/20/94 60 45 16:10\r\n");
    bbs.Write("door/salvia.cfg", "GTUSER.BBS\r\nB\r\nJ\r\nD\r\n2\r\n3\r\n");
    // The configuration's fifth and sixth lines are 2 and 3, and the node is the sixth. NODE on
    // the command line outranks it, giving 7.
    EXPECT_EQ(Load("door/salvia.cfg").session.nodeNumber, 3);
    EXPECT_EQ(Load("door/salvia.cfg NODE=7").session.nodeNumber, 7);
}

// DOOR32.SYS names the caller's line itself, as each host that writes it means it.
// Start-up knows the caller's line once the drop file is read, or from the command line alone
// (LOCAL, /FD); a stop before that leaves it unknown, whatever the drop file would have said.
TEST_F(StartUpTest, TheCallersLineIsKnownOnlyOnceSomethingNamesIt) {
    bbs.Write("door/salvia.cfg", (bbs / "node1" / "DOOR.SYS").string() + "\r\nB\r\nJ\r\nD\r\n");
    const struct {
        const char* tail;
        bool known;
    } cases[] = {
        {"door/salvia.cfg", true},
        {"door/salvia.cfg LOCAL DOOR_DIR=nowhere", true},
        {"door/salvia.cfg /FD DOOR_DIR=nowhere", true},
        {"door/salvia.cfg DOOR_DIR=nowhere", false},
        {"door/salvia.cfg IDLE_MINUTES=soon", false},
        {"door/gone.cfg", false},
        {"door/salvia.cfg DROPFILE=node1/DOOR32.SYS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(portico::KnowsCallersLine(Start(c.tail)), c.known);
    }
}

// DOOR32.SYS names the caller's line itself, as each host that writes it means it.
TEST_F(StartUpTest, TheLineDoor32SysNames) {
    // One row per kind of line. For "2\r\n7", type 2 is telnet and 7 its handle, so descriptor
    // becomes 7. A handle of -1 falls back to descriptor 0, standard input. serialDescriptor stays
    // -1 unless the type is serial.
    struct Case {
        const char* name;
        const char* typeAndHandle;  // lines 1 and 2
        const char* flags;
        int localMode;
        bool fossil;
        int descriptor;
        int serialDescriptor;
    } cases[] = {
        {"telnet on an inherited socket, no /FD needed", "2\r\n7", "", 0, true, 7, -1},
        {"telnet with handle -1: the caller on stdio", "2\r\n-1", "", 0, true, 0, -1},
        {"telnet with handle -1 and /FD", "2\r\n-1", " /FD", 0, true, 0, -1},
        {"serial on a handle", "1\r\n5", "", 0, false, 0, 5},
        {"local with /FD: the caller on stdio", "0\r\n0", " /FD", 0, true, 0, -1},
        {"local without /FD: the sysop", "0\r\n0", "", 1, false, 0, -1},
    };
    bbs.Write("door/salvia.cfg", "\r\nB\r\nJ\r\nD\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bbs.Write("node1/door32.sys", std::string(c.typeAndHandle) +
                                          "\r\n38400\r\nBBS\r\n1\r\nMARY\r\n"
                                          "m\r\n20\r\n30\r\n1\r\n1\r\n");
        const portico::LoadedSession loaded =
            Load("door/salvia.cfg DROPFILE=node1/door32.sys" + std::string(c.flags));
        EXPECT_EQ(loaded.session.localMode, c.localMode);
        // The /FD flag is passed in, yet it decides only the local rows: telnet sets fossil
        // without it.
        const platform::PortRequest line = portico::CallersLine(
            loaded.session, loaded.settings, loaded.commandLine.fossil, loaded.irqNumber);
        EXPECT_EQ(line.fossil, c.fossil);
        EXPECT_EQ(line.descriptor, c.descriptor);
        EXPECT_EQ(line.serialDescriptor, c.serialDescriptor);
        if (c.serialDescriptor >= 0) {
            EXPECT_EQ(line.device, "/dev/ttyS0") << "else COM1";
        }
    }
    // CONNECT is the line whatever the drop file says.
    const portico::LoadedSession connect =
        Load("door/salvia.cfg DROPFILE=node1/door32.sys CONNECT=127.0.0.1:5000");
    // The drop file still holds the table's last row, type 0 without /FD, which by itself means
    // the sysop at the console. CONNECT has to win over that.
    const platform::PortRequest line =
        portico::CallersLine(connect.session, connect.settings, false, 0);
    EXPECT_EQ(line.connectTo, "127.0.0.1:5000");
    EXPECT_FALSE(line.fossil);
}

TEST_F(StartUpTest, TheDoorsDirectory) {
    const portico::StartUpSource source{"", environment, bbs / "door", bbs.Path()};
    portico::DoorSettings settings;
    // An empty doorDirectory means the directory given in the source.
    EXPECT_EQ(portico::DoorDirectory(source, settings), bbs / "door");
    settings.doorDirectory = "node1";
    // A relative name starts from where the BBS started the door, so node1 is not looked for under
    // door.
    EXPECT_EQ(portico::DoorDirectory(source, settings), bbs / "node1");
}

}  // namespace
