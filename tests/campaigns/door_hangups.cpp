// Random hang-ups: a caller who hangs up anywhere ends the door at once, with the drop file
// written back. Each run starts a door for a DOOR.SYS caller, takes it to one of six places
// (the disclaimer, the main menu, a screen file being sent, a symptom half typed, the
// journal's index, a record's page), waits a random moment and hangs up; the time from the
// hang-up to the door's exit is the run's figure. The caller is on
//   pty         a pty the door opens by its path (COM1=)
//   socket      a TCP socket handed over (/FD, FOSSIL_FD=3)
//   stdio+HUP   the door's own terminal, as Linux BBS hosts hand it over: the hang-up is SIGHUP
//   stdio       a pty on standard input and output that is not the door's controlling
//               terminal: the hang-up is only end of file
// and the sysop's console (the door's terminal, or CONSOLE= for a caller on stdio) is read
// as a terminal reads it, or not at all (a terminal held by Ctrl-S). Checked: the door exits
// with 0, the drop file is written back, nothing goes to PORTICO.ERR, no temporary is left;
// and over all runs the 99th percentile of the exit time stays within a few times that of
// cat, which runs on the same kind of line beside each door and is hung up with it, so that
// the door and its reference meet the same load on the machine.
//
// Usage: door_hangups [--runs N] [--seed S] [--jobs J] [--only N]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "campaigns/door_campaign.h"
#include "e2e/console/console_fixture.h"
#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The door writes the drop file back (fsync, rename) and ends its console on the way out,
// some milliseconds; cat only exits, well under one on a quiet machine. Each p99 is over every
// run's hang-up; the door's may be this many times cat's. A door that waits for anything
// (a timer, a pass, the console) after the hang-up is hundreds of times slower.
constexpr double kExitBudgetTimesCat = 100;

enum class Way { kPty, kSocket, kStdioHangUp, kStdioClosed };
constexpr const char* kWayNames[] = {"pty", "socket", "stdio+HUP", "stdio"};
constexpr const char* kPlaces[] = {"disclaimer",      "menu",    "screen file",
                                   "diagnosis input", "journal", "record page"};

// A door for one caller, on the line the run chose.
struct Visit {
    std::unique_ptr<e2e::CallerLine> line;     // the caller's, unless it is the door's terminal
    std::unique_ptr<e2e::CallerLine> console;  // CONSOLE= for a caller on stdio
    std::unique_ptr<e2e::Process> door;

    e2e::Line& Caller() { return line ? static_cast<e2e::Line&>(*line) : *door; }
    e2e::Line& Console() { return console ? static_cast<e2e::Line&>(*console) : *door; }
};

Visit Start(Way way, const fs::path& dir) {
    Visit visit;
    const e2e::LineOptions cp437{.encoding = e2e::Encoding::Cp437};
    std::vector<std::string> argv = {e2e::ProgramPath("salvia"), "door.cfg"};
    e2e::ProcessOptions options{.workingDirectory = dir};
    std::string settings;
    switch (way) {
        case Way::kPty:
            visit.line = std::make_unique<e2e::CallerLine>(e2e::LineKind::Pty, cp437);
            settings = "COM1=" + visit.line->DevicePath() + "\r\n";
            options.lines = {visit.line.get()};
            break;
        case Way::kSocket:
            visit.line = std::make_unique<e2e::CallerLine>(e2e::LineKind::TcpSocket, cp437);
            settings = "FOSSIL_FD=3\r\n";
            argv.push_back("/FD");
            options.handOver = {{visit.line.get(), {3}}};
            break;
        case Way::kStdioHangUp:
        case Way::kStdioClosed:
            visit.console = std::make_unique<e2e::CallerLine>(e2e::LineKind::Pty);
            settings = "CONSOLE=" + visit.console->DevicePath() + "\r\n";
            argv.push_back("/FD");
            options.lines = {visit.console.get()};
            if (way == Way::kStdioClosed) {
                visit.line = std::make_unique<e2e::CallerLine>(e2e::LineKind::Pty, cp437);
                options.handOver = {{visit.line.get(), {0, 1}}};
            } else {
                options.console = cp437;
            }
            break;
    }
    e2e::WriteDoorConfig(dir, "DOOR.SYS", settings);
    options.argv = argv;
    visit.door = std::make_unique<e2e::Process>(std::move(options));
    return visit;
}

