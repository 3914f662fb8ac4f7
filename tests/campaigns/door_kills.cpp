// kill -9 at random points of the door's writes: the drop-file write-back at the end of a
// visit, the record editor's deletion (a copy of the database renamed over it) and its edit
// (a record written in place). After each kill:
//   broken        the file is exactly the old one or exactly the new one
//   tmp readable  a temporary the kill left (holding what the file was to hold: a drop file
//                 carries the caller's password) is its owner's alone
//   tmp restart   the next start of the door removes it
// The runs of an operation are killed at a random moment within its time (measured once on
// a run that is not killed) and, for the short write-back, also just before a random one of
// the last file-changing calls of the run (counted by the kill_at preload library). The table
// counts what each kill left: the old file, the new one, a temporary.
//
// Usage: door_kills [--runs N] [--seed S] [--jobs J] [--only N]   (N runs of each operation)

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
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

constexpr std::size_t kRecord = 2770;
// Records in the editor's database: enough that a deletion's copy takes a while.
constexpr std::size_t kRecords = 4000;
// The visit starts at a minute's start, so a few seconds in the door use no minute and every
// completed write-back writes the same file.
constexpr const char* kFakeTime = "2026-12-22 10:00:00";

enum class Operation { kWriteBack, kDelete, kEdit };

// What a calibration run (not killed) measured of an operation.
struct Calibration {
    double ms = 0;          // from the key that starts it to its end
    long points = 0;        // file-changing calls of the whole run (write-back only)
    std::string newFile{};  // the file as the completed operation leaves it
};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The editor's database: the demo records over and over.
std::string Database() {
    const std::string demo = e2e::ReadFile(SALVIA_DEMO_DATABASE);
    std::string bytes;
    while (bytes.size() < kRecords * kRecord)
        bytes += demo;
    bytes.resize(kRecords * kRecord);
    return bytes;
}

fs::path Target(Operation op, const fs::path& dir) {
    return dir / (op == Operation::kWriteBack ? "DOOR.SYS" : "salvia.dat");
}

