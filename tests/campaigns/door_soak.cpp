// Eight nodes, the record editor and tansy on one database, for a while (10 minutes by
// default). Every record of the database carries one tag, on its name and every one of its
// lines ("S0042G00": record 42 as first written; the editor writes "A..." for what it adds
// and "E...G.." for what it re-enters), so a page that shows two tags is a torn read.
//   nodes    callers on ptys, visit after visit: each reads records forward and in reverse
//            from a random number, searches, opens the journal and the pharmacy, sends a
//            network query, and quits; every page is checked for a single tag, every visit
//            must end with exit 0 and its drop file written back
//   editor   the sysop at the console adding, re-entering and deleting records, the count
//            on the editor's menu checked after each
//   tansy    the mail event every 15 seconds: queries that arrived for random tags are
//            answered out of the same database, each reply checked for a single tag
// The table has a row per actor: its operations (visits, edits, runs), failures, the pages or
// replies it checked and the torn ones, and its slowest operation.
//
// Usage: door_soak [--minutes M] [--seed S]

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "campaigns/campaign.h"
#include "e2e/console/console_fixture.h"
#include "e2e/door/door_directory.h"
#include "e2e/support/e2e.h"
#include "formats/medical_record.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 8;
constexpr int kRecords = 400;
const std::regex kTag("[SAE][0-9]{4}G[0-9]{2}");

std::string Tag(char kind, int number, int generation) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%c%04dG%02d", kind, number % 10000, generation % 100);
    return tag;
}

// A line of a record: its tag over and over.
std::string Filled(const std::string& tag) {
    std::string line;
    while (line.size() + tag.size() < 80)
        line += tag + " ";
    return line;
}

std::string RecordOf(const std::string& tag) {
    formats::MedicalRecord record = formats::MedicalRecord::Blank();
    formats::Store(record.illnessName, "REC " + tag);
    const std::string line = Filled(tag);
    for (auto& l : record.definition)
        formats::Store(l, line);
    for (auto& l : record.bodyParts)
        formats::Store(l, line);
    formats::Store(record.riskGroup, line);
    for (auto& l : record.symptoms)
        formats::Store(l, line);
    formats::Store(record.cause, line);
    for (auto& l : record.prevention)
        formats::Store(l, line);
    return std::string(formats::RecordBytes(record));
}

// The tags in text; a torn read shows more than one.
std::set<std::string> Tags(const std::string& text) {
    std::set<std::string> tags;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kTag);
         it != std::sregex_iterator(); ++it) {
        tags.insert(it->str());
    }
    return tags;
}

std::string Rows(const e2e::Terminal& screen, int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row)
        text += screen.Row(row) + "\n";
    return text;
}

struct Board {
    fs::path door;
    fs::path netmail;
    fs::path inbound;
};

Board MakeBoard(const fs::path& root) {
    Board board{root / "door", root / "netmail", root / "inbound"};
    for (const fs::path& folder : {board.door, board.netmail, board.inbound})
        fs::create_directories(folder);
    e2e::PrepareDoorDirectory(board.door);
    std::string database;
    for (int n = 1; n <= kRecords; ++n)
        database += RecordOf(Tag('S', n, 0));
    e2e::WriteFile(board.door / "salvia.dat", database);
    e2e::WriteFile(board.door / "MAIL.CFG",
                   "Soak board\r\n2\r\n250\r\n1\r\n0\r\n" + board.door.string() + "\r\n" +
                       board.netmail.string() + "\r\n" + board.inbound.string() + "\r\n");
    e2e::WriteFile(board.door / "node.dat", "2\r\n250\r\n2\r\n0\r\n2\r\n250\r\n3\r\n0\r\n");
    for (int node = 1; node <= kNodes; ++node)
        fs::create_directories(board.door / "nodes" / std::to_string(node));
    return board;
}

