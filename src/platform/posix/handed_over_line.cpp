#include "platform/posix/handed_over_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/line_settings.h"

namespace platform::posix {
namespace {

constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL;

bool IsTcpSocket(int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    int type = 0;
    socklen_t typeLength = sizeof type;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
           (local.ss_family == AF_INET || local.ss_family == AF_INET6) &&
           ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

// An open descriptor that has not hung up (a socket: that has a peer which has not shut down).
bool Connected(int fd, bool socket) {
    if (socket) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) < 0) return false;
    }
    pollfd probe{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (::poll(&probe, 1, 0) > 0) {
        if (probe.revents & kGoneEvents) return false;
        if (socket && (probe.revents & POLLRDHUP)) return false;
    }
    return true;
}

// The descriptor written to, or -1 when the line cannot be written.
int OutputFor(int fd, int flags, bool socket) {
    const int access = flags & O_ACCMODE;
    if (access == O_WRONLY) return -1;
    if (socket || access == O_RDWR) return fd;
    // Only stdin comes with a partner: stdout.
    const int outputFlags = fd == 0 ? ::fcntl(1, F_GETFL) : -1;
    if (outputFlags < 0 || (outputFlags & O_ACCMODE) == O_RDONLY) return -1;
    return 1;
}

}  // namespace

std::optional<OpenedLine> OpenHandedOverLine(const PortRequest& request, int descriptor) {
    const int fd = descriptor;
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) < 0) return std::nullopt;
    const bool socket = S_ISSOCK(status.st_mode);
    if (!Connected(fd, socket)) return std::nullopt;
    const int output = OutputFor(fd, flags, socket);
    if (output < 0) return std::nullopt;

    std::optional<OpenedLine> line(std::in_place);
    line->readFd = fd;
    line->writeFd = output;
    line->isSocket = socket;
    line->kind = socket && IsTcpSocket(fd) ? LineKind::kTcpSocket : LineKind::kOther;
    termios original{};
    if (::isatty(fd) && ::tcgetattr(fd, &original) == 0) {
        // A line that refuses raw mode keeps its own.
        line->TakeTerminal(fd, RawLineSettings(original, request.flowControl), original);
        line->modemLines = HasModemLines(fd);
        line->kind = LineKind::kTerminal;
        if (line->modemLines) line->bitsPerSecond = BitsPerSecond(::cfgetospeed(&original));
    }
    if (!socket) {
        line->MakeNonBlocking(line->readFd);
        if (line->writeFd != line->readFd) line->MakeNonBlocking(line->writeFd);
    }
    return line;
}

}  // namespace platform::posix
