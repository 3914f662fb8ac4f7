// Files replaced whole: the temporary beside the target, what it may show while it lives,
// links followed to the file they lead to, and the clean-up of what a killed writer left.

#include "platform/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "support/temp_directory.h"

namespace {
namespace fs = std::filesystem;

class SafeFileTest : public testing::Test {
  protected:
    void Touch(const fs::path& p, const std::string& content = "x", mode_t mode = 0644) {
        std::ofstream(p) << content;
        ::chmod(p.c_str(), mode);
    }
    static mode_t Mode(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    // The names in the directory, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // True when another open file description can take the lock on p at once.
    static bool Lockable(const fs::path& p) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << p;
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return taken;
    }
    static void SetModified(const fs::path& p, fs::file_time_type when) {
        fs::last_write_time(p, when);
    }

    testing_support::TempDirectory temp_{"salvia-safe-file"};
    const fs::path dir_ = temp_.Path();
};

TEST_F(SafeFileTest, ReplacesOnlyOnCommit) {
    Touch(dir_ / "DOOR.SYS", "old", 0640);
    {
        platform::SafeFile file(dir_ / "DOOR.SYS");
        file.Write("half of the new");
        // No commit: as if the program gave up here.
    }
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "DOOR.SYS"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"DOOR.SYS"});

    platform::ReplaceFile(dir_ / "DOOR.SYS", "new");
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "DOOR.SYS"), "new");
    EXPECT_EQ(Mode(dir_ / "DOOR.SYS"), 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"DOOR.SYS"});
}

// While it is written the temporary holds what the target will (a drop file carries the
// caller's password): it is the owner's alone, beside the target, and locked by its writer.
// The file that replaces the target has the target's mode.
TEST_F(SafeFileTest, TheTemporaryIsTheOwnersAloneAndLockedUntilItIsTheTarget) {
    Touch(dir_ / "DOOR.SYS", "old", 0644);
    platform::SafeFile file(dir_ / "DOOR.SYS");
    file.Write("SECRET99\r\n");
    const fs::path temporary = file.TemporaryPath();
    EXPECT_EQ(temporary.parent_path(), dir_);
    EXPECT_TRUE(platform::IsTemporaryName(temporary.filename().string(),
                                          platform::SafeFileTemporaries(dir_ / "DOOR.SYS")))
        << temporary;
    EXPECT_EQ(Mode(temporary), 0600u);
    EXPECT_FALSE(Lockable(temporary));

    file.Commit();
    EXPECT_EQ(Mode(dir_ / "DOOR.SYS"), 0644u);
    EXPECT_FALSE(fs::exists(temporary));

    // A file that was not there before gets what a file created the ordinary way gets.
    const mode_t mask = ::umask(027);
    platform::ReplaceFile(dir_ / "NEW.SYS", "new");
    ::umask(mask);
    EXPECT_EQ(Mode(dir_ / "NEW.SYS"), 0640u);
}

// A target reached through symbolic links is the file they lead to: that file is replaced,
// keeping its mode, and every link stays a link.
TEST_F(SafeFileTest, ALinkIsFollowedToTheFileItLeadsTo) {
    fs::create_directories(dir_ / "bbs" / "node1");
    fs::create_directories(dir_ / "door");
    const fs::path real = dir_ / "bbs" / "node1" / "DOOR.SYS";
    Touch(real, "old", 0640);
    fs::create_symlink("../bbs/node1/DOOR.SYS", dir_ / "door" / "DOOR.SYS");     // relative
    fs::create_symlink(dir_ / "door" / "DOOR.SYS", dir_ / "door" / "LINK.SYS");  // a chain
    fs::create_symlink("MISSING.SYS", dir_ / "door" / "DANGLING.SYS");
    fs::create_symlink("LOOP.SYS", dir_ / "door" / "LOOP.SYS");

    EXPECT_EQ(fs::canonical(platform::FollowLinks(dir_ / "door" / "LINK.SYS")), real);
    platform::ReplaceFile(dir_ / "door" / "LINK.SYS", "new");
    EXPECT_EQ(platform::ReadWholeFile(real), "new");
    EXPECT_EQ(Mode(real), 0640u);
    EXPECT_TRUE(fs::is_symlink(dir_ / "door" / "DOOR.SYS"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "door" / "LINK.SYS"));
    for (const auto& entry : fs::directory_iterator(real.parent_path()))
        EXPECT_EQ(entry.path().filename(), "DOOR.SYS") << "left behind: " << entry.path();

    // A link to a name that is not there yet: the file is created under that name.
    platform::ReplaceFile(dir_ / "door" / "DANGLING.SYS", "made");
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "door" / "MISSING.SYS"), "made");
    EXPECT_TRUE(fs::is_symlink(dir_ / "door" / "DANGLING.SYS"));

    try {
        platform::ReplaceFile(dir_ / "door" / "LOOP.SYS", "never");
        ADD_FAILURE() << "wrote through a loop";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::error_code(ELOOP, std::generic_category()));
    }
}