class Actor {
  public:
    Actor(std::string name, Clock::time_point end) : end_(end) { outcome_.group = name; }
    bool TimeLeft() const { return Clock::now() < end_; }
    void Fail(const std::string& what) {
        if (outcome_.failures.size() < 20) outcome_.failures.push_back(what);
    }
    void Count(const char* what, int n = 1) { outcome_.counts[what] += n; }
    void Took(Clock::time_point start) {
        outcome_.figure =
            std::max(outcome_.figure,
                     std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    campaign::Outcome Done() { return std::move(outcome_); }

  private:
    Clock::time_point end_;
    campaign::Outcome outcome_;
};

void Wait(e2e::Line& line, const std::string& text) {
    if (const testing::AssertionResult shown = line.WaitForText(text, 30s); !shown)
        throw std::runtime_error("no \"" + text + "\"");
}

// Waits until the screen shows one of texts; returns which, by its place in the list.
std::size_t OneOf(e2e::Line& line, std::initializer_list<const char*> texts) {
    const auto shown = [&]() -> std::optional<std::size_t> {
        std::size_t i = 0;
        for (const char* text : texts) {
            if (line.Screen().Text().find(text) != std::string::npos) return i;
            ++i;
        }
        return std::nullopt;
    };
    if (!line.WaitFor([&](const e2e::Terminal&) { return shown().has_value(); }, "a screen", 30s)) {
        std::string all;
        for (const char* text : texts)
            all += std::string(all.empty() ? "" : " nor ") + "\"" + text + "\"";
        throw std::runtime_error("neither " + all);
    }
    return *shown();
}

// One page of a record on the caller's screen: a single tag, or a torn read.
void CheckPage(Actor& actor, e2e::Line& caller, const char* prompt) {
    Wait(caller, prompt);
    const std::set<std::string> tags = Tags(Rows(caller.Screen(), 2, 22));
    actor.Count("pages");
    if (tags.size() > 1) {
        actor.Count("torn");
        actor.Fail("torn: a page with " + std::to_string(tags.size()) + " tags");
    }
    caller.Send("x");
}

// The records a search or a diagnosis shows, each page checked, then the pause after them.
void ShowMatches(Actor& actor, e2e::Line& caller) {
    while (OneOf(caller, {"Press Any Key for Next Page", "Press (ENTER) to Continue"}) == 0) {
        CheckPage(actor, caller, "Press Any Key for Next Page");
        CheckPage(actor, caller, "Press Any Key to Continue");
        if (OneOf(caller, {"MORE :", "Press (ENTER) to Continue"}) == 0) caller.Send("n");
    }
    caller.Send("\r");
}

void ReadRecords(Actor& actor, e2e::Line& caller, std::mt19937& random, bool forward) {
    caller.Send(forward ? "b" : "c");
    Wait(caller, "To Start Reading");
    const std::string screen = caller.Screen().Text();
    const std::size_t at = screen.find("range from 1 to");
    int count = kRecords / 2;
    if (at != std::string::npos) count = std::max(1, std::atoi(screen.c_str() + at + 16));
    caller.Send(std::to_string(1 + static_cast<int>(random() % static_cast<unsigned>(count))) +
                "\r");
    const int records = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < records; ++i) {
        // A number that the editor's deletion took meanwhile shows " NO SUCH RECORD "; the
        // way past the last record (or before the first) ends the reading.
        if (OneOf(caller, {"Press Any Key for Next Page", "NO SUCH RECORD",
                           "End Of Medical Records"}) != 0) {
            break;
        }
        CheckPage(actor, caller, "Press Any Key for Next Page");
        CheckPage(actor, caller, "Press Any Key to Continue");
        if (OneOf(caller, {"MORE :", "End Of Medical Records"}) != 0) break;
        caller.Send(i + 1 < records ? "y" : "n");
    }
    Wait(caller, "Press (ENTER) to Continue");
    caller.Send("\r");
}

void OneVisit(Actor& actor, const Board& board, int node, std::mt19937& random) {
    const fs::path drop = board.door / "nodes" / std::to_string(node) / "DOOR.SYS";
    e2e::WriteFile(drop, e2e::DoorSysOnNode(node, "CALLER " + std::to_string(node)));
    e2e::CallerLine caller(e2e::LineKind::Pty, {.encoding = e2e::Encoding::Cp437});
    const std::string config = "node" + std::to_string(node) + ".cfg";
    e2e::WriteFile(board.door / config, "nodes/" + std::to_string(node) +
                                            "/DOOR.SYS\r\nSoak\r\nJane\r\nDoe\r\n1\r\n1\r\nCOM1=" +
                                            caller.DevicePath() + "\r\n");
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), config},
                       .workingDirectory = board.door,
                       .lines = {&caller}});
    if (!e2e::WalkToTheMenu(caller)) throw std::runtime_error("no menu");
    for (int feature = 0; feature < 4; ++feature) {
        const auto start = Clock::now();
        switch (random() % 6) {
            case 0:
            case 1:
                ReadRecords(actor, caller, random, random() % 2 == 0);
                break;
            case 2:
                caller.Send("d");
                Wait(caller, "SearchWord");
                caller.Send(Tag('S', 1 + static_cast<int>(random() % kRecords), 0) + "\r");
                ShowMatches(actor, caller);
                break;
            case 3:
                caller.Send(random() % 2 ? "e" : "g");
                Wait(caller, "Quit to Main Menu");
                caller.Send("1");
                Wait(caller, "uit :");
                caller.Send("q");
                break;
            case 4:
                caller.Send("f");
                Wait(caller, "SEARCHWORD");
                caller.Send(Tag('S', 1 + static_cast<int>(random() % kRecords), 0) + "\r");
                Wait(caller, "Sent.");
                caller.Send("\r");
                break;
            case 5:
                caller.Send("a");
                Wait(caller, "Enter Symptom #1");
                caller.Send("fever\r");
                Wait(caller, "Enter Symptom #2");
                caller.Send("cough\r");
                ShowMatches(actor, caller);
                break;
        }
        Wait(caller, "Your choice:");
        actor.Took(start);
    }
    caller.Send("q");
    const e2e::ExitStatus status = door.WaitExit(30s);
    actor.Count("visits");
    if (status != e2e::Exited(0)) {
        std::ostringstream why;
        why << status;
        actor.Fail("visit: " + why.str());
    }
    if (e2e::FileLine(drop, 15) != "110") actor.Fail("visit: drop file not written back");
}

