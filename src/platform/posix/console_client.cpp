/*
 * Attaches to a door's console over a Unix-domain socket and keeps a local copy of its greeting,
 * status, screen and bells. The constructor checks the socket file and the peer before returning,
 * so a constructed client is connected to a process of the same user. Receive then drains the
 * socket into the frame reader and hands each complete message to Apply, which updates the copy or
 * ends the connection. WaitUntilShown repeats that until a greeting and a snapshot have arrived.
 * ListRunningNodes runs the same steps over each socket in a folder.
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
#include <charconv>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/posix/monotonic.h"
#include "platform/posix/run_folder.h"

namespace platform::posix {
namespace {

namespace protocol = platform::console_protocol;

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The node number of a name node<N>.sock, or -1.
int NodeOf(const std::string& name) {
    constexpr std::string_view kPrefix = "node";
    constexpr std::string_view kSuffix = ".sock";
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
        return -1;
    }
    // For "node12.sock" the 11 characters less 4 of prefix and 5 of suffix leave the two
    // characters "12".
    const std::string_view digits(name.data() + kPrefix.size(),
                                  name.size() - kPrefix.size() - kSuffix.size());
    int node = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
    // Requiring the parse to end at the last character refuses "node1x.sock"; a number too large
    // for an int is refused through the error code.
    if (error != std::errc() || end != digits.data() + digits.size()) return -1;
    return node;
}

}  // namespace

ConsoleClient::ConsoleClient(const std::filesystem::path& socket) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link placed at this name fails the socket test
    // below instead of leading elsewhere.
    if (::lstat(socket.c_str(), &status) < 0)
        Fail(errno, "no door publishes a console at " + socket.string());
    if (!S_ISSOCK(status.st_mode)) Fail(ENOTSOCK, socket.string() + " is not a door's console");
    if (status.st_uid != ::geteuid())
        Fail(EPERM, socket.string() + " belongs to user " + std::to_string(status.st_uid));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= because the copy below also needs room for the terminating NUL: a path
    // exactly as long as sun_path does not fit.
    if (socket.native().size() >= sizeof address.sun_path)
        Fail(ENAMETOOLONG, socket.string() + " is too long a name for a socket");
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
    socket_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_) Fail(errno, "cannot make a socket");
    if (::connect(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        // Kept before the messages are built, since building a string may change errno.
        const int error = errno;
        if (error == ECONNREFUSED)
            Fail(error, "no door answers on " + socket.string() + " (a door that is gone left it)");
        Fail(error, "cannot attach to " + socket.string());
    }
    // The owner of the file tells who made the name; the peer credentials tell which user's
    // process is listening behind it. Both must match.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket_.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) < 0 ||
        peer.uid != ::geteuid()) {
        Fail(EPERM, "the door behind " + socket.string() + " is not this user's");
    }
}

// Reads until the socket has nothing more. The socket itself is blocking, so MSG_DONTWAIT on each
// recv is what keeps this from waiting. Once open_ is false it stays false, and later calls return
// at once.
bool ConsoleClient::Receive() {
    std::array<char, 8192> bytes;
    while (open_) {
        const ssize_t n = ::recv(socket_.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (n > 0) {
            reader_.Feed({bytes.data(), static_cast<std::size_t>(n)});
            // One read may hold several messages or part of one. The loop stops at the first
            // message Apply refuses, so nothing after it changes the state.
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
        // A recv of 0 also arrives here, with error_ left empty; that is how an orderly close is
        // told from a failure.
        open_ = false;
    }
    return open_;
}

// Returns whether the connection may go on; on false it has set error_. Until a valid greeting has
// come, any other message type ends the connection.
bool ConsoleClient::Apply(const protocol::Message& message) {
    const auto type = static_cast<protocol::Type>(message.type);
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
            // The size is compared as well as the version, because snapshots and updates are
            // applied to a screen of the local dimensions.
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
            // Each snapshot sets shown_ anew, so a bad one also takes back an earlier Shown().
            shown_ = protocol::ApplySnapshot(message.payload, screen_);
            if (!shown_) error_ = "the door sent a screen that is not one";
            return shown_;
        case protocol::Type::kUpdate:
            // An update is a change to the frame already held in screen_, so updates must be
            // applied in the order they arrive.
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

// Receive runs before the time is checked, so even a timeout of 0 takes in what has already
// arrived.
void ConsoleClient::WaitUntilShown(std::chrono::milliseconds timeout) {
    const std::int64_t deadline = MonotonicMs() + timeout.count();
    while (!Shown()) {
        if (!Receive()) {
            Fail(EPROTO, error_.empty() ? "the door closed the connection" : error_);
        }
        if (Shown()) break;
        const std::int64_t left = deadline - MonotonicMs();
        if (left <= 0) Fail(ETIMEDOUT, "the door did not answer");
        // The result of poll is not needed: after data, a signal or a timeout the loop calls
        // Receive again and then looks at the deadline.
        pollfd ready{socket_.Get(), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left));
    }
}

int ConsoleClient::TakeBells() {
    // Reading and resetting go together: after three bells the first call returns 3 and the next
    // 0.
    return std::exchange(bells_, 0);
}

void ConsoleClient::SendKey(std::string_view key) {
    const std::string frame = protocol::EncodeKey(key);
    // Nothing is sent for a key that has no encoding or after the connection has ended. The result
    // of the send below is ignored; Receive is where a closed connection is noticed, and
    // MSG_NOSIGNAL keeps it from raising SIGPIPE here.
    if (frame.empty() || !open_) return;
    // A key is a few bytes; a door that has not read the last few hundred has no room for it.
    ::send(socket_.Get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::vector<RunningNode> ListRunningNodes(const std::filesystem::path& folder) {
    std::error_code missing;
    // Tested before CheckRunFolder, which would otherwise be asked about a folder that does not
    // exist. symlink_status makes a dangling link count as existing, so it goes on to the check.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, missing))) return {};
    CheckRunFolder(folder);
    struct Candidate {
        int node;
        std::filesystem::path socket;
        // Held by pointer because a ConsoleClient can be neither copied nor moved, while the
        // vector moves its elements as it grows.
        std::unique_ptr<ConsoleClient> client;
    };
    std::vector<Candidate> candidates;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const int node = NodeOf(entry.path().filename().string());
        if (node < 0) continue;
        try {
            candidates.push_back(
                {node, entry.path(), std::make_unique<ConsoleClient>(entry.path())});
        } catch (const std::system_error&) {
            // A stale socket, or not one of this user's: not a running node.
        }
    }
    // Every door is asked at once; one that is busy for long is left out this time.
    const std::int64_t deadline = MonotonicMs() + 1000;
    std::vector<RunningNode> nodes;
    for (Candidate& candidate : candidates) {
        try {
            // The deadline is shared: if the first door takes 700 ms, the next has 300 left. Past
            // it the wait is 0, which still counts a door whose answer is already in the socket.
            candidate.client->WaitUntilShown(
                std::chrono::milliseconds(std::max<std::int64_t>(0, deadline - MonotonicMs())));
            // The server's welcome sends the status before the snapshot, so a client that is shown
            // already has it.
            nodes.push_back({candidate.node, candidate.socket, candidate.client->Status()});
        } catch (const std::system_error&) {
        }
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const RunningNode& a, const RunningNode& b) { return a.node < b.node; });
    return nodes;
}

}  // namespace platform::posix
