#include "e2e/support/caller_line.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace e2e {
namespace {

LineEnds OpenEnds(LineKind kind, Size size) {
    switch (kind) {
        case LineKind::Pty:
            return OpenPtyPair(size);
        case LineKind::UnixSocket:
            return OpenUnixSocketPair();
        case LineKind::TcpSocket:
            return OpenTcpSocketPair();
        case LineKind::Device:
            break;
    }
    throw std::invalid_argument("a device line is opened by its path");
}

LineEnds OpenDevice(const std::filesystem::path& device) {
    Descriptor fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + device.string());
    }
    termios mode{};
    if (::tcgetattr(fd.Get(), &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(fd.Get(), TCSANOW, &mode);
    }
    return {std::move(fd), Descriptor(), device.string()};
}

std::string NameOf(LineKind kind, const std::string& devicePath) {
    switch (kind) {
        case LineKind::Pty:
            return "caller line (pty " + devicePath + ")";
        case LineKind::UnixSocket:
            return "caller line (unix socket)";
        case LineKind::TcpSocket:
            return "caller line (tcp socket)";
        case LineKind::Device:
            return "caller line (" + devicePath + ")";
    }
    return "caller line";
}

}  // namespace

CallerLine::CallerLine(LineKind kind, LineOptions options)
    : CallerLine(kind, OpenEnds(kind, options.size), options) {}

CallerLine::CallerLine(const std::filesystem::path& device, LineOptions options)
    : CallerLine(LineKind::Device, OpenDevice(device), options) {}

CallerLine::CallerLine(LineKind kind, LineEnds&& ends, LineOptions options)
    : Line(NameOf(kind, ends.devicePath), std::move(ends),
           kind == LineKind::Pty || kind == LineKind::Device ? Transport::Tty : Transport::Socket,
           options),
      kind_(kind) {}

void CallerLine::ReleaseFarEnd() {
    if (kind_ == LineKind::UnixSocket || kind_ == LineKind::TcpSocket) FarEnd().Reset();
}

}  // namespace e2e
