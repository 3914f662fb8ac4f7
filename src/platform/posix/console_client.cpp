/*
 * Finds running doors by the console sockets in their folders, and keeps a client's copy of a
 * door's screen, status and bell count. The constructor checks the socket file, connects and
 * checks the peer; Receive then takes whatever has arrived without blocking, and Apply acts on it
 * message by message. Listing attaches to all candidates first and only then waits for their
 * screens, so the doors prepare their answers side by side. A door that fails to attach or answer
 * is left out of a list, while a direct user of the constructor or WaitUntilShown gets a
 * std::system_error.
 */
#include "platform/posix/console_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/posix/monotonic.h"
#include "platform/posix/run_folder.h"

namespace platform::posix {
namespace {

namespace protocol = platform::console_protocol;

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A socket of a running door found in a board's folder, not yet asked for its status.
struct Candidate {
    RunningNode node;
    std::unique_ptr<ConsoleClient> client;
};

// Adds a door socket of folder's to candidates; sockets no door answers on are passed over.
void AddCandidates(const std::filesystem::path& folder, const std::string& board,
                   std::vector<Candidate>& candidates) {
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const auto name = ParseSocketName(entry.path().filename().string());
        if (!name) continue;
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0) continue;
        // since is the socket file's change time in nanoseconds, fine enough to order doors that
        // started within the same second.
        RunningNode node{.node = name->node,
                         .pid = name->pid,
                         .board = board,
                         .folder = folder,
                         .socket = entry.path(),
                         .since = status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec};
        try {
            candidates.push_back({std::move(node), std::make_unique<ConsoleClient>(entry.path())});
        } catch (const std::system_error&) {
            // A stale socket, or not one of this user's: not a running node.
        }
    }
}

// Every door is asked at once; one that is busy for long is left out this time. By board, then
// by node, the node's own door first and then those it took over from, newest first.
std::vector<RunningNode> Answering(std::vector<Candidate>& candidates) {
    // The doors are waited for in turn but share this deadline: if the first takes 400 ms, 600 ms
    // are left for the rest. Past it the timeout is 0, yet WaitUntilShown still reads once before
    // it looks at the clock, so a door whose answer has already arrived is listed even after a
    // slow one.
    const std::int64_t deadline = MonotonicMs() + 1000;
    std::vector<RunningNode> nodes;
    for (Candidate& candidate : candidates) {
        try {
            candidate.client->WaitUntilShown(
                std::chrono::milliseconds(std::max<std::int64_t>(0, deadline - MonotonicMs())));
            candidate.node.status = candidate.client->Status();
            nodes.push_back(std::move(candidate.node));
        } catch (const std::system_error&) {
        }
    }
    std::sort(nodes.begin(), nodes.end(), [](const RunningNode& a, const RunningNode& b) {
        // false sorts before true, so the socket without a pid leads its node, and the negated
        // time puts newer ones first. For one node, pid 0, pid 50 with since 100 and pid 60 with
        // since 200 come out as 0, 60, 50.
        const auto key = [](const RunningNode& n) {
            return std::make_tuple(n.folder.filename().string(), n.node, n.pid != 0, -n.since);
        };
        return key(a) < key(b);
    });
    return nodes;
}

// The link itself is looked at, not its target, so a dangling link counts as present and goes on
// to CheckRunFolder instead of passing for an empty list.
bool Exists(const std::filesystem::path& path) {
    std::error_code missing;
    return std::filesystem::exists(std::filesystem::symlink_status(path, missing));
}

}  // namespace

ConsoleClient::ConsoleClient(const std::filesystem::path& socket) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link to a socket is refused below as not being a
    // socket.
    if (::lstat(socket.c_str(), &status) < 0)
        Fail(errno, "no door publishes a console at " + socket.string());
    if (!S_ISSOCK(status.st_mode)) Fail(ENOTSOCK, socket.string() + " is not a door's console");
    if (status.st_uid != ::geteuid())
        Fail(EPERM, socket.string() + " belongs to user " + std::to_string(status.st_uid));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps room for the terminating null that the copy below includes.
    if (socket.native().size() >= sizeof address.sun_path)
        Fail(ENAMETOOLONG, socket.string() + " is too long a name for a socket");
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
    // The socket itself stays blocking; reads and sends ask for MSG_DONTWAIT call by call.
    socket_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_) Fail(errno, "cannot make a socket");
    if (::connect(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        const int error = errno;
        if (error == ECONNREFUSED)
            Fail(error, "no door answers on " + socket.string() + " (a door that is gone left it)");
        Fail(error, "cannot attach to " + socket.string());
    }
    // The earlier check was of the file's owner, by path; this one asks the kernel which user is
    // at the other end of the connection actually made.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket_.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) < 0 ||
        peer.uid != ::geteuid()) {
        Fail(EPERM, "the door behind " + socket.string() + " is not this user's");
    }
}

