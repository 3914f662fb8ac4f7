// The run folder: made private, and refused whenever someone else could put a socket there.

#include "platform/posix/run_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/environment.h"
#include "support/temp_directory.h"

namespace {

using platform::posix::CheckRunFolder;
using platform::posix::MakeRunFolder;

// Gives MakeRunFolder folders in different states inside a temporary directory and checks which it
// accepts and how it words a refusal. Refusal() turns the exception into text, so a test can
// compare acceptance and refusal alike as strings. The default folder and the socket path are
// checked as plain strings, without touching the disk.
class RunFolderTest : public testing::Test {
  protected:
    // What MakeRunFolder says of the folder, or "" when it takes it.
    static std::string Refusal(const std::filesystem::path& folder) {
        try {
            MakeRunFolder(folder);
            return "";
        } catch (const std::system_error& error) {
            // Only std::system_error counts as a refusal; an exception of another type escapes and
            // fails the test.
            return error.what();
        }
    }

    testing_support::TempDirectory temp_{"salvia-run-test"};
    // Initialised from temp_, so it must stay declared after it.
    std::filesystem::path top_ = temp_.Path();
};

TEST_F(RunFolderTest, TheDefaultIsTheUsersRuntimeFolderElseOneInTmp) {
    platform::MapEnvironment environment;
    // The environment is still empty here, so the name falls back to /tmp and the effective user
    // id.
    EXPECT_EQ(platform::posix::DefaultRunFolder(environment),
              "/tmp/salvia-" + std::to_string(::geteuid()));
    environment.Set("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(platform::posix::DefaultRunFolder(environment), "/run/user/1000/salvia");
    EXPECT_EQ(platform::posix::NodeSocketPath("/run/user/1000/salvia", 12),
              "/run/user/1000/salvia/node12.sock");
}

TEST_F(RunFolderTest, AMissingFolderIsMadePrivate) {
    const std::filesystem::path folder = top_ / "salvia";
    // A mask of 0 strips no bits, so a folder created with mode 0777 would keep it and fail the
    // 0700 check below.
    const mode_t previous = ::umask(0);  // a careless umask changes nothing
    EXPECT_EQ(Refusal(folder), "");
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so these
    // must be clear too.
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
             // The mode is set by a separate chmod because creation is subject to the umask: under
             // 022, 0777 would become 0755.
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
             // The link leads to an existing directory, so a check that followed it would find
             // nothing but a directory.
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
        // An accepted folder gives "", in which the path is not found, so wrong acceptance fails
        // here.
        EXPECT_NE(refusal.find(folder.string()), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
    }
}

TEST_F(RunFolderTest, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const std::filesystem::path folder = top_ / "theirs";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    // With mode 0700 already set, the owner is all that is left to refuse.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const std::string refusal = Refusal(folder);
    EXPECT_NE(refusal.find("belongs to user 65534, not to this user (0)"), std::string::npos)
        << refusal;
    EXPECT_THROW(CheckRunFolder(folder), std::system_error);
}

}  // namespace
