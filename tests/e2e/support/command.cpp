/*
 * Runs a program to its end and returns its exit status, both output streams and its cost. The
 * argument and environment arrays are built before the fork; the child then wires up its
 * descriptors, may change user, and execs. Meanwhile the parent drains both pipes until end of
 * file or the deadline, and collects the child with wait4. The ownership and memory-limit helpers
 * can be used apart from a run.
 */
#include "e2e/support/command.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/descriptor.h"

namespace e2e {
namespace {

// Must come straight after the failing call, since it reads errno.
[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Element 0 is the read end and 1 the write end. Close-on-exec keeps both out of the program,
// which sees only the dup2 copies.
std::array<platform::Descriptor, 2> Pipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) < 0) Fail("pipe2");
    return {platform::Descriptor(ends[0]), platform::Descriptor(ends[1])};
}

std::vector<std::string> Environment(const CommandOptions& options) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Later writes win: the options' own variables come last, so they can override or remove what
    // these two calls set.
    KeepConsolesIn(variables, options.workingDirectory);
    if (!options.fakeTime.empty()) SetFakeTime(variables, options.fakeTime);
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);
    return environment;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// In the child: drops to user for good, supplementary groups first, the user last.
bool BecomeUser(const UserAndGroup& user) {
    // Once setuid has given up root the group calls would be refused; && stops at the first
    // failure.
    return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

}  // namespace

bool RunsAsAnotherUser() {
    return ::geteuid() == 0;
}

void GiveTo(const std::filesystem::path& path, UserAndGroup user) {
    const auto give = [&](const std::filesystem::path& entry) {
        // lchown changes a symbolic link itself, not the file it points to.
        if (::lchown(entry.c_str(), user.uid, user.gid) < 0) Fail("lchown");
    };
    give(path);
    // symlink_status does not follow a link, so a link to a directory is given away but its target
    // is not walked.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        give(entry.path());
}

long MemoryLimitKilobytes(long limit) {
    // With a limit of 20000 the result is 69152 under AddressSanitizer (48 * 1024 = 49152 more)
    // and 20000 otherwise.
    return limit + (kUnderAddressSanitizer ? 48 * 1024 : 0);
}

CommandResult RunCommand(const CommandOptions& options) {
    // The first argument goes to execve as the path, with no search of PATH.
    if (options.argv.empty()) throw std::invalid_argument("no program to run");
    std::vector<std::string> arguments = options.argv;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = Environment(options);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string directory = options.workingDirectory.string();

    auto out = Pipe();
    auto err = Pipe();
    const platform::Descriptor null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null) Fail("open /dev/null");
    const pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::dup2(null.Get(), 0) < 0 || ::dup2(out[1].Get(), 1) < 0 ||
            ::dup2(err[1].Get(), 2) < 0) {
            ::_exit(127);
        }
        if (options.user && !BecomeUser(*options.user)) ::_exit(127);
        if (!directory.empty() && ::chdir(directory.c_str()) < 0) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // While the parent holds a write end, its reads cannot reach end of file and the loop below
    // would run to the deadline.
    out[1].Reset();
    err[1].Reset();

    CommandResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::array<pollfd, 2> fds{{{out[0].Get(), POLLIN, 0}, {err[0].Get(), POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    bool timedOut = false;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
            Fail("poll");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll skips a negative descriptor, which marks a stream as done. revents may hold
            // only POLLHUP; the read then returns 0 and ends the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
            }
        }
    }
    // The child is not yet reaped, so its pid is still its own. The first kill reaches its whole
    // process group; the second works even if the child had not yet made that group.
    if (timedOut) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    int raw = 0;
    rusage usage{};
    while (::wait4(pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!timedOut) {
        result.status = WIFEXITED(raw) ? Exited(WEXITSTATUS(raw)) : Signalled(WTERMSIG(raw));
    }
    const auto micros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    result.cpuTime = micros(usage.ru_utime) + micros(usage.ru_stime);
    result.maxResidentKilobytes = usage.ru_maxrss;
    return result;
}

}  // namespace e2e
