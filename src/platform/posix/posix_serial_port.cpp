#include "platform/posix/posix_serial_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/descriptor.h"
#include "platform/posix/line_settings.h"
#include "platform/posix/monotonic.h"

namespace platform::posix {
namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr int kWriteCheckMs = 1000;  // how often a held-up send looks for a hang-up
constexpr int kMaxFlushReads = 64;

constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL;

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

bool TransientError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool HasModemLines(int fd) {
    int status = 0;
    return ::ioctl(fd, TIOCMGET, &status) == 0;
}

bool IsTcpSocket(int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    int type = 0;
    socklen_t typeLength = sizeof type;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
           (local.ss_family == AF_INET || local.ss_family == AF_INET6) &&
           ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

// "HOST:PORT" with a numeric host ("[...]" around IPv6) or localhost.
bool ParseAddress(const std::string& text, sockaddr_storage& address, socklen_t& length) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long port = std::stoul(portText);
    if (port < 1 || port > 65535) return false;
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
    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        const std::int64_t remaining = deadline - MonotonicMs();
        if (remaining <= 0) return ETIMEDOUT;
        pollfd ready{fd, POLLOUT, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(remaining));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
        return error;
    }
}

}  // namespace

PosixSerialPort::~PosixSerialPort() {
    ClosePort();
}

std::uint16_t PosixSerialPort::OpenPort(const PortRequest& request) {
    ClosePort();
    hungUp_ = false;
    idleSeen_ = quietSeen_ = false;
    eventLatched_ = false;
    if (!request.connectTo.empty()) {
        OpenConnection(request.connectTo);
        NoteLineSpeed(request, nullptr);
        return 0;
    }
    if (request.fossil) {
        // One the BBS never handed over is a setting to mend, not a caller who has gone.
        if (request.descriptor < 0 || ::fcntl(request.descriptor, F_GETFD) < 0) {
            Fail(EBADF, "the handed-over line FOSSIL_FD=" + std::to_string(request.descriptor) +
                            " is not an open descriptor");
        }
        return OpenDescriptor(request) ? kFossilSignature : 0;
    }
    if (request.serialDescriptor >= 0 && ::fcntl(request.serialDescriptor, F_GETFD) >= 0) {
        PortRequest line = request;
        line.descriptor = request.serialDescriptor;
        if (!OpenDescriptor(line)) {
            Fail(EIO, "the serial line on descriptor " + std::to_string(line.descriptor) +
                          " is not connected");
        }
        return 0;
    }
    OpenDevice(request);
    return 0;
}

void PosixSerialPort::OpenConnection(const std::string& address) {
    sockaddr_storage peer{};
    socklen_t length = 0;
    if (!ParseAddress(address, peer, length)) Fail(EINVAL, "bad address to connect to: " + address);
    Descriptor socket(::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) Fail(errno, "cannot make a socket for " + address);
    const int fd = socket.Get();
    int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), length) == 0 ? 0 : errno;
    if (error == EINPROGRESS) error = FinishConnect(fd, kConnectTimeoutMs);
    if (error != 0) Fail(error, "cannot connect to " + address);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keystrokes go at once
    readFd_ = writeFd_ = fd;
    owned_ = std::move(socket);
    isSocket_ = true;
    kind_ = LineKind::kTcpSocket;
    open_ = true;
    WatchForPolling();
}

