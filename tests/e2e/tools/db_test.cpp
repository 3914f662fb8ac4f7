// salvia-db as a sysop runs it: the demo database built, listed and dumped back to the same
// bytes; a text with problems reported by line, leaving the old file as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/files.h"
#include "e2e/support/programs.h"
#include "formats/medical_record.h"
#include "text/lines.h"

// These tests run the salvia-db program as a child process in a scratch folder and compare its
// exit code, both output streams and the files it leaves behind. Each test writes its input files
// into the work folder, calls Run once per command, and reads the results back as strings. Later
// commands often take files made by earlier ones, so the order within a test matters. Exact
// message texts are compared, so rewording the tool's output means updating the expectations here.
extern char** environ;

namespace {
namespace fs = std::filesystem;

// What one finished run left behind. exitCode holds a real exit code only when the child ended by
// itself; Run fails the test if a signal ended it.
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Keeps two levels of folder: the tool works in work_, while its captured output goes to dir_
// above it. WorkFiles therefore lists just what the test and the tool put there, and the captures
// never disturb those checks.
class DbToolTest : public testing::Test {
  protected:
    void SetUp() override {
        work_ = dir_ / "work";
        fs::create_directory(work_);
    }

    // Runs salvia-db with args in the work directory.
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), e2e::ProgramPath("salvia-db").string());
        std::vector<char*> argv;
        // The pointers refer into the strings of args, so args must not be changed or resized
        // between here and the spawn.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child in the order they are added: both captures are opened
        // first, then the directory changes. O_TRUNC makes each run replace the previous run's
        // capture, which is harmless because Result holds copies of the text.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, work_.c_str());
        pid_t pid = 0;
        // posix_spawn does no PATH search, so argv[0] has to be a path, as ProgramPath gives.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        return {WEXITSTATUS(status), e2e::ReadFile(out), e2e::ReadFile(err)};
    }

    void Write(const std::string& name, std::string_view bytes) {
        e2e::WriteFile(work_ / name, bytes);
    }

    std::vector<std::string> WorkFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives entries in no particular order; sorting lets tests compare
        // against a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    e2e::TempDir dir_;
    fs::path work_;
};