// Reads the lines for ms milliseconds, as time passes for a caller who waits.
void Pause(e2e::Line& line, int ms) {
    (void)line.WaitFor([](const e2e::Terminal&) { return false; }, "a pause",
                       std::chrono::milliseconds(ms));
}

// Takes the caller to the place; an empty string when it got there.
std::string GoTo(int place, Visit& visit) {
    e2e::Line& caller = visit.Caller();
    const auto wait = [&](const char* text) -> std::string {
        const testing::AssertionResult shown = caller.WaitForText(text);
        return shown ? "" : std::string("did not reach \"") + text + "\": " + shown.message();
    };
    if (place == 0) return wait("ENTERTAINMENT PURPOSES ONLY");
    if (place == 2) {
        // Past the title, the caller stops reading: the main menu's large screen file is
        // being sent when the line goes.
        for (const char* text : {"Press (ENTER) to Continue", "Medical Information Door",
                                 "Press (ENTER) to Continue"}) {
            if (std::string why = wait(text); !why.empty()) return why;
            if (std::string_view(text) == "Press (ENTER) to Continue") caller.Send("\r");
        }
        caller.SetReading(false);
        return "";
    }
    if (const testing::AssertionResult menu = e2e::WalkToTheMenu(caller); !menu) {
        return "did not reach the menu: " + std::string(menu.message());
    }
    switch (place) {
        case 3:
            caller.Send("a");
            if (std::string why = wait("Enter Symptom #1"); !why.empty()) return why;
            caller.Send("fev");
            break;
        case 4:
            caller.Send("e");
            if (std::string why = wait("Salvia Online Medical Journal"); !why.empty()) return why;
            caller.Send("1");
            return wait("Salvia Medical Journal Index");
        case 5:
            caller.Send("b");
            if (std::string why = wait("To Start Reading"); !why.empty()) return why;
            caller.Send("1\r");
            return wait("Page One");
    }
    return "";
}

// A main menu screen of some 2 MB: sending it takes a while on a line nobody reads.
void MakeTheMenuScreenLarge(const fs::path& dir) {
    std::string screen = e2e::ReadFile(dir / "main.ans");
    const std::string row = "\x1b[1;36m" + std::string(70, '\xB1') + "\r\n";
    while (screen.size() < 2 * 1024 * 1024)
        screen += row;
    e2e::WriteFile(dir / "main.ans", screen);
}

// The reference: cat on a line of the kind (its standard input and output), which ends as
// soon as a read fails. It runs beside the door and is hung up right after it, so that both
// exits meet the same load on the machine.
struct Cat {
    e2e::CallerLine line;
    e2e::Process cat;
    bool echoed;

    explicit Cat(e2e::LineKind kind)
        : line(kind), cat({.argv = {"cat"}, .handOver = {{&line, {0, 1}}}}), echoed([this] {
              line.Send("ready\r");
              return static_cast<bool>(line.WaitForText("ready"));
          }()) {}

    // The milliseconds from the hang-up to cat's exit; -1 when cat never echoed.
    double HangUp() {
        if (!echoed) return -1;
        const auto hungUp = Clock::now();
        line.HangUp();
        (void)cat.WaitExit(5s);
        return std::chrono::duration<double, std::milli>(Clock::now() - hungUp).count();
    }
};

