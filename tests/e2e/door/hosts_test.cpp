// The door under the Linux BBS hosts of today: one test for each host style the README gives
// a recipe for, the door started with the recipe's line. Every test runs two nodes at once
// from one configuration file, each node's drop file named by DROPFILE= and NODE=, the door's
// own files in DOOR_DIR= and each door started in its node's folder: one caller goes through a
// whole visit (the disclaimer, the main menu, a diagnosis, Q), the other hangs up as callers
// of that host do.

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One step of a walk: wait until the screen shows the text, then send the keys.
struct Step {
    std::string_view waitFor;
    std::string_view thenSend;
};

testing::AssertionResult Walk(e2e::Line& caller, std::initializer_list<Step> steps) {
    for (const Step& step : steps) {
        if (testing::AssertionResult shown = caller.WaitForText(step.waitFor); !shown) {
            return shown;
        }
        if (!step.thenSend.empty()) caller.Send(step.thenSend);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult ToTheMenu(e2e::Line& caller) {
    return Walk(caller, {{"ENTERTAINMENT PURPOSES ONLY", ""},
                         {"Press (ENTER) to Continue", "\r"},
                         {"Medical Information Door", ""},
                         {"Press (ENTER) to Continue", "\r"},
                         {"Your choice:", ""}});
}

// From the main menu through a diagnosis back to it, then Q. The caller's terminal sends its
// arrow keys as escape sequences, and a tap on one types nothing into the symptom.
testing::AssertionResult DiagnoseAndQuit(e2e::Line& caller) {
    caller.Send("a");
    return Walk(caller, {{"Enter Symptom #1 :", "high\x1b[D fe\x1bOCver\x1b[1;5D\r"},
                         {"Enter Symptom #2 :", "dry cough\r"},
                         {"Illness: INFLUENZA (FLU)", ""},
                         {"Press Any Key for Next Page", "x"},
                         {"Page Two", "x"},
                         {"Press (ENTER) to Continue", "\r"},
                         {"MORE :", "n"},
                         {"Press (ENTER) to Continue", "\r"},
                         {"Your choice:", "q"},
                         {"Thank you for using", ""}});
}

// Two callers on line at once: both reach the main menu, then the first goes through a whole
// visit and its door (firstDoor) ends with exit status 0; the second stays at the menu.
testing::AssertionResult OneVisitWhileAnotherWaits(e2e::Line& first, e2e::Process& firstDoor,
                                                   e2e::Line& second) {
    if (testing::AssertionResult shown = ToTheMenu(second); !shown) {
        return shown << " (the second caller)";
    }
    if (testing::AssertionResult shown = ToTheMenu(first); !shown) return shown;
    if (testing::AssertionResult visited = DiagnoseAndQuit(first); !visited) return visited;
    if (const e2e::ExitStatus status = firstDoor.WaitExit(); status != e2e::Exited(0)) {
        return testing::AssertionFailure() << "the first caller's door ended with " << status;
    }
    return testing::AssertionSuccess();
}

// DOOR.SYS written back after a whole visit of a caller who had 60 minutes left: 60, or 59
// when a minute turned during the visit.
void ExpectTimeLeftWrittenBack(const fs::path& doorSys) {
    const std::string timeLeft = e2e::FileLine(doorSys, 19);
    EXPECT_TRUE(timeLeft == "60" || timeLeft == "59") << timeLeft;
}

// DOOR32.SYS as the hosts write it: the line's type and handle, then the caller.
std::string Door32Sys(int type, int handle, int node) {
    return std::to_string(type) + "\r\n" + std::to_string(handle) +
           "\r\n38400\r\nLab BBS 0.5\r\n2\r\nMary Smith\r\nmary\r\n30\r\n546\r\n1\r\n" +
           std::to_string(node) + "\r\n";
}

// A TCP port on loopback that nothing listens on now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class HostRecipe : public testing::Test {
  protected:
    HostRecipe() {
        fs::create_directories(DoorDir());
        e2e::PrepareDoorDirectory(DoorDir());
        for (int node : {1, 2})
            fs::create_directories(Node(node));
        // One configuration file for every node: line 1 is left to DROPFILE.
        e2e::WriteFile(Config(), "\r\nTest Board\r\nJane\r\nDoe\r\n\r\n\r\nIDLE_MINUTES=10\r\n");
    }

    fs::path DoorDir() const { return dir / "salvia"; }
    fs::path Node(int node) const { return dir / ("node" + std::to_string(node)); }
    fs::path Config() const { return DoorDir() / "salvia.cfg"; }

    // The recipe's door line for a node whose drop file is dropFile in the node's folder.
    std::vector<std::string> DoorLine(int node, const std::string& dropFile,
                                      const std::vector<std::string>& more = {}) const {
        std::vector<std::string> line = {e2e::ProgramPath("salvia").string(), Config().string()};
        line.insert(line.end(), more.begin(), more.end());
        line.push_back("DROPFILE=" + (dir / "node%NODE%" / dropFile).string());
        line.push_back("NODE=" + std::to_string(node));
        line.push_back("DOOR_DIR=" + DoorDir().string());
        return line;
    }

    // What a clean end leaves: a drop file as the BBS wrote it (DOOR32.SYS is never written
    // back), and no error logged.
    void ExpectCleanEnd(int node, const std::string& door32) {
        EXPECT_EQ(e2e::ReadFile(Node(node) / "door32.sys"), door32);
        EXPECT_FALSE(fs::exists(DoorDir() / "PORTICO.ERR"))
            << e2e::ReadFile(DoorDir() / "PORTICO.ERR");
    }

    e2e::TempDir dir;
};

// ENiGMA's "io: stdio", WWIV, Synchronet's stdio doors, Mystic and Talisman through a pty
// bridge: the caller is the door's own pty, cooked with echo on as the host leaves it. The
// host sends SIGHUP once when the caller hangs up, and keeps the pty open.
TEST_F(HostRecipe, ThePtyOnStdioWithOneSighup) {
    for (int node : {1, 2})
        e2e::WriteFile(Node(node) / "door32.sys", Door32Sys(2, -1, node));
    e2e::Process first({.argv = DoorLine(1, "door32.sys"),
                        .workingDirectory = Node(1),
                        .console = {.encoding = e2e::Encoding::Cp437}});
    e2e::Process second({.argv = DoorLine(2, "door32.sys"),
                         .workingDirectory = Node(2),
                         .console = {.encoding = e2e::Encoding::Cp437}});
    ASSERT_TRUE(OneVisitWhileAnotherWaits(first, first, second));

    second.Signal(SIGHUP);
    EXPECT_EQ(second.WaitExit(5s), e2e::Exited(0));
    ExpectCleanEnd(1, Door32Sys(2, -1, 1));
    ExpectCleanEnd(2, Door32Sys(2, -1, 2));
}

// A host that names the drop file relatively (line 1) for a door whose files are in DOOR_DIR,
// the caller on stdio: the door learns from that drop file that its own terminal is the caller's
// line before it draws anything, so the sysop's console never reaches the caller.
TEST_F(HostRecipe, ADrawnConsoleNeverReachesACallerOnStdio) {
    e2e::WriteFile(DoorDir() / "door32.sys", Door32Sys(2, -1, 1));
    e2e::WriteFile(Config(), "door32.sys\r\nTest Board\r\nJane\r\nDoe\r\n");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia").string(), Config().string(),
                                "DOOR_DIR=" + DoorDir().string()},
                       .workingDirectory = Node(1),
                       .console = {.encoding = e2e::Encoding::Cp437}});
    ASSERT_TRUE(ToTheMenu(door));
    // The console's first words, and its status bar, as the view would draw them.
    EXPECT_EQ(door.Received().find("Sysop press"), std::string::npos);
    EXPECT_EQ(door.Received().find("HOME=Help"), std::string::npos);
    door.HangUp();
    EXPECT_EQ(door.WaitExit(5s), e2e::Exited(0));
}

