// The run folders: one per board, made private, and refused whenever someone else could put a
// socket there; the names of the sockets in them.

#include "platform/posix/run_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/environment.h"
#include "support/temp_directory.h"

namespace {

using platform::posix::CheckRunFolder;
using platform::posix::MakeRunFolder;

// Runs the run folder functions against real directories under a temporary directory of the test's
// own. The first tests check names: which folder a board gets, how a directory becomes a folder
// name, and how a socket's file name is taken apart. The later ones have folders made or refused
// and look at mode, owner and message. Refusal turns the exception of MakeRunFolder into text, so
// that one string shows both outcomes.
class RunFolderTest : public testing::Test {
  protected:
    // What MakeRunFolder says of the folder, or "" when it takes it.
    static std::string Refusal(const std::filesystem::path& folder) {
        // Only std::system_error becomes text; an exception of another type leaves the function
        // and fails the test.
        try {
            MakeRunFolder(folder);
            return "";
        } catch (const std::system_error& error) {
            return error.what();
        }
    }

    testing_support::TempDirectory temp_{"salvia-run-test"};
    // Members are initialised in the order they are declared, so this must stay below temp_, whose
    // path it copies.
    std::filesystem::path top_ = temp_.Path();
};

TEST_F(RunFolderTest, TheDefaultIsTheUsersRuntimeFolderElseOneInTmp) {
    platform::MapEnvironment environment;
    // With no XDG_RUNTIME_DIR set the name carries the effective user id, so user 1000 gets
    // /tmp/salvia-1000.
    EXPECT_EQ(platform::posix::DefaultRunFolder(environment),
              "/tmp/salvia-" + std::to_string(::geteuid()));
    environment.Set("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(platform::posix::DefaultRunFolder(environment), "/run/user/1000/salvia");
    EXPECT_EQ(platform::posix::NodeSocketPath("/run/user/1000/salvia", 12),
              "/run/user/1000/salvia/node12.sock");
}

TEST_F(RunFolderTest, EachBoardHasAFolderOfItsOwnNamedFromItsDirectory) {
    platform::MapEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", top_.string());
    std::filesystem::create_directories(top_ / "one" / "bbs");
    std::filesystem::create_directories(top_ / "two" / "bbs");
    std::filesystem::create_directory_symlink(top_ / "one" / "bbs", top_ / "link");
    // Without a RUN_DIR the starting directory must play no part, so it is a path that would show
    // up in the result.
    const auto folderOf = [&](const std::filesystem::path& directory) {
        return platform::posix::RunFolderFor(std::nullopt, environment, "/elsewhere", directory);
    };
    const platform::posix::RunFolder one = folderOf(top_ / "one" / "bbs");
    const platform::posix::RunFolder two = folderOf(top_ / "two" / "bbs");
    EXPECT_EQ(one.within, top_ / "salvia");
    EXPECT_EQ(one.path.parent_path(), top_ / "salvia");
    // Directories of one name are two boards; two ways to one directory are one board.
    EXPECT_NE(one.path, two.path);
    EXPECT_EQ(folderOf(top_ / "link").path, one.path);
    // The empty last part adds a trailing slash, so this spelling has both a ".." and a slash to
    // be normalised away.
    EXPECT_EQ(folderOf(top_ / "one" / "bbs" / ".." / "bbs" / "").path, one.path);
    EXPECT_EQ(platform::posix::BoardName(one.path.filename().string()), "bbs");

    // The shared folder is made for the first board, and each board's inside it.
    EXPECT_NO_THROW(platform::posix::MakeRunFolder(one));
    // The second board finds the shared folder already there and has to accept it.
    EXPECT_NO_THROW(platform::posix::MakeRunFolder(two));
    EXPECT_TRUE(std::filesystem::is_directory(one.path));
    EXPECT_TRUE(std::filesystem::is_directory(two.path));

    // RUN_DIR names the folder itself, a relative one from where the door starts.
    const platform::posix::RunFolder set =
        platform::posix::RunFolderFor("run", environment, "/bbs/node1", top_ / "one" / "bbs");
    EXPECT_EQ(set.path, "/bbs/node1/run");
    // An empty within means there is no shared folder to make first.
    EXPECT_EQ(set.within, "");
}

TEST_F(RunFolderTest, ABoardsFolderNameIsSafeAndShort) {
    struct Case {
        const char* directory;
        const char* name;
    };
    // Each character that is not kept becomes one underscore, so the colon and the space give two,
    // and so do the two UTF-8 bytes of the accented letter. A leading dot or dash is replaced too,
    // a long name is cut to 24 characters, and the root, which has no name, becomes "board".
    const Case cases[] = {
        {"/home/bbs/salvia", "salvia"},
        {"/home/bbs/My Board: 1", "My_Board__1"},
        {"/home/bbs/.hidden", "_hidden"},
        {"/home/bbs/-dash", "_dash"},
        {"/home/bbs/a-very-long-door-directory-name", "a-very-long-door-directo"},
        {"/home/bbs/caf\xc3\xa9", "caf__"},
        {"/", "board"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        const std::string folder = platform::posix::BoardFolderName(c.directory);
        // The 9 is a hyphen and eight hex digits: "salvia" gives 6 + 9 = 15 characters. It is an
        // ASSERT because the lines below subtract 9 from the size, which would wrap round on a
        // shorter name.
        ASSERT_EQ(folder.size(), std::string(c.name).size() + 9) << folder;
        EXPECT_EQ(folder.substr(0, folder.size() - 9), c.name);
        EXPECT_EQ(folder[folder.size() - 9], '-');
        EXPECT_EQ(folder.find_first_not_of("0123456789abcdef", folder.size() - 8),
                  std::string::npos)
            << folder;
        EXPECT_EQ(platform::posix::BoardName(folder), c.name);
    }
    // A folder RUN_DIR names is shown by its own name.
    EXPECT_EQ(platform::posix::BoardName("run"), "run");
    // A hyphen alone does not mark a suffix: only one character follows it here, so nothing is cut
    // off.
    EXPECT_EQ(platform::posix::BoardName("node-1"), "node-1");
}

TEST_F(RunFolderTest, SocketNamesSayTheNodeAndTheDoorTakenOverFrom) {
    using platform::posix::SocketName;
    struct Case {
        const char* file;
        std::optional<SocketName> name;
    };
    // A second number of 0 stands for no earlier door, which is why "-0" written out is refused. A
    // sign is refused even where a number parser might take it, and 99999999999 does not fit a
    // 32-bit int.
    const Case cases[] = {
        {"node1.sock", SocketName{1, 0}}, {"node12-4242.sock", SocketName{12, 4242}},
        {"node0.sock", SocketName{0, 0}}, {"node.sock", std::nullopt},
        {"node1-.sock", std::nullopt},    {"node1-0.sock", std::nullopt},
        {"node-1.sock", std::nullopt},    {"node1-+5.sock", std::nullopt},
        {"node1-2-3.sock", std::nullopt}, {"node99999999999.sock", std::nullopt},
        {"node1.sock.tmp", std::nullopt}, {"Node1.sock", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(platform::posix::ParseSocketName(c.file), c.name);
    }
    EXPECT_EQ(platform::posix::TakenOverSocketPath("/run/b", 3, 4242), "/run/b/node3-4242.sock");
}

TEST_F(RunFolderTest, AMissingFolderIsMadePrivate) {
    const std::filesystem::path folder = top_ / "salvia";
    // The umask belongs to the whole process, so it is put back below; the check between is an
    // EXPECT, which goes on to that line even when it fails.
    const mode_t previous = ::umask(0);  // a careless umask changes nothing
    EXPECT_EQ(Refusal(folder), "");
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(Refusal(folder), "");  // and taken again as it is
}

TEST_F(RunFolderTest, AFolderOthersCouldWriteToIsRefused) {
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path&);
        const char* says;
    };
    const Case cases[] = {
        {"writable by all",
         [](const std::filesystem::path& p) {
             // The mode is set by a separate chmod because the umask would take bits away from the
             // one given at creation.
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 0777);
         },
         "can be written by others (mode 0777); chmod 700"},
        {"writable by the group",
         [](const std::filesystem::path& p) {
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 0770);
         },
         "can be written by others (mode 0770)"},
        {"a symbolic link",
         [](const std::filesystem::path& p) {
             // The link leads to a real directory, so a check that followed it would not see a
             // link at all.
             std::filesystem::create_directory(p.string() + ".real");
             std::filesystem::create_directory_symlink(p.string() + ".real", p);
         },
         "is a symbolic link"},
        {"a file", [](const std::filesystem::path& p) { std::ofstream(p) << "x"; },
         "is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = top_ / c.name;
        c.make(folder);
        const std::string refusal = Refusal(folder);
        EXPECT_NE(refusal.find(folder.string()), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
    }
}

TEST_F(RunFolderTest, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const std::filesystem::path folder = top_ / "theirs";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    // The mode is already 0700, which leaves the owner as the only ground for refusal.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const std::string refusal = Refusal(folder);
    EXPECT_NE(refusal.find("belongs to user 65534, not to this user (0)"), std::string::npos)
        << refusal;
    EXPECT_THROW(CheckRunFolder(folder), std::system_error);
}

}  // namespace
