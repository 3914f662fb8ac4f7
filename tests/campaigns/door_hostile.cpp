// Hostile inputs: the door's files replaced by what they should never be (huge, binary, a
// FIFO, a device, a directory, a link to one, a name with "..\" in it), and a caller who
// types without end. Each case starts a door for a caller on a pty, presses the key that
// reads the file, and measures how long the door takes to answer (the text the case expects:
// the feature's screen, "File too large!", the notice for a missing file, or the error
// report for a database that is no file) and how much memory it took at its peak. Checked:
// the answer comes within a second, the door's memory stays under 64 MB, nothing of the file
// reaches the caller as a control byte, and the door ends as the case expects.
//
// Usage: door_hostile [--runs N] [--seed S] [--jobs J] [--only N]   (N rounds of every case)

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "campaigns/door_campaign.h"
#include "e2e/console/console_fixture.h"
#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"
#include "support/terminal_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kAnswerBudgetMs = 1000;
constexpr long kMemoryBudgetKb = 64 * 1024;

// A file of size bytes that takes no time to make: a hole, read as NULs (one endless line).
void Sparse(const fs::path& path, std::uintmax_t size) {
    e2e::WriteFile(path, "");
    fs::resize_file(path, size);
}

std::string Binary(std::size_t size, std::mt19937& random) {
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

void Fifo(const fs::path& path) {
    fs::remove(path);
    ::mkfifo(path.c_str(), 0600);
}

void Link(const fs::path& path, const fs::path& to) {
    fs::remove(path);
    fs::create_symlink(to, path);
}

std::string Reply(const std::string& body) {
    return "From : Tansy @ 2:250/2.0\r\nDate : 12-21-1994 at 16:19:09\r\nMARY ANN SMITH\r\n" + body;
}

struct Case {
    const char* name;
    std::function<void(const fs::path& dir, std::mt19937& random)> setUp;
    // The keys from the main menu that make the door read the file; empty: the reply display
    // at the start reads it.
    std::string keys;
    const char* answer;  // the text the door shows once it has dealt with the file
    int exitCode;        // how the door ends once the caller quits (or by itself, for 1)
};

const Case kCases[] = {
    {"journal: a 100 MB line", [](const fs::path& d, auto&) { Sparse(d / "slv.jnl", 100u << 20); },
     "e1", "File too large!", 0},
    {"journal: 40 MB of one line of x",
     [](const fs::path& d, auto&) { std::ofstream(d / "slv.jnl") << std::string(40u << 20, 'x'); },
     "e1", "File too large!", 0},
    {"journal: 1 MB of random bytes",
     [](const fs::path& d, auto& r) {
         e2e::WriteFile(d / "slv.jnl", "@FLU\r\n" + Binary(1 << 20, r));
     },
     "e1", "elect", 0},
    {"journal: a FIFO", [](const fs::path& d, auto&) { Fifo(d / "slv.jnl"); }, "e",
     "No Journal Exists", 0},
    {"journal: a link to /dev/zero",
     [](const fs::path& d, auto&) { Link(d / "slv.jnl", "/dev/zero"); }, "e", "No Journal Exists",
     0},
    {"pharmacy: a link to /dev/urandom",
     [](const fs::path& d, auto&) { Link(d / "slvpharm.dat", "/dev/urandom"); }, "g",
     "No Pharmacy Exists", 0},
    {"journal: a directory",
     [](const fs::path& d, auto&) {
         fs::remove(d / "slv.jnl");
         fs::create_directory(d / "slv.jnl");
     },
     "e", "No Journal Exists", 0},
    {"journal: a link loop", [](const fs::path& d, auto&) { Link(d / "slv.jnl", "slv.jnl"); }, "e",
     "No Journal Exists", 0},
    {"menu screen: 100 MB", [](const fs::path& d, auto&) { Sparse(d / "main.ans", 100u << 20); },
     "", "File too large!", 0},
    {"menu screen: a FIFO", [](const fs::path& d, auto&) { Fifo(d / "main.ans"); }, "",
     "File not found!", 0},
    {"menu screen: a link to /dev/zero",
     [](const fs::path& d, auto&) { Link(d / "main.ans", "/dev/zero"); }, "", "File not found!", 0},
    {"database: a FIFO", [](const fs::path& d, auto&) { Fifo(d / "salvia.dat"); }, "b", "", 1},
    {"database: a link to /dev/zero",
     [](const fs::path& d, auto&) { Link(d / "salvia.dat", "/dev/zero"); }, "b", "", 1},
    {"database: 1 MB of random bytes",
     [](const fs::path& d, auto& r) { e2e::WriteFile(d / "salvia.dat", Binary(1 << 20, r)); },
     "b1\r", "Page One", 0},
    {"reply: 100 MB for this caller",
     [](const fs::path& d, auto&) {
         e2e::WriteFile(d / "BIG.REP", Reply("ILLNESS: X\r\n"));
         fs::resize_file(d / "BIG.REP", 100u << 20);
     },
     "", "File too large!", 0},
    {"reply: a 10 MB line",
     [](const fs::path& d, auto&) {
         e2e::WriteFile(d / "LONG.REP", Reply(std::string(10u << 20, 'y') + "\r\nthe end\r\n"));
     },
     "", "File too large!", 0},
    {"reply: random bytes",
     [](const fs::path& d, auto& r) { e2e::WriteFile(d / "RAND.REP", Reply(Binary(16384, r))); },
     "", "to Exit", 0},
    {"reply: a FIFO, a link to /dev/zero, one to a file outside",
     [](const fs::path& d, auto&) {
         Fifo(d / "FIFO.REP");
         Link(d / "ZERO.REP", "/dev/zero");
         e2e::WriteFile(d.parent_path() / (d.filename().string() + ".secret"), Reply("SECRET\r\n"));
         Link(d / "OUT.REP", "../" + d.filename().string() + ".secret");
     },
     "", "Your choice:", 0},
    {"reply: a name with ..\\ in it",
     [](const fs::path& d, auto&) {
         e2e::WriteFile(d / "..\\..\\etc\\x.REP", Reply("SECRET\r\n"));
     },
     "", "Your choice:", 0},
    {"caller: 64 KB typed without Enter", [](const fs::path&, auto&) {},
     std::string("d") + std::string(64 << 10, 'x'), "SearchWord", 0},
};

long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

campaign::Outcome OneCase(int number, std::mt19937& random) {
    const Case& c = kCases[static_cast<std::size_t>(number)];
    campaign::Outcome outcome{c.name};
    e2e::TempDir dir("salvia-hostile");
    e2e::PrepareDoorDirectory(dir.Path());
    e2e::WriteFile(dir / "DOOR.SYS", e2e::DoorSys("COM1:"));
    c.setUp(dir.Path(), random);
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    e2e::WriteDoorConfig(dir.Path(), "DOOR.SYS", "COM1=" + caller.DevicePath() + "\r\n");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "door.cfg"},
                       .workingDirectory = dir.Path(),
                       .lines = {&caller}});

    const bool atStart = c.keys.empty();
    for (const char* text : {"ENTERTAINMENT PURPOSES ONLY", "Press (ENTER) to Continue"}) {
        if (!caller.WaitForText(text)) {
            outcome.failures.push_back(std::string("walk: no ") + text);
            return outcome;
        }
    }
    caller.Send("\r");
    if (!caller.WaitForText("Medical Information Door") ||
        !caller.WaitForText("Press (ENTER) to Continue")) {
        outcome.failures.push_back("walk: no title");
        return outcome;
    }
    std::size_t from = caller.Received().size();
    auto start = Clock::now();
    caller.Send("\r");  // the replies, then the main menu's screen
    if (!atStart) {
        if (!caller.WaitForText("Your choice:")) {
            outcome.failures.push_back("walk: no menu");
            return outcome;
        }
        from = caller.Received().size();
        start = Clock::now();
        caller.Send(c.keys);
    }
    bool answered = false;
    if (c.exitCode == 1) {
        answered = door.WaitExit(5s) == e2e::Exited(1);
        if (!answered)
            outcome.failures.push_back("end: the door did not stop with its error report");
    } else {
        answered = static_cast<bool>(caller.WaitFor(
            [&](const e2e::Terminal& screen) {
                return screen.Text().find(c.answer) != std::string::npos ||
                       caller.Received().find(c.answer, from) != std::string::npos;
            },
            c.answer, 10s));
        if (!answered) outcome.failures.push_back(std::string("answer: no \"") + c.answer + "\"");
    }
    outcome.figure = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (answered && outcome.figure > campaign::TimeBudgetMs(kAnswerBudgetMs))
        outcome.failures.push_back("answer: it took " + std::to_string(outcome.figure) + " ms");
    const long peak = PeakKb(door.Pid());
    outcome.counts["peak KB"] = static_cast<int>(peak);
    if (peak > e2e::MemoryLimitKilobytes(kMemoryBudgetKb))
        outcome.failures.push_back("memory: " + std::to_string(peak) + " KB");
    const std::size_t foreign = fakes::ForeignControl(
        std::string_view(caller.Received()).substr(from), std::string_view("\r\n\0\a\b", 5));
    if (foreign != std::string::npos)
        outcome.failures.push_back("foreign control byte at the caller at " +
                                   std::to_string(foreign));
    if (std::string(c.name).rfind("reply", 0) == 0 &&
        caller.Received().find("SECRET") != std::string::npos) {
        outcome.failures.push_back("reply: a file that is no reply here was shown");
    }
    if (c.exitCode == 0) {
        // The door goes on: the caller leaves as callers do.
        for (int i = 0; i < 3 && !caller.Screen().Text().empty(); ++i)
            caller.Send("\r");
        caller.HangUp();
        campaign::ExpectEnd(outcome, door.WaitExit(5s), {e2e::Exited(0)});
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    return campaign::RunCases(
        argc, argv, "door_hostile", std::size(kCases), OneCase,
        "door hostile inputs: ms from the key to the door's answer, and its peak memory",
        {.figure = "worst ms", .counts = {"peak KB"}, .maxima = {"peak KB"}});
}