// A start that fails under a host with the caller on stdio (the pty itself, or a socket on
// standard input, output and error): the caller reads one plain line, no escape sequence and
// none of the sysop's paths, and is back at the BBS with exit status 1; the detail is in the
// error log of the folder the door was started in.
TEST_F(HostRecipe, AFailedStartUnderStdioGivesTheCallerOnePlainLine) {
    struct Case {
        const char* name;
        std::vector<std::string> more;  // after the recipe's door line
        std::string detail;             // in the error log
        bool inDoorDir = true;          // the log is in the door's directory, else the node's
    };
    const Case cases[] = {
        {"no door directory", {"DOOR_DIR=" + (dir / "gone").string()}, "is not a directory", false},
        {"no door directory, /FD",
         {"/FD", "FOSSIL_FD=0", "DOOR_DIR=" + (dir / "gone").string()},
         "is not a directory",
         false},
        {"a malformed setting",
         {"IDLE_MINUTES=soon"},
         "IDLE_MINUTES=soon on the command line",
         false},
        {"a drop file of the other format",
         {"DROPFILE=" + (dir / "node1" / "DOOR.SYS").string()},
         "is this a DOOR32.SYS?"},
    };
    e2e::WriteFile(Node(1) / "door32.sys", Door32Sys(2, -1, 1));
    e2e::WriteFile(Node(1) / "DOOR.SYS", Door32Sys(2, -1, 1));
    for (const bool socket : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (socket ? " (socket)" : " (pty)"));
            for (const fs::path& folder : {Node(1), DoorDir()})
                fs::remove(folder / "PORTICO.ERR");
            e2e::CallerLine line(e2e::LineKind::TcpSocket);
            std::vector<std::string> argv = DoorLine(1, "door32.sys");
            argv.insert(argv.end(), c.more.begin(), c.more.end());
            e2e::ProcessOptions options{.argv = argv, .workingDirectory = Node(1)};
            if (socket) options.handOver = {{&line, {0, 1, 2}}};
            e2e::Process door(std::move(options));
            EXPECT_EQ(door.WaitExit(5s), e2e::Exited(1));
            const std::string received = socket ? line.Received() : door.Received();
            EXPECT_EQ(received.find('\x1b'), std::string::npos) << received;
            EXPECT_EQ(received.find(dir.Path().string()), std::string::npos) << received;
            EXPECT_NE(received.find("This door is not available; the sysop has been told."),
                      std::string::npos)
                << received;
            const fs::path log = (c.inDoorDir ? DoorDir() : Node(1)) / "PORTICO.ERR";
            ASSERT_TRUE(fs::exists(log)) << log;
            EXPECT_NE(e2e::ReadFile(log).find(c.detail), std::string::npos) << e2e::ReadFile(log);
        }
    }
}

