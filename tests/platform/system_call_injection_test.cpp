// The file functions, and the readers and writers above them that open files of their own (the
// query file, tansy's moves), against a kernel that interrupts calls, moves fewer bytes than
// asked and fails. This program links its own platform::sys in place of the real one
// (src/platform/internal/system_calls.h): each call takes the next step of the script for its
// kind, then, unless the step fails it, is made for real.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "formats/query_file.h"
#include "netproc/file_moves.h"
#include "netproc/publish.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/internal/system_calls.h"
#include "platform/safe_file.h"
#include "support/temp_directory.h"

namespace {
namespace fs = std::filesystem;

// The values index the kernel's arrays, and kCallKinds, being last, gives their size. A new kind
// has to go before it.
enum Call { kOpen, kRead, kPread, kWrite, kPwrite, kFsync, kClose, kCallKinds };

// What one call does: fail with error (EINTR: interrupted before it did anything), or, for a
// transfer, move at most `most` bytes.
struct Step {
    // Zero means the call is really made.
    int error = 0;
    std::size_t most = std::numeric_limits<std::size_t>::max();
};

// The same mechanism as any other error. What differs is the caller's duty: EINTR is to be retried
// in transfers, other errors are to be thrown.
Step Interrupted() {
    return {EINTR};
}
Step Fails(int error) {
    return {error};
}
// Keep most at 1 or above: a read cut to 0 bytes returns 0, which a caller takes for the end of
// the file.
Step Short(std::size_t most) {
    return {0, most};
}

struct Script {
    Call call;
    std::vector<Step> steps;
};

// The kernel's state for one test: scripts, calls counted, descriptors open.
class Kernel {
  public:
    // One shared object, because the platform::sys functions are free functions and have no other
    // way to reach the test's script.
    static Kernel& Get() {
        static Kernel kernel;
        return kernel;
    }

    // Replaces all scripts and zeroes the counts, but keeps the set of open descriptors, so a leak
    // can't be hidden by a reset. If two scripts name the same call, the later one replaces the
    // earlier.
    void Reset(const std::vector<Script>& scripts) {
        for (auto& steps : steps_)
            steps.clear();
        counts_.fill(0);
        for (const Script& script : scripts)
            steps_[script.call].assign(script.steps.begin(), script.steps.end());
    }

    // The next step of call's script; a call past its script is made as it is.
    Step Next(Call call) {
        // Counted before the script is looked at, so interrupted, failed and unscripted calls all
        // add to the number the tests expect.
        ++counts_[call];
        if (steps_[call].empty()) return {};
        const Step step = steps_[call].front();
        steps_[call].pop_front();
        return step;
    }

    int Count(Call call) const { return counts_[call]; }
    std::set<int>& Open() { return open_; }

  private:
    // One queue for each kind, so a script for reads holds whatever opens or closes come in
    // between.
    std::array<std::deque<Step>, kCallKinds> steps_;
    std::array<int, kCallKinds> counts_{};
    // Filled by sys::Open and emptied by sys::Close; a descriptor from a direct ::open never gets
    // in.
    std::set<int> open_;
};

// Transfer gets the number of bytes it may move and makes the real call, whose result and errno go
// back unchanged. A failing step returns before that, so neither the file nor its offset has moved
// and a retry starts from the same place.
template <typename Transfer>
ssize_t Scripted(Call call, std::size_t size, Transfer transfer) {
    const Step step = Kernel::Get().Next(call);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    return transfer(std::min(size, step.most));
}

}  // namespace

namespace platform::sys {

int Open(const char* path, int flags, mode_t mode) {
    const Step step = Kernel::Get().Next(kOpen);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    const int fd = ::open(path, flags, mode);
    // A real failure returns -1, which must not be counted as an open descriptor.
    if (fd >= 0) Kernel::Get().Open().insert(fd);
    return fd;
}

ssize_t Read(int fd, void* buffer, std::size_t size) {
    return Scripted(kRead, size, [&](std::size_t n) { return ::read(fd, buffer, n); });
}

// The offset comes from the caller and the kernel keeps none, so after a short count the caller
// has to advance it by the bytes moved. Pwrite works the same way.
ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return Scripted(kPread, size, [&](std::size_t n) { return ::pread(fd, buffer, n, offset); });
}

