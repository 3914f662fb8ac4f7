#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/descriptor.h"
#include "platform/posix/connect_back_line.h"
#include "platform/posix/handed_over_line.h"
#include "platform/posix/monotonic.h"
#include "platform/posix/serial_line.h"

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

// The slave side of a Unix 98 pty (majors 136-143), whose reader's catch-ups wake its writers.
bool IsPtySlave(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) < 0 || !S_ISCHR(status.st_mode)) return false;
    const unsigned int kind = major(status.st_rdev);
    return kind >= 136 && kind <= 143;
}

}  // namespace

PosixSerialPort::~PosixSerialPort() {
    ClosePort();
}

std::uint16_t PosixSerialPort::OpenPort(const PortRequest& request) {
    ClosePort();
    hungUp_ = false;
    idleSeen_ = quietSeen_ = readySeen_ = false;
    eventLatched_ = false;
    std::uint16_t answer = 0;
    if (!request.connectTo.empty()) {
        line_.emplace(OpenConnectBackLine(request.connectTo, kConnectTimeoutMs));
    } else if (request.fossil) {
        // One the BBS never handed over is a setting to mend, not a caller who has gone.
        if (request.descriptor < 0 || ::fcntl(request.descriptor, F_GETFD) < 0) {
            Fail(EBADF, "the handed-over line FOSSIL_FD=" + std::to_string(request.descriptor) +
                            " is not an open descriptor");
        }
        std::optional<OpenedLine> line = OpenHandedOverLine(request, request.descriptor);
        if (!line) return 0;
        line_.emplace(std::move(*line));
        answer = kFossilSignature;
    } else {
        line_.emplace(OpenSerialLine(request));
    }
    // A serial port's own speed is the line's; a line without modem lines has a speed only
    // when told.
    std::size_t bytesPerSecond = LineBytesPerSecond(request.lineSpeed);
    if (bytesPerSecond == 0) bytesPerSecond = LineBytesPerSecond(line_->bitsPerSecond);
    // Where the speed is not known, a socket's queue shows how fast the line takes bytes; a
    // pty's shows nothing, and a pipe has none to ask.
    if (bytesPerSecond > 0 || line_->isSocket) {
        pacer_.emplace(bytesPerSecond);
    } else if (WatchCatchUps()) {
        catchUpPacer_.emplace();
    }
    WatchForPolling();
    return answer;
}

// With a SignalGuard, a wait on the port must also end on SIGHUP; one epoll descriptor holds
// both, and the output descriptor where it is another (stdout as a pipe: its reader going
// shows there as an error, which the set reports without being asked). A descriptor epoll
// refuses (a regular file) is polled as it is.
void PosixSerialPort::WatchForPolling() {
    outputWatched_ = line_->writeFd == line_->readFd;
    if (signals_ == nullptr) return;
    if (signals_->TerminalHungUp()) hungUp_ = true;
    Descriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll) return;
    epoll_event line{};
    line.events = EPOLLIN | EPOLLRDHUP;
    epoll_event hangup{};
    hangup.events = EPOLLIN;
    if (::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, line_->readFd, &line) == 0 &&
        ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, signals_->SignalDescriptor(), &hangup) == 0) {
        epoll_event output{};  // no events asked for: only an error or a hang-up
        if (!outputWatched_)
            outputWatched_ = ::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, line_->writeFd, &output) == 0;
        epoll_ = std::move(epoll);
    }
}

int PosixSerialPort::LookIntervalMs() const {
    if (!line_) return 0;
    return line_->modemLines || !outputWatched_ ? kPolledLookMs : 0;
}

bool PosixSerialPort::WatchCatchUps() {
    if (!IsPtySlave(line_->writeFd)) return false;
    Descriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll) return false;
    // Edge-triggered, so that every wake-up of the writers is seen, not only a change from
    // full to writable.
    epoll_event output{};
    output.events = EPOLLOUT | EPOLLET;
    if (::epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, line_->writeFd, &output) != 0) return false;
    catchUps_ = std::move(epoll);
    catchUpsWatched_ = false;
    return true;
}