campaign::Outcome OneHangUp(int, std::mt19937& random) {
    const auto way = static_cast<Way>(random() % 4);
    const bool drained = random() % 2 == 0;
    const int place = static_cast<int>(random() % 6);
    const int pauseMs = static_cast<int>(random() % (place == 2 ? 100 : 400));
    campaign::Outcome outcome{std::string(kWayNames[static_cast<int>(way)]) + ", console " +
                              (drained ? "read" : "unread")};
    outcome.counts[kPlaces[place]] = 1;

    e2e::TempDir dir("salvia-hangups");
    e2e::PrepareDoorDirectory(dir.Path());
    e2e::WriteFile(dir / "DOOR.SYS", e2e::DoorSys("COM1:"));
    if (place == 2) MakeTheMenuScreenLarge(dir.Path());
    Visit visit = Start(way, dir.Path());
    if (!drained) visit.Console().SetReading(false);
    if (std::string why = GoTo(place, visit); !why.empty()) {
        outcome.failures.push_back("walk: " + why);
        return outcome;
    }
    Cat cat(way == Way::kSocket ? e2e::LineKind::TcpSocket : e2e::LineKind::Pty);
    Pause(*visit.door, pauseMs);

    const auto hungUp = Clock::now();
    visit.Caller().HangUp();
    outcome.reference = cat.HangUp();
    const e2e::ExitStatus status = visit.door->WaitExit(5s);
    outcome.figure = std::chrono::duration<double, std::milli>(Clock::now() - hungUp).count();
    if (outcome.reference < 0) outcome.failures.push_back("reference: cat never echoed");

    campaign::ExpectEnd(outcome, status, {e2e::Exited(0)});
    if (e2e::FileLine(dir / "DOOR.SYS", 15) != "110") {
        outcome.failures.push_back("drop file not written back: line 15 is \"" +
                                   e2e::FileLine(dir / "DOOR.SYS", 15) + "\"");
    }
    if (fs::exists(dir / "PORTICO.ERR"))
        outcome.failures.push_back("error log: " + e2e::ReadFile(dir / "PORTICO.ERR"));
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            outcome.failures.push_back("temporary left: " + entry.path().string());
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const campaign::Options options =
        campaign::ParseOptions(argc, argv, {.runs = 200, .jobs = 2},
                               "usage: door_hangups [--runs N] [--seed S] [--jobs J] [--only N]");
    const std::vector<campaign::Outcome> outcomes = campaign::RunAll(options, OneHangUp);
    int code = campaign::PrintTable("door hang-ups: ms from the hang-up to the door's exit (seed " +
                                        std::to_string(options.seed) + ")",
                                    outcomes,
                                    {.figure = "worst ms",
                                     .percentiles = true,
                                     .counts = {"disclaimer", "menu", "screen file",
                                                "diagnosis input", "journal", "record page"}});
    std::vector<double> figures;
    std::vector<double> cat;
    for (const campaign::Outcome& o : outcomes) {
        if (!o.failures.empty()) continue;
        figures.push_back(o.figure);
        cat.push_back(o.reference);
    }
    const double p50 = campaign::Percentile(figures, 50);
    const double p99 = campaign::Percentile(figures, 99);
    const double catP50 = campaign::Percentile(cat, 50);
    const double catP99 = campaign::Percentile(cat, 99);
    const double times = campaign::TimeBudgetMs(kExitBudgetTimesCat);
    const double budget = times * catP99;
    std::printf(
        "reference, cat on the same kind of line beside each door: p50 %.1f ms, p99 %.1f ms "
        "over %zu hang-ups\n",
        catP50, catP99, cat.size());
    std::printf("p50 of the exit time: %.1f ms, %.1f times cat's\n", p50,
                catP50 > 0 ? p50 / catP50 : 0);
    std::printf("p99 of the exit time: %.1f ms, %.1f times cat's (budget %.0f times, %.1f ms)\n",
                p99, catP99 > 0 ? p99 / catP99 : 0, times, budget);
    if (p99 > budget) code = 1;
    return code;
}
