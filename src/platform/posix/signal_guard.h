#pragma once
// The signals a door must survive, and those that end it. A caller who hangs up may leave the
// door writing to a closed socket, pipe or pty (SIGPIPE), and a line that is the door's own
// terminal sends SIGHUP when it goes away; hosts, systemd and sysops end a door with SIGTERM,
// SIGINT or SIGHUP. Any of them would kill the process before it writes the drop file back, so
// all are blocked for the whole run: a write then fails with EPIPE or EIO, which the port reads
// as a lost carrier, and the other three are read from a signalfd that the port, the keyboard
// and the door's waits poll.
//
// Where a SIGHUP comes from tells what it means. The kernel sends it (si_code SI_KERNEL) when
// the door's controlling terminal hangs up, or when the session leader of that terminal ends:
// that is the terminal's own news, the caller's line or the sysop's console, whichever the
// terminal is (TerminalHungUp). A process sends it with kill() (SI_USER, SI_QUEUE, SI_TKILL):
// the host or the sysop asks the door to end, as SIGTERM and SIGINT do (TakeStopRequest).
//
// main() creates one SignalGuard before anything else, and before any thread is started (a
// thread keeps the mask it was created with). Children the door starts reset the mask.

#include <signal.h>

#include <cstdint>
#include <string>

#include "platform/stop_requests.h"

namespace platform::posix {

class SignalGuard final : public StopRequests {
  public:
    // Blocks SIGHUP, SIGINT, SIGTERM and SIGPIPE and opens the signalfd for the first three.
    // Throws std::system_error.
    SignalGuard();
    // Discards the signals that arrived meanwhile and restores the previous mask.
    ~SignalGuard() override;
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // The signalfd that becomes readable when one of the signals arrives; to poll, never to
    // read.
    int SignalDescriptor() const { return signalFd_; }

    // True once the kernel has sent SIGHUP for the door's terminal (it stays true).
    bool TerminalHungUp();

    // The first SIGTERM, SIGINT or SIGHUP a process sent, once.
    std::string TakeStopRequest() override;
    // A stop request that has arrived and is not taken yet: a wait returns at once.
    bool InputBuffered() const override { return !stop_.empty() && !stopTaken_; }
    int PollDescriptor() const override { return signalFd_; }
    // A wait just found no signal: the looks of the next moment (a pass of the door asks for
    // stop requests and hang-ups more than once) need not read the signalfd again. A signal
    // that comes meanwhile is read at the next look after that, or the next wait.
    void NoteQuiet() override;
    // A wait found a signal: the next look reads it.
    void NoteReadable() override { quietUntilNs_ = 0; }
    // True while a wait's finding that no signal had come stands (NoteQuiet).
    bool QuietSinceTheWait() const;

    // The signal mask the process had before the guard, for children to start with.
    const sigset_t& PreviousMask() const { return previousMask_; }

  private:
    // Reads every signal that has arrived and notes what each means.
    void Collect();

    sigset_t blocked_{};
    sigset_t previousMask_{};
    int signalFd_ = -1;
    bool terminalHungUp_ = false;
    std::string stop_;  // the first stop request's signal
    bool stopTaken_ = false;
    std::int64_t quietUntilNs_ = 0;  // monotonic
};

}  // namespace platform::posix