TEST_F(DbToolTest, BuildsListsAndDumpsTheDemoDatabase) {
    const std::string demo = (e2e::SourceDir() / "demo" / "illnesses.txt").string();
    const Result built = Run({"build", demo, "salvia.dat"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const std::string database = e2e::ReadFile(work_ / "salvia.dat");
    ASSERT_EQ(database.size() % formats::kRecordLength, 0u);
    // The expected number of records comes from the file size, so the demo text can grow without a
    // change here, as long as it yields at least 40 and COMMON COLD stays first.
    const std::size_t count = database.size() / formats::kRecordLength;
    EXPECT_GE(count, 40u);
    EXPECT_EQ(built.out,
              "salvia-db: " + std::to_string(count) + " illnesses written to salvia.dat\n");

    const Result listed = Run({"list", "salvia.dat"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::vector<std::string> lines = text::SplitLines(listed.out);
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines[0], "    1  COMMON COLD");

    // Dumping to text and building from that text must give the same bytes, which shows that the
    // dump loses nothing.
    const Result dumped = Run({"dump", "salvia.dat"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    Write("dumped.txt", dumped.out);
    ASSERT_EQ(Run({"build", "dumped.txt", "again.dat"}).exitCode, 0);
    EXPECT_EQ(e2e::ReadFile(work_ / "again.dat"), database);
}

TEST_F(DbToolTest, AnyBytesAndAHalfRecordSurviveTheRoundTrip) {
    std::string bytes(formats::kRecordLength + formats::kRecordLength / 2 + 1, ' ');
    // 13 is odd and so shares no factor with 256: any 256 bytes in a row take each value once (0,
    // 13, 26, ... 247, then 260 % 256 = 4). Control bytes, quotes, newlines and high bytes all
    // pass through the dump.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 % 256);
    Write("odd.dat", bytes);

    const Result listed = Run({"list", "odd.dat"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // The tail of kRecordLength / 2 + 1 bytes counts as a second record here, unlike the 646-byte
    // tail in the damaged-file test.
    EXPECT_EQ(text::SplitLines(listed.out).size(), 2u);
    for (const char c : listed.out) {  // control bytes are shown escaped
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (byte >= 32 && byte != 127)) << static_cast<int>(byte);
    }

    const Result dumped = Run({"dump", "odd.dat"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    Write("odd.txt", dumped.out);
    ASSERT_EQ(Run({"build", "odd.txt", "again.dat"}).exitCode, 0);
    bytes.resize(2 * formats::kRecordLength, ' ');  // the missing half reads as blanks
    EXPECT_EQ(e2e::ReadFile(work_ / "again.dat"), bytes);
}

// A database torn by a failed append (two whole records and 646 bytes of a third): list and
// dump say so once on standard error and go on with the whole records; check fails on it;
// repair keeps a copy of the whole file under a name no older copy has, then cuts the tail.
TEST_F(DbToolTest, ADamagedFileIsToldCheckedAndRepaired) {
    // two and three are copied from one while it is still blank, so the three records differ only
    // in the names stored next.
    formats::MedicalRecord one = formats::MedicalRecord::Blank(), two = one, three = one;
    formats::Store(one.illnessName, "ONE");
    formats::Store(two.illnessName, "TWO");
    formats::Store(three.illnessName, "THREE");
    const std::string whole =
        std::string(formats::RecordBytes(one)) + std::string(formats::RecordBytes(two));
    const std::string torn = whole + std::string(formats::RecordBytes(three).substr(0, 646));
    Write("salvia.dat", torn);
    Write("salvia.dat.bak", "an older copy");
    const std::string damage =
        "salvia-db: salvia.dat is damaged: 646 bytes after its 2 whole records, short of a record "
        "(salvia-db repair cuts them off)\n";

    const Result listed = Run({"list", "salvia.dat"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, "    1  ONE\n    2  TWO\n");
    EXPECT_EQ(listed.err, damage);
    const Result dumped = Run({"dump", "salvia.dat"});
    EXPECT_EQ(dumped.exitCode, 0);
    EXPECT_EQ(dumped.err, damage);
    EXPECT_EQ(dumped.out.find("THREE"), std::string::npos);

    const Result checked = Run({"check", "salvia.dat"});
    EXPECT_EQ(checked.exitCode, 1);
    // check gives the damage as its result on standard output, where list and dump put it on
    // standard error and still exit with 0.
    EXPECT_EQ(checked.out, damage);

    // salvia.dat.bak is already taken, so the copy gets the suffix .1 and the older copy keeps its
    // content.
    const Result repaired = Run({"repair", "salvia.dat"});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_EQ(repaired.out,
              "salvia-db: salvia.dat copied to salvia.dat.bak.1, then 646 bytes cut off after its "
              "2 whole records\n");
    EXPECT_EQ(e2e::ReadFile(work_ / "salvia.dat"), whole);
    EXPECT_EQ(e2e::ReadFile(work_ / "salvia.dat.bak.1"), torn);
    EXPECT_EQ(e2e::ReadFile(work_ / "salvia.dat.bak"), "an older copy");
    EXPECT_EQ(WorkFiles(),
              (std::vector<std::string>{"salvia.dat", "salvia.dat.bak", "salvia.dat.bak.1"}));

    const Result sound = Run({"check", "salvia.dat"});
    EXPECT_EQ(sound.exitCode, 0);
    EXPECT_EQ(sound.out, "salvia-db: salvia.dat is sound: 2 records\n");
    // Repairing a sound file makes no further copy, so the folder still holds three files.
    const Result again = Run({"repair", "salvia.dat"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "salvia-db: salvia.dat is sound; nothing to repair\n");
    EXPECT_EQ(WorkFiles().size(), 3u);
}

TEST_F(DbToolTest, ProblemsAreReportedByLineAndNothingIsWritten) {
    Write("salvia.dat", "the old file");
    Write("bad.txt",
          "Name: ASTHMA\n"
          "Symptoms:\n"
          "  " +
              std::string(81, 'W') +
              "\n"
              "  COUGH\n"
              "Risk: CHILDREN\n");
    const Result result = Run({"build", "bad.txt", "salvia.dat"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "bad.txt:3: Symptoms: 81 characters, at most 80 fit\n"
              "bad.txt:5: \"Risk\" is no field; the fields are Name, Definition, Body parts, "
              "Risk group, Symptoms, Cause and Prevention\n"
              "salvia-db: salvia.dat not written\n");
    EXPECT_EQ(e2e::ReadFile(work_ / "salvia.dat"), "the old file");
    // Besides the old content surviving, no partial or temporary file may remain.
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"bad.txt", "salvia.dat"}));
}

// Wrong usage exits with 2 and a file that cannot be opened with 1; help asked for goes to
// standard output, while usage after a mistake goes to standard error.
TEST_F(DbToolTest, UsageAndMissingFiles) {
    const Result none = Run({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.starts_with("Usage:"));
    EXPECT_EQ(Run({"list"}).exitCode, 2);
    EXPECT_TRUE(Run({"help"}).out.starts_with("Usage:"));

    const Result missing = Run({"dump", "salvia.dat"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "salvia-db: cannot open salvia.dat: No such file or directory\n");
    const Result noSource = Run({"build", "none.txt", "salvia.dat"});
    EXPECT_EQ(noSource.exitCode, 1);
    EXPECT_EQ(noSource.err, "salvia-db: cannot open none.txt: No such file or directory\n");
    EXPECT_TRUE(WorkFiles().empty());  // looking never creates a file
}

}  // namespace
