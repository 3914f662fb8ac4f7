// kill -9 at random points of the door's writes: the drop-file write-back at the end of a
// visit, the record editor's deletion (a copy of the database renamed over it) and its edit
// (a record written in place), and a network query (a new file staged and put in place).
// After each kill:
//   broken        the file is exactly the old one or exactly the new one (for a query: no
//                 query file, or one whole query)
//   lost          a query the caller was told was sent is there
//   tmp readable  a temporary the kill left (holding what the file was to hold: a drop file
//                 carries the caller's password) is its owner's alone; a query's may have
//                 the query's own mode once it is whole, as it is given just before its rename
//   tmp restart   the next start of the door removes it
// The runs of an operation are killed at a random moment within its time (measured once on
// a run that is not killed) and, for the short write-back, also just before a random one of
// the last file-changing calls of the run (counted by the kill_at preload library); a query
// also at one of the system calls that stage it (strace's injection: the file's flush, its
// mode, its rename, the folder's flush after it). The table counts what each kill left: the
// old file, the new one, a temporary, and for a query whether "Sent." had been shown.
//
// Usage: door_kills [--runs N] [--seed S] [--jobs J] [--only N]   (N runs of each operation)

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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

enum class Operation { kWriteBack, kDelete, kEdit, kQuery };

// Lines 1-5 of the board's MAIL.CFG: the door reads no further.
constexpr const char* kMailConfig = "Salvia Network\r\n2\r\n250\r\n1\r\n0\r\n";

// The system calls a query is killed at by strace, each the nth of its kind in the run.
struct StagingCall {
    const char* call;
    int when;
};
constexpr std::array<StagingCall, 4> kStagingCalls{
    {{"fsync", 1}, {"fchmod", 1}, {"renameat2", 1}, {"fsync", 2}}};

// What a calibration run (not killed) measured of an operation.
struct Calibration {
    double ms = 0;          // from the key that starts it to its end
    long points = 0;        // file-changing calls of the whole run (write-back only)
    long pointsBefore = 0;  // of those, the ones before the operation's key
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
    std::optional<StagingCall> atCall{};  // or let strace end the run at this system call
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
    if (kill.atCall) {
        const std::string call = kill.atCall->call;
        options.argv.insert(
            options.argv.begin(),
            {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
             "inject=" + call + ":signal=KILL:when=" + std::to_string(kill.atCall->when)});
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
    if (op == Operation::kQuery) {
        line.Send("f");
        wait("SEARCHWORD >");
        return "fever\r";
    }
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
    const std::string word = op == Operation::kQuery ? " Sent." : "Medical records in DataBase";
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
    if (op == Operation::kQuery) e2e::WriteFile(dir / "MAIL.CFG", kMailConfig);
    if (op == Operation::kDelete || op == Operation::kEdit)
        e2e::WriteFile(dir / "salvia.dat", database);
}

// The query files of a folder, and the temporaries of the door's queries.
std::vector<fs::path> Named(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) found.push_back(entry.path());
    }
    return found;
}
std::vector<fs::path> Queries(const fs::path& dir) {
    return Named(dir, "", ".SLV");
}
std::vector<fs::path> QueryTemporaries(const fs::path& dir) {
    return Named(dir, ".salvia-query-", ".tmp");
}