// The count on the editor's menu.
int MenuCount(e2e::Line& door) {
    Wait(door, "Medical records in DataBase");
    const std::string text = door.Screen().Text();
    const std::size_t at = text.find("There are ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 10);
}

// The fields of a record, each line its tag, as the sysop types them.
void TypeRecord(e2e::Line& door, const std::string& tag, const char* namePrompt) {
    const std::string line = Filled(tag).substr(0, 79);
    const auto lines = [&](int n) {
        std::string keys;
        for (int i = 0; i < n; ++i)
            keys += line + "\r";
        return keys;
    };
    Wait(door, namePrompt);
    door.Send("rec " + tag + "\r");
    Wait(door, "You have 12 LINES");
    door.Send(lines(12));
    Wait(door, "Enter Body Parts Involved.");
    door.Send(lines(2));
    Wait(door, "Enter Sex/Age/High Risk");
    door.Send(lines(1));
    Wait(door, "Enter up to 10 Symptoms");
    door.Send(lines(10));
    Wait(door, "Enter Cause on One line below:");
    door.Send(lines(1));
    Wait(door, "Enter Preventative Steps.");
    door.Send(lines(8));
}

void RunEditor(Actor& actor, const Board& board, std::mt19937& random) {
    e2e::Process door({.argv = {e2e::ProgramPath("salvia"), "salvia.cfg", "LOCAL"},
                       .workingDirectory = board.door});
    if (!e2e::PassTitlesToMainMenu(door)) throw std::runtime_error("editor: no menu");
    door.Send("!");
    int count = MenuCount(door);
    int added = 0;
    int generation = 0;
    while (actor.TimeLeft()) {
        // The sysop's pace: a moment between one change and the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 800));
        const auto start = Clock::now();
        const unsigned choice = random() % 3;
        const bool add = count < 350 || (choice == 0 && count < 450);
        const bool remove = !add && (count > 450 || choice == 1);
        if (add) {
            door.Send("1\r");
            TypeRecord(door, Tag('A', kRecords + ++added, 0), "Enter Illness Name:");
            Wait(door, "Enter Another?");
            door.Send("n\r");
            ++count;
            actor.Count("added");
        } else if (remove) {
            door.Send("4\r");
            Wait(door, "Number of Record to Delete:");
            door.Send(std::to_string(1 + static_cast<int>(random() % count)) + "\r");
            --count;
            actor.Count("deleted");
        } else {
            const int number = 1 + static_cast<int>(random() % count);
            door.Send("2\r");
            Wait(door, "Number of Record to edit:");
            door.Send(std::to_string(number) + "\r");
            CheckPage(actor, door, "Press Any Key for Next Page");
            CheckPage(actor, door, "Press Any Key to Continue");
            TypeRecord(door, Tag('E', number, ++generation), "Input Illness Name:");
            actor.Count("edited");
        }
        const int shown = MenuCount(door);
        if (shown != count)
            actor.Fail("editor: the menu says " + std::to_string(shown) + " records, not " +
                       std::to_string(count));
        count = shown;
        actor.Took(start);
    }
    door.Send("5\r");
    Wait(door, "Your choice:");
    door.Send("q");
    if (door.WaitExit(30s) != e2e::Exited(0)) actor.Fail("editor: the session did not end well");
}

void RunTansy(Actor& actor, const Board& board, std::mt19937& random) {
    int query = 0;
    while (actor.TimeLeft()) {
        for (int i = 0; i < 2; ++i) {
            const std::string word = Tag('S', 1 + static_cast<int>(random() % kRecords), 0);
            const std::string number = std::to_string(++query);
            e2e::WriteFile(board.inbound / ("Q" + number + ".SLV"),
                           "2\r\n250\r\n2\r\n0\r\nASKER " + number +
                               "\r\nSalvia Network\r\n03-05-1995 at 14:05:09\r\n" + word + "\r\n");
        }
        const auto start = Clock::now();
        const e2e::CommandResult run = e2e::RunCommand(
            {.argv = {e2e::ProgramPath("tansy")}, .workingDirectory = board.door, .timeout = 60s});
        actor.Took(start);
        actor.Count("runs");
        if (run.status != e2e::Exited(0)) actor.Fail("tansy: " + run.out.substr(0, 200));
        // The mailer: every reply checked, then sent (removed) with the messages that attach
        // the files.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(board.door / "tansy.out", ec)) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".REP") && !name.ends_with(".SLV")) continue;
            if (name.ends_with(".REP")) {
                actor.Count("replies");
                if (Tags(e2e::ReadFile(entry.path())).size() > 1) {
                    actor.Count("torn");
                    actor.Fail("tansy: a torn reply " + name);
                }
            }
            fs::remove(entry.path(), ec);
        }
        for (const auto& entry : fs::directory_iterator(board.netmail, ec)) {
            if (entry.path().extension() == ".msg") fs::remove(entry.path(), ec);
        }
        std::this_thread::sleep_for(15s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    campaign::Options options =
        campaign::ParseOptions(argc, argv, {.runs = kNodes + 2, .jobs = kNodes + 2, .minutes = 10},
                               "usage: door_soak [--minutes M] [--seed S]");
    options.runs = kNodes + 2;
    options.jobs = kNodes + 2;
    e2e::TempDir root("salvia-soak");
    const Board board = MakeBoard(root.Path());
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options.minutes * 60));
    const std::vector<campaign::Outcome> outcomes =
        campaign::RunAll(options, [&](int number, std::mt19937& random) {
            const std::string name = number < kNodes    ? "node " + std::to_string(number + 1)
                                     : number == kNodes ? std::string("editor")
                                                        : std::string("tansy");
            Actor actor(name, end);
            try {
                if (number < kNodes) {
                    while (actor.TimeLeft()) {
                        try {
                            OneVisit(actor, board, number + 1, random);
                        } catch (const std::exception& e) {
                            actor.Count("visits");
                            actor.Fail(std::string("visit: ") + e.what());
                        }
                    }
                } else if (number == kNodes) {
                    RunEditor(actor, board, random);
                } else {
                    RunTansy(actor, board, random);
                }
            } catch (const std::exception& e) {
                actor.Fail(std::string("stopped: ") + e.what());
            }
            return actor.Done();
        });
    char minutes[32];
    std::snprintf(minutes, sizeof minutes, "%g", options.minutes);
    return campaign::PrintTable(
        "eight nodes, the editor and tansy on one database for " + std::string(minutes) +
            " minutes (seed " + std::to_string(options.seed) + "); figure: the slowest operation",
        outcomes,
        {.figure = "worst ms",
         .counts = {"visits", "pages", "torn", "added", "edited", "deleted", "runs", "replies"}});
}
