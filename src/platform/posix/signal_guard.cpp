/*
 * Holds two signals back for the object's lifetime and turns SIGHUP into a flag. The constructor
 * blocks before it opens the signalfd, because an unblocked SIGHUP would take its usual action
 * instead of waiting to be read. HangupReceived reads the descriptor until the flag is set, and
 * the destructor ends with the mask saved at the start.
 */
#include "platform/posix/signal_guard.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::posix {

SignalGuard::SignalGuard() {
    sigemptyset(&blocked_);
    sigaddset(&blocked_, SIGHUP);
    sigaddset(&blocked_, SIGPIPE);
    if (const int error = pthread_sigmask(SIG_BLOCK, &blocked_, &previousMask_); error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot block SIGHUP and SIGPIPE");
    }
    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    hangupFd_ = ::signalfd(-1, &hangup, SFD_NONBLOCK | SFD_CLOEXEC);
    if (hangupFd_ < 0) {
        const int error = errno;
        // No destructor runs when a constructor throws, so the mask is put back here.
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw std::system_error(error, std::generic_category(),
                                "cannot open a signalfd for SIGHUP");
    }
}

SignalGuard::~SignalGuard() {
    // A signal still pending would be delivered the moment the mask is lifted, with its
    // default action: take them first.
    const timespec now{};
    while (sigtimedwait(&blocked_, nullptr, &now) > 0) {
    }
    ::close(hangupFd_);
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool SignalGuard::HangupReceived() {
    signalfd_siginfo info;
    while (!hangup_ && ::read(hangupFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        hangup_ = true;
    }
    return hangup_;
}

}  // namespace platform::posix
