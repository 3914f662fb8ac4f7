#pragma once
// A program under test, started on a pty of its own that stands for the sysop's console (or
// simply catches a batch program's output). The program is exec'd from an argument vector,
// never through a shell, as the leader of a new session with the pty as its controlling
// terminal, so that closing the pty hangs it up exactly as a terminal going away would.
//
// Nothing outlives a test: the destructor kills the program's whole process group, and the
// program dies with the test process if that one crashes.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/support/caller_line.h"
#include "e2e/support/line.h"
#include "platform/descriptor.h"

namespace e2e {

// A caller line handed to the program on the given descriptor numbers: {3} for FOSSIL_FD=3,
// {0, 1} for a caller on standard input and output. The console keeps whichever of 0, 1
// and 2 are left.
struct HandOver {
    CallerLine* line = nullptr;
    std::vector<int> descriptors{};
};

struct ProcessOptions {
    // argv[0] is the program: a path, or a name looked up on the program's PATH.
    std::vector<std::string> argv{};
    // Set (or, with no value, remove) variables. They apply over the test's own environment,
    // to which the harness adds TERM=xterm-256color and LANG=C.UTF-8 and from which it
    // removes LC_ALL, LINES and COLUMNS, so the console is the same on every machine; a
    // program with a working directory gets it as XDG_RUNTIME_DIR, so that the consoles it
    // publishes stay the test's.
    std::map<std::string, std::optional<std::string>> environment{};
    // Where the program starts; empty for the test's own directory.
    std::filesystem::path workingDirectory{};
    // "2026-12-22 23:59:50": the program's clock starts there, in its local time (TZ), and
    // runs on (libfaketime, preloaded).
    std::string fakeTime{};
    LineOptions console{};
    std::vector<HandOver> handOver{};
    // Caller lines the program opens by their device path; read while the test waits.
    std::vector<CallerLine*> lines{};
    // The user (and the group of the same number, with no others) the program runs as: a
    // test running as root runs it as an ordinary user, since root ignores every mode.
    std::optional<uid_t> user{};
};

struct ExitStatus {
    enum class How { Running, Exited, Signalled };
    How how = How::Running;
    int value = 0;  // the exit code or the signal number

    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
};

// Sets the variables that start a program's clock at fakeTime ("2026-12-22 23:59:50", its
// local time) through libfaketime, preloaded.
void SetFakeTime(std::map<std::string, std::string>& environment, const std::string& fakeTime);

// Doors publish their consoles in $XDG_RUNTIME_DIR/salvia: a program started in a test's
// folder gets that folder as XDG_RUNTIME_DIR, so that what it publishes stays the test's,
// never the machine's. Nothing for a program without a working directory.
void KeepConsolesIn(std::map<std::string, std::string>& environment,
                    const std::filesystem::path& workingDirectory);

inline ExitStatus Exited(int code) {
    return {ExitStatus::How::Exited, code};
}
inline ExitStatus Signalled(int signal) {
    return {ExitStatus::How::Signalled, signal};
}

class Process final : public Line {
  public:
    // Starts the program. Throws std::system_error when it cannot be started (no such
    // program, a working directory that is not there).
    explicit Process(ProcessOptions options);
    ~Process() override;

    pid_t Pid() const { return pid_; }

    // Waits for the program to end, reading its lines meanwhile; Running when it has not
    // ended by the deadline. Whatever the program left running in its process group is
    // killed then.
    ExitStatus WaitExit(Timeout timeout = kDefaultTimeout);

    // Sends a signal to the program.
    void Signal(int signal);

  protected:
    int EndDescriptor() const override { return pidDescriptor_.Get(); }
    std::string NoteEnd() override;

  private:
    Process(ProcessOptions&& options, LineEnds&& console);
    void Start(const ProcessOptions& options);
    void Reap();

    pid_t pid_ = -1;
    Descriptor pidDescriptor_;
    ExitStatus status_;
    bool reaped_ = false;
};

}  // namespace e2e