std::vector<fs::path> Temporaries(const fs::path& target) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        if (entry.path().filename().string().rfind(target.filename().string() + ".tmp", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

struct Kill {
    std::optional<double> afterMs{};      // SIGKILL this long after the operation's first key
    std::optional<long> atPoint{};        // or let kill_at end the run before this call
    std::optional<fs::path> countInto{};  // a calibration run: count the calls, kill nothing
};

e2e::ProcessOptions DoorOptions(Operation op, const fs::path& dir, const Kill& kill,
                                e2e::CallerLine* caller) {
    e2e::ProcessOptions options{.workingDirectory = dir};
    if (op == Operation::kWriteBack) {
        options.argv = {e2e::ProgramPath("salvia"), "door.cfg"};
        options.lines = {caller};
    } else {
        options.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"};
    }
    // The fake clock and the kill points are both preloaded libraries.
    std::map<std::string, std::string> environment;
    if (kill.atPoint || kill.countInto) {
        environment["LD_PRELOAD"] = SALVIA_KILL_AT;
        if (kill.atPoint) environment["KILL_AT"] = std::to_string(*kill.atPoint);
        if (kill.countInto) environment["KILL_COUNT"] = kill.countInto->string();
    }
    e2e::SetFakeTime(environment, kFakeTime);
    for (const auto& [name, value] : environment)
        options.environment[name] = value;
    return options;
}

// Takes the door to the operation's last key; returns the key, or throws.
std::string Prepare(Operation op, e2e::Line& line, int record) {
    const auto wait = [&](const char* text) {
        if (const testing::AssertionResult shown = line.WaitForText(text); !shown)
            throw std::runtime_error(std::string("no \"") + text + "\": " + shown.message());
    };
    if (op == Operation::kWriteBack) {
        if (const testing::AssertionResult menu = e2e::WalkToTheMenu(line); !menu)
            throw std::runtime_error(menu.message());
        return "q";
    }
    if (const testing::AssertionResult menu = e2e::PassTitlesToMainMenu(line); !menu)
        throw std::runtime_error(menu.message());
    line.Send("!");
    wait("Medical records in DataBase");
    if (op == Operation::kDelete) {
        line.Send("4\r");
        wait("Number of Record to Delete:");
        return std::to_string(record) + "\r";
    }
    line.Send("2\r");
    wait("Number of Record to edit:");
    line.Send(std::to_string(record) + "\r");
    wait("Press Any Key for Next Page");
    line.Send("x");
    wait("Press Any Key to Continue");
    line.Send("x");
    wait("Input Illness Name:");
    line.Send("Edited by the campaign\r");
    wait("You have 12 LINES");
    line.Send("a definition\r\r");
    wait("Enter Body Parts Involved.");
    line.Send("\r");
    wait("Enter Sex/Age/High Risk");
    line.Send("anyone\r");
    wait("Enter up to 10 Symptoms");
    line.Send("a symptom\r\r");
    wait("Enter Cause on One line below:");
    line.Send("a cause\r");
    wait("Enter Preventative Steps.");
    line.Send("rest\r");
    return "\r";  // the empty line that ends the entry, and the record is written
}

// Waits for the operation to finish: the door's end, or the editor's menu drawn again (among
// the bytes that came after from).
testing::AssertionResult Finished(Operation op, e2e::Line& line, e2e::Process& door,
                                  std::size_t from) {
    if (op == Operation::kWriteBack) {
        const e2e::ExitStatus status = door.WaitExit();
        if (status == e2e::Exited(0)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the door ended with " << status;
    }
    const std::string word = "Medical records in DataBase";
    return line.WaitFor(
        [&](const e2e::Terminal&) { return line.Received().find(word, from) != std::string::npos; },
        word);
}

struct Door {
    std::unique_ptr<e2e::CallerLine> caller;
    std::unique_ptr<e2e::Process> process;
    e2e::Line& Line() { return caller ? static_cast<e2e::Line&>(*caller) : *process; }
};

Door StartDoor(Operation op, const fs::path& dir, const Kill& kill) {
    Door door;
    if (op == Operation::kWriteBack) {
        door.caller = std::make_unique<e2e::CallerLine>(
            e2e::LineKind::Pty, e2e::LineOptions{.encoding = e2e::Encoding::Cp437});
        e2e::WriteDoorConfig(dir, "DOOR.SYS", "COM1=" + door.caller->DevicePath() + "\r\n");
    }
    door.process = std::make_unique<e2e::Process>(DoorOptions(op, dir, kill, door.caller.get()));
    return door;
}

void Setup(Operation op, const fs::path& dir, const std::string& database) {
    e2e::PrepareDoorDirectory(dir);
    e2e::WriteFile(dir / "DOOR.SYS", e2e::DoorSys("COM1:"));
    if (op != Operation::kWriteBack) e2e::WriteFile(dir / "salvia.dat", database);
}

std::string WithoutRecord(const std::string& database, int record) {
    std::string bytes = database;
    bytes.erase(static_cast<std::size_t>(record - 1) * kRecord, kRecord);
    return bytes;
}

Calibration Calibrate(Operation op, const std::string& database) {
    e2e::TempDir dir("salvia-kills");
    Setup(op, dir.Path(), database);
    const fs::path count = dir / "calls";
    Door door = StartDoor(op, dir.Path(), {.countInto = count});
    const std::string key = Prepare(op, door.Line(), 7);
    const std::size_t from = door.Line().Received().size();
    const auto start = Clock::now();
    door.Line().Send(key);
    if (const testing::AssertionResult done = Finished(op, door.Line(), *door.process, from); !done)
        throw std::runtime_error(std::string("calibration: ") + done.message());
    Calibration calibration{MsSince(start)};
    if (op != Operation::kWriteBack) {
        door.process->Signal(SIGTERM);
        (void)door.process->WaitExit();
    }
    calibration.newFile = e2e::ReadFile(Target(op, dir.Path()));
    if (op == Operation::kWriteBack && fs::exists(count))
        calibration.points = std::atol(e2e::ReadFile(count).c_str());
    return calibration;
}

// The next start of the door in that directory: its clean-up runs before the disclaimer.
void StartAgain(Operation op, const fs::path& dir) {
    Door door = StartDoor(op, dir, {});
    (void)door.Line().WaitForText("ENTERTAINMENT PURPOSES ONLY");
    door.process->Signal(SIGKILL);
    (void)door.process->WaitExit();
}

campaign::Outcome OneKill(Operation op, const Calibration& calibration, const std::string& database,
                          std::mt19937& random) {
    const bool byPoint = op == Operation::kWriteBack && calibration.points > 0 && random() % 2;
    campaign::Outcome outcome{op == Operation::kWriteBack
                                  ? std::string("write-back, ") + (byPoint ? "point" : "timer")
                              : op == Operation::kDelete ? "editor delete"
                                                         : "editor edit"};
    const int record = 1 + static_cast<int>(random() % kRecords);
    Kill kill;
    if (byPoint) {
        kill.atPoint = calibration.points - static_cast<long>(random() % 40);
    } else {
        kill.afterMs = std::uniform_real_distribution<double>(0, 1.3 * calibration.ms)(random);
    }
    e2e::TempDir dir("salvia-kills");
    Setup(op, dir.Path(), database);
    const fs::path target = Target(op, dir.Path());
    const std::string old = e2e::ReadFile(target);
    std::string fresh = calibration.newFile;
    if (op == Operation::kDelete) fresh = WithoutRecord(database, record);
    if (op == Operation::kEdit) {
        fresh = database;
        const std::string edited = calibration.newFile.substr(6 * kRecord, kRecord);
        fresh.replace(static_cast<std::size_t>(record - 1) * kRecord, kRecord, edited);
    }

    {
        Door door = StartDoor(op, dir.Path(), kill);
        const std::string key = Prepare(op, door.Line(), record);
        const auto start = Clock::now();
        door.Line().Send(key);
        if (kill.afterMs) {
            std::this_thread::sleep_until(start +
                                          std::chrono::duration<double, std::milli>(*kill.afterMs));
            door.process->Signal(SIGKILL);
        }
        const e2e::ExitStatus status = door.process->WaitExit(10s);
        outcome.figure = MsSince(start);
        campaign::ExpectEnd(outcome, status, {e2e::Signalled(SIGKILL), e2e::Exited(0)});
    }

    const std::string after = e2e::ReadFile(target);
    if (after == old) {
        ++outcome.counts["old"];
    } else if (after == fresh) {
        ++outcome.counts["new"];
    } else {
        outcome.failures.push_back("broken: " + std::to_string(after.size()) + " bytes");
    }
    const std::vector<fs::path> left = Temporaries(target);
    if (!left.empty()) ++outcome.counts["tmp left"];
    for (const fs::path& temporary : left) {
        struct stat st {};
        if (::lstat(temporary.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
            outcome.failures.push_back("tmp readable: " + temporary.filename().string());
    }
    if (!left.empty()) {
        StartAgain(op, dir.Path());
        for (const fs::path& temporary : Temporaries(target))
            outcome.failures.push_back("tmp restart: " + temporary.filename().string());
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const campaign::Options options =
        campaign::ParseOptions(argc, argv, {.runs = 300, .jobs = 3},
                               "usage: door_kills [--runs N] [--seed S] [--jobs J] [--only N]");
    const std::string database = Database();
    const Operation operations[] = {Operation::kWriteBack, Operation::kDelete, Operation::kEdit};
    Calibration calibrations[3];
    for (int i = 0; i < 3; ++i)
        calibrations[i] = Calibrate(operations[i], database);
    std::printf(
        "calibration: write-back %.1f ms (%ld file-changing calls in the run), delete "
        "%.1f ms, edit %.1f ms\n",
        calibrations[0].ms, calibrations[0].points, calibrations[1].ms, calibrations[2].ms);

    campaign::Options all = options;
    all.runs = options.runs * 3;
    const std::vector<campaign::Outcome> outcomes =
        campaign::RunAll(all, [&](int number, std::mt19937& random) {
            const int op = number % 3;
            return OneKill(operations[op], calibrations[op], database, random);
        });
    return campaign::PrintTable(
        "door kills: what each kill -9 left (seed " + std::to_string(options.seed) +
            "); figure: ms from the key to the door's end",
        outcomes, {.figure = "worst ms", .counts = {"old", "new", "tmp left"}});
}