void PosixSerialPort::OpenDevice(const PortRequest& request) {
    Descriptor device(::open(request.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device) Fail(errno, "cannot open serial port " + request.device);
    const int fd = device.Get();
    termios original{};
    if (!::isatty(fd) || ::tcgetattr(fd, &original) < 0) {
        Fail(errno, "serial port " + request.device + " is not a terminal");
    }
    const termios session = KeepLineUp(RawLineSettings(original, request.flowControl));
    if (::tcsetattr(fd, TCSANOW, &session) < 0) {
        Fail(errno, "cannot set up serial port " + request.device);
    }
    readFd_ = writeFd_ = fd;
    owned_ = std::move(device);
    kind_ = LineKind::kTerminal;
    terminalFd_ = fd;
    // The BBS gets its settings back, all but HUPCL: this close must not drop the line either.
    restoreSettings_ = original;
    restoreSettings_->c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    modemLines_ = HasModemLines(fd);
    NoteLineSpeed(request, &session);
    open_ = true;
    WatchForPolling();
}

bool PosixSerialPort::OpenDescriptor(const PortRequest& request) {
    const int fd = request.descriptor;
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0) return false;
    struct stat status {};
    if (::fstat(fd, &status) < 0) return false;
    const bool socket = S_ISSOCK(status.st_mode);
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

    const int access = flags & O_ACCMODE;
    if (access == O_WRONLY) return false;
    int output = fd;
    if (!socket && access != O_RDWR) {
        // Only stdin comes with a partner: stdout.
        const int outputFlags = fd == 0 ? ::fcntl(1, F_GETFL) : -1;
        if (outputFlags < 0 || (outputFlags & O_ACCMODE) == O_RDONLY) return false;
        output = 1;
    }

    readFd_ = fd;
    writeFd_ = output;
    isSocket_ = socket;
    kind_ = socket && IsTcpSocket(fd) ? LineKind::kTcpSocket : LineKind::kOther;
    open_ = true;
    termios original{};
    const bool terminal = ::isatty(fd) && ::tcgetattr(fd, &original) == 0;
    if (terminal) {
        TakeTerminal(fd, RawLineSettings(original, request.flowControl), original);
        modemLines_ = HasModemLines(fd);
        kind_ = LineKind::kTerminal;
    }
    NoteLineSpeed(request, terminal ? &original : nullptr);
    if (!socket) {
        MakeNonBlocking(readFd_);
        if (writeFd_ != readFd_) MakeNonBlocking(writeFd_);
    }
    WatchForPolling();
    return true;
}

// A serial port's own speed is the line's; a pty's termios speed is only a number (the kernel
// carries its bytes at once), so a line without modem lines has a speed only when told.
void PosixSerialPort::NoteLineSpeed(const PortRequest& request, const termios* settings) {
    bytesPerSecond_ = LineBytesPerSecond(request.lineSpeed);
    if (bytesPerSecond_ == 0 && modemLines_ && settings != nullptr)
        bytesPerSecond_ = LineBytesPerSecond(BitsPerSecond(::cfgetospeed(settings)));
    carriedByNs_ = 0;
}

void PosixSerialPort::TakeTerminal(int fd, const termios& session, const termios& restore) {
    if (::tcsetattr(fd, TCSANOW, &session) < 0) return;  // a line that refuses keeps its mode
    terminalFd_ = fd;
    restoreSettings_ = restore;
}

void PosixSerialPort::MakeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK)) return;
    if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) savedFlags_.push_back({fd, flags});
}

// With a SignalGuard, a wait on the port must also end on SIGHUP; one epoll descriptor holds
// both, and the output descriptor where it is another (stdout as a pipe: its reader going
// shows there as an error, which the set reports without being asked). A descriptor epoll
// refuses (a regular file) is polled as it is.
void PosixSerialPort::WatchForPolling() {
    outputWatched_ = writeFd_ == readFd_;
    if (signals_ == nullptr) return;
    if (signals_->HangupReceived()) hungUp_ = true;
    Descriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll) return;
    epoll_event line{};
    line.events = EPOLLIN | EPOLLRDHUP;
    epoll_event hangup{};
    hangup.events = EPOLLIN;
    if (::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, readFd_, &line) == 0 &&
        ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, signals_->HangupDescriptor(), &hangup) == 0) {
        epoll_event output{};  // no events asked for: only an error or a hang-up
        if (!outputWatched_)
            outputWatched_ = ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, writeFd_, &output) == 0;
        epoll_ = std::move(epoll);
    }
}

int PosixSerialPort::LookIntervalMs() const {
    if (!open_) return 0;
    return modemLines_ || !outputWatched_ ? kPolledLookMs : 0;
}

void PosixSerialPort::ClosePort() {
    if (!open_) return;
    // Settings go back at once: waiting for output to drain could hang on a dead line, and
    // what was written before is sent as it was.
    if (restoreSettings_) ::tcsetattr(terminalFd_, TCSANOW, &*restoreSettings_);
    for (const SavedFlags& saved : savedFlags_)
        ::fcntl(saved.fd, F_SETFL, saved.flags);
    epoll_.Reset();
    owned_.Reset();
    open_ = false;
    readFd_ = writeFd_ = terminalFd_ = -1;
    isSocket_ = modemLines_ = outputWatched_ = false;
    kind_ = LineKind::kNone;
    bytesPerSecond_ = 0;
    restoreSettings_.reset();
    savedFlags_.clear();
    received_.clear();
    head_ = 0;
}

