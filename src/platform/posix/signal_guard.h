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

    // The first SIGTERM, SIGINT or SIGHUP a process sent, once. Within kQuietTrustNs of a wait
    // that found no signal waiting, the signalfd is not read again: a signal that came since is
    // taken by a look after that, or wakes the next wait at once.
    std::string TakeStopRequest() override;
    // A stop request that has arrived and is not taken yet: a wait returns at once.
    bool InputBuffered() const override { return !stop_.empty() && !stopTaken_; }
    int PollDescriptor() const override { return signalFd_; }
    void NoteQuiet() override;
    // True within kQuietTrustNs of a wait that found no signal waiting.
    bool RecentlyQuiet() const;

    static constexpr std::int64_t kQuietTrustNs = 10'000'000;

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
    std::int64_t quietAtNs_ = -kQuietTrustNs;  // when a wait last found no signal waiting
};

}  // namespace platform::posix
