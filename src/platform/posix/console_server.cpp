#include "platform/posix/console_server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <system_error>

#include "platform/posix/monotonic.h"
#include "platform/posix/run_folder.h"

namespace platform::posix {
namespace {

namespace protocol = platform::console_protocol;

// The kernel's own buffer for a viewer: a few screens, so that one that stops reading is
// found behind soon instead of being fed stale screens later.
constexpr int kSocketBuffer = 32 * 1024;
constexpr std::size_t kReadBlock = 4096;
// Blocks read from one viewer per wake, so that one typing without end cannot hold the door.
constexpr int kReadsPerWake = 4;
// Connections taken per wake, so that a listener whose accepts keep failing cannot hold the
// door either.
constexpr std::size_t kAcceptsPerWake = ConsoleServer::kMaxViewers + 4;

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

sockaddr_un AddressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Room is needed for the terminating NUL too, hence >=. Publish calls this before it makes a
    // socket, so a name that is too long leaves nothing to undo.
    if (path.native().size() >= sizeof address.sun_path) {
        Fail(ENAMETOOLONG, "console socket " + path.string() + " has a name too long for a socket" +
                               "; choose a shorter RUN_DIR");
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

// Who answers on a socket that is there already.
struct Answer {
    enum class Kind { kNobody, kDoor, kUnknown } kind = Kind::kUnknown;
    pid_t pid = 0;
    Descriptor connection;  // to the door that answers
};

// Connecting tells: a socket nobody listens on refuses. A door of this user that answers is
// named by its process; one whose backlog is full, or that is not this user's, or whose
// process cannot be seen from here, is a door that cannot be taken over.
Answer WhoAnswers(const sockaddr_un& address) {
    Answer answer;
    answer.connection.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!answer.connection) return answer;  // cannot tell: never take the name over
    if (::connect(answer.connection.Get(), reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) < 0) {
        if (errno != EAGAIN && errno != EINPROGRESS) answer.kind = Answer::Kind::kNobody;
        return answer;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(answer.connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
        peer.uid == ::geteuid() && peer.pid > 0 && peer.pid != ::getpid()) {
        answer.kind = Answer::Kind::kDoor;
        answer.pid = peer.pid;
    }
    return answer;
}

// Removes the socket at path when it is still the one with this inode.
bool RemoveIfOurs(const std::filesystem::path& path, unsigned long inode) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || status.st_ino != inode) return false;
    ::unlink(path.c_str());
    return true;
}

}  // namespace

struct ConsoleServer::Viewer {
    Descriptor socket;
    std::string out;
    // Bytes of out already written to the socket. With 10000 bytes in out and 4000 sent, the
    // backlog is 6000.
    std::size_t sent = 0;
    bool behind = false;    // sent nothing more until it has read what it has
    bool writable = false;  // watched for room to write
    bool gone = false;
    protocol::FrameReader in;

    std::size_t Backlog() const { return out.size() - sent; }
};

ConsoleServer::ConsoleServer(RunFolder runFolder) : runFolder_(std::move(runFolder)) {
    epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
    epollError_ = epoll_ ? 0 : errno;
}

ConsoleServer::ConsoleServer(std::filesystem::path runFolder)
    : ConsoleServer(RunFolder{std::move(runFolder), {}}) {}

ConsoleServer::~ConsoleServer() {
    if (!listener_) return;
    // Removed only while it is still the socket this door made; a newer door that took the
    // node over may have moved it aside without this door having read its message yet.
    if (!RemoveIfOurs(socketPath_, socketInode_))
        RemoveIfOurs(TakenOverSocketPath(runFolder_.path, node_, ::getpid()), socketInode_);
}

