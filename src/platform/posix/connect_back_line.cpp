/*
 * Turns an address text into a connected, non-blocking TCP socket wrapped as a line that reads and
 * writes on the same descriptor. The address is parsed without a name lookup, the connect is
 * started without blocking, and a connect still in progress is waited for until a deadline. Each
 * failure ends as an error number, which the opening function throws as std::system_error with the
 * address in its text.
 */
#include "platform/posix/connect_back_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/descriptor.h"
#include "platform/posix/monotonic.h"

namespace platform::posix {
namespace {

// "HOST:PORT" with a numeric host ("[...]" around IPv6) or localhost.
bool ParseAddress(const std::string& text, sockaddr_storage& address, socklen_t& length) {
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:5000"
    // splits into "[::1]" and "5000", and inet_pton is later given "::1".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    // At most five digits keep stoul within range: "99999" converts and is then refused as above
    // 65535.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long port = std::stoul(portText);
    if (port < 1 || port > 65535) return false;
    // Only this name is replaced; inet_pton refuses any other name.
    if (host == "localhost") host = "127.0.0.1";
    address = {};
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v6;
        return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6.sin6_addr) == 1;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof v4;
    return ::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1;
}

// Waits for a non-blocking connect to finish; the error it ended with, or ETIMEDOUT.
int FinishConnect(int fd, int timeoutMs) {
    // The deadline is fixed once, so a poll interrupted by a signal resumes with the time left,
    // not the full timeout.
    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        const std::int64_t remaining = deadline - MonotonicMs();
        if (remaining <= 0) return ETIMEDOUT;
        pollfd ready{fd, POLLOUT, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(remaining));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) continue;
        // The socket turns writable when the connect fails as well as when it succeeds; SO_ERROR
        // tells which, with 0 for connected.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
        return error;
    }
}

}  // namespace

OpenedLine OpenConnectBackLine(const std::string& address, int timeoutMs) {
    sockaddr_storage peer{};
    socklen_t length = 0;
    if (!ParseAddress(address, peer, length)) {
        throw std::system_error(EINVAL, std::generic_category(),
                                "bad address to connect to: " + address);
    }
    Descriptor socket(::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot make a socket for " + address);
    }
    const int fd = socket.Get();
    int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), length) == 0 ? 0 : errno;
    if (error == EINPROGRESS) error = FinishConnect(fd, timeoutMs);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot connect to " + address);
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keystrokes go at once
    OpenedLine line;
    line.readFd = line.writeFd = fd;
    line.Own(std::move(socket));
    line.isSocket = true;
    line.kind = LineKind::kTcpSocket;
    return line;
}

}  // namespace platform::posix
