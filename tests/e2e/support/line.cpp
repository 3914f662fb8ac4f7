/*
 * Opens the two ends of a line and drives the test's end of it. Bytes read from the near
 * descriptor go to the received log and the screen, and the screen's answers join the test's own
 * bytes in one pending queue that Flush writes out. The waits share one loop: check the condition,
 * then the deadline, then let PollGroup sleep until something happens and read the whole linked
 * group. Nothing here locks, so linked lines belong on one thread.
 */
#include "e2e/support/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reading stops after this much in one go, so that a program that never stops writing
// cannot keep a wait from reaching its deadline.
constexpr std::size_t kReadLimit = 1 << 20;

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The current flags are read first and kept, since the set command replaces the whole set.
void SetFlag(int fd, int getCommand, int setCommand, int flag, const char* what) {
    const int flags = ::fcntl(fd, getCommand);
    if (flags < 0 || ::fcntl(fd, setCommand, flags | flag) < 0) ThrowErrno(what);
}

void SetCloseOnExec(int fd) {
    SetFlag(fd, F_GETFD, F_SETFD, FD_CLOEXEC, "cannot set FD_CLOEXEC");
}
void SetNonBlocking(int fd) {
    SetFlag(fd, F_GETFL, F_SETFL, O_NONBLOCK, "cannot set O_NONBLOCK");
}

// Rounds up, so 0.4 ms left becomes a 1 ms sleep and not a busy loop of zero timeouts. A deadline
// already past gives 0, because poll() takes a negative timeout as no limit.
int TimeoutMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// Bytes as a C string literal would show them, for failure messages.
std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1B) {
            out += "\\e";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\\' || byte == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Room for a backslash, an x, two digits and the terminating NUL: byte 0x07 becomes
            // \x07. The unsigned cast above keeps bytes from 0x80 up at two digits.
            std::array<char, 5> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
            out += hex.data();
        }
    }
    return out;
}

}  // namespace

LineEnds OpenPtyPair(Size size) {
    int master = -1;
    int slave = -1;
    winsize window{};
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    if (::openpty(&master, &slave, nullptr, nullptr, &window) < 0) ThrowErrno("cannot open a pty");
    // Both descriptors get an owner before the calls below, which can throw.
    LineEnds ends{Descriptor(master), Descriptor(slave), {}};
    SetCloseOnExec(master);
    SetCloseOnExec(slave);
    // Only the master is non-blocking. The slave has its own file status flags, so the program
    // sees an ordinary blocking terminal.
    SetNonBlocking(master);
    std::array<char, 128> name{};
    if (::ptsname_r(master, name.data(), name.size()) != 0) ThrowErrno("cannot name the pty");
    ends.devicePath = name.data();
    return ends;
}

LineEnds OpenUnixSocketPair() {
    std::array<int, 2> sockets{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets.data()) < 0) {
        ThrowErrno("cannot make a socket pair");
    }
    LineEnds ends{Descriptor(sockets[0]), Descriptor(sockets[1]), {}};
    SetNonBlocking(ends.near.Get());
    return ends;
}

// Leaves the port at 0, so the kernel picks a free one; getsockname writes it back into the
// address that connect then uses. The backlog lets connect finish before accept4 is called, which
// is why one thread can do both ends.
LineEnds OpenTcpSocketPair() {
    Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) ThrowErrno("cannot make a TCP socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (::bind(listener.Get(), generic, sizeof address) < 0 || ::listen(listener.Get(), 1) < 0 ||
        ::getsockname(listener.Get(), generic, &length) < 0) {
        ThrowErrno("cannot listen on loopback");
    }
    Descriptor caller(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!caller || ::connect(caller.Get(), generic, sizeof address) < 0) {
        ThrowErrno("cannot connect on loopback");
    }
    Descriptor accepted(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!accepted) ThrowErrno("cannot accept on loopback");
    // The test sends keys one write at a time; each should leave at once, as a typist's do.
    const int on = 1;
    ::setsockopt(caller.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SetNonBlocking(caller.Get());
    return {std::move(caller), std::move(accepted), {}};
}

Line::Line(std::string name, LineEnds&& ends, Transport transport, LineOptions options)
    : name_(std::move(name)),
      near_(std::move(ends.near)),
      far_(std::move(ends.far)),
      devicePath_(std::move(ends.devicePath)),
      transport_(transport),
      replies_(options.replies),
      screen_(options.size, options.encoding) {}

// Removes this line from its peers' lists, so linked lines may be destroyed in any order without
// leaving a dangling pointer for Group to follow.
Line::~Line() {
    for (Line* peer : peers_)
        std::erase(peer->peers_, this);
}

void Line::Link(Line& other) {
    if (&other == this || std::ranges::find(peers_, &other) != peers_.end()) return;
    peers_.push_back(&other);
    other.peers_.push_back(this);
}