void ConsoleServer::Publish(int node) {
    if (listener_) return;
    if (!epoll_) Fail(epollError_, "cannot watch the console's viewers");
    MakeRunFolder(runFolder_);
    const std::filesystem::path path = NodeSocketPath(runFolder_.path, node);
    const sockaddr_un address = AddressOf(path);
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener) Fail(errno, "cannot make the console socket");
    const auto failed = [&](int error, const std::string& why) {
        Fail(error, "console socket " + path.string() + ": " + why);
    };
    const auto bindIt = [&] {
        return ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    };
    if (bindIt() < 0) {
        if (errno != EADDRINUSE) failed(errno, "cannot be made");
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && !S_ISSOCK(status.st_mode))
            failed(EEXIST, "the name is taken by something that is not a socket; remove it");
        Answer answer = WhoAnswers(address);
        if (answer.kind == Answer::Kind::kUnknown) {
            failed(EADDRINUSE, "a running door publishes node " + std::to_string(node) +
                                   " already and cannot be asked to give it up");
        }
        if (answer.kind == Answer::Kind::kDoor) {
            // The older door goes on under its own name, and is told so.
            const std::filesystem::path aside =
                TakenOverSocketPath(runFolder_.path, node, answer.pid);
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) <
                    0 &&
                errno != ENOENT) {
                failed(errno, "the older door of node " + std::to_string(node) +
                                  " cannot be moved aside to " + aside.string());
            }
            const std::string taken = protocol::EncodeTaken();
            ::send(answer.connection.Get(), taken.data(), taken.size(),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        } else if (::unlink(path.c_str()) < 0 && errno != ENOENT) {
            // A door that is gone left it: it is replaced.
            failed(errno, "cannot be replaced");
        }
        if (bindIt() < 0) failed(errno, "cannot be made");
    }
    struct stat status {};
    if (::chmod(path.c_str(), 0600) < 0 || ::lstat(path.c_str(), &status) < 0) {
        const int error = errno;
        ::unlink(path.c_str());
        failed(error, "cannot be given mode 0600");
    }
    if (status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0600) {
        ::unlink(path.c_str());
        failed(EPERM, "is not this user's alone");
    }
    if (::listen(listener.Get(), 16) < 0) {
        const int error = errno;
        ::unlink(path.c_str());
        failed(error, "cannot listen");
    }
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = listener.Get();
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, listener.Get(), &watch) < 0) {
        const int error = errno;
        ::unlink(path.c_str());
        failed(error, "cannot be watched");
    }
    listener_ = std::move(listener);
    socketPath_ = path;
    socketInode_ = status.st_ino;
    node_ = node;
}

void ConsoleServer::Show(const ScreenModel& screen) {
    // Only the address is kept, and a later Welcome reads through it, so the model must outlive
    // its use here.
    screen_ = &screen;
    // With no viewer there is nothing to compare or encode (a door's every key comes here); the
    // first viewer to come is welcomed with the screen as it is then.
    if (viewers_.empty()) return;
    // Runs before the comparison. A viewer welcomed or caught up in it is sent shown_, and the
    // update that follows takes it to the new frame like the others. It may also close the last
    // viewer, hence the second test.
    Serve();
    const protocol::ScreenFrame frame = protocol::ScreenFrame::Of(screen);
    if (!viewers_.empty()) {
        const std::string update = protocol::EncodeUpdate(shown_, frame);
        if (!update.empty()) SendToAll(update);
    }
    // Replaced only after the update is encoded and sent, since the update is the difference from
    // the old frame.
    shown_ = frame;
    CloseGone();
}

void ConsoleServer::Beep() {
    // A viewer that is behind misses the bell: catching up brings it the status and the screen
    // only.
    SendToAll(protocol::EncodeBell());
    CloseGone();
}

void ConsoleServer::ShowStatus(const NodeStatus& status) {
    status_ = status;
    SendToAll(protocol::EncodeStatus(StatusShown()));
    CloseGone();
}

