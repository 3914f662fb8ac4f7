// The sysop's record editor on fakes: who may open it, what it asks, and what it does to the
// record file, down to the bytes; a deletion interrupted at any write leaves the old database.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "door/records_fixture.h"
#include "formats/record_file.h"
#include "platform/files.h"
#include "support/small_file_system.h"
#include "text/casing.h"
#include "text/trim.h"

namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// What the sysop types for one record, field by field.
struct Entry {
    std::string name;
    Lines definition{};
    Lines bodyParts{};
    std::string riskGroup{};
    Lines symptoms{};
    std::string cause{};
    Lines prevention{};
};

// The keys that enter entry: each line and Enter, and Enter alone to end a field that has
// lines to spare.
std::string Keys(const Entry& entry) {
    const auto field = [](const Lines& lines, std::size_t capacity) {
        std::string keys;
        for (const std::string& line : lines)
            keys += line + "\r";
        if (lines.size() < capacity) keys += "\r";
        return keys;
    };
    return entry.name + "\r" + field(entry.definition, 12) + field(entry.bodyParts, 2) +
           entry.riskGroup + "\r" + field(entry.symptoms, 10) + entry.cause + "\r" +
           field(entry.prevention, 8);
}

// The record's bytes as the editor stores entry: upper-cased, cut to width, blank-padded.
std::string Stored(const Entry& entry) {
    formats::MedicalRecord record = formats::MedicalRecord::Blank();
    const auto store = [](auto& field, const std::string& text) {
        formats::Store(field, text::ToUpper(text));
    };
    const auto storeLines = [&](auto& lines, const Lines& given) {
        for (std::size_t i = 0; i < given.size(); ++i)
            store(lines.at(i), given[i]);
    };
    store(record.illnessName, entry.name);
    storeLines(record.definition, entry.definition);
    storeLines(record.bodyParts, entry.bodyParts);
    store(record.riskGroup, entry.riskGroup);
    storeLines(record.symptoms, entry.symptoms);
    store(record.cause, entry.cause);
    storeLines(record.prevention, entry.prevention);
    return std::string(formats::RecordBytes(record));
}

Lines Numbered(const std::string& stem, int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(stem + " " + std::to_string(i));
    return lines;
}

// A record with text in every line of every field.
Entry Full(const std::string& name) {
    return {name,
            Numbered(name + " definition", 12),
            Numbered(name + " part", 2),
            name + " risk",
            Numbered(name + " symptom", 10),
            name + " cause",
            Numbered(name + " prevention", 8)};
}

const std::vector<Entry> kFour = {Full("ONE"), Full("TWO"), Full("THREE"), Full("FOUR")};

constexpr std::int64_t kPatienceMs = 60'000;  // below AskInput's 180-second limit

class RecordEditorTest : public fakes::RecordsTest {
  protected:
    RecordEditorTest() {
        Reset(fakes::Caller::kLocal);
        Door().Session().userName = "SysOp";
    }

    void WriteEntries(const std::vector<Entry>& entries) {
        std::string bytes;
        for (const Entry& entry : entries)
            bytes += Stored(entry);
        WriteBytes(bytes);
    }

    std::string Database() const { return platform::ReadWholeFile(RecordPath()); }

    Names NamesInFile() const {
        const formats::RecordFile file(RecordPath());
        Names names;
        formats::MedicalRecord record;
        for (std::int64_t n = 1; n <= file.Count(); ++n) {
            file.Read(n, record);
            names.emplace_back(text::TrimRight(formats::View(record.illnessName)));
        }
        return names;
    }

    // Every name in the door's directory but the record file's.
    Names Others() const {
        Names others;
        for (const auto& entry : fs::directory_iterator(machine.directory.Path())) {
            if (entry.path() != RecordPath()) others.push_back(entry.path().filename().string());
        }
        return others;
    }

    // The sysop types keys and the editor runs on them: it must use every key and end back
    // at the main menu.
    void Run(const std::string& keys) {
        machine.keys.Type(keys);
        machine.clock.SetLimitMs(machine.clock.SteadyMs() + kPatienceMs);
        try {
            salvia.RecordEditor();
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << "the editor waited for more keys: " << e.what();
        }
        EXPECT_FALSE(machine.keys.KeyWaiting()) << "keys left over";
    }