// ENiGMA's "io: socket": the host opens a loopback port for the caller and the door connects
// back to it; the connection's end is the caller's hang-up.
TEST_F(HostRecipe, AConnectionBackToTheHost) {
    e2e::Listener hosts[2];
    std::vector<std::unique_ptr<e2e::Process>> doors;
    for (int node : {1, 2}) {
        e2e::WriteFile(Node(node) / "door32.sys", Door32Sys(2, -1, node));
        doors.push_back(std::make_unique<e2e::Process>(e2e::ProcessOptions{
            .argv = DoorLine(node, "door32.sys", {"CONNECT=" + hosts[node - 1].Address()}),
            .workingDirectory = Node(node)}));
    }
    const auto first = hosts[0].Accept(*doors[0], {.encoding = e2e::Encoding::Cp437});
    const auto second = hosts[1].Accept(*doors[1], {.encoding = e2e::Encoding::Cp437});
    ASSERT_TRUE(first && second) << "the doors never connected back";
    ASSERT_TRUE(OneVisitWhileAnotherWaits(*first, *doors[0], *second));
    EXPECT_TRUE(first->WaitForHangUp()) << "the door closes the connection at its end";

    second->HangUp();
    EXPECT_EQ(doors[1]->WaitExit(5s), e2e::Exited(0));
    ExpectCleanEnd(1, Door32Sys(2, -1, 1));
    ExpectCleanEnd(2, Door32Sys(2, -1, 2));
}