std::string ConsoleServer::ReadKey() {
    Serve();
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

// Serves the sockets first, so it can accept and close viewers; InputBuffered looks at the queue
// alone.
bool ConsoleServer::KeyWaiting() {
    Serve();
    return !keys_.empty();
}

void ConsoleServer::Serve() {
    if (acceptResumesAtMs_ != 0 && MonotonicMs() >= acceptResumesAtMs_) ResumeAccepting();
    std::array<epoll_event, kMaxViewers + 1> events{};
    const int ready = ::epoll_wait(epoll_.Get(), events.data(), static_cast<int>(events.size()), 0);
    for (int i = 0; i < ready; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        if (fd == listener_.Get()) {
            Accept();
            continue;
        }
        const auto it = std::find_if(viewers_.begin(), viewers_.end(), [&](const auto& viewer) {
            return viewer->socket.Get() == fd;
        });
        if (it == viewers_.end()) continue;
        const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
        if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) Read(**it);
        if ((what & EPOLLOUT) != 0) Flush(**it);
    }
    CloseGone();
}

void ConsoleServer::Accept() {
    for (std::size_t attempt = 0; attempt < kAcceptsPerWake; ++attempt) {
        Descriptor socket(
            ::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // no one else waits
            if (errno == EMFILE || errno == ENFILE) return PauseAccepting();
            continue;  // that connection alone is lost (aborted by its viewer, ...)
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) < 0 ||
            peer.uid != ::geteuid() || viewers_.size() >= kMaxViewers) {
            continue;  // closed as it goes
        }
        ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = socket.Get();
        if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, socket.Get(), &watch) < 0) continue;
        auto viewer = std::make_unique<Viewer>();
        viewer->socket = std::move(socket);
        viewers_.push_back(std::move(viewer));
        // A newer door's Taken message comes on a connection closed at once: it is read
        // before a welcome sent to a peer that is gone marks the connection broken.
        Read(*viewers_.back());
        Welcome(*viewers_.back());
    }
}

// Out of descriptors: the connection stays queued in the kernel, and the listener, still
// readable, would end every wait at once. It is left out of the wait until the pause is over.
void ConsoleServer::PauseAccepting() {
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, listener_.Get(), nullptr) < 0) return;
    acceptResumesAtMs_ = std::max<std::int64_t>(MonotonicMs() + kAcceptPauseMs, 1);
}

void ConsoleServer::ResumeAccepting() {
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = listener_.Get();
    // Should even that fail for want of memory, the next pause's end tries again.
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, listener_.Get(), &watch) < 0) {
        acceptResumesAtMs_ = MonotonicMs() + kAcceptPauseMs;
        return;
    }
    acceptResumesAtMs_ = 0;
}

int ConsoleServer::LookIntervalMs() const {
    if (acceptResumesAtMs_ == 0) return 0;
    return static_cast<int>(
        std::clamp<std::int64_t>(acceptResumesAtMs_ - MonotonicMs(), 1, kAcceptPauseMs));
}

void ConsoleServer::Welcome(Viewer& viewer) {
    // While no one watched, the screen was not followed.
    if (viewers_.size() == 1 && screen_ != nullptr) shown_ = protocol::ScreenFrame::Of(*screen_);
    Send(viewer, protocol::EncodeHello(node_));
    Send(viewer, protocol::EncodeStatus(StatusShown()));
    Send(viewer, protocol::EncodeSnapshot(shown_));
}

void ConsoleServer::Read(Viewer& viewer) {
    std::array<char, kReadBlock> bytes;
    for (int reads = 0; reads < kReadsPerWake; ++reads) {
        const ssize_t n = ::read(viewer.socket.Get(), bytes.data(), bytes.size());
        if (n > 0) {
            viewer.in.Feed({bytes.data(), static_cast<std::size_t>(n)});
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) viewer.gone = true;
        break;
    }
    while (auto message = viewer.in.Next()) {
        if (message->type == static_cast<char>(protocol::Type::kTaken)) TakenOver();
        if (message->type != static_cast<char>(protocol::Type::kKey)) continue;
        const auto key = protocol::DecodeKey(message->payload);
        if (!key) {
            viewer.gone = true;
            return;
        }
        if (keys_.size() < kMaxKeys) keys_.push_back(*key);
    }
    if (viewer.in.Broken()) viewer.gone = true;
}

