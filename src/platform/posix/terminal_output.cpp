#include "platform/posix/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/monotonic.h"

namespace platform::posix {
namespace {

// Larger than anything ncurses writes at once (a whole screen, colours and all, is some
// tens of kilobytes): ncurses must never find its pipe full, since nothing would empty it.
constexpr int kPipeSize = 1024 * 1024;

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A description of the terminal of its own, opened by the terminal's name, that does not block.
Descriptor OwnDescription(int terminalFd) {
    char name[256];
    if (::ttyname_r(terminalFd, name, sizeof name) != 0) return Descriptor();
    return Descriptor(::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace

TerminalOutput::TerminalOutput(int terminalFd)
    : terminal_(::fcntl(terminalFd, F_DUPFD_CLOEXEC, 3)), writer_(OwnDescription(terminalFd)) {
    if (!terminal_) Fail("cannot use the console");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) Fail("cannot make the console's pipe");
    pipe_.Reset(ends[0]);
    ::fcntl(ends[1], F_SETPIPE_SZ, kPipeSize);  // the default 64 KB also holds a screen
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    stream_ = ::fdopen(ends[1], "w");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(ends[1]);
        errno = error;
        Fail("cannot make the console's pipe");
    }
}

TerminalOutput::~TerminalOutput() {
    std::fflush(stream_);
    Forward();  // one last try; what the terminal does not take now is dropped
    std::fclose(stream_);
}

void TerminalOutput::TakeFromPipe() {
    std::fflush(stream_);
    for (;;) {
        const ssize_t n =
            RetryOnInterrupt([&] { return ::read(pipe_.Get(), block_.get(), kBlockSize); });
        if (n <= 0) return;
        waiting_.append(block_.get(), static_cast<std::size_t>(n));
        // A pipe gives all it holds up to the size asked: a shorter read emptied it (nothing
        // writes meanwhile), and one more read would only say so.
        if (static_cast<std::size_t>(n) < kBlockSize) return;
    }
}

void TerminalOutput::Forward() {
    TakeFromPipe();
    WriteWaiting();
}

// A key's echo is one write from here, with no trip through the pipe.
void TerminalOutput::Send(std::string_view bytes) {
    if (gone_ || bytes.empty()) return;
    if (!waiting_.empty()) {
        waiting_.append(bytes);
        WriteWaiting();
        return;
    }
    const int fd = writer_ ? writer_.Get() : terminal_.Get();
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        gone_ = true;  // as in WriteWaiting
        return;
    }
    waiting_.append(bytes);  // what the terminal did not take now
}

void TerminalOutput::WriteWaiting() {
    const int fd = writer_ ? writer_.Get() : terminal_.Get();
    while (!waiting_.empty() && !gone_) {
        const ssize_t n =
            RetryOnInterrupt([&] { return ::write(fd, waiting_.data(), waiting_.size()); });
        if (n > 0) {
            waiting_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // the terminal is not reading: the rest waits
        } else {
            // Hung up (EIO), or closed: nothing will ever take these bytes.
            gone_ = true;
            waiting_.clear();
        }
    }
}

void TerminalOutput::Drain(int timeoutMs) {
    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    Forward();
    while (Behind() && !gone_) {
        const auto left = static_cast<int>(deadline - MonotonicMs());
        if (left <= 0) return;
        pollfd terminal{writer_ ? writer_.Get() : terminal_.Get(), POLLOUT, 0};
        ::poll(&terminal, 1, left);
        Forward();
    }
}

}  // namespace platform::posix
