#pragma once
// The signals a door must survive. A caller who hangs up may leave the door writing to a
// closed socket, pipe or pty (SIGPIPE), and a line that is the door's own terminal sends
// SIGHUP when it goes away. Both would kill the process before it writes the drop file back,
// so both are blocked for the whole run: a write then fails with EPIPE or EIO, which the port
// reads as a lost carrier, and SIGHUP is read from a signalfd that the port polls.
//
// main() creates one SignalGuard before anything else, and before any thread is started (a
// thread keeps the mask it was created with). Children the door starts reset the mask.

#include <signal.h>

namespace platform::posix {

class SignalGuard {
  public:
    // Blocks SIGHUP and SIGPIPE and opens the signalfd for SIGHUP. Throws std::system_error.
    SignalGuard();
    // Discards the signals that arrived meanwhile and restores the previous mask.
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // The signalfd that becomes readable when SIGHUP arrives; to poll, never to read.
    int HangupDescriptor() const { return hangupFd_; }

    // True once SIGHUP has arrived (it stays true).
    bool HangupReceived();

    // The signal mask the process had before the guard, for children to start with.
    const sigset_t& PreviousMask() const { return previousMask_; }

  private:
    sigset_t blocked_{};
    sigset_t previousMask_{};
    int hangupFd_ = -1;
    bool hangup_ = false;
};

}  // namespace platform::posix
