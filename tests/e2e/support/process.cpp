/*
 * Starts a program on a pty as the leader of its own session, hands it chosen descriptors, and
 * follows it until it ends. The constructor prepares everything, forks, and learns of a failed
 * step through a close-on-exec pipe. Afterwards NoteEnd records how the program ended without
 * reaping it, and Reap kills what is left of its group and frees the pid. These steps share pid_,
 * reaped_ and status_: no signal may go to pid_ once reaped_ is true.
 */
#include "e2e/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace e2e {
namespace {

// ld.so expands $LIB to the multiarch library directory, as the faketime wrapper relies on.
constexpr const char* kFakeTimeLibrary = "/usr/$LIB/faketime/libfaketime.so.1";

// What the child was doing when it failed, reported to the parent through a pipe.
enum Step : int {
    kNewSession,
    kControllingTerminal,
    kUser,
    kDescriptors,
    kWorkingDirectory,
    kExec
};

// Turns the step number read from the pipe into part of the error, as in "cannot start /bin/x:
// cannot enter the working directory". kExec falls to the default.
const char* StepName(int step) {
    switch (step) {
        case kNewSession:
            return "setsid";
        case kControllingTerminal:
            return "cannot take the pty as controlling terminal";
        case kUser:
            return "cannot become the user asked for (it needs root)";
        case kDescriptors:
            return "cannot set up the descriptors";
        case kWorkingDirectory:
            return "cannot enter the working directory";
        default:
            return "exec";
    }
}

using Environment = std::map<std::string, std::string>;

// Builds in layers, each overriding the one before: the test's own environment, the fixed terminal
// settings, KeepConsolesIn and SetFakeTime, and last the options, which can also remove a name.
Environment BuildEnvironment(const ProcessOptions& options) {
    Environment environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    environment["TERM"] = "xterm-256color";
    environment["LANG"] = "C.UTF-8";
    // LC_ALL would outrank LANG, and programs may believe LINES and COLUMNS over the pty's real
    // window size.
    for (const char* name : {"LC_ALL", "LINES", "COLUMNS"})
        environment.erase(name);
    KeepConsolesIn(environment, options.workingDirectory);
    if (!options.fakeTime.empty()) SetFakeTime(environment, options.fakeTime);
    for (const auto& [name, value] : options.environment) {
        if (value) {
            environment[name] = *value;
        } else {
            environment.erase(name);
        }
    }
    return environment;
}

// The program's path: as given when it names a path, else the first match on PATH.
std::string FindProgram(const std::string& program, const Environment& environment) {
    // Made absolute against the test's directory, since the child may change to another one before
    // exec.
    if (program.find('/') != std::string::npos) return std::filesystem::absolute(program);
    const auto path = environment.find("PATH");
    const std::string searched =
        path != environment.end() ? path->second : "/usr/local/bin:/usr/bin:/bin";
    std::string_view directories = searched;
    while (!directories.empty()) {
        const std::size_t colon = directories.find(':');
        const std::string_view directory = directories.substr(0, colon);
        // An empty entry means the current directory: "/a::/b" tries /a, then ., then /b.
        const std::string candidate =
            (directory.empty() ? std::string(".") : std::string(directory)) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        directories = colon == std::string_view::npos ? "" : directories.substr(colon + 1);
    }
    throw std::system_error(ENOENT, std::generic_category(), "cannot find " + program + " on PATH");
}

std::string ConsoleName(const ProcessOptions& options) {
    // The base class is given its name before Start checks argv, so an empty list must not reach
    // front().
    if (options.argv.empty()) return "console";
    return "console of " + std::filesystem::path(options.argv.front()).filename().string();
}

// A descriptor the child gets at a chosen number.
struct Move {
    int source;
    int target;
};

}  // namespace

void SetFakeTime(std::map<std::string, std::string>& environment, const std::string& fakeTime) {
    std::string& preload = environment["LD_PRELOAD"];
    // The library goes in front of what was already preloaded: "x.so" becomes the library, a colon
    // and x.so.
    preload = preload.empty() ? kFakeTimeLibrary : std::string(kFakeTimeLibrary) + ":" + preload;
    environment["FAKETIME"] = "@" + fakeTime;
    // A sanitized program must otherwise have its runtime first among the libraries.
    std::string& asan = environment["ASAN_OPTIONS"];
    asan += asan.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
}