// Synchronet's socket doors, Maximus-style hosts, Magicka: the caller's socket stays open in
// the door and DOOR32.SYS names its descriptor on line 2; no /FD.
TEST_F(HostRecipe, AnInheritedSocketNamedByDoor32Sys) {
    e2e::CallerLine first(e2e::LineKind::TcpSocket, {.encoding = e2e::Encoding::Cp437});
    e2e::CallerLine second(e2e::LineKind::TcpSocket, {.encoding = e2e::Encoding::Cp437});
    e2e::WriteFile(Node(1) / "door32.sys", Door32Sys(2, 5, 1));
    e2e::WriteFile(Node(2) / "door32.sys", Door32Sys(2, 6, 2));
    e2e::Process firstDoor({.argv = DoorLine(1, "door32.sys"),
                            .workingDirectory = Node(1),
                            .handOver = {{&first, {5}}}});
    e2e::Process secondDoor({.argv = DoorLine(2, "door32.sys"),
                             .workingDirectory = Node(2),
                             .handOver = {{&second, {6}}}});
    ASSERT_TRUE(OneVisitWhileAnotherWaits(first, firstDoor, second));

    second.HangUp();
    EXPECT_EQ(secondDoor.WaitExit(5s), e2e::Exited(0));
    ExpectCleanEnd(1, Door32Sys(2, 5, 1));
    ExpectCleanEnd(2, Door32Sys(2, 6, 2));
}

// The README's door script, taken from the README itself, with its paths (the package's
// /usr/bin/salvia and /home/bbs) pointed at this build and this test's folder; empty when the
// README has no such script.
std::string DoorScriptFromReadme(const fs::path& home) {
    const std::string readme = e2e::ReadFile(e2e::SourceDir() / "README.md");
    const std::size_t section = readme.find("### A door script given the node and the socket");
    const std::size_t start = readme.find("```sh\n", section);
    const std::size_t end = readme.find("\n```", start);
    if (section == std::string::npos || start == std::string::npos || end == std::string::npos)
        return {};
    std::string script = readme.substr(start + 6, end - start - 6) + "\n";
    const auto replaceAll = [&script](std::string_view from, const std::string& to) {
        for (std::size_t at = script.find(from); at != std::string::npos;
             at = script.find(from, at + to.size()))
            script.replace(at, from.size(), to);
    };
    replaceAll("/usr/bin/salvia", e2e::ProgramPath("salvia").string());
    replaceAll("/home/bbs", home.string());
    return script;
}

// A host that starts a door program of its own with only the node and the caller's socket
// (`salvia.sh NODE SOCKET`) and writes DOOR.SYS in the node's folder: the README's two-line
// script is that program. DOOR.SYS goes back with the time left.
TEST_F(HostRecipe, ADoorScriptGivenTheNodeAndTheSocket) {
    const std::string script = DoorScriptFromReadme(dir.Path());
    ASSERT_TRUE(script.starts_with("#!/bin/sh\n"))
        << "the README's door script under its heading, found as: " << script;
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2) << script;
    const fs::path program = DoorDir() / "salvia.sh";
    e2e::WriteFile(program, script);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);

    e2e::CallerLine first(e2e::LineKind::TcpSocket, {.encoding = e2e::Encoding::Cp437});
    e2e::CallerLine second(e2e::LineKind::TcpSocket, {.encoding = e2e::Encoding::Cp437});
    for (int node : {1, 2})
        e2e::WriteFile(Node(node) / "DOOR.SYS", e2e::DoorSys("COM1:"));
    e2e::Process firstDoor({.argv = {program.string(), "1", "5"},
                            .workingDirectory = Node(1),
                            .handOver = {{&first, {5}}}});
    e2e::Process secondDoor({.argv = {program.string(), "2", "6"},
                             .workingDirectory = Node(2),
                             .handOver = {{&second, {6}}}});
    ASSERT_TRUE(OneVisitWhileAnotherWaits(first, firstDoor, second));
    ExpectTimeLeftWrittenBack(Node(1) / "DOOR.SYS");

    second.HangUp();
    EXPECT_EQ(secondDoor.WaitExit(5s), e2e::Exited(0));
    EXPECT_NE(e2e::ReadFile(Node(2) / "DOOR.SYS"), e2e::DoorSys("COM1:"))
        << "the hung-up caller's DOOR.SYS is written back";
    EXPECT_FALSE(fs::exists(DoorDir() / "PORTICO.ERR")) << e2e::ReadFile(DoorDir() / "PORTICO.ERR");
}

