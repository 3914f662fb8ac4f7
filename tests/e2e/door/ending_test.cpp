// How hosts end a door: the signals they, systemd and sysops send (SIGTERM, SIGINT, SIGHUP),
// a caller who hangs up while the door is still starting, and a door line that names a COM
// port while the host hands its caller over on standard input.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The consoles a door publishes under folder (the harness makes the door's folder its
// XDG_RUNTIME_DIR).
std::vector<fs::path> ConsoleSockets(const fs::path& folder) {
    std::vector<fs::path> sockets;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_socket()) sockets.push_back(it->path());
    }
    return sockets;
}

// The caller past the disclaimer and the title screen, at the main menu.
testing::AssertionResult AtTheMenu(e2e::Line& caller) {
    for (const char* text : {"ENTERTAINMENT PURPOSES ONLY", "Medical Information Door"}) {
        if (testing::AssertionResult shown = caller.WaitForText(text); !shown) return shown;
        if (testing::AssertionResult shown = caller.WaitForText("Press (ENTER) to Continue");
            !shown) {
            return shown;
        }
        caller.Send("\r");
    }
    return caller.WaitForText("Your choice:");
}

class DoorEnding : public testing::Test {
  protected:
    // A fresh door directory and DOOR.SYS for each run: the caller on a socket the host hands
    // over on descriptor 3, the door's own terminal the sysop's console.
    fs::path Prepare(const std::string& name) {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        e2e::PrepareDoorDirectory(folder);
        e2e::WriteFile(folder / "DOOR.SYS", e2e::DoorSys("COM1:"));
        e2e::WriteDoorConfig(folder, "DOOR.SYS", "FOSSIL_FD=3\r\n");
        return folder;
    }

    // The clock is the same for every run, so that each writes back the same time left.
    e2e::Process Start(const fs::path& folder, e2e::CallerLine& caller) {
        return e2e::Process({.argv = {e2e::ProgramPath("salvia"), "door.cfg", "/FD"},
                             .workingDirectory = folder,
                             .fakeTime = "2026-12-22 10:00:01",
                             .handOver = {{&caller, {3}}}});
    }

    e2e::TempDir dir;
};

// Each signal ends the visit as the caller's hang-up does: exit 0, the drop file written back
// byte for byte as the hang-up writes it, the console's socket gone. The caller, still on the
// line, is told goodbye. A SIGHUP sent to a door whose caller is on another line than the
// door's terminal ends it as well.
TEST_F(DoorEnding, SignalsEndTheVisitAsAHangUpDoes) {
    std::string hungUp;
    {
        const fs::path folder = Prepare("hang-up");
        e2e::CallerLine caller(e2e::LineKind::UnixSocket, {.encoding = e2e::Encoding::Cp437});
        e2e::Process door = Start(folder, caller);
        ASSERT_TRUE(AtTheMenu(caller));
        caller.HangUp();
        ASSERT_EQ(door.WaitExit(5s), e2e::Exited(0));
        hungUp = e2e::ReadFile(folder / "DOOR.SYS");
        ASSERT_NE(hungUp, e2e::DoorSys("COM1:"));  // the write-back tells itself apart
    }
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case c :
         {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = Prepare(c.name);
        e2e::CallerLine caller(e2e::LineKind::UnixSocket, {.encoding = e2e::Encoding::Cp437});
        e2e::Process door = Start(folder, caller);
        ASSERT_TRUE(AtTheMenu(caller));
        ASSERT_EQ(ConsoleSockets(folder).size(), 1u);
        door.Signal(c.signal);
        EXPECT_TRUE(caller.WaitForText("Thank you for using", 5s));
        EXPECT_EQ(door.WaitExit(5s), e2e::Exited(0));
        EXPECT_EQ(e2e::ReadFile(folder / "DOOR.SYS"), hungUp);
        EXPECT_TRUE(ConsoleSockets(folder).empty());
        EXPECT_FALSE(fs::exists(folder / "PORTICO.ERR"));
    }
}

// A caller who hangs up during the pause after start-up ends the door then, not when the pause
// is over: the door never goes on to ask the caller's terminal about ANSI.
TEST_F(DoorEnding, AHangUpDuringTheStartUpPauseEndsTheDoor) {
    const fs::path folder = Prepare("pause");
    e2e::CallerLine caller(e2e::LineKind::UnixSocket, {.encoding = e2e::Encoding::Cp437});
    e2e::Process door = Start(folder, caller);
    ASSERT_TRUE(door.WaitForText("Sysop press"));
    const auto pauseBegins = std::chrono::steady_clock::now();
    // The door publishes its console once the caller's line is open: the caller hangs up then.
    for (int i = 0; i < 500 && ConsoleSockets(folder).empty(); ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(ConsoleSockets(folder).size(), 1u);
    caller.HangUp();
    EXPECT_EQ(door.WaitExit(5s), e2e::Exited(0));
    // The pause lasts two seconds from its notice; a generous bound well inside it.
    EXPECT_LT(std::chrono::steady_clock::now() - pauseBegins, 1s);
    EXPECT_EQ(door.Received().find("Detecting Graphics"), std::string::npos);
    EXPECT_EQ(caller.Received().find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(e2e::FileLine(folder / "DOOR.SYS", 15), "110");  // written back
}

// A door line without /FD whose drop file names COM1, no COM1 setting, and the host's caller on
// standard input: the door does not open the machine's own serial port, where nobody called.
// It says what to mend in PORTICO.ERR and ends; the caller on stdio reads none of it, and no
// console is drawn there.
TEST_F(DoorEnding, ADefaultComPortWithTheCallerOnStandardInputIsRefused) {
    struct Case {
        const char* name;
        bool socket;  // else the door's own pty
        const char* input;
    };
    for (const Case c :
         {Case{"a socket on stdio", true, "a socket"}, Case{"the host's pty", false, "a pty"}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / (c.socket ? "socket" : "pty");
        fs::create_directories(folder);
        e2e::PrepareDoorDirectory(folder);
        e2e::WriteFile(folder / "DOOR.SYS", e2e::DoorSys("COM1:"));
        e2e::WriteDoorConfig(folder, "DOOR.SYS", "");
        e2e::CallerLine caller(e2e::LineKind::UnixSocket);
        e2e::ProcessOptions options{.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                                    .workingDirectory = folder};
        if (c.socket) options.handOver = {{&caller, {0, 1, 2}}};
        e2e::Process door(std::move(options));
        EXPECT_EQ(door.WaitExit(5s), e2e::Exited(1));
        const std::string& callerGot = c.socket ? caller.Received() : door.Received();
        EXPECT_EQ(callerGot.find('\x1b'), std::string::npos) << callerGot;
        EXPECT_EQ(callerGot.find("COM1"), std::string::npos) << callerGot;
        const std::string log = e2e::ReadFile(folder / "PORTICO.ERR");
        EXPECT_NE(log.find("COM1, which no COM1 setting names, while standard input is " +
                           std::string(c.input)),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("needs /FD on the door's command line"), std::string::npos) << log;
        EXPECT_EQ(e2e::ReadFile(folder / "DOOR.SYS"), e2e::DoorSys("COM1:"));
    }
}

}  // namespace
