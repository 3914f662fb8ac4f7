/*
 * Changes a line's terminal settings and descriptor flags for a session, recording each change
 * only once it has succeeded, so that the destructor undoes just those.
 */
#include "platform/posix/opened_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <utility>

namespace platform::posix {

// A moved-from optional still holds a value, so nullopt is swapped in: other's destructor then
// restores no settings.
OpenedLine::OpenedLine(OpenedLine&& other) noexcept
    : readFd(std::exchange(other.readFd, -1)),
      writeFd(std::exchange(other.writeFd, -1)),
      isSocket(other.isSocket),
      kind(other.kind),
      modemLines(other.modemLines),
      bitsPerSecond(other.bitsPerSecond),
      owned_(std::move(other.owned_)),
      terminalFd_(std::exchange(other.terminalFd_, -1)),
      restoreSettings_(std::exchange(other.restoreSettings_, std::nullopt)),
      savedFlags_(std::exchange(other.savedFlags_, {})) {}

bool OpenedLine::TakeTerminal(int fd, const termios& session, const termios& restore) {
    if (::tcsetattr(fd, TCSANOW, &session) < 0) return false;
    terminalFd_ = fd;
    restoreSettings_ = restore;
    return true;
}

void OpenedLine::MakeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // One already non-blocking is not recorded, so a second call for the same fd keeps the first
    // flags to restore.
    if (flags < 0 || (flags & O_NONBLOCK)) return;
    if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) savedFlags_.push_back({fd, flags});
}

void OpenedLine::GiveBack() noexcept {
    if (restoreSettings_) ::tcsetattr(terminalFd_, TCSANOW, &*restoreSettings_);
    // Before owned_ is reset: a saved fd may be the owned one, unusable once closed.
    for (const SavedFlags& saved : savedFlags_)
        ::fcntl(saved.fd, F_SETFL, saved.flags);
    restoreSettings_.reset();
    savedFlags_.clear();
    owned_.Reset();
    terminalFd_ = -1;
}

bool HasModemLines(int fd) {
    int status = 0;
    // Only success counts: a port with every modem line down still gives true.
    return ::ioctl(fd, TIOCMGET, &status) == 0;
}

}  // namespace platform::posix