// The clean-up takes only what a dead writer left: a temporary of this target by name, older
// than the session, that no writer holds.
TEST_F(SafeFileTest, TheCleanUpTakesOnlyWhatADeadWriterLeft) {
    const auto session = fs::file_time_type::clock::now();
    const auto before = session - std::chrono::minutes(5);
    Touch(dir_ / "DOOR.SYS");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"DOOR.SYS.tmp123-0000abcd", true},  // a dead writer's
        {"DOOR.SYS.tmp1-00000000", true},    // leading zeros are digits too
        {"DOOR.SYS.tmp123456", false},       // not a temporary's name
        {"DOOR.SYS.tmp-0000abcd", false},    // no process
        {"DOOR.SYS.tmp123-0000abc", false},      {"DOOR.SYS.tmp123-0000abcde", false},
        {"DOOR.SYS.tmp123-0000abcg", false},     {"DOOR.SYS.tmp123-0000ABCD", false},
        {"DOOR.SYS.tmp123-0000abcd.tmp", false}, {"DOOR.SYS.bak", false},
        {"OTHER.SYS.tmp123-0000abcd", false},  // another target's
        {"door.sys.tmp123-0000abcd", false},   // the name as SafeFile spells it only
    };
    for (const auto& [name, removed] : cases) {
        Touch(dir_ / name, "SECRET99", 0600);
        SetModified(dir_ / name, before);
    }
    // One written after the session began, one whose writer is at work, one that is no file.
    Touch(dir_ / "DOOR.SYS.tmp222-00002222", "SECRET99", 0600);
    SetModified(dir_ / "DOOR.SYS.tmp222-00002222", session + std::chrono::seconds(1));
    Touch(dir_ / "DOOR.SYS.tmp333-00003333", "SECRET99", 0600);
    SetModified(dir_ / "DOOR.SYS.tmp333-00003333", before);
    const int held = ::open((dir_ / "DOOR.SYS.tmp333-00003333").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(::mkfifo((dir_ / "DOOR.SYS.tmp444-00004444").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "DOOR.SYS", dir_ / "DOOR.SYS.tmp555-00005555");

    const auto removed =
        platform::RemoveStaleTemporaries(platform::SafeFileTemporaries(dir_ / "DOOR.SYS"), session);
    ::close(held);
    EXPECT_EQ(removed.size(), 2u);
    for (const auto& [name, gone] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / name)), !gone);
    }
    for (const char* kept : {"DOOR.SYS", "DOOR.SYS.tmp222-00002222", "DOOR.SYS.tmp333-00003333",
                             "DOOR.SYS.tmp444-00004444", "DOOR.SYS.tmp555-00005555"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / kept))) << kept;
    }
    // A directory that is not there has nothing to clean.
    EXPECT_TRUE(platform::RemoveStaleTemporaries(
                    platform::SafeFileTemporaries(dir_ / "missing" / "DOOR.SYS"), session)
                    .empty());
}

