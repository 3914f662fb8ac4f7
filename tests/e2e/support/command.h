#pragma once
// A batch run of a program, as a sysop runs a tool from a shell script or a cron job: no
// terminal, standard input from /dev/null, standard output and standard error caught apart,
// and what the run cost the machine as the kernel counted it (wait4), so that a test can
// say "refused at once" by the program's own CPU time and memory rather than by a clock.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/line.h"
#include "e2e/support/process.h"

namespace e2e {

struct UserAndGroup {
    uid_t uid;
    gid_t gid;
};

// The user a test that runs as root gives what it must not be root for: nobody.
inline constexpr UserAndGroup kNobody{65534, 65534};

// Whether the test may run a program as another user: it is root.
bool RunsAsAnotherUser();

// Gives the tree at path to user, as a host's door directory belongs to the door's user.
void GiveTo(const std::filesystem::path& path, UserAndGroup user);

struct CommandOptions {
    std::vector<std::string> argv{};  // argv[0] is the program's path
    std::filesystem::path workingDirectory{};
    // Set (or, with no value, remove) variables over the test's own environment.
    std::map<std::string, std::optional<std::string>> environment{};
    std::string fakeTime{};             // as ProcessOptions::fakeTime
    Timeout timeout = kDefaultTimeout;  // then the program is killed (SIGKILL)
    // Run as this user, with this group and no others, as a BBS host runs its doors under a
    // user of their own (a test that runs as root only: see RunsAsAnotherUser).
    std::optional<UserAndGroup> user{};
};

struct CommandResult {
    ExitStatus status;  // Running: it did not end in time and was killed
    std::string out;
    std::string err;
    std::chrono::microseconds cpuTime{};  // user and system time together
    long maxResidentKilobytes = 0;
};

// Runs the program to its end. Throws std::system_error when it cannot be started.
CommandResult RunCommand(const CommandOptions& options);

// A bound on a program's memory (maxResidentKilobytes) of limit kilobytes, as this build
// measures it: under AddressSanitizer every process carries the sanitizer's shadow memory and
// allocator besides its own (some 30 MB), which the bound allows for.
long MemoryLimitKilobytes(long limit);

}  // namespace e2e