void KeepConsolesIn(std::map<std::string, std::string>& environment,
                    const std::filesystem::path& workingDirectory) {
    if (!workingDirectory.empty()) environment["XDG_RUNTIME_DIR"] = workingDirectory.string();
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    switch (status.how) {
        case ExitStatus::How::Running:
            return out << "still running";
        case ExitStatus::How::Exited:
            return out << "exit code " << status.value;
        case ExitStatus::How::Signalled: {
            // The name comes without its prefix: 9 gives KILL, printed as SIGKILL. A number with
            // no name gives null.
            const char* name = ::sigabbrev_np(status.value);
            return out << "killed by signal " << status.value << " (SIG" << (name ? name : "?")
                       << ")";
        }
    }
    return out;
}

// std::move only casts here and the target constructor takes a reference, so the size can still be
// read from options.
Process::Process(ProcessOptions options)
    : Process(std::move(options), OpenPtyPair(options.console.size)) {}

Process::Process(ProcessOptions&& options, LineEnds&& console)
    : Line(ConsoleName(options), std::move(console), Transport::Tty, options.console) {
    // The fork must come first: the child inherits the far ends that the loop below releases.
    Start(options);
    for (const HandOver& handOver : options.handOver) {
        handOver.line->ReleaseFarEnd();
        Link(*handOver.line);
    }
    for (CallerLine* line : options.lines)
        Link(*line);
}

