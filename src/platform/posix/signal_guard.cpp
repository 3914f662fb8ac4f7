#include "platform/posix/signal_guard.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/posix/monotonic.h"

namespace platform::posix {
namespace {

// How long a wait's finding that no signal had come stands in for a read of the signalfd: the
// rest of the pass that follows the wait (a key's echo takes some tens of microseconds).
constexpr std::int64_t kQuietLookNs = 1'000'000;

std::string SignalName(std::uint32_t signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        default:
            return "SIGTERM";
    }
}

}  // namespace

SignalGuard::SignalGuard() {
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM})
        sigaddset(&watched, signal);
    blocked_ = watched;
    sigaddset(&blocked_, SIGPIPE);
    if (const int error = pthread_sigmask(SIG_BLOCK, &blocked_, &previousMask_); error != 0) {
        throw std::system_error(error, std::generic_category(),
                                "cannot block SIGHUP, SIGINT, SIGTERM and SIGPIPE");
    }
    signalFd_ = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd_ < 0) {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw std::system_error(error, std::generic_category(),
                                "cannot open a signalfd for SIGHUP, SIGINT and SIGTERM");
    }
}

SignalGuard::~SignalGuard() {
    // A signal still pending would be delivered the moment the mask is lifted, with its
    // default action: take them first.
    const timespec now{};
    while (sigtimedwait(&blocked_, nullptr, &now) > 0) {
    }
    ::close(signalFd_);
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void SignalGuard::NoteQuiet() {
    quietUntilNs_ = MonotonicNs() + kQuietLookNs;
}

bool SignalGuard::QuietSinceTheWait() const {
    return quietUntilNs_ != 0 && MonotonicNs() < quietUntilNs_;
}

void SignalGuard::Collect() {
    if (quietUntilNs_ != 0) {
        if (QuietSinceTheWait()) return;
        quietUntilNs_ = 0;
    }
    signalfd_siginfo info;
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGHUP && info.ssi_code == SI_KERNEL) {
            terminalHungUp_ = true;
        } else if (stop_.empty()) {
            stop_ = SignalName(info.ssi_signo);
        }
    }
}

bool SignalGuard::TerminalHungUp() {
    Collect();
    return terminalHungUp_;
}

std::string SignalGuard::TakeStopRequest() {
    Collect();
    if (stop_.empty() || stopTaken_) return {};
    stopTaken_ = true;
    return stop_;
}

}  // namespace platform::posix