// A raw telnet socket the door owns, socat (or inetd) as the host, and Debian's telnet client
// as the caller: one caller's terminal decodes UTF-8, the other's shows CP437, and
// CHARSET=auto tells them apart. The title screen carries a 0xFF, which telnet doubles on the
// way.
TEST_F(HostRecipe, ARawTelnetSocketOwnedByTheDoor) {
    std::string title = e2e::ReadFile(DoorDir() / "slv.ans");
    title.replace(title.find("Version 2.0.0 "), 14, "Version 2.0.0\xFF");
    e2e::WriteFile(DoorDir() / "slv.ans", title);

    std::vector<std::unique_ptr<e2e::Process>> hosts;
    std::vector<std::string> ports;
    for (int node : {1, 2}) {
        e2e::WriteFile(Node(node) / "door32.sys", Door32Sys(2, -1, node));
        std::string command;
        for (const std::string& word :
             DoorLine(node, "door32.sys", {"/FD", "TELNET=on", "CHARSET=auto"}))
            command += (command.empty() ? "" : " ") + word;
        ports.push_back(std::to_string(FreePort()));
        hosts.push_back(std::make_unique<e2e::Process>(
            e2e::ProcessOptions{.argv = {"socat", "-d", "-d",
                                         "TCP-LISTEN:" + ports.back() + ",bind=127.0.0.1,reuseaddr",
                                         "EXEC:" + command + ",nofork"},
                                .workingDirectory = Node(node)}));
        ASSERT_TRUE(hosts.back()->WaitForText("listening on"));
    }
    e2e::Process utf8(
        {.argv = {"telnet", "127.0.0.1", ports[0]}, .console = {.encoding = e2e::Encoding::Utf8}});
    e2e::Process cp437(
        {.argv = {"telnet", "127.0.0.1", ports[1]}, .console = {.encoding = e2e::Encoding::Cp437}});

    // Both terminals see the title's box as box drawing: one got it as UTF-8, the other as
    // CP437 bytes, each as its terminal reads them.
    for (e2e::Process* caller : {&utf8, &cp437}) {
        SCOPED_TRACE(caller == &utf8 ? "UTF-8 terminal" : "CP437 terminal");
        ASSERT_TRUE(Walk(*caller, {{"ENTERTAINMENT PURPOSES ONLY", ""},
                                   {"Press (ENTER) to Continue", "\r"},
                                   {"Medical Information Door", ""},
                                   {"\u2554\u2550\u2550", ""},
                                   {"Press (ENTER) to Continue", "\r"},
                                   {"Your choice:", ""}}));
        ASSERT_TRUE(caller->WaitForText("\u250C\u2500\u2500"));  // the menu's frame
    }
    const std::string& cp437Bytes = cp437.Received();
    EXPECT_NE(cp437Bytes.find("2.0.0\xFF "), std::string::npos) << "one 0xFF, as in the file";
    EXPECT_EQ(cp437Bytes.find("\xFF\xFF"), std::string::npos);
    EXPECT_EQ(utf8.Received().find("\xC3\x89"), std::string::npos) << "no UTF-8 twice over";

    // A search word typed with a window-size report in its middle, and Backspace (DEL) for a
    // typing slip: the caller sees "cough", the door searches for "cough".
    const auto prompt = [](std::string_view shown) {
        return [shown](const e2e::Terminal& t) {
            for (int row = 1; row <= 25; ++row) {
                const std::string text = t.Row(row);
                if (text.find("Name  :") != std::string::npos) {
                    return text.size() >= shown.size() &&
                           text.compare(text.size() - shown.size(), shown.size(), shown) == 0;
                }
            }
            return false;
        };
    };
    utf8.Send("d");
    ASSERT_TRUE(utf8.WaitForText("Enter SearchWord"));
    utf8.Send("cou");
    ASSERT_TRUE(utf8.WaitFor(prompt(": cou"), "cou at the prompt"));
    utf8.Resize({26, 80});  // the telnet client reports the new size to the door (NAWS)
    utf8.Send("ghx");
    ASSERT_TRUE(utf8.WaitFor(prompt(": coughx"), "coughx at the prompt"));
    utf8.SendKey(e2e::Key::Backspace);
    ASSERT_TRUE(utf8.WaitFor(prompt(": cough"), "the x erased"));
    utf8.Send("\r");
    ASSERT_TRUE(Walk(utf8, {{"Illness: COMMON COLD", ""},
                            {"Press Any Key for Next Page", "x"},
                            {"Press Any Key to Continue", "x"},
                            {"MORE :", "n"},
                            {"Press (ENTER) to Continue", "\r"},
                            {"Your choice:", ""}}));
    ASSERT_TRUE(DiagnoseAndQuit(utf8));
    EXPECT_EQ(hosts[0]->WaitExit(), e2e::Exited(0));

    cp437.HangUp();  // the telnet client goes, and with it the socket
    EXPECT_EQ(hosts[1]->WaitExit(5s), e2e::Exited(0));
    ExpectCleanEnd(1, Door32Sys(2, -1, 1));
    ExpectCleanEnd(2, Door32Sys(2, -1, 2));
}