// The limit is tested before appending, so frames are never cut: with 16000 bytes waiting, a frame
// of 4000 is still taken, and the next one finds 20000 if none were sent and marks the viewer
// behind. From then on frames are skipped while Flush works off the rest.
void ConsoleServer::Send(Viewer& viewer, std::string_view frame) {
    if (viewer.gone || viewer.behind) return;
    if (viewer.Backlog() > kMaxBacklog) {
        viewer.behind = true;
        return;
    }
    viewer.out.append(frame);
    Flush(viewer);
}

void ConsoleServer::Flush(Viewer& viewer) {
    while (!viewer.gone) {
        if (viewer.Backlog() == 0) {
            viewer.out.clear();
            viewer.sent = 0;
            if (!viewer.behind) break;
            // Caught up at last: the whole screen again, never what it missed.
            viewer.behind = false;
            viewer.out = protocol::EncodeStatus(StatusShown()) + protocol::EncodeSnapshot(shown_);
        }
        const ssize_t n = ::send(viewer.socket.Get(), viewer.out.data() + viewer.sent,
                                 viewer.Backlog(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            viewer.sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        viewer.gone = true;
    }
    if (!viewer.gone) Watch(viewer, viewer.Backlog() > 0);
}

void ConsoleServer::Watch(Viewer& viewer, bool writable) {
    if (writable == viewer.writable) return;
    epoll_event watch{};
    // EPOLL_CTL_MOD replaces the whole event set, so EPOLLIN has to be named again.
    watch.events = EPOLLIN | (writable ? EPOLLOUT : 0u);
    watch.data.fd = viewer.socket.Get();
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, viewer.socket.Get(), &watch) == 0)
        viewer.writable = writable;
}

void ConsoleServer::SendToAll(std::string_view frame) {
    // Send may mark a viewer gone but never removes it, so the loop stays valid; the callers run
    // CloseGone afterwards.
    for (const auto& viewer : viewers_)
        Send(*viewer, frame);
}

NodeStatus ConsoleServer::StatusShown() const {
    NodeStatus shown = status_;
    if (!takenNotice_.empty()) shown.notice = takenNotice_;
    return shown;
}

// Only the socket's own state is believed: a Taken message from a door that did not move this
// socket changes nothing.
void ConsoleServer::TakenOver() {
    struct stat status {};
    if (!listener_ ||
        (::lstat(socketPath_.c_str(), &status) == 0 && status.st_ino == socketInode_)) {
        return;
    }
    const std::filesystem::path aside = TakenOverSocketPath(runFolder_.path, node_, ::getpid());
    const std::string node = std::to_string(node_);
    if (::lstat(aside.c_str(), &status) == 0 && status.st_ino == socketInode_) {
        socketPath_ = aside;
        takenNotice_ = "A newer door has node " + node + "; this one is now " + node + "-" +
                       std::to_string(::getpid());
    } else {
        takenNotice_ = "A newer door has node " + node + "; this one cannot be attached";
    }
    SendToAll(protocol::EncodeStatus(StatusShown()));
}

void ConsoleServer::CloseGone() {
    std::erase_if(viewers_, [&](const std::unique_ptr<Viewer>& viewer) {
        if (!viewer->gone) return false;
        // What it sent before it went is still read: a newer door's Taken message can come after
        // the connection was accepted and read once, on a connection that closed before the
        // welcome went out.
        Read(*viewer);
        ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, viewer->socket.Get(), nullptr);
        return true;  // and its socket closed with it
    });
}

}  // namespace platform::posix