// Reads until the socket has nothing more, so one call catches up with everything that has
// arrived. The result is false once the connection is over, and stays false on later calls.
bool ConsoleClient::Receive() {
    std::array<char, 8192> bytes;
    while (open_) {
        const ssize_t n = ::recv(socket_.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (n > 0) {
            reader_.Feed({bytes.data(), static_cast<std::size_t>(n)});
            // One read may hold several messages or only part of one; reader_ keeps the remainder
            // for the next Feed. Testing open_ each time stops at the first message Apply refuses,
            // so none after it is applied.
            while (open_) {
                const auto message = reader_.Next();
                if (!message) break;
                open_ = Apply(*message);
            }
            if (reader_.Broken()) {
                error_ = "the door sent a message too long to be one";
                open_ = false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) error_ = std::strerror(errno);
        // An orderly close (n is 0) sets no error_, which is why WaitUntilShown has a text of its
        // own for an empty one.
        open_ = false;
    }
    return open_;
}

bool ConsoleClient::Apply(const protocol::Message& message) {
    const auto type = static_cast<protocol::Type>(message.type);
    // Nothing may touch the status or the screen before a greeting has been accepted, since only
    // that settles the protocol version and the screen's size.
    if (!greeted_ && type != protocol::Type::kHello) {
        error_ = "not a salvia console (no greeting)";
        return false;
    }
    switch (type) {
        case protocol::Type::kHello: {
            const auto hello = protocol::DecodeHello(message.payload);
            if (!hello) {
                error_ = "not a salvia console (its greeting is not one)";
                return false;
            }
            if (hello->version != protocol::kVersion || hello->rows != ScreenModel::kRows ||
                hello->columns != ScreenModel::kColumns) {
                error_ = "the door speaks console protocol " + std::to_string(hello->version) +
                         "; this salvia-console speaks " + std::to_string(protocol::kVersion);
                return false;
            }
            hello_ = *hello;
            greeted_ = true;
            return true;
        }
        case protocol::Type::kStatus: {
            const auto status = protocol::DecodeStatus(message.payload);
            if (!status) {
                error_ = "the door sent a status that is not one";
                return false;
            }
            status_ = *status;
            return true;
        }
        case protocol::Type::kSnapshot:
            // shown_ follows the latest snapshot: one that cannot be applied clears it and ends
            // the connection.
            shown_ = protocol::ApplySnapshot(message.payload, screen_);
            if (!shown_) error_ = "the door sent a screen that is not one";
            return shown_;
        case protocol::Type::kUpdate:
            if (protocol::ApplyUpdate(message.payload, screen_)) return true;
            error_ = "the door sent a change of screen that is not one";
            return false;
        case protocol::Type::kBell:
            ++bells_;
            return true;
        default:
            return true;  // a later version's message
    }
}

void ConsoleClient::WaitUntilShown(std::chrono::milliseconds timeout) {
    const std::int64_t deadline = MonotonicMs() + timeout.count();
    while (!Shown()) {
        if (!Receive()) {
            Fail(EPROTO, error_.empty() ? "the door closed the connection" : error_);
        }
        // Receive may just have brought the snapshot; without this second test the loop would
        // sleep in poll for a message that need not come.
        if (Shown()) break;
        const std::int64_t left = deadline - MonotonicMs();
        if (left <= 0) Fail(ETIMEDOUT, "the door did not answer");
        // The result of poll is not needed: whatever ended it, the loop reads again without
        // blocking and then checks the deadline.
        pollfd ready{socket_.Get(), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left));
    }
}

int ConsoleClient::TakeBells() {
    // Reading the count also clears it, so each bell is reported once; bells rung between two
    // calls add up.
    return std::exchange(bells_, 0);
}

void ConsoleClient::SendKey(std::string_view key) {
    const std::string frame = protocol::EncodeKey(key);
    // MSG_NOSIGNAL makes a send to a closed connection fail instead of raising SIGPIPE, which
    // would by default end the program. The loss is left for Receive to notice.
    if (frame.empty() || !open_) return;
    // A key is a few bytes; a door that has not read the last few hundred has no room for it.
    ::send(socket_.Get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::string RunningNode::Name() const {
    // Node 2 is "2" without a pid, and "2-4711" with pid 4711.
    return pid == 0 ? std::to_string(node) : std::to_string(node) + "-" + std::to_string(pid);
}

std::vector<RunningNode> ListRunningNodes(const std::filesystem::path& folder) {
    if (!Exists(folder)) return {};
    // An exception from this check reaches the caller, whereas ListBoardsNodes skips a subfolder
    // that fails it.
    CheckRunFolder(folder);
    std::vector<Candidate> candidates;
    AddCandidates(folder, BoardName(folder.filename().string()), candidates);
    return Answering(candidates);
}

std::vector<RunningNode> ListBoardsNodes(const std::filesystem::path& top) {
    if (!Exists(top)) return {};
    CheckRunFolder(top);
    std::vector<Candidate> candidates;
    AddCandidates(top, BoardName(top.filename().string()), candidates);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(top, ignored)) {
        // is_directory follows links, so a link to a folder has to be ruled out separately.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
        try {
            CheckRunFolder(entry.path());
        } catch (const std::system_error&) {
            continue;  // not a folder a door of this user's would publish in
        }
        AddCandidates(entry.path(), BoardName(entry.path().filename().string()), candidates);
    }
    // Asked once for all folders together, so the wait does not grow with the number of boards.
    std::vector<RunningNode> nodes = Answering(candidates);
    // Boards whose door directories share a name are told apart by their folders' names.
    for (RunningNode& node : nodes) {
        // Both names are worked out from the folders rather than read from board, which earlier
        // passes of this loop may have replaced; otherwise the second of two boards sharing a name
        // would no longer find its match.
        const bool shared = std::any_of(nodes.begin(), nodes.end(), [&](const RunningNode& other) {
            return other.folder != node.folder && BoardName(other.folder.filename().string()) ==
                                                      BoardName(node.folder.filename().string());
        });
        if (shared) node.board = node.folder.filename().string();
    }
    return nodes;
}

}  // namespace platform::posix