ssize_t Write(int fd, const void* buffer, std::size_t size) {
    return Scripted(kWrite, size, [&](std::size_t n) { return ::write(fd, buffer, n); });
}

ssize_t Pwrite(int fd, const void* buffer, std::size_t size, off_t offset) {
    return Scripted(kPwrite, size, [&](std::size_t n) { return ::pwrite(fd, buffer, n, offset); });
}

// There are no bytes to shorten, so only the step's error matters here. When it is set, the real
// flush is skipped.
int Fsync(int fd) {
    const Step step = Kernel::Get().Next(kFsync);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    return ::fsync(fd);
}

// As on Linux, the descriptor is released even when close reports an error.
int Close(int fd) {
    const Step step = Kernel::Get().Next(kClose);
    Kernel::Get().Open().erase(fd);
    const int result = ::close(fd);
    // The scripted error is applied after the real close, so that ::close can't overwrite the
    // errno the caller is meant to see.
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    return result;
}

}  // namespace platform::sys

namespace {

text::CivilTime Noon() {
    return {.year = 2026, .month = 12, .day = 31, .hour = 12};
}

// Built from fixed values, so the text expected of a written query can be made from a second call.
formats::QueryFile Query() {
    return formats::MakeQuery({"2", "250", "1", "0"}, "Mary Ann Smith", "measles", Noon());
}

class InjectionTest : public testing::Test {
  protected:
    void SetUp() override { Kernel::Get().Reset({}); }
    void TearDown() override { EXPECT_TRUE(Kernel::Get().Open().empty()) << "a descriptor leaked"; }