// A real serial line: the door opens the device the COM1 setting names (here one of a tty
// pair socat links, given on the command line since each node has its own), or takes the
// serial line the host left open and DOOR32.SYS names. DOOR.SYS goes back with the time left.
TEST_F(HostRecipe, ASerialLine) {
    const fs::path doorSide = dir / "ttyDOOR";
    const fs::path callerSide = dir / "ttyCALLER";
    e2e::Process socat({.argv = {"socat", "pty,raw,echo=0,link=" + doorSide.string(),
                                 "pty,raw,echo=0,link=" + callerSide.string()}});
    for (int i = 0; i < 500 && !(fs::exists(doorSide) && fs::exists(callerSide)); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(callerSide));
    e2e::CallerLine first(callerSide, {.encoding = e2e::Encoding::Cp437});
    e2e::CallerLine second(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::WriteFile(Node(1) / "DOOR.SYS", e2e::DoorSys("COM1:"));
    e2e::WriteFile(Node(2) / "door32.sys", Door32Sys(1, 5, 2));
    e2e::Process firstDoor({.argv = DoorLine(1, "DOOR.SYS", {"COM1=" + doorSide.string()}),
                            .workingDirectory = Node(1),
                            .lines = {&first}});
    e2e::Process secondDoor({.argv = DoorLine(2, "door32.sys"),
                             .workingDirectory = Node(2),
                             .handOver = {{&second, {5}}}});
    ASSERT_TRUE(OneVisitWhileAnotherWaits(first, firstDoor, second));
    ExpectTimeLeftWrittenBack(Node(1) / "DOOR.SYS");

    second.HangUp();  // the line drops
    EXPECT_EQ(secondDoor.WaitExit(5s), e2e::Exited(0));
    ExpectCleanEnd(2, Door32Sys(1, 5, 2));
    socat.Signal(SIGTERM);
}

}  // namespace