// A writer killed half-way: its temporary is its owner's alone, and the next start takes it
// away; a writer that is still at work keeps its own.
TEST_F(SafeFileTest, AKilledWritersTemporaryIsPrivateAndRemovedAtTheNextStart) {
    Touch(dir_ / "DOOR.SYS", "old", 0644);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const auto writer = [&](bool dies) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            platform::SafeFile file(dir_ / "DOOR.SYS");
            file.Write("MARY ANN SMITH\r\nSECRET99\r\n");
            [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
            if (!dies) ::pause();
            ::_exit(0);  // no destructor: as a kill leaves it
        }
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        return pid;
    };
    const pid_t dead = writer(true);
    ::waitpid(dead, nullptr, 0);
    const pid_t alive = writer(false);

    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename() != "DOOR.SYS") left.push_back(entry.path());
    }
    ASSERT_EQ(left.size(), 2u);
    for (const fs::path& p : left)
        EXPECT_EQ(Mode(p), 0600u) << p;

    // The next session begins after both.
    const auto removed = platform::RemoveStaleTemporaries(
        platform::SafeFileTemporaries(dir_ / "DOOR.SYS"), fs::file_time_type::clock::now());
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(Names().size(), 2u);  // DOOR.SYS and the living writer's temporary
    EXPECT_EQ(platform::ReadWholeFile(dir_ / "DOOR.SYS"), "old");
}

// A host's own node folder that the door may not write, with the drop file in it that the door
// may: no temporary can be made beside the file, so it is rewritten in place. Run as another
// user than the folder's owner (root ignores modes: a root test runs the writer as nobody).
class InPlaceTest : public SafeFileTest {
  protected:
    static constexpr uid_t kNobody = 65534;

    InPlaceTest() {
        ::chmod(dir_.c_str(), 0755);
        fs::create_directory(node_);
    }

    // A file of node_ that the writer may write, in a folder it may not.
    void Prepare(const std::string& content, mode_t mode = 0644) {
        Touch(file_, content, mode);
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(file_.c_str(), kNobody, kNobody), 0);
            ::chmod(node_.c_str(), 0755);
        } else {
            ::chmod(node_.c_str(), 0555);
        }
    }

    // ReplaceOrRewrite(file_, bytes) in a child process of the writer's user: what it says
    // ("in place", "replaced", or the failure's code and words).
    std::string RewriteAsWriter(const std::string& bytes) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
                ::_exit(3);
            }
            std::string said;
            try {
                const platform::Rewritten how = platform::ReplaceOrRewrite(file_, bytes);
                said = how.way == platform::WriteWay::kInPlace
                           ? "in place: " + std::to_string(how.refused.value()) + " " + how.why
                           : "replaced";
            } catch (const std::system_error& e) {
                said = "failed: " + std::to_string(e.code().value()) + " " + e.what();
            }
            [[maybe_unused]] const auto written = ::write(out[1], said.data(), said.size());
            ::_exit(0);
        }
        ::close(out[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        if (::geteuid() != 0) ::chmod(node_.c_str(), 0755);  // so that the test can clean up
        return said;
    }

    static ino_t Inode(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_ino;
    }

    const fs::path node_ = dir_ / "node1";
    const fs::path file_ = node_ / "DOOR.SYS";
};

TEST_F(InPlaceTest, AFolderThatTakesNoTemporaryHasItsFileRewrittenInPlace) {
    const std::string old = "COM1:\r\n38400\r\n8\r\n1\r\n";
    for (const std::string& next :
         {std::string("COM1:\r\n38400\r\n8\r\n1\r\n40\r\n"), std::string("COM1:\r\n"), old}) {
        SCOPED_TRACE(next.size());
        Prepare(old);
        const ino_t inode = Inode(file_);
        const std::string said = RewriteAsWriter(next);
        EXPECT_EQ(said.rfind("in place: " + std::to_string(EACCES) + " cannot create ", 0), 0u)
            << said;
        EXPECT_EQ(platform::ReadWholeFile(file_), next);
        EXPECT_EQ(Inode(file_), inode);
        EXPECT_EQ(fs::file_size(file_), next.size());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(node_), fs::directory_iterator()), 1);
}

TEST_F(InPlaceTest, AFileThatCannotBeWrittenEitherWayFailsAsTheFolderRefusedIt) {
    Prepare("old", 0444);
    const std::string said = RewriteAsWriter("new");
    EXPECT_EQ(said.rfind("failed: " + std::to_string(EACCES) + " cannot create ", 0), 0u) << said;
    EXPECT_NE(said.find(", nor can the file be rewritten in place (cannot open "),
              std::string::npos)
        << said;
    EXPECT_EQ(platform::ReadWholeFile(file_), "old");
}

}  // namespace