std::size_t PosixSerialPort::OutputBlock() const {
    if (pacer_) return pacer_->Block();
    if (catchUpPacer_) return catchUpPacer_->Block();
    return kUnpacedBlock;
}

void PosixSerialPort::ClosePort() {
    if (!line_) return;
    epoll_.Reset();
    catchUps_.Reset();
    line_.reset();
    outputWatched_ = false;
    pacer_.reset();
    catchUpPacer_.reset();
    received_.clear();
    head_ = 0;
}

int PosixSerialPort::PollDescriptor() const {
    if (!line_) return -1;
    return epoll_ ? epoll_.Get() : line_->readFd;
}

void PosixSerialPort::Fill() {
    if (!line_ || hungUp_ || head_ < received_.size()) return;
    // The look at the line just before found nothing to read: no read to find it again.
    if (std::exchange(idleSeen_, false)) return;
    readySeen_ = false;  // what the wait saw is taken now
    received_.clear();
    head_ = 0;
    std::array<char, kReadChunk> chunk;
    const ssize_t n = line_->isSocket
                          ? ::recv(line_->readFd, chunk.data(), chunk.size(), MSG_DONTWAIT)
                          : ::read(line_->readFd, chunk.data(), chunk.size());
    if (n > 0) {
        received_.assign(chunk.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || !TransientError(errno)) {
        hungUp_ = true;  // end of file, EIO of a hung-up tty, ECONNRESET ...
    }
}

void PosixSerialPort::NoteQuiet() {
    if (!line_ || line_->writeFd != line_->readFd)
        return;  // stdout's reader going shows on no wait
    quietSeen_ = true;
    idleSeen_ = true;
}

void PosixSerialPort::NoteReadable() {
    if (!line_ || line_->isSocket || line_->writeFd != line_->readFd) return;
    readySeen_ = true;
}

bool PosixSerialPort::LineGone() {
    if (!line_) return false;
    if (std::exchange(quietSeen_, false)) return hungUp_ || DcdAbsent();
    if (std::exchange(readySeen_, false)) {
        if (!epoll_) return hungUp_ || DcdAbsent();
        if (signals_->QuietSinceTheWait()) {
            Fill();  // input, or the end of the line's file (EIO, EOF): hung up
            return hungUp_ || DcdAbsent();
        }
    }
    if (!hungUp_) {
        std::array<pollfd, 3> checks{};
        nfds_t count = 0;
        checks[count++] = {line_->readFd, static_cast<short>(POLLIN | POLLRDHUP), 0};
        if (line_->writeFd != line_->readFd) checks[count++] = {line_->writeFd, POLLOUT, 0};
        const nfds_t lineChecks = count;
        if (signals_ != nullptr) checks[count++] = {signals_->SignalDescriptor(), POLLIN, 0};
        const int ready = ::poll(checks.data(), count, 0);
        // A line with nothing to read answers the read that follows this look (a pass of the
        // door asks for the carrier, then for a byte); any other use of the line forgets it.
        idleSeen_ = ready >= 0 && (checks[0].revents & (POLLIN | POLLRDHUP | kGoneEvents)) == 0;
        if (ready > 0) {
            for (nfds_t i = 0; i < lineChecks; ++i) {
                if (checks[i].revents & kGoneEvents) hungUp_ = true;
            }
            if (line_->isSocket && (checks[0].revents & POLLRDHUP)) hungUp_ = true;
            if (count > lineChecks && (checks[lineChecks].revents & POLLIN) &&
                signals_->TerminalHungUp()) {
                hungUp_ = true;
            }
        }
    }
    return hungUp_ || DcdAbsent();
}

bool PosixSerialPort::DcdAbsent() const {
    int status = 0;
    return line_ && line_->modemLines && ::ioctl(line_->readFd, TIOCMGET, &status) == 0 &&
           (status & TIOCM_CD) == 0;
}

// After a look for received data: the look itself found a hang-up, or the modem has dropped
// DCD. Cheaper than LineGone, which polls the line as well.
void PosixSerialPort::NoticeCarrier() {
    if (eventEnabled_ && line_ && (hungUp_ || DcdAbsent())) eventLatched_ = true;
}

bool PosixSerialPort::CarrierGone() {
    return LineGone();
}

bool PosixSerialPort::TakeCarrierEvent() {
    return std::exchange(eventLatched_, false);
}

int PosixSerialPort::ReadChar() {
    if (!line_) return 0;
    Fill();
    NoticeCarrier();
    if (head_ >= received_.size()) return 0;
    return static_cast<unsigned char>(received_[head_++]);
}

bool PosixSerialPort::DataWaiting() {
    if (!line_) return false;
    Fill();
    NoticeCarrier();
    return head_ < received_.size();
}

std::size_t PosixSerialPort::ReadBlock(char* into, std::size_t most) {
    if (!line_) return 0;
    Fill();
    NoticeCarrier();
    const std::size_t count = std::min(most, received_.size() - head_);
    std::memcpy(into, received_.data() + head_, count);
    head_ += count;
    return count;
}

void PosixSerialPort::FlushReceive() {
    if (!line_) return;
    idleSeen_ = quietSeen_ = readySeen_ = false;
    received_.clear();
    head_ = 0;
    if (line_->TerminalFd() == line_->readFd && line_->readFd >= 0)
        ::tcflush(line_->readFd, TCIFLUSH);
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
        checks[count++] = {line_->writeFd, POLLOUT, 0};
        if (signals_ != nullptr) checks[count++] = {signals_->SignalDescriptor(), POLLIN, 0};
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
            if (count > 1 && (checks[1].revents & POLLIN) && signals_->TerminalHungUp()) {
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
    const ssize_t n = line_->isSocket
                          ? ::send(line_->writeFd, bytes.data(), count, MSG_DONTWAIT | MSG_NOSIGNAL)
                          : ::write(line_->writeFd, bytes.data(), count);
    idleSeen_ = quietSeen_ = readySeen_ = false;
    if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WaitUntilWritable();
    hungUp_ = true;  // EPIPE, EIO, ECONNRESET: the caller has gone
    return false;
}

// A terminal's queue is TIOCOUTQ (a pty's is always empty: its driver keeps no count), a
// socket's SIOCOUTQ: unsent and unacknowledged bytes on TCP, the
// buffers the peer has not read yet on a Unix socket.
std::size_t PosixSerialPort::KernelQueue() const {
    int queued = 0;
    unsigned long request = 0;
    if (line_->isSocket) {
        request = SIOCOUTQ;
    } else if (line_->writeFd == line_->TerminalFd()) {
        request = TIOCOUTQ;
    }
    if (request == 0 || ::ioctl(line_->writeFd, request, &queued) < 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
}

bool PosixSerialPort::PauseFor(std::int64_t ns) {
    std::array<pollfd, 2> checks{};
    nfds_t count = 0;
    checks[count++] = {line_->writeFd, 0, 0};  // wakes only on a hang-up or an error
    if (signals_ != nullptr) checks[count++] = {signals_->SignalDescriptor(), POLLIN, 0};
    const timespec wait{.tv_sec = ns / 1'000'000'000, .tv_nsec = ns % 1'000'000'000};
    ::ppoll(checks.data(), count, &wait, nullptr);
    return !LineGone();
}

void PosixSerialPort::SendString(std::string_view bytes) {
    if (!line_ || bytes.empty()) return;
    // No poll before writing: a write to a line that has hung up fails, and says so. Only a
    // modem's DCD can drop while the line still takes bytes.
    bool gone = hungUp_ || DcdAbsent();
    if (gone) {
    } else if (pacer_) {
        gone = !SendPacedByQueue(bytes);
    } else if (catchUpPacer_) {
        gone = !SendPacedByCatchUps(bytes);
    } else {
        while (!gone && !bytes.empty())
            gone = !WriteSome(bytes, bytes.size());
    }
    if (gone && eventEnabled_) eventLatched_ = true;
}

bool PosixSerialPort::SendPacedByQueue(std::string_view bytes) {
    bool gone = false;
    while (!gone && !bytes.empty()) {
        // At a known speed a socket's count is left out: a Unix socket counts the buffers it
        // holds, not bytes, and what the speed says is queued is the better measure there.
        const bool counted = !line_->isSocket || pacer_->Learning();
        const std::size_t queued = counted ? KernelQueue() : 0;
        const LinePacer::Step step = pacer_->Next(MonotonicNs(), queued);
        if (step.write == 0) {
            gone = !PauseFor(step.waitNs);
            continue;
        }
        const std::size_t left = bytes.size();
        gone = !WriteSome(bytes, step.write);
        if (bytes.size() < left) {
            const std::size_t after = pacer_->Learning() ? KernelQueue() : 0;
            pacer_->Wrote(MonotonicNs(), left - bytes.size(), queued, after);
        } else {
            pacer_->Waited(MonotonicNs());  // the line was full
        }
    }
    return !gone;
}

bool PosixSerialPort::TakeCatchUp() {
    epoll_event event{};
    return ::epoll_wait(catchUps_.Get(), &event, 1, 0) > 0 && (event.events & EPOLLOUT) != 0;
}

bool PosixSerialPort::AwaitCatchUp(std::int64_t ns) {
    std::array<pollfd, 3> checks{};
    nfds_t count = 0;
    checks[count++] = {catchUps_.Get(), POLLIN, 0};
    checks[count++] = {line_->writeFd, 0, 0};  // wakes only on a hang-up or an error
    if (signals_ != nullptr) checks[count++] = {signals_->SignalDescriptor(), POLLIN, 0};
    const timespec wait{.tv_sec = ns / 1'000'000'000, .tv_nsec = ns % 1'000'000'000};
    const int ready = ::ppoll(checks.data(), count, &wait, nullptr);
    if (ready > 0 && (checks[0].revents & POLLIN) && TakeCatchUp()) {
        catchUpPacer_->CaughtUp(MonotonicNs());
        if (ready == 1) return true;
    }
    return !LineGone();
}

// Every write wakes the pty's writers itself, the port included: where the next step waits for
// the reader, that wake-up is taken at once, so that the next one seen is the reader's. One that
// comes between the write and the take is lost with it; the pacer's patience covers that.
bool PosixSerialPort::SendPacedByCatchUps(std::string_view bytes) {
    CatchUpPacer& pacer = *catchUpPacer_;
    while (!bytes.empty()) {
        if (catchUpsWatched_ && TakeCatchUp()) pacer.CaughtUp(MonotonicNs());
        const CatchUpPacer::Step step = pacer.Next(MonotonicNs());
        if (step.write == 0) {
            if (!AwaitCatchUp(step.waitNs)) return false;
            continue;
        }
        const std::size_t asked = std::min(bytes.size(), step.write);
        const ssize_t n = ::write(line_->writeFd, bytes.data(), asked);
        idleSeen_ = quietSeen_ = readySeen_ = false;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 && !(n < 0 && TransientError(errno))) {
            hungUp_ = true;  // EIO: the caller has gone
            return false;
        }
        const std::int64_t now = MonotonicNs();
        const std::size_t written = n > 0 ? static_cast<std::size_t>(n) : 0;
        bytes.remove_prefix(written);
        pacer.Wrote(now, written);
        const bool full = written < asked;
        if (full) pacer.Held(now);
        catchUpsWatched_ = pacer.AwaitsCatchUp();
        if (catchUpsWatched_) TakeCatchUp();
        if (full && !WaitUntilWritable()) return false;
    }
    return true;
}

}  // namespace platform::posix