    // The editor runs on keys until it waits for one more; the screen shows where it is.
    void RunUntilItWaits(const std::string& keys) {
        machine.keys.Type(keys);
        machine.clock.SetLimitMs(machine.clock.SteadyMs() + kPatienceMs);
        EXPECT_THROW(salvia.RecordEditor(), std::runtime_error);
    }

    std::string RowText(int row) { return std::string(text::TrimRight(Row(row))); }
};

TEST_F(RecordEditorTest, OpensOnlyForTheSysopInALocalSession) {
    constexpr const char* kRefusal = "Can Only Run in LOCAL mode with SysOp! Press ENTER";
    struct Case {
        const char* name;
        fakes::Caller caller;
        const char* userName;
        bool opens;
    };
    const Case cases[] = {
        {"remote caller with the sysop's name", fakes::Caller::kAnsiColour, "SYSOP", false},
        {"remote caller without ANSI", fakes::Caller::kPlain, "MARY ANN SMITH", false},
        {"local session under another name", fakes::Caller::kLocal, "MARY ANN SMITH", false},
        {"local session, a longer name", fakes::Caller::kLocal, "SYSOPS", false},
        {"local sysop", fakes::Caller::kLocal, "SysOp", true},
        {"local sysop, lower case and trailing blanks", fakes::Caller::kLocal, "sysop  ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.caller);
        Door().Session().userName = c.userName;
        machine.port.ClearSent();
        fs::remove(RecordPath());
        const bool remote = c.caller != fakes::Caller::kLocal;
        if (c.opens) {
            Run("5\r");
            EXPECT_EQ(RowText(1), "There are  0 Medical records in DataBase");
            continue;
        }
        // The Enter comes from the sysop's keyboard, which the wait reads in every session:
        // an editor that opened by mistake then takes it as its menu choice and leaves.
        Run("\r");
        EXPECT_NE(Screen().Text().find(kRefusal), std::string::npos);
        EXPECT_EQ(Sent().find(kRefusal) != std::string::npos, remote);
        EXPECT_FALSE(fs::exists(RecordPath())) << "the refusal opened the record file";
    }
}

TEST_F(RecordEditorTest, EachStepShowsItsTexts) {
    WriteEntries({Full("ONE"), Full("TWO"), Full("THREE")});
    const std::string add = "1\rflu\r";
    struct Case {
        std::string keys;  // the editor waits for a key after these
        Lines rows;        // rows 1, 2, ... of the local screen, without trailing blanks
    };
    const Case cases[] = {
        {"",
         {"There are  3 Medical records in DataBase", "", "[1] Add New Illness",
          "[2] Edit a Record Number", "[3] List Medical Records", "[4] Delete Medical Record",
          "[5] Quit", "", ""}},
        {"1\r", {"Enter Illness Name:", ""}},
        {add,
         {"You have 12 LINES to Enter an Illness Description.  [ENTER] on a blank line",
          "Advances to Next Field.  80 Characters per line - WORD WRAP IS NOT ACTIVE.", ""}},
        {add + "\r",
         {"Enter Body Parts Involved. Maximum 2 Lines, [ENTER] Alone advances to",
          "next field. 80 Characters Per line.  WORD WRAP IS NOT ACTIVE.", ""}},
        {add + "\r\r", {"Enter Sex/Age/High Risk on one line below:", ""}},
        {add + "\r\r\r",
         {"Enter up to 10 Symptoms, One symptom per line! Press [ENTER] alone to",
          "advance to next field.", ""}},
        {add + "\r\r\r\r", {"Enter Cause on One line below:", ""}},
        {add + "\r\r\r\r\r",
         {"Enter Preventative Steps. Maximum 8 Lines, [ENTER] Alone advances to",
          "next field. 80 Characters Per line.  WORD WRAP IS NOT ACTIVE.", ""}},
        {add + "\r\r\r\r\r\r", {"", "Enter Another?", ""}},
        {add + "\r\r\r\r\r\rmaybe\r", {"", "Enter Another? maybe", "Enter Another?", ""}},
        {"2\r", {"Number of Record to edit:", ""}},
        {"2\rtwo\r", {"Number of Record to edit: two", "Number of Record to edit:", ""}},
        {"2\r9\r", {"Number of Record to edit: 9", "No such record. Press Enter:", ""}},
        {"2\r1\r" + std::string(fakes::kPageKeys), {"Input Illness Name:", ""}},
        {"2\r1\r" + std::string(fakes::kPageKeys) + "flu\r",
         {"You have 12 LINES to Enter an Illness Description. [ENTER] on a blank line",
          "Advances to Next Field.  80 Characters per line - WORD WRAP IS NOT ACTIVE.", ""}},
        {"3\r" + std::string(fakes::kPageKeys), {"Press Enter to continue... or Q to Quit", ""}},
        {"4\r", {"Number of Record to Delete:", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        RunUntilItWaits(c.keys);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(RowText(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
        }
    }
}

TEST_F(RecordEditorTest, AnyOtherMenuChoiceLeavesTheEditor) {
    for (const char* choice : {"5", "9", "", "q", "11"}) {
        SCOPED_TRACE(choice);
        Run(std::string(choice) + "\r");
    }
}

TEST_F(RecordEditorTest, AddAppendsRecordsUntilTheSysopSaysNo) {
    const std::vector<Entry> five = {Full("ONE"), Full("TWO"), Full("THREE"), Full("FOUR"),
                                     Full("FIVE")};
    const Entry flu = Full("flu");
    const Entry cold = {"Cold", {"a virus"}, {}, "", {"sneezing"}, "", {}};
    struct Case {
        const char* name;
        Lines answers;  // to "Enter Another? "; each Y or y enters cold
        int added;
    };
    const Case cases[] = {
        {"y adds record 7", {"y", "n"}, 2},
        {"Y and Enter", {"Y", ""}, 2},
        {"N", {"N"}, 1},
        {"Enter alone", {""}, 1},
        {"another answer is asked again", {"maybe", "yes", "n"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEntries(five);
        const std::string before = Database();
        std::string keys = "1\r" + Keys(flu);
        for (const std::string& answer : c.answers)
            keys += answer + "\r" + (answer == "y" || answer == "Y" ? Keys(cold) : "");
        Run(keys + "5\r");
        std::string expected = before + Stored(flu);
        if (c.added == 2) expected += Stored(cold);
        EXPECT_EQ(Database(), expected);
    }
}

TEST_F(RecordEditorTest, FieldsAreStoredUpperCasedLineByLine) {
    struct Case {
        const char* name;
        Entry entry;
    };
    const Case cases[] = {
        // Eight prevention lines go straight to the save: no ninth reply is read.
        {"every line of every field", Full("measles")},
        {"an empty first definition line leaves all 12 blank",
         {"Gout", {}, {"big toe", "knee"}, "men over 40", {"pain"}, "uric acid", {"diet"}}},
        {"a name cut to 50 characters", {std::string(30, 'a') + std::string(30, 'b')}},
        {"a name only", {"Hiccups"}},
        {"blanks are kept", {"  spaced  name", {"  indented"}, {}, " ", {}, "", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(RecordPath());
        Run("1\r" + Keys(c.entry) + "n\r5\r");
        EXPECT_EQ(Database(), Stored(c.entry));
    }
}

TEST_F(RecordEditorTest, EditReplacesEveryFieldOfThatRecordInPlace) {
    const std::vector<Entry> five = {Full("ONE"), Full("TWO"), Full("THREE"), Full("FOUR"),
                                     Full("FIVE")};
    WriteEntries(five);
    struct stat before {};
    ASSERT_EQ(::stat(RecordPath().c_str(), &before), 0);

    // Fields left empty become blank even though record 3 had text in every line.
    const Entry typed = {"Mumps", {"swollen glands"}, {}, "", {"fever", "ache"}, "", {}};
    // Answers that are no whole number are asked again.
    Run("2\rthree\r2.5\r 3 \r" + std::string(fakes::kPageKeys) + Keys(typed) + "5\r");

    EXPECT_EQ(Database(), Stored(five[0]) + Stored(five[1]) + Stored(typed) + Stored(five[3]) +
                              Stored(five[4]));
    struct stat after {};
    ASSERT_EQ(::stat(RecordPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not written in place";
}

TEST_F(RecordEditorTest, AnEditNumberOutsideTheFileReadsAndWritesNothing) {
    WriteEntries({Full("ONE"), Full("TWO"), Full("THREE")});
    const std::string before = Database();
    // A record read would be shown on two pages and eat the keys after the notice's Enter.
    for (const char* answer : {"0", "4", "-1", "", "+99999999999999999999"}) {
        SCOPED_TRACE(answer);
        Run("2\r" + std::string(answer) + "\r\r5\r");
        EXPECT_EQ(Database(), before);
    }
    WriteBytes("");
    Run("2\r1\r\r5\r");
    EXPECT_EQ(Database(), "");
}

// Only Add makes a database that is not there: looking at it, editing, listing and deleting
// leave the directory as it was.
TEST_F(RecordEditorTest, WithoutADatabaseOnlyAddCreatesIt) {
    fs::remove(RecordPath());
    Run("2\r1\r\r3\r4\r1\r5\r");
    EXPECT_FALSE(fs::exists(RecordPath()));
    EXPECT_EQ(RowText(1), "There are  0 Medical records in DataBase");

    Run("1\r" + Keys(Full("flu")) + "n\r5\r");
    EXPECT_EQ(NamesInFile(), Names{"FLU"});
}

TEST_F(RecordEditorTest, ListShowsEachRecordUntilTheEndOrQ) {
    const std::string pages = fakes::kPageKeys;
    struct Case {
        const char* name;
        std::size_t records;
        std::string keys;
    };
    const Case cases[] = {
        {"every record", 3, "3\r" + pages + "\r" + pages + "\r" + pages + "\r5\r"},
        {"q after the first", 3, "3\r" + pages + "q\r5\r"},
        {"Q after the second", 3, "3\r" + pages + "\r" + pages + "Q\r5\r"},
        {"an empty file", 0, "3\r5\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEntries(std::vector<Entry>(c.records, Full("ONE")));
        Run(c.keys);
    }

    // Half a record at the end counts as a record; the list shows it and ends there.
    WriteBytes(Stored(Full("ONE")) + Stored(Full("TWO")).substr(0, 1385));
    RunUntilItWaits("3\r" + pages + "\r" + pages);
    EXPECT_EQ(RowText(1), "End of Medical Records. Press Enter:");
}

TEST_F(RecordEditorTest, DeleteRewritesTheFileWithoutThatRecord) {
    struct Case {
        const char* answer;
        Names left;
    };
    const Names all = {"ONE", "TWO", "THREE", "FOUR"};
    const Case cases[] = {
        {"2", {"ONE", "THREE", "FOUR"}},
        {"2.9", {"ONE", "THREE", "FOUR"}},
        {"1", {"TWO", "THREE", "FOUR"}},
        {"4", {"ONE", "TWO", "THREE"}},
        {"letters", all},
        {"0", all},
        {"5", all},
        {"-1", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        WriteEntries(kFour);
        Run("4\r" + std::string(c.answer) + "\r5\r");
        EXPECT_EQ(NamesInFile(), c.left);
        EXPECT_EQ(Database().size(), c.left.size() * formats::kRecordLength);
        EXPECT_EQ(Others(), Names{}) << "a temporary file was left behind";
    }
    WriteBytes("");
    Run("4\r1\r5\r");
    EXPECT_EQ(Database(), "");
}

// Another node that has the file open while the sysop deletes keeps reading the whole old
// file; the next open finds the whole new one.
TEST_F(RecordEditorTest, AReaderDuringADeleteSeesTheOldFileOrTheNew) {
    WriteEntries(kFour);
    const formats::RecordFile reader(RecordPath());
    Run("4\r2\r5\r");

    EXPECT_EQ(reader.Count(), 4);
    formats::MedicalRecord record;
    reader.Read(2, record);
    EXPECT_EQ(std::string(formats::RecordBytes(record)), Stored(kFour[1]));
    EXPECT_EQ(NamesInFile(), (Names{"ONE", "THREE", "FOUR"}));
}

TEST_F(RecordEditorTest, ADatabaseBehindALinkIsReplacedWhereItLives) {
    const fs::path shared = machine.directory.Path() / "shared";
    fs::create_directory(shared);
    WriteEntries(kFour);
    fs::rename(RecordPath(), shared / "salvia.dat");
    fs::create_symlink(shared / "salvia.dat", RecordPath());

    Run("4\r3\r5\r");
    EXPECT_TRUE(fs::is_symlink(RecordPath()));
    EXPECT_EQ(NamesInFile(), (Names{"ONE", "TWO", "FOUR"}));
}

// The deletion is killed at each point of writing the new file (the file-size limit stops
// the process there, as a crash or a power cut would): the database is the old one, whole,
// every time, and the new one takes its place only once it is complete.
TEST_F(RecordEditorTest, ADeleteKilledWhileWritingLeavesTheOldDatabaseWhole) {
    constexpr rlim_t kNewSize = 3 * formats::kRecordLength;
    for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{2769}, rlim_t{2770}, rlim_t{2771},
                               rlim_t{5540}, rlim_t{8000}, kNewSize - 1, kNewSize}) {
        SCOPED_TRACE(limit);
        for (const std::string& other : Others())
            fs::remove(machine.directory.Path() / other);
        WriteEntries(kFour);
        const std::string before = Database();

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            rlimit size{};
            ::getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, SIG_DFL);
            machine.keys.Type("4\r2\r5\r");
            try {
                salvia.RecordEditor();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        if (limit < kNewSize) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            EXPECT_EQ(Database(), before);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(Database(), Stored(kFour[0]) + Stored(kFour[2]) + Stored(kFour[3]));
            EXPECT_EQ(Others(), Names{});
        }
    }
}

// A write that fails (here at the file-size limit, as on a full disk) goes to the error trap;
// the database stays as it was and the half-written new file is removed.
TEST_F(RecordEditorTest, AFailedDeleteKeepsTheDatabaseAndLeavesNoTemporaryFile) {
    WriteEntries(kFour);
    const std::string before = Database();
    machine.keys.Type("4\r2\r");

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 5000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<std::error_code> failure;
    try {
        salvia.RecordEditor();
    } catch (const std::system_error& e) {
        failure = e.code();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(failure) << "the write did not fail";
    EXPECT_EQ(*failure, std::errc::file_too_large);
    EXPECT_EQ(Database(), before);
    EXPECT_EQ(Others(), Names{});
}

// A record added on a disk that fills up part-way through it: the error trap has the failure,
// which says the file is as it was, and the database is byte for byte the old one. The
// database lives on that disk behind a link, as a shared one does.
TEST_F(RecordEditorTest, AnAddOnAFullDiskLeavesTheDatabaseAsItWas) {
    testing_support::SmallFileSystem disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    WriteEntries(kFour);
    const std::string before = Database();
    fs::copy_file(RecordPath(), disk.Path() / "salvia.dat");
    fs::remove(RecordPath());
    fs::create_symlink(disk.Path() / "salvia.dat", RecordPath());
    disk.Fill();

    machine.keys.Type("1\r" + Keys(Full("FIVE")));
    std::string what;
    try {
        salvia.RecordEditor();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_space_on_device);
        what = e.what();
    }
    ASSERT_FALSE(what.empty()) << "the add did not fail";
    EXPECT_NE(what.find("(the file is left as it was): " + std::string(std::strerror(ENOSPC))),
              std::string::npos)
        << what;
    const std::string after = Database();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the database changed";
    EXPECT_EQ(NamesInFile(), (Names{"ONE", "TWO", "THREE", "FOUR"}));
}

}  // namespace
