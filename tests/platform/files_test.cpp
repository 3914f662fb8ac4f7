/*
 * Checks the platform file helpers against real files in a temporary directory: case-blind lookup,
 * wildcards, writes in place, creation without replacing, and bounded reads. The tests lay out
 * files, links or FIFOs under the fixture's folder, call a helper, then compare its result, the
 * bytes on disk or the std::system_error it throws. Since the fixture is built anew for each test,
 * none depends on files another left behind. The calls inside a test do build on each other, so
 * their order matters.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/file_stream.h"
#include "support/temp_directory.h"
#include "text/lines.h"

namespace {
namespace fs = std::filesystem;

class FilesTest : public testing::Test {
  protected:
    // The stream is a temporary that ends with the statement, so the bytes are flushed and the
    // file closed before the caller's next line. An existing file is truncated.
    void Touch(const fs::path& p, const std::string& content = "x") { std::ofstream(p) << content; }

    testing_support::TempDirectory temp_;
    // Must stay below temp_: members are initialized in the order they are declared, and this one
    // reads temp_.Path().
    const fs::path dir_ = temp_.Path();
};

TEST_F(FilesTest, FindPathIgnoresCase) {
    fs::create_directories(dir_ / "Bbs" / "Node1");
    Touch(dir_ / "Bbs" / "Node1" / "door.sys");
    EXPECT_EQ(platform::FindPath(dir_, "BBS/NODE1/DOOR.SYS"), dir_ / "Bbs" / "Node1" / "door.sys");
    // Here the search starts at the root and the whole path is the name; backslashes separate
    // folders just as slashes do.
    EXPECT_EQ(platform::FindPath("/", (dir_ / "bbs\\node1\\Door.Sys").string()),
              dir_ / "Bbs" / "Node1" / "door.sys");
    // A name that is not there comes back as spelled, for creating.
    EXPECT_EQ(platform::FindPath(dir_, "bbs/New.TXT"), dir_ / "Bbs" / "New.TXT");
}

TEST_F(FilesTest, FindPathPrefersTheExactNameAndRefusesToGuess) {
    // The two names differ only in case, so this test needs a file system that keeps them as two
    // files.
    Touch(dir_ / "main.ans");
    Touch(dir_ / "MAIN.ANS");
    EXPECT_EQ(platform::FindPath(dir_, "MAIN.ANS"), dir_ / "MAIN.ANS");
    // With no exact match and two names that fit equally well, the path comes back as spelled,
    // just like a name that is not there.
    EXPECT_EQ(platform::FindPath(dir_, "Main.Ans"), dir_ / "Main.Ans");  // two candidates
}

TEST_F(FilesTest, WildcardsAndRegularFiles) {
    Touch(dir_ / "0312ab.slv");
    Touch(dir_ / "B.SLV");
    Touch(dir_ / "note.txt");
    fs::create_directory(dir_ / "dir.slv");
    fs::create_symlink(dir_ / "note.txt", dir_ / "link.slv");
    // The folder and the symbolic link both match the pattern but are left out, the link even
    // though it leads to a regular file.
    EXPECT_EQ(platform::FindFiles(dir_, "*.SLV", platform::EntryKind::kRegularFilesOnly),
              (std::vector<std::string>{"0312ab.slv", "B.SLV"}));
    // Without the kind argument everything that matches counts: two files, the folder and the
    // link. The lower-case pattern finds B.SLV too.
    EXPECT_EQ(platform::FindFiles(dir_, "*.slv").size(), 4u);
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(platform::FindFiles(dir_ / "missing", "*").empty());
    // The two question marks take "ab" and the star takes "1234"; a star may also take nothing, as
    // the empty name below shows.
    EXPECT_TRUE(platform::WildcardMatch("MM??*.REP", "mmab1234.rep"));
    // The pattern has to cover the whole name, and here the final X is left over.
    EXPECT_FALSE(platform::WildcardMatch("*.REP", "x.REPX"));
    EXPECT_TRUE(platform::WildcardMatch("*", ""));
}

TEST_F(FilesTest, CanOpenForReading) {
    Touch(dir_ / "a");
    EXPECT_TRUE(platform::CanOpenForReading(dir_ / "a"));
    EXPECT_FALSE(platform::CanOpenForReading(dir_ / "missing"));
    // On Linux a plain read-only open of a directory succeeds, so a helper that only tried to open
    // the path would answer true here.
    EXPECT_FALSE(platform::CanOpenForReading(dir_));
}

TEST_F(FilesTest, WriteAtKeepsTheRest) {
    Touch(dir_ / "users", "0123456789");
    // Bytes 3 to 5 are replaced and the length stays 10: "012", then "abc", then "6789".
    platform::WriteAt(dir_ / "users", 3, "abc");
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "users"), "012abc6789");
}

TEST_F(FilesTest, FilesCreatedWholeAppearWholeAndNeverReplaceOne) {
    EXPECT_TRUE(platform::CreateWhole(dir_ / "2.msg", "first"));
    EXPECT_FALSE(platform::CreateWhole(dir_ / "2.msg", "second"));
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "2.msg"), "first");
    // Nothing but the file itself is left: the temporaries are gone.
    EXPECT_EQ(platform::FindFiles(dir_, "*"), (std::vector<std::string>{"2.msg"}));

    const platform::Temporaries kind{.folder = dir_, .prefix = ".t-", .suffix = ".tmp"};
    // The umask belongs to the whole process. It is fixed at 022 so that the mode checked below
    // does not depend on who runs the test, and put back right after the write.
    const mode_t mask = ::umask(022);
    const std::string temporary = platform::WriteTemporary(kind, "bytes");
    ::umask(mask);
    EXPECT_TRUE(platform::IsTemporaryName(temporary, kind)) << temporary;
    // Prefix and suffix are compared exactly, case included, unlike the names given to FindPath.
    EXPECT_FALSE(
        platform::IsTemporaryName(temporary, {.folder = dir_, .prefix = ".t-", .suffix = ".TMP"}));
    EXPECT_FALSE(
        platform::IsTemporaryName(temporary, {.folder = dir_, .prefix = ".u-", .suffix = ".tmp"}));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / temporary).c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of those may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // as the file it becomes, for the program that takes it
    const fs::path folders[] = {dir_};
    platform::SyncFolders(folders);
    // A refused placement must leave the temporary where it is, because the next line places the
    // same one under a free name.
    EXPECT_FALSE(platform::PlaceNoReplace(dir_ / temporary, dir_ / "2.msg"));
    EXPECT_TRUE(platform::PlaceNoReplace(dir_ / temporary, dir_ / "3.msg"));
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "3.msg"), "bytes");
    EXPECT_FALSE(fs::exists(dir_ / temporary));
    // A temporary put in place by a link whose removal a crash prevented is only removed.
    const std::string linked = platform::WriteTemporary(kind, "linked");
    // Both names now lead to the same file, which is why the placement below succeeds although
    // 4.msg exists; above, 2.msg was a different file and the answer was false.
    fs::create_hard_link(dir_ / linked, dir_ / "4.msg");
    EXPECT_TRUE(platform::PlaceNoReplace(dir_ / linked, dir_ / "4.msg"));
}

TEST_F(FilesTest, CreateExclusiveNeverOverwrites) {
    EXPECT_TRUE(platform::CreateExclusive(dir_ / "2.msg", "first"));
    EXPECT_FALSE(platform::CreateExclusive(dir_ / "2.msg", "second"));
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "2.msg"), "first");
    // The first append also creates the log.
    platform::AppendToFile(dir_ / "log", "a\r\n");
    platform::AppendToFile(dir_ / "log", "b\r\n");
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "log"), "a\r\nb\r\n");
    EXPECT_THROW(platform::ReadWholeFile(dir_ / "missing"), std::system_error);
}

}  // namespace

// Files from outside are read only when they are regular files within the limit; anything
// else is refused at once, with a reason that tells the cases apart.
TEST_F(FilesTest, ReadBoundedFileRefusesWhatIsNoSmallRegularFile) {
    Touch(dir_ / "DOOR.SYS", "0123456789");
    // The limit is inclusive: ten bytes pass a limit of 10, while the table below reads the same
    // file with 9 and gets EFBIG.
    EXPECT_EQ(platform::ReadBoundedFile(dir_ / "DOOR.SYS", 10), "0123456789");
    // Only two bytes remain from offset 8, so a request for five returns those two without an
    // error.
    EXPECT_EQ(platform::ReadAt(dir_ / "DOOR.SYS", 8, 5), "89");
    // Nobody ever opens the other end, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "loop", dir_ / "loop");
    fs::create_symlink("/dev/zero", dir_ / "zero");

    struct Case {
        const char* name;
        fs::path path;
        std::error_code code;
        std::string what;
    };
    // Error codes are equal only if both number and category match, so the helpers have to report
    // errno values in the generic category.
    const auto errno_code = [](int e) { return std::error_code(e, std::generic_category()); };
    const std::string dir = dir_.string();
    const Case cases[] = {
        {"missing", dir_ / "missing", errno_code(ENOENT),
         "cannot open " + dir + "/missing: No such file or directory"},
        {"too large", dir_ / "DOOR.SYS", errno_code(EFBIG),
         "cannot read " + dir + "/DOOR.SYS (more than 9 bytes): File too large"},
        {"a directory", dir_, platform::FileError::kNotRegularFile,
         "cannot read " + dir + " (a directory): not a regular file"},
        {"a FIFO without a writer", dir_ / "fifo", platform::FileError::kNotRegularFile,
         "cannot read " + dir + "/fifo (a FIFO): not a regular file"},
        {"a link to /dev/zero", dir_ / "zero", platform::FileError::kNotRegularFile,
         "cannot read " + dir + "/zero (a character device): not a regular file"},
        {"a link loop", dir_ / "loop", errno_code(ELOOP),
         "cannot open " + dir + "/loop: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            platform::ReadBoundedFile(c.path, 9);
            ADD_FAILURE() << "read it";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.what()), c.what);
        }
    }
    EXPECT_THROW(platform::ReadAt(dir_ / "fifo", 0, 1), std::system_error);
    EXPECT_THROW(platform::ReadAt(dir_ / "zero", 0, 1), std::system_error);
}

// Whether a link is followed is the caller's choice: a file of the sysop's may be shared by a
// link, a file that arrived from another board may not reach out of its folder through one.
// Either way only a regular file is ever opened.
TEST_F(FilesTest, OpenRegularFileFollowsOrRefusesLinksAsAsked) {
    Touch(dir_ / "REPLY.REP", "reply");
    fs::create_symlink(dir_ / "REPLY.REP", dir_ / "LINK.REP");
    fs::create_symlink("/dev/zero", dir_ / "ZERO.REP");
    fs::create_symlink(dir_ / "missing", dir_ / "DANGLING.REP");
    ASSERT_EQ(::mkfifo((dir_ / "FIFO.REP").c_str(), 0600), 0);
    struct Case {
        const char* name;
        platform::Links links;
        std::string outcome;  // what was read, or the error's text after the folder
    };
    // When links are refused, the link itself is reported whatever it leads to, so ZERO.REP and
    // DANGLING.REP give the same reason. When followed, the target decides: a device is refused as
    // such, and a missing target fails at the open.
    const Case cases[] = {
        {"REPLY.REP", platform::Links::kFollow, "reply"},
        {"REPLY.REP", platform::Links::kRefuse, "reply"},
        {"LINK.REP", platform::Links::kFollow, "reply"},
        {"LINK.REP", platform::Links::kRefuse, "cannot read LINK.REP (a symbolic link)"},
        {"ZERO.REP", platform::Links::kFollow, "cannot read ZERO.REP (a character device)"},
        {"ZERO.REP", platform::Links::kRefuse, "cannot read ZERO.REP (a symbolic link)"},
        {"FIFO.REP", platform::Links::kFollow, "cannot read FIFO.REP (a FIFO)"},
        {"FIFO.REP", platform::Links::kRefuse, "cannot read FIFO.REP (a FIFO)"},
        {"DANGLING.REP", platform::Links::kFollow, "cannot open DANGLING.REP"},
        {"DANGLING.REP", platform::Links::kRefuse, "cannot read DANGLING.REP (a symbolic link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) +
                     (c.links == platform::Links::kFollow ? " followed" : ""));
        std::string outcome;
        try {
            const platform::Descriptor fd = platform::OpenRegularFile(dir_ / c.name, c.links);
            outcome = platform::ReadUpTo(fd, 100, dir_ / c.name);
        } catch (const std::system_error& e) {
            outcome = e.what();
            const std::string folder = dir_.string() + "/";
            // The folder is removed before the text is cut at its first colon, so a colon in the
            // folder's own path cannot cut it short. What remains is, for example, "cannot read
            // FIFO.REP (a FIFO)".
            if (outcome.find(folder) != std::string::npos)
                outcome.erase(outcome.find(folder), folder.size());
            outcome = outcome.substr(0, outcome.find(':'));
            // The wording and the code must agree: "cannot read" goes with kNotRegularFile and
            // with no other code in this table.
            EXPECT_EQ(e.code() == platform::FileError::kNotRegularFile,
                      outcome.find("cannot read") == 0);
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

// A text file from outside streamed within a bound: lines as far as the limit, and a word that
// the file went on; what is no regular file is refused at once, never waited for.
TEST_F(FilesTest, ABoundedStreamEndsAtItsLimitAndRefusesWhatIsNoFile) {
    // The lines take 6, 7 and 3 bytes with their CR LF, 16 in all, so the limit of 17 below is not
    // reached.
    Touch(dir_ / "slv.jnl", "@FLU\r\nfever\r\n!\r\n");
    {
        platform::BoundedFileStream whole(dir_ / "slv.jnl", 17);
        std::string line;
        std::vector<std::string> lines;
        while (text::ReadLine(whole, line))
            lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"@FLU", "fever", "!"}));
        EXPECT_FALSE(whole.Exceeded());
    }
    {
        // Eight bytes are the 6 of the first line and "fe" of the second. The cut piece still
        // comes out as a line, and only the read after it fails.
        platform::BoundedFileStream cut(dir_ / "slv.jnl", 8);
        std::string line;
        EXPECT_TRUE(text::ReadLine(cut, line));
        EXPECT_TRUE(text::ReadLine(cut, line));
        EXPECT_EQ(line, "fe");
        EXPECT_FALSE(text::ReadLine(cut, line));
        EXPECT_TRUE(cut.Exceeded());
        EXPECT_EQ(cut.Limit(), 8u);
    }
    {
        // From an offset on; the limit still counts from the file's start.
        platform::BoundedFileStream from(dir_ / "slv.jnl", 10, 6);
        std::string line;
        EXPECT_TRUE(text::ReadLine(from, line));
        EXPECT_EQ(line, "feve");
        EXPECT_FALSE(text::ReadLine(from, line));
        EXPECT_TRUE(from.Exceeded());
    }
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero");
    // The dot stands for the test folder itself, the directory case.
    for (const char* name : {"fifo", "zero", "."}) {
        SCOPED_TRACE(name);
        try {
            platform::BoundedFileStream refused(dir_ / name, 1 << 20);
            ADD_FAILURE() << "opened it";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), platform::FileError::kNotRegularFile);
        }
    }
    EXPECT_THROW(platform::BoundedFileStream(dir_ / "missing", 1), std::system_error);
}