// Collects all lines reachable through links, this one first. The vector is both queue and visited
// set: if a process is linked to callers A and B, starting at A gives A, the process, then B. The
// outer loop uses an index because push_back may move the elements.
std::vector<Line*> Line::Group() {
    std::vector<Line*> group{this};
    for (std::size_t i = 0; i < group.size(); ++i) {
        for (Line* peer : group[i]->peers_) {
            if (std::ranges::find(group, peer) == group.end()) group.push_back(peer);
        }
    }
    return group;
}

void Line::Send(std::string_view bytes) {
    if (!near_) throw std::system_error(EBADF, std::generic_category(), name_ + " is hung up");
    // Joins the end of the queue, so an answer still waiting there goes out before these bytes.
    pending_.append(bytes);
    const Deadline deadline = Clock::now() + kDefaultTimeout;
    for (;;) {
        Flush();
        // Tested before the empty check, because a failed Flush also empties the queue and would
        // look like success.
        if (writeError_ != 0) {
            throw std::system_error(writeError_, std::generic_category(),
                                    "cannot send to " + name_);
        }
        if (pending_.empty()) return;
        // On a timeout the unsent bytes stay queued, and later polls of the group still try to
        // write them.
        if (Clock::now() >= deadline) {
            throw std::runtime_error(name_ + ": the program stopped reading; " +
                                     std::to_string(pending_.size()) + " bytes unsent");
        }
        // Reading goes on while the write waits: a program stuck writing its own output could
        // otherwise never get round to reading these bytes.
        PollGroup(deadline);
    }
}

void Line::SendKey(Key key, unsigned modifiers) {
    Send(screen_.KeyBytes(key, modifiers));
}

void Line::SendCharacter(char32_t character, unsigned modifiers) {
    Send(screen_.CharacterBytes(character, modifiers));
}

void Line::Pump() {
    // A deadline of now makes the poll timeout 0.
    PollGroup(Clock::now());
}

testing::AssertionResult Line::WaitForText(std::string_view text, Timeout timeout) {
    // The whole screen is searched, so text that was already there before the call matches at
    // once.
    return WaitFor(
        [text](const Terminal& screen) { return screen.Text().find(text) != std::string::npos; },
        "the text \"" + std::string(text) + "\"", timeout);
}

testing::AssertionResult Line::WaitFor(const std::function<bool(const Terminal&)>& done,
                                       std::string_view what, Timeout timeout) {
    const Deadline deadline = Clock::now() + timeout;
    Pump();
    for (;;) {
        // The condition comes before the end checks, so a program that prints the awaited text and
        // exits at once still passes. It also comes before the deadline, so a zero timeout still
        // gets one look.
        if (done(screen_)) return testing::AssertionSuccess();
        if (auto why = Stopped()) return Failure(what, *why);
        if (Clock::now() >= deadline) {
            return Failure(what, "timed out after " + std::to_string(timeout.count()) + " ms");
        }
        PollGroup(deadline);
    }
}

testing::AssertionResult Line::WaitForHangUp(Timeout timeout) {
    const Deadline deadline = Clock::now() + timeout;
    Pump();
    for (;;) {
        // Unlike WaitFor, this does not give up when a linked program ends; only the closing of
        // the line settles it.
        if (farEndClosed_) return testing::AssertionSuccess();
        if (!near_) return Failure("the far end to hang up", name_ + " is hung up at this end");
        if (Clock::now() >= deadline) {
            return Failure("the far end to hang up",
                           "timed out after " + std::to_string(timeout.count()) + " ms");
        }
        PollGroup(deadline);
    }
}

void Line::HangUp() {
    // Queued bytes are dropped with the line. The screen and the received log stay readable
    // afterwards.
    pending_.clear();
    near_.Reset();
    far_.Reset();
}

void Line::Resize(Size size) {
    // A socket carries no window size, so there only the screen changes. If the ioctl fails, the
    // exception leaves the screen at its old size.
    if (transport_ == Transport::Tty && near_) {
        winsize window{};
        window.ws_row = static_cast<unsigned short>(size.rows);
        window.ws_col = static_cast<unsigned short>(size.columns);
        if (::ioctl(near_.Get(), TIOCSWINSZ, &window) < 0) ThrowErrno("cannot resize " + name_);
    }
    screen_.Resize(size);
}

