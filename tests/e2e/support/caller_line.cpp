/*
 * Makes the line a caller comes in on, whatever carries it: a new pty or socket pair, a device
 * opened by its path, or a TCP connection that a program makes to a listening port. Each way
 * gathers its descriptors in a LineEnds, and one private constructor turns that into a Line. For a
 * program that connects back, take the listener's address first, start the program with it, then
 * call Accept with that program.
 */
#include "e2e/support/caller_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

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
            // This kind carries no path here, so asking for it by kind alone ends in the throw
            // below.
            break;
    }
    throw std::invalid_argument("a device line is opened by its path");
}

LineEnds OpenDevice(const std::filesystem::path& device) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier on a serial line.
    Descriptor fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + device.string());
    }
    // tcgetattr fails on a device that is not a terminal, which is then used as it is.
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

Listener::Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the kernel picks a free one at bind; getsockname then writes the
    // chosen port over the address.
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (!socket_ || ::bind(socket_.Get(), generic, sizeof address) < 0 ||
        ::listen(socket_.Get(), 4) < 0 || ::getsockname(socket_.Get(), generic, &length) < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
}

std::string Listener::Address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::unique_ptr<CallerLine> Listener::Accept(Line& program, LineOptions options, Timeout timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{socket_.Get(), POLLIN, 0};
        // Waits in slices of 20 ms so that Pump runs in between: a program whose output nobody
        // reads could block before it connects.
        if (::poll(&ready, 1, 20) > 0) {
            Descriptor accepted(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!accepted) break;
            const int on = 1;
            ::setsockopt(accepted.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::fcntl(accepted.Get(), F_SETFL, ::fcntl(accepted.Get(), F_GETFL) | O_NONBLOCK);
            // The constructor is private, open to Listener as a friend but not to make_unique. The
            // far end is empty because the program made that end itself.
            auto line = std::unique_ptr<CallerLine>(new CallerLine(
                LineKind::TcpSocket, LineEnds{std::move(accepted), Descriptor(), {}}, options));
            line->Link(program);
            return line;
        }
        program.Pump();
    }
    return nullptr;
}

// Call this only after the program has been started with the descriptor. On a pty or a device it
// does nothing.
void CallerLine::ReleaseFarEnd() {
    if (kind_ == LineKind::UnixSocket || kind_ == LineKind::TcpSocket) FarEnd().Reset();
}

}  // namespace e2e