int PosixSerialPort::PollDescriptor() const {
    if (!open_) return -1;
    return epoll_ ? epoll_.Get() : readFd_;
}

void PosixSerialPort::Fill() {
    if (!open_ || hungUp_ || head_ < received_.size()) return;
    // The look at the line just before found nothing to read: no read to find it again.
    if (std::exchange(idleSeen_, false)) return;
    received_.clear();
    head_ = 0;
    std::array<char, kReadChunk> chunk;
    const ssize_t n = isSocket_ ? ::recv(readFd_, chunk.data(), chunk.size(), MSG_DONTWAIT)
                                : ::read(readFd_, chunk.data(), chunk.size());
    if (n > 0) {
        received_.assign(chunk.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || !TransientError(errno)) {
        hungUp_ = true;  // end of file, EIO of a hung-up tty, ECONNRESET ...
    }
}

void PosixSerialPort::NoteQuiet() {
    if (!open_ || writeFd_ != readFd_) return;  // stdout's reader going shows on no wait
    quietSeen_ = true;
    idleSeen_ = true;
}

bool PosixSerialPort::LineGone() {
    if (!open_) return false;
    if (std::exchange(quietSeen_, false)) return hungUp_ || DcdAbsent();
    if (!hungUp_) {
        std::array<pollfd, 3> checks{};
        nfds_t count = 0;
        checks[count++] = {readFd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
        if (writeFd_ != readFd_) checks[count++] = {writeFd_, POLLOUT, 0};
        const nfds_t lineChecks = count;
        if (signals_ != nullptr) checks[count++] = {signals_->HangupDescriptor(), POLLIN, 0};
        const int ready = ::poll(checks.data(), count, 0);
        // A line with nothing to read answers the read that follows this look (a pass of the
        // door asks for the carrier, then for a byte); any other use of the line forgets it.
        idleSeen_ = ready >= 0 && (checks[0].revents & (POLLIN | POLLRDHUP | kGoneEvents)) == 0;
        if (ready > 0) {
            for (nfds_t i = 0; i < lineChecks; ++i) {
                if (checks[i].revents & kGoneEvents) hungUp_ = true;
            }
            if (isSocket_ && (checks[0].revents & POLLRDHUP)) hungUp_ = true;
            if (count > lineChecks && (checks[lineChecks].revents & POLLIN) &&
                signals_->HangupReceived()) {
                hungUp_ = true;
            }
        }
    }
    return hungUp_ || DcdAbsent();
}

bool PosixSerialPort::DcdAbsent() const {
    int status = 0;
    return modemLines_ && ::ioctl(readFd_, TIOCMGET, &status) == 0 && (status & TIOCM_CD) == 0;
}

// After a look for received data: the look itself found a hang-up, or the modem has dropped
// DCD. Cheaper than LineGone, which polls the line as well.
void PosixSerialPort::NoticeCarrier() {
    if (eventEnabled_ && open_ && (hungUp_ || DcdAbsent())) eventLatched_ = true;
}

bool PosixSerialPort::CarrierGone() {
    return LineGone();
}

bool PosixSerialPort::TakeCarrierEvent() {
    return std::exchange(eventLatched_, false);
}

int PosixSerialPort::ReadChar() {
    if (!open_) return 0;
    Fill();
    NoticeCarrier();
    if (head_ >= received_.size()) return 0;
    return static_cast<unsigned char>(received_[head_++]);
}

bool PosixSerialPort::DataWaiting() {
    if (!open_) return false;
    Fill();
    NoticeCarrier();
    return head_ < received_.size();
}

std::size_t PosixSerialPort::ReadBlock(char* into, std::size_t most) {
    if (!open_) return 0;
    Fill();
    NoticeCarrier();
    const std::size_t count = std::min(most, received_.size() - head_);
    std::memcpy(into, received_.data() + head_, count);
    head_ += count;
    return count;
}

void PosixSerialPort::FlushReceive() {
    if (!open_) return;
    idleSeen_ = quietSeen_ = false;
    received_.clear();
    head_ = 0;
    if (terminalFd_ == readFd_ && readFd_ >= 0) ::tcflush(readFd_, TCIFLUSH);
    // What the kernel holds beyond that (a socket, a pipe) is read and dropped.
    for (int i = 0; i < kMaxFlushReads && !hungUp_; ++i) {
        Fill();
        if (received_.empty()) break;
        received_.clear();
        head_ = 0;
    }
}

// Waits until the line takes bytes again; false when it has hung up meanwhile.
bool PosixSerialPort::WaitUntilWritable() {
    for (;;) {
        std::array<pollfd, 2> checks{};
        nfds_t count = 0;
        checks[count++] = {writeFd_, POLLOUT, 0};
        if (signals_ != nullptr) checks[count++] = {signals_->HangupDescriptor(), POLLIN, 0};
        const int ready = ::poll(checks.data(), count, kWriteCheckMs);
        if (ready < 0 && errno != EINTR) {
            hungUp_ = true;
            return false;
        }
        if (ready > 0) {
            if (checks[0].revents & kGoneEvents) {
                hungUp_ = true;
                return false;
            }
            if (count > 1 && (checks[1].revents & POLLIN) && signals_->HangupReceived()) {
                hungUp_ = true;
                return false;
            }
            if (checks[0].revents & POLLOUT) return true;
        }
        if (ready == 0 && LineGone()) return false;
    }
}

bool PosixSerialPort::WriteSome(std::string_view& bytes, std::size_t most) {
    const std::size_t count = std::min(bytes.size(), most);
    const ssize_t n = isSocket_ ? ::send(writeFd_, bytes.data(), count, MSG_DONTWAIT | MSG_NOSIGNAL)
                                : ::write(writeFd_, bytes.data(), count);
    idleSeen_ = quietSeen_ = false;
    if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (bytesPerSecond_ > 0) {
            const std::int64_t now = MonotonicNs();
            carriedByNs_ = std::max(carriedByNs_, now) +
                           n * 1'000'000'000LL / static_cast<std::int64_t>(bytesPerSecond_);
        }
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WaitUntilWritable();
    hungUp_ = true;  // EPIPE, EIO, ECONNRESET: the caller has gone
    return false;
}

std::size_t PosixSerialPort::Queued() const {
    const std::int64_t left = carriedByNs_ - MonotonicNs();
    std::size_t queued =
        left > 0 ? static_cast<std::size_t>(left * static_cast<std::int64_t>(bytesPerSecond_) /
                                            1'000'000'000LL)
                 : 0;
    int kernel = 0;
    if (writeFd_ == terminalFd_ && ::ioctl(writeFd_, TIOCOUTQ, &kernel) == 0 && kernel > 0)
        queued = std::max(queued, static_cast<std::size_t>(kernel));
    return queued;
}

bool PosixSerialPort::PauseWhileCarrying(std::size_t queued, std::size_t target) {
    const auto ms =
        static_cast<int>(std::max<std::size_t>(1, (queued - target) * 1000 / bytesPerSecond_));
    std::array<pollfd, 2> checks{};
    nfds_t count = 0;
    checks[count++] = {writeFd_, 0, 0};  // wakes only on a hang-up or an error
    if (signals_ != nullptr) checks[count++] = {signals_->HangupDescriptor(), POLLIN, 0};
    ::poll(checks.data(), count, ms);
    return !LineGone();
}

void PosixSerialPort::SendString(std::string_view bytes) {
    if (!open_ || bytes.empty()) return;
    const std::size_t block = OutputBlock();
    // No poll before writing: a write to a line that has hung up fails, and says so. Only a
    // modem's DCD can drop while the line still takes bytes.
    bool gone = hungUp_ || DcdAbsent();
    while (!gone && !bytes.empty()) {
        if (bytesPerSecond_ == 0) {
            gone = !WriteSome(bytes, bytes.size());
            continue;
        }
        // Paced: write while less than half the allowance waits, never past the allowance.
        const std::size_t queued = Queued();
        if (queued > block / 2) {
            gone = !PauseWhileCarrying(queued, block / 2);
        } else {
            gone = !WriteSome(bytes, block - queued);
        }
    }
    if (gone && eventEnabled_) eventLatched_ = true;
}

std::error_code ProbeTerminalDevice(const std::string& device) {
    const Descriptor fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return {errno, std::generic_category()};
    if (!::isatty(fd.Get())) return {ENOTTY, std::generic_category()};
    return {};
}

}  // namespace platform::posix