void Line::PollGroup(Deadline deadline) {
    const std::vector<Line*> group = Group();
    // Tells what the pollfd at the same index stands for, so the two vectors must grow together.
    struct Source {
        Line* line;
        bool end;
    };
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    for (Line* line : group) {
        // A line whose far end has closed is left out: poll() would report the hang-up at once
        // every time, and the waits would spin.
        if (line->near_ && !line->farEndClosed_) {
            const short in = line->reading_ ? POLLIN : 0;
            // Room to write is asked for only with bytes queued, since an idle line is nearly
            // always writable and would end each poll early.
            const short events = line->pending_.empty() ? in : static_cast<short>(in | POLLOUT);
            fds.push_back({line->near_.Get(), events, 0});
            sources.push_back({line, false});
        }
        // Watched only until the end is recorded, because the descriptor stays readable from then
        // on.
        if (!line->Ended() && line->EndDescriptor() >= 0) {
            fds.push_back({line->EndDescriptor(), POLLIN, 0});
            sources.push_back({line, true});
        }
    }
    // With nothing to watch, nothing can happen before the deadline: poll() just sleeps.
    const int ready = ::poll(fds.data(), fds.size(), TimeoutMs(deadline));
    // An interrupting signal counts as nothing ready; the callers loop and check their deadline
    // again.
    if (ready < 0 && errno != EINTR) ThrowErrno("poll");
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        Line* line = sources[i].line;
        if (sources[i].end) {
            line->end_ = line->NoteEnd();
        } else if ((fds[i].revents & POLLOUT) != 0) {
            line->Flush();
        }
    }
    // Reading comes after the ends are noted, so output written just before an exit reaches the
    // screen before the caller checks its condition. Lines are read whether or not poll() flagged
    // them, which costs one EAGAIN each.
    for (Line* line : group)
        line->ReadAvailable();
}

void Line::ReadAvailable() {
    if (!reading_) return;
    std::array<char, 4096> buffer{};
    std::size_t total = 0;
    // The limit is checked before each read, so the total can pass it by less than one buffer.
    while (near_ && total < kReadLimit) {
        const ssize_t count = ::read(near_.Get(), buffer.data(), buffer.size());
        if (count > 0) {
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
            total += bytes.size();
            received_.append(bytes);
            screen_.Feed(bytes);
            std::string answer = screen_.TakeOutput();
            if (replies_ == Replies::Answer && !answer.empty()) {
                // Answered inside the read loop, so a program that asks for the cursor position
                // need not wait for the next poll. What does not fit stays queued until there is
                // room.
                pending_ += answer;
                Flush();
            }
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // The usual way out: everything available has been read. It depends on the near end being
        // non-blocking.
        if (count < 0 && errno == EAGAIN) return;
        // End of file, or EIO (a pty with no slave open) or ECONNRESET: the far end is gone.
        farEndClosed_ = true;
        return;
    }
}

void Line::Flush() {
    while (!pending_.empty() && near_ && writeError_ == 0) {
        // Writing to a closed socket would raise SIGPIPE and kill the test; MSG_NOSIGNAL turns
        // that into an error. It works only with send(), which a pty does not accept.
        const ssize_t count =
            transport_ == Transport::Socket
                ? ::send(near_.Get(), pending_.data(), pending_.size(), MSG_NOSIGNAL)
                : ::write(near_.Get(), pending_.data(), pending_.size());
        if (count > 0) {
            // The kernel may take only part: with 10 bytes queued and 4 taken, the other 6 are
            // tried again.
            pending_.erase(0, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return;
        // A count of 0 is recorded as EIO, because writeError_ must be nonzero to end the loop and
        // make Send throw. It is not cleared again, so later sends fail too.
        writeError_ = count < 0 ? errno : EIO;
        farEndClosed_ = true;
        pending_.clear();
    }
}

// Says why waiting is pointless, or nothing while it may still help. The end of a program on one
// line stops waits on all lines linked to it, so a caller's wait fails early when the process
// behind it dies.
std::optional<std::string> Line::Stopped() {
    if (!near_) return name_ + " is hung up at this end";
    if (farEndClosed_) return "the far end closed " + name_;
    for (Line* line : Group()) {
        if (line->end_) return "the program on " + line->name_ + " ended (" + *line->end_ + ")";
    }
    return std::nullopt;
}

testing::AssertionResult Line::Failure(std::string_view what, std::string_view why) {
    constexpr std::size_t kTail = 240;
    std::string message = name_ + ": waited for " + std::string(what) + ": " + std::string(why);
    message += "\nreceived " + std::to_string(received_.size()) + " bytes";
    if (!received_.empty()) {
        // With 1000 bytes received the message shows those from offset 760 on; 240 or fewer are
        // shown whole.
        const std::size_t from = received_.size() > kTail ? received_.size() - kTail : 0;
        message += from > 0 ? ", the last " + std::to_string(kTail) + ": \"" : ": \"";
        message += Escaped(std::string_view(received_).substr(from)) + "\"";
    }
    message += "\n" + screen_.Dump();
    for (Line* line : Group()) {
        if (line != this) message += "\n" + line->name_ + ":\n" + line->screen_.Dump();
    }
    return testing::AssertionFailure() << message;
}

}  // namespace e2e