    // ReplaceFile goes through the scripted calls itself, so call this before setting a script;
    // otherwise it would use up steps meant for the code under test.
    fs::path Existing(const std::string& name, const std::string& bytes) {
        platform::ReplaceFile(dir_ / name, bytes);
        return dir_ / name;
    }
    std::string Content(const std::string& name) {
        // Steps left over from the test must not disturb this read. The counts are lost as well,
        // so check them before calling this.
        Kernel::Get().Reset({});
        return platform::ReadWholeFile(dir_ / name);
    }
    // Lists whatever is in the directory, temporaries included. The order is unspecified, so
    // comparing against a fixed list suits a single entry only.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    testing_support::TempDirectory dir_;
};

// Every transfer comes out whole, whatever the kernel interrupts or shortens on the way.
TEST_F(InjectionTest, TransfersSurviveInterruptionsAndShortCounts) {
    struct Case {
        const char* name;
        std::vector<Script> scripts;
        std::function<std::string(const fs::path&)> run;  // on a file holding "0123456789"
        std::string expected;
        // Only this kind is counted, so a case about writing can read its result back without
        // changing the number.
        Call counted;
        int calls;
    };
    // The number of calls shows where a loop stops. ReadAt of 5 bytes at offset 2 gets 2, is
    // interrupted, gets 1, then the last 2: four calls, and no further read once it has all it
    // asked for. At offset 8 only two bytes are left, so after the interruption and two single
    // bytes the fourth call is the one that returns 0.
    const std::vector<Case> cases = {
        {"whole file",
         {{kRead, {Interrupted(), Short(3), Interrupted(), Short(1)}}},
         [](const fs::path& p) { return platform::ReadWholeFile(p); },
         "0123456789",
         kRead,
         // 3, then 1, then the other 6, then the end
         6},
        {"record at an offset",
         {{kPread, {Short(2), Interrupted(), Short(1)}}},
         [](const fs::path& p) { return platform::ReadAt(p, 2, 5); },
         "23456",
         kPread,
         4},
        {"record past the end",
         {{kPread, {Interrupted(), Short(1)}}},
         [](const fs::path& p) { return platform::ReadAt(p, 8, 5); },
         "89",
         kPread,
         4},
        {"record in place",
         {{kPwrite, {Short(1), Interrupted(), Short(1)}}},
         [](const fs::path& p) {
             // One byte, an interruption, one byte, then "cd" together. Had the offset not
             // followed the short counts, the bytes would not line up as 012abcd789.
             platform::WriteAt(p, 3, "abcd");
             return platform::ReadWholeFile(p);
         },
         "012abcd789",
         kPwrite,
         4},
        {"file replaced",
         {{kWrite, {Interrupted(), Short(2), Short(2), Interrupted()}}},
         [](const fs::path& p) {
             // Of the 11 bytes, 2 and 2 go out between the interruptions and the last call writes
             // the other 7, which makes five.
             platform::ReplaceFile(p, "replacement");
             return platform::ReadWholeFile(p);
         },
         "replacement",
         kWrite,
         5},
        {"appended",
         {{kWrite, {Short(1), Interrupted()}}},
         [](const fs::path& p) {
             platform::AppendToFile(p, "ab");
             return platform::ReadWholeFile(p);
         },
         "0123456789ab",
         kWrite,
         3},
        {"created",
         {{kWrite, {Interrupted(), Short(4)}}},
         [](const fs::path& p) {
             const fs::path created = p.parent_path() / "created";
             EXPECT_TRUE(platform::CreateExclusive(created, "new file"));
             return platform::ReadWholeFile(created);
         },
         "new file",
         kWrite,
         3},
        {"query arrived",
         {{kRead, {Short(3), Interrupted(), Short(1)}}},
         [](const fs::path& p) { return formats::FaultText(formats::ReadQueryFile(p)); },
         "fewer than 8 lines",  // the file's one line, read whole
         kRead,
         // 3, then 1, then the other 6, then the end
         5},
        {"query written",
         {{kWrite, {Interrupted(), Short(4)}}},
         [](const fs::path& p) {
             // A folder of its own inside the test directory; WriteQueryFile returns only the
             // file's name, so it is joined to the folder again for reading.
             const fs::path folder = p.parent_path() / "door";
             fs::create_directory(folder);
             const std::string name = formats::WriteQueryFile(folder, Query(), Noon());
             return platform::ReadWholeFile(folder / name);
         },
         formats::QueryFileText(Query()),
         kWrite,
         // interrupted, 4, then the rest
         3},
        {"reply's first bytes",
         {{kRead, {Interrupted(), Short(3)}}},
         [](const fs::path& p) { return tansy::ReadFilePrefix(p, 8).value_or("none"); },
         "01234567",
         kRead,
         3},
        {"temporary of tansy's",
         {{kWrite, {Short(2), Interrupted()}}},
         [](const fs::path& p) {
             return platform::ReadWholeFile(p.parent_path() /
                                            tansy::WriteTemporary(p.parent_path(), "netmail"));
         },
         "netmail",
         kWrite,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory isn't emptied between these cases, so each one gets a file named after
        // itself.
        const fs::path file = Existing(std::string("f-") + c.name, "0123456789");
        // Set after the file is made, which also takes the calls of making it out of the count.
        Kernel::Get().Reset(c.scripts);
        std::string got;
        // If run throws, got stays empty and the loop goes on to the next case.
        EXPECT_NO_THROW(got = c.run(file));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(Kernel::Get().Count(c.counted), c.calls);
    }
}

// A failure throws the kernel's error, closes what was opened and leaves no half file.
TEST_F(InjectionTest, FailuresThrowTheErrorAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::vector<Script> scripts;
        std::function<void(const fs::path&)> run;  // on a file "target" holding "old"
        int error;
        // A replacement that fails must leave "old" whole. Writing in place and appending have no
        // such protection: the bytes are already in the file when the flush or close fails, hence
        // "Nld" and "old+".
        std::string target;  // what "target" holds afterwards, alone in its directory
    };
    // Each script fails one call, so the cleanup that follows runs against a working kernel. Where
    // Short(1) comes first, one byte has already been moved when the error arrives, and a partly
    // written file has to be removed. Failed flushes and closes also leave "old", so ReplaceFile
    // may put the new bytes under the target's name only after both have succeeded.
    const std::vector<Case> cases = {
        {"read",
         {{kRead, {Short(1), Fails(EIO)}}},
         [](const fs::path& p) { platform::ReadWholeFile(p); },
         EIO,
         "old"},
        {"write of a replacement",
         {{kWrite, {Short(1), Fails(ENOSPC)}}},
         [](const fs::path& p) { platform::ReplaceFile(p, "new"); },
         ENOSPC,
         "old"},
        {"flush of a replacement",
         {{kFsync, {Fails(EIO)}}},
         [](const fs::path& p) { platform::ReplaceFile(p, "new"); },
         EIO,
         "old"},
        {"close of a replacement",
         {{kClose, {Fails(EIO)}}},
         [](const fs::path& p) { platform::ReplaceFile(p, "new"); },
         EIO,
         "old"},
        {"write of a new file",
         {{kWrite, {Short(1), Fails(ENOSPC)}}},
         [](const fs::path& p) { platform::CreateExclusive(p.parent_path() / "new", "new"); },
         ENOSPC,
         "old"},
        {"flush of a record",
         {{kFsync, {Fails(EIO)}}},
         [](const fs::path& p) { platform::WriteAt(p, 0, "N"); },
         EIO,
         "Nld"},
        {"close of an appended file",
         {{kClose, {Fails(EIO)}}},
         [](const fs::path& p) { platform::AppendToFile(p, "+"); },
         EIO,
         "old+"},
        {"open of a query",
         {{kOpen, {Fails(EMFILE)}}},
         [](const fs::path& p) { formats::ReadQueryFile(p); },
         EMFILE,
         "old"},
        {"read of a query",
         {{kRead, {Short(1), Fails(EIO)}}},
         [](const fs::path& p) { formats::ReadQueryFile(p); },
         EIO,
         "old"},
        {"write of a query",
         {{kWrite, {Short(1), Fails(ENOSPC)}}},
         [](const fs::path& p) { formats::WriteQueryFile(p.parent_path(), Query(), Noon()); },
         ENOSPC,
         "old"},
        {"flush of a query",
         {{kFsync, {Fails(EIO)}}},
         [](const fs::path& p) { formats::WriteQueryFile(p.parent_path(), Query(), Noon()); },
         EIO,
         "old"},
        {"close of a query",
         {{kClose, {Fails(EIO)}}},
         [](const fs::path& p) { formats::WriteQueryFile(p.parent_path(), Query(), Noon()); },
         EIO,
         "old"},
        {"read of a reply",
         {{kRead, {Fails(EIO)}}},
         [](const fs::path& p) { tansy::ReadFilePrefix(p, 8); },
         EIO,
         "old"},
        {"write of tansy's temporary",
         {{kWrite, {Fails(ENOSPC)}}},
         [](const fs::path& p) { tansy::WriteTemporary(p.parent_path(), "netmail"); },
         ENOSPC,
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty directory, so that the check of the names below finds
        // only what this case left.
        fs::remove_all(dir_.Path());
        fs::create_directory(dir_.Path());
        const fs::path target = Existing("target", "old");
        Kernel::Get().Reset(c.scripts);
        try {
            c.run(target);
            // Reached only when nothing was thrown. A try block is used because the error number
            // has to be checked too, not just the type.
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), c.error);
        }
        // Checked here as well as in TearDown, so that a leak is reported under the name of its
        // case.
        EXPECT_TRUE(Kernel::Get().Open().empty()) << "a descriptor leaked";
        EXPECT_EQ(Names(), std::vector<std::string>{"target"});
        // Comes last because Content resets the kernel and opens a file of its own.
        EXPECT_EQ(Content("target"), c.target);
    }
}

// Closing is never retried: Linux has released the number even when close says EINTR.
TEST_F(InjectionTest, CloseIsNeverRetried) {
    const fs::path file = Existing("file", "x");
    // Opened directly, so this descriptor is not in the kernel's set and TearDown doesn't watch
    // it; the checks below do that work.
    platform::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // Set only now, since making the file above closes a descriptor too and would have taken this
    // step.
    Kernel::Get().Reset({{kClose, {Interrupted()}}});
    // Cleared so that the EINTR found below can only come from the close.
    errno = 0;
    EXPECT_FALSE(fd.Close());
    EXPECT_EQ(errno, EINTR);
    // The object must give up the number even though Close returned false. Otherwise its
    // destructor would close it again, by which time the number may belong to another file.
    EXPECT_FALSE(fd);
    EXPECT_EQ(Kernel::Get().Count(kClose), 1);
}

}  // namespace