std::vector<std::string> LinesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A whole query: the calibration's, but for its date line (the fake clock runs on).
bool WholeQuery(const std::string& bytes, const std::string& calibrated) {
    std::vector<std::string> got = LinesOf(bytes);
    std::vector<std::string> wanted = LinesOf(calibrated);
    if (!bytes.ends_with("\r\n") || got.size() != 8 || wanted.size() != 8) return false;
    if (got[6].size() != wanted[6].size() || got[6].substr(10, 4) != " at ") return false;
    got[6] = wanted[6];
    return got == wanted;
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
    long pointsBefore = 0;
    if (op == Operation::kWriteBack) {
        // The door waits at the menu: the count so far, from the preload library.
        door.process->Signal(SIGUSR1);
        for (int wait = 0; wait < 200 && !fs::exists(count); ++wait)
            std::this_thread::sleep_for(10ms);
        pointsBefore = std::atol(e2e::ReadFile(count).c_str());
        fs::remove(count);
    }
    const std::size_t from = door.Line().Received().size();
    const auto start = Clock::now();
    door.Line().Send(key);
    if (const testing::AssertionResult done = Finished(op, door.Line(), *door.process, from); !done)
        throw std::runtime_error(std::string("calibration: ") + done.message());
    Calibration calibration{MsSince(start)};
    calibration.pointsBefore = pointsBefore;
    if (op != Operation::kWriteBack) {
        door.process->Signal(SIGTERM);
        (void)door.process->WaitExit();
    }
    if (op == Operation::kQuery) {
        const std::vector<fs::path> queries = Queries(dir.Path());
        if (queries.size() != 1) throw std::runtime_error("calibration: no query file");
        calibration.newFile = e2e::ReadFile(queries[0]);
        return calibration;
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

// What the kill left of temporaries (found by find): each its owner's alone unless it is
// whole and may be public then (publicWhenWhole), and none once the door has started again.
void CheckTemporaries(campaign::Outcome& outcome, Operation op, const fs::path& dir,
                      const std::function<std::vector<fs::path>()>& find,
                      const std::function<bool(const std::string&)>& publicWhenWhole = {}) {
    const std::vector<fs::path> left = find();
    if (left.empty()) return;
    ++outcome.counts["tmp left"];
    for (const fs::path& temporary : left) {
        struct stat st {};
        if (::lstat(temporary.c_str(), &st) != 0 || (st.st_mode & 077) == 0) continue;
        if (publicWhenWhole && publicWhenWhole(e2e::ReadFile(temporary))) {
            ++outcome.counts["tmp public, whole"];
            continue;
        }
        outcome.failures.push_back("tmp readable: " + temporary.filename().string());
    }
    StartAgain(op, dir);
    for (const fs::path& temporary : find())
        outcome.failures.push_back("tmp restart: " + temporary.filename().string());
}

// A query killed by a timer or at one of its staging calls: the caller was told "Sent." only
// of a query that is there, whole; a temporary left is the owner's alone and goes at the next
// start.
campaign::Outcome OneQueryKill(const Calibration& calibration, std::mt19937& random) {
    const bool atCall = random() % 2;
    campaign::Outcome outcome{std::string("query, ") + (atCall ? "system call" : "timer")};
    Kill kill;
    if (atCall) {
        kill.atCall = kStagingCalls[random() % kStagingCalls.size()];
    } else {
        kill.afterMs = std::uniform_real_distribution<double>(0, 1.3 * calibration.ms)(random);
    }
    e2e::TempDir dir("salvia-kills");
    Setup(Operation::kQuery, dir.Path(), {});
    bool promised = false;
    {
        Door door = StartDoor(Operation::kQuery, dir.Path(), kill);
        const std::string key = Prepare(Operation::kQuery, door.Line(), 0);
        const std::size_t from = door.Line().Received().size();
        const auto start = Clock::now();
        door.Line().Send(key);
        if (kill.afterMs) {
            std::this_thread::sleep_until(start +
                                          std::chrono::duration<double, std::milli>(*kill.afterMs));
            door.process->Signal(SIGKILL);
        }
        e2e::ExitStatus status = door.process->WaitExit(10s);
        if (status == e2e::ExitStatus{}) {  // the injected kill never came: the door waits on
            door.process->Signal(SIGKILL);
            status = door.process->WaitExit();
            outcome.failures.push_back("no kill at " + std::string(kill.atCall->call));
        }
        outcome.figure = MsSince(start);
        campaign::ExpectEnd(outcome, status, {e2e::Signalled(SIGKILL)});
        promised = door.Line().Received().find(" Sent.", from) != std::string::npos;
    }
    const std::vector<fs::path> queries = Queries(dir.Path());
    if (queries.empty()) {
        ++outcome.counts["old"];
        if (promised) outcome.failures.push_back("lost: \"Sent.\" shown, no query file");
    } else if (queries.size() == 1 && WholeQuery(e2e::ReadFile(queries[0]), calibration.newFile)) {
        ++outcome.counts["new"];
    } else {
        outcome.failures.push_back("broken: " + std::to_string(queries.size()) + " query files");
    }
    if (promised) ++outcome.counts["sent shown"];
    CheckTemporaries(
        outcome, Operation::kQuery, dir.Path(), [&] { return QueryTemporaries(dir.Path()); },
        [&](const std::string& bytes) { return WholeQuery(bytes, calibration.newFile); });
    return outcome;
}

campaign::Outcome OneKill(Operation op, const Calibration& calibration, const std::string& database,
                          std::mt19937& random) {
    if (op == Operation::kQuery) return OneQueryKill(calibration, random);
    const bool byPoint = op == Operation::kWriteBack && calibration.points > 0 && random() % 2;
    campaign::Outcome outcome{op == Operation::kWriteBack
                                  ? std::string("write-back, ") + (byPoint ? "point" : "timer")
                              : op == Operation::kDelete ? "editor delete"
                                                         : "editor edit"};
    const int record = 1 + static_cast<int>(random() % kRecords);
    Kill kill;
    if (byPoint) {
        // One of the last 40 calls, all of them after the key (the farewell's output and the
        // write-back), two short of it for the run-to-run jitter of the output's writes.
        const long after = std::max(1L, calibration.points - calibration.pointsBefore - 2);
        kill.atPoint = calibration.points - static_cast<long>(random() % std::min(40L, after));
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
    CheckTemporaries(outcome, op, dir.Path(), [&] { return Temporaries(target); });
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const campaign::Options options =
        campaign::ParseOptions(argc, argv, {.runs = 300, .jobs = 3},
                               "usage: door_kills [--runs N] [--seed S] [--jobs J] [--only N]");
    const std::string database = Database();
    const Operation operations[] = {Operation::kWriteBack, Operation::kDelete, Operation::kEdit,
                                    Operation::kQuery};
    constexpr int kOperations = 4;
    Calibration calibrations[kOperations];
    for (int i = 0; i < kOperations; ++i)
        calibrations[i] = Calibrate(operations[i], database);
    std::printf(
        "calibration: write-back %.1f ms (%ld file-changing calls in the run, %ld after the key), "
        "delete "
        "%.1f ms, edit %.1f ms, query %.1f ms\n",
        calibrations[0].ms, calibrations[0].points,
        calibrations[0].points - calibrations[0].pointsBefore, calibrations[1].ms,
        calibrations[2].ms, calibrations[3].ms);

    campaign::Options all = options;
    all.runs = options.runs * kOperations;
    const std::vector<campaign::Outcome> outcomes =
        campaign::RunAll(all, [&](int number, std::mt19937& random) {
            const int op = number % kOperations;
            return OneKill(operations[op], calibrations[op], database, random);
        });
    return campaign::PrintTable(
        "door kills: what each kill -9 left (seed " + std::to_string(options.seed) +
            "); figure: ms from the key to the door's end",
        outcomes,
        {.figure = "worst ms",
         .counts = {"old", "new", "tmp left", "tmp public, whole", "sent shown"}});
}