// Works in three parts: it checks and lays out the descriptor moves, forks a child that carries
// them out and execs, then reads the report pipe and opens the pidfd.
void Process::Start(const ProcessOptions& options) {
    if (options.argv.empty()) throw std::invalid_argument("no program to start");
    const Environment environment = BuildEnvironment(options);
    const std::string program = FindProgram(options.argv.front(), environment);

    // Everything the child needs is made now: between fork and exec it may only make
    // async-signal-safe calls.
    std::vector<Move> moves;
    for (const HandOver& handOver : options.handOver) {
        if (handOver.line == nullptr || handOver.line->FarDescriptor() < 0) {
            throw std::invalid_argument(
                "no far end to hand over: a socket goes once, a device line has none");
        }
        for (const int target : handOver.descriptors) {
            const bool taken = std::ranges::any_of(
                moves, [target](const Move& move) { return move.target == target; });
            if (target < 0 || taken) {
                throw std::invalid_argument("descriptor " + std::to_string(target) +
                                            " handed over twice");
            }
            moves.push_back({handOver.line->FarDescriptor(), target});
        }
    }
    const int console = FarEnd().Get();
    for (int target = 0; target <= 2; ++target) {
        // Standard descriptors not handed over go to the console, so 0, 1 and 2 are always targets
        // and highest is at least 2.
        if (std::ranges::none_of(moves, [target](const Move& m) { return m.target == target; })) {
            moves.push_back({console, target});
        }
    }
    const int highest = std::ranges::max_element(moves, {}, &Move::target)->target;
    // With targets 0, 1, 2 and 5, highest is 5 and entries 3 and 4 stay 0, so the child closes
    // those two.
    std::vector<char> isTarget(static_cast<std::size_t>(highest) + 1, 0);
    for (const Move& move : moves)
        isTarget[static_cast<std::size_t>(move.target)] = 1;
    std::vector<int> parked(moves.size(), -1);

    std::vector<std::string> arguments = options.argv;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string directory = options.workingDirectory.string();
    const std::optional<uid_t> user = options.user;
    // sysconf gives -1 when the limit is indeterminate, which becomes 1024; the upper bound keeps
    // the fallback loop short.
    const long openMax = std::clamp(::sysconf(_SC_OPEN_MAX), 1024L, 65536L);

    std::array<int, 2> report{};
    // Close-on-exec makes a successful exec close the child's end, so the parent reads end of
    // file; a reported failure sends two ints first.
    if (::pipe2(report.data(), O_CLOEXEC) < 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    Descriptor reportRead(report[0]);
    Descriptor reportWrite(report[1]);
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0) {
        int reportFd = reportWrite.Get();
        const auto fail = [&reportFd](int step) {
            const std::array<int, 2> failure{step, errno};
            [[maybe_unused]] const ssize_t written = ::write(reportFd, &failure, sizeof failure);
            ::_exit(127);
        };
        if (::setsid() < 0) fail(kNewSession);
        if (::ioctl(console, TIOCSCTTY, 0) < 0) fail(kControllingTerminal);
        // Before the death signal: a change of user clears it.
        if (user && (::setgroups(0, nullptr) < 0 || ::setgid(*user) < 0 || ::setuid(*user) < 0)) {
            fail(kUser);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the test died before the line above
        // Park every source and the report pipe above every target first, so that no dup2
        // overwrites a descriptor still to be moved.
        reportFd = ::fcntl(reportFd, F_DUPFD_CLOEXEC, highest + 1);
        if (reportFd < 0) ::_exit(127);
        for (std::size_t i = 0; i < moves.size(); ++i) {
            parked[i] = ::fcntl(moves[i].source, F_DUPFD, highest + 1);
            if (parked[i] < 0) fail(kDescriptors);
        }
        for (std::size_t i = 0; i < moves.size(); ++i) {
            // The parked copies lie above highest, so source and target differ and dup2 makes a
            // real copy, without close-on-exec.
            if (::dup2(parked[i], moves[i].target) < 0) fail(kDescriptors);
        }
        for (int fd = 0; fd <= highest; ++fd) {
            if (isTarget[static_cast<std::size_t>(fd)] == 0) ::close(fd);
        }
        // Whatever else the test has open closes at exec.
        if (::close_range(static_cast<unsigned>(highest) + 1, ~0U, CLOSE_RANGE_CLOEXEC) < 0) {
            for (int fd = highest + 1; fd < openMax; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (!directory.empty() && ::chdir(directory.c_str()) < 0) fail(kWorkingDirectory);
        // exec keeps the signal mask and ignored signals, so both are reset or the program would
        // inherit the test's.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &byDefault, nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        fail(kExec);
    }

    // Otherwise the parent itself would hold the pipe open and the read could never see end of
    // file.
    reportWrite.Reset();
    std::array<int, 2> failure{};
    ssize_t got = 0;
    do {
        got = ::read(reportRead.Get(), failure.data(), sizeof failure);
    } while (got < 0 && errno == EINTR);
    // So small a write to a pipe is not split, so the parent gets the whole report or none. The
    // child is reaped here because a constructor that throws runs no destructor.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
        throw std::system_error(failure[1], std::generic_category(),
                                "cannot start " + program + ": " + StepName(failure[0]));
    }
    // The child is not reaped yet, so pid_ cannot have passed to another process. The pidfd turns
    // readable when it ends.
    pidDescriptor_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!pidDescriptor_) {
        const int error = errno;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
        throw std::system_error(error, std::generic_category(), "pidfd_open");
    }
}

Process::~Process() {
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

ExitStatus Process::WaitExit(Timeout timeout) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    Pump();
    while (!Ended()) {
        // The program is left running and can be waited for again.
        if (std::chrono::steady_clock::now() >= deadline) return {};
        PollGroup(deadline);
    }
    Reap();
    // Output written just before the end may still be waiting in the kernel, so the lines are read
    // once more.
    Pump();
    return status_;
}

void Process::Signal(int signal) {
    // After reaping, the number may belong to another process, so the call does nothing.
    if (!reaped_ && ::kill(pid_, signal) < 0) {
        throw std::system_error(errno, std::generic_category(), "kill");
    }
}

std::string Process::NoteEnd() {
    siginfo_t info{};
    // WNOWAIT leaves the ended child as a zombie, which holds its pid until Reap. si_status is the
    // exit code for CLD_EXITED and the signal number for a program that was killed.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) {
        status_ = info.si_code == CLD_EXITED ? Exited(info.si_status) : Signalled(info.si_status);
    }
    std::ostringstream description;
    description << status_;
    return description.str();
}

void Process::Reap() {
    if (reaped_) return;
    // The program has ended but is not yet reaped, so its process group cannot have been
    // reused: anything it left behind there goes now.
    ::kill(-pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

}  // namespace e2e
