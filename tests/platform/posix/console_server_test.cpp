// The console server on real sockets: what a viewer is sent, what it may send, who may
// attach, and how the socket's name is taken and given back.

#include "platform/posix/console_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/console_protocol.h"
#include "platform/local_console.h"
#include "support/temp_directory.h"

namespace {

namespace protocol = platform::console_protocol;
using platform::posix::ConsoleServer;

int Connect(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A viewer as salvia-console is one, on the protocol alone.
class TestViewer {
  public:
    explicit TestViewer(const std::filesystem::path& path) : fd_(Connect(path)) {}
    ~TestViewer() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Reads and applies what the door sent, while it comes within waitMs. False once the
    // door has closed the connection.
    bool Take(ConsoleServer& server, int waitMs = 200) {
        char bytes[8192];
        for (;;) {
            server.KeyWaiting();  // the door's wait, served
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) <= 0) return true;
            const ssize_t n = ::read(fd_, bytes, sizeof bytes);
            if (n <= 0) return false;
            received += static_cast<std::size_t>(n);
            reader_.Feed({bytes, static_cast<std::size_t>(n)});
            while (auto m = reader_.Next())
                Apply(*m);
            EXPECT_FALSE(reader_.Broken());
        }
    }

    void Type(std::string_view key) const {
        const std::string frame = protocol::EncodeKey(key);
        ASSERT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    }

    std::optional<protocol::Hello> hello;
    platform::NodeStatus status;
    protocol::ScreenFrame screen;
    int snapshots = 0;
    int bells = 0;
    std::size_t received = 0;

  private:
    void Apply(const protocol::Message& m) {
        switch (static_cast<protocol::Type>(m.type)) {
            case protocol::Type::kHello:
                hello = protocol::DecodeHello(m.payload);
                break;
            case protocol::Type::kStatus:
                status = protocol::DecodeStatus(m.payload).value_or(platform::NodeStatus{});
                break;
            case protocol::Type::kSnapshot:
                ++snapshots;
                EXPECT_TRUE(protocol::ApplySnapshot(m.payload, screen));
                break;
            case protocol::Type::kUpdate:
                EXPECT_TRUE(protocol::ApplyUpdate(m.payload, screen));
                break;
            case protocol::Type::kBell:
                ++bells;
                break;
            default:
                break;
        }
    }

    int fd_;
    protocol::FrameReader reader_;
};

class ConsoleServerTest : public testing::Test {
  protected:
    testing_support::TempDirectory top_{"salvia-server-test"};
    std::filesystem::path folder_ = top_ / "run";
};

TEST_F(ConsoleServerTest, AViewerSeesTheScreenAndTheStatusAndItsKeysComeBack) {
    platform::LocalConsole console;
    ConsoleServer server(folder_);
    console.AddView(server);
    console.Write("Your choice: ");
    console.Present();
    console.Publish(3);
    console.SetStatus({.node = 3, .caller = "MARY ANN SMITH", .activity = "Main menu"});
    EXPECT_EQ(server.SocketPath(), folder_ / "node3.sock");

    TestViewer viewer(server.SocketPath());
    ASSERT_TRUE(viewer.Connected());
    ASSERT_TRUE(viewer.Take(server));
    ASSERT_TRUE(viewer.hello);
    EXPECT_EQ(viewer.hello->node, 3);
    EXPECT_EQ(viewer.hello->version, protocol::kVersion);
    EXPECT_EQ(viewer.status.caller, "MARY ANN SMITH");
    EXPECT_EQ(viewer.status.activity, "Main menu");
    EXPECT_EQ(viewer.screen, protocol::ScreenFrame::Of(console.Screen()));

    console.Write("a");
    console.Screen().ClearRow(25, 0x70);
    console.Present();
    console.Beep();
    ASSERT_TRUE(viewer.Take(server));
    EXPECT_EQ(viewer.screen, protocol::ScreenFrame::Of(console.Screen()));
    EXPECT_EQ(viewer.snapshots, 1);  // the rest came as updates
    EXPECT_EQ(viewer.bells, 1);

    // A key wakes the door's wait and comes out as a local key.
    pollfd wait{server.PollDescriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&wait, 1, 0), 0);
    viewer.Type(std::string("\0\x50", 2));
    viewer.Type("x");
    EXPECT_EQ(::poll(&wait, 1, 2000), 1);
    EXPECT_EQ(server.ReadKey(), std::string("\0\x50", 2));
    EXPECT_TRUE(server.InputBuffered());
    EXPECT_EQ(server.ReadKey(), "x");
    EXPECT_EQ(server.ReadKey(), "");
    EXPECT_EQ(::poll(&wait, 1, 0), 0);  // nothing left to serve: the wait may sleep
}

TEST_F(ConsoleServerTest, TheSocketIsTheUsersAloneAndGoesWithTheDoor) {
    {
        ConsoleServer server(folder_);
        server.Publish(7);
        struct stat status {};
        ASSERT_EQ(::lstat(server.SocketPath().c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        ASSERT_EQ(::stat(folder_.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(status.st_uid, ::geteuid());
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "node7.sock"));
}

TEST_F(ConsoleServerTest, AStaleSocketIsReplacedALiveOneIsNot) {
    std::filesystem::create_directory(folder_);
    ::chmod(folder_.c_str(), 0700);
    {
        // What a door that was killed leaves: a socket nobody listens on.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder_ / "node2.sock").c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    ConsoleServer first(folder_);
    first.Publish(2);
    EXPECT_EQ(first.SocketPath(), folder_ / "node2.sock");

    ConsoleServer second(folder_);
    try {
        second.Publish(2);
        ADD_FAILURE() << "a live socket was taken over";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find("a running door publishes node 2 already"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(second.SocketPath(), "");
    TestViewer viewer(folder_ / "node2.sock");  // the first door still answers on it
    ASSERT_TRUE(viewer.Take(first));
    ASSERT_TRUE(viewer.hello);

    std::ofstream(folder_ / "node4.sock") << "not a socket";
    ConsoleServer third(folder_);
    EXPECT_THROW(third.Publish(4), std::system_error);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "node4.sock"));  // left alone
}

// An older door of node 2 in a process of its own, as a host that forgot it leaves it: it serves
// its console until told to end, and reports each name its socket has.
class OlderDoor {
  public:
    explicit OlderDoor(const std::filesystem::path& folder) {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) < 0 || ::pipe(fromChild) < 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            Serve(folder, toChild[0], fromChild[1]);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        end_ = toChild[1];
        names_ = fromChild[0];
    }
    ~OlderDoor() { End(); }

    pid_t Pid() const { return pid_; }

    // The next name its socket has, as it says (a bound generous enough for a loaded machine
    // and the sanitizers: the door in the child sees the takeover on its next look).
    std::string NextName() {
        std::string name;
        char c = 0;
        pollfd ready{names_, POLLIN, 0};
        while (::poll(&ready, 1, 10000) > 0 && ::read(names_, &c, 1) == 1 && c != '\n')
            name += c;
        return name;
    }

    void End() {
        if (pid_ <= 0) return;
        ::close(end_);
        ::close(names_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    static void Serve(const std::filesystem::path& folder, int end, int names) {
        ConsoleServer door(folder);
        door.Publish(2);
        door.ShowStatus({.node = 2, .caller = "MARY ANN SMITH"});
        std::string shown;
        for (;;) {
            if (door.SocketPath().string() != shown) {
                shown = door.SocketPath().string();
                const std::string line = shown + "\n";
                if (::write(names, line.data(), line.size()) < 0) return;
            }
            pollfd ready[2] = {{end, POLLIN, 0}, {door.PollDescriptor(), POLLIN, 0}};
            ::poll(ready, 2, 50);
            if (ready[0].revents != 0) return;
            door.KeyWaiting();
        }
    }

    pid_t pid_ = -1;
    int end_ = -1;
    int names_ = -1;
};

TEST_F(ConsoleServerTest, ANewerDoorTakesTheNodeOverAndTheOlderGoesOnUnderItsOwnName) {
    OlderDoor older(folder_);
    ASSERT_EQ(older.NextName(), (folder_ / "node2.sock").string());
    TestViewer oldViewer(folder_ / "node2.sock");
    ConsoleServer newer(folder_);
    ASSERT_TRUE(oldViewer.Take(newer));
    EXPECT_EQ(oldViewer.status.caller, "MARY ANN SMITH");

    newer.Publish(2);
    newer.ShowStatus({.node = 2, .caller = "ZOE PARK"});
    EXPECT_EQ(newer.SocketPath(), folder_ / "node2.sock");
    const std::string aside = "node2-" + std::to_string(older.Pid()) + ".sock";
    EXPECT_EQ(older.NextName(), (folder_ / aside).string());
    ASSERT_TRUE(oldViewer.Take(newer, 1000));  // the older door's notice, from its own process
    EXPECT_EQ(oldViewer.status.caller, "MARY ANN SMITH");
    EXPECT_EQ(oldViewer.status.notice,
              "A newer door has node 2; this one is now 2-" + std::to_string(older.Pid()));

    // The node's name reaches the newer door, the older door's own name the older.
    TestViewer toNewer(folder_ / "node2.sock");
    ASSERT_TRUE(toNewer.Take(newer));
    EXPECT_EQ(toNewer.status.caller, "ZOE PARK");
    EXPECT_EQ(toNewer.status.notice, "");
    TestViewer toOlder(folder_ / aside);
    ASSERT_TRUE(toOlder.Take(newer));
    EXPECT_EQ(toOlder.status.caller, "MARY ANN SMITH");

    // A viewer that says the door was taken over changes nothing while its socket is its own.
    const std::string taken = protocol::EncodeTaken();
    ASSERT_EQ(::write(toNewer.Descriptor(), taken.data(), taken.size()),
              static_cast<ssize_t>(taken.size()));
    ASSERT_TRUE(toNewer.Take(newer));
    EXPECT_EQ(newer.SocketPath(), folder_ / "node2.sock");
    EXPECT_EQ(toNewer.status.notice, "");

    // Each door's socket goes with it, under the name it has then.
    older.End();
    EXPECT_FALSE(std::filesystem::exists(folder_ / aside));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "node2.sock"));
}

TEST_F(ConsoleServerTest, AViewerThatFallsBehindGetsTheWholeScreenAgain) {
    platform::LocalConsole console;
    ConsoleServer server(folder_);
    console.AddView(server);
    server.Publish(1);
    TestViewer slow(server.SocketPath());
    TestViewer quick(server.SocketPath());
    ASSERT_TRUE(quick.Take(server));
    // The slow viewer reads nothing while the door draws screen after screen; the door goes
    // on regardless.
    std::size_t drawn = 0;
    for (int i = 0; i < 400; ++i) {
        for (int row = 1; row <= 25; ++row)
            console.Screen().ClearRow(row, static_cast<std::uint8_t>(i % 128));
        console.Present();
        drawn += 4000;
        ASSERT_TRUE(quick.Take(server, 0));
    }
    ASSERT_TRUE(quick.Take(server));
    EXPECT_EQ(quick.screen, protocol::ScreenFrame::Of(console.Screen()));
    ASSERT_TRUE(slow.Take(server));
    EXPECT_EQ(slow.screen, protocol::ScreenFrame::Of(console.Screen()));
    EXPECT_GE(slow.snapshots, 2);         // caught up by a fresh screen
    EXPECT_LT(slow.received, drawn / 2);  // not by a queue of what it missed
    EXPECT_EQ(server.Viewers(), 2u);
}

TEST_F(ConsoleServerTest, AViewerThatGoesOrBreaksTheProtocolIsDropped) {
    platform::LocalConsole console;
    ConsoleServer server(folder_);
    console.AddView(server);
    server.Publish(1);
    {
        TestViewer gone(server.SocketPath());
        ASSERT_TRUE(gone.Take(server));
    }
    TestViewer rude(server.SocketPath());
    ASSERT_TRUE(rude.Take(server));
    EXPECT_EQ(server.Viewers(), 1u);
    const std::string oversized("K\xff\xff", 3);
    ASSERT_EQ(::write(rude.Descriptor(), oversized.data(), oversized.size()), 3);
    EXPECT_FALSE(rude.Take(server, 2000));  // the door closed it
    EXPECT_EQ(server.Viewers(), 0u);
    console.Write("on");
    console.Present();  // and the door goes on
}

// A door out of descriptors cannot take the viewer that waits; its wait must not wake for
// that viewer again and again, and once descriptors are free the viewer is taken. Run in a
// child, whose lowered limit ends with it.
TEST_F(ConsoleServerTest, OutOfDescriptorsAcceptingPausesInsteadOfWakingEveryWait) {
    const pid_t child = ::fork();
    if (child == 0) {
        ConsoleServer server(folder_);
        server.Publish(1);
        TestViewer viewer(server.SocketPath());  // queued in the kernel, not yet accepted
        if (!viewer.Connected()) ::_exit(10);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlimit usual = limit;
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        limit.rlim_cur = static_cast<rlim_t>(lowestFree);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(11);

        server.KeyWaiting();  // the accept fails with EMFILE
        if (server.Viewers() != 0) ::_exit(12);
        const int look = server.LookIntervalMs();
        if (look <= 0 || look > ConsoleServer::kAcceptPauseMs) ::_exit(13);
        // The door's waits in the pause: not one ends early for the viewer.
        int wakes = 0;
        for (int wait = 0; wait < 5; ++wait) {
            pollfd ready{server.PollDescriptor(), POLLIN, 0};
            wakes += ::poll(&ready, 1, 50);
            server.KeyWaiting();
        }
        if (wakes != 0) ::_exit(14);

        if (::setrlimit(RLIMIT_NOFILE, &usual) != 0) ::_exit(15);
        // The wait's look interval ends it when the pause is over; the next pass accepts.
        for (int wait = 0; wait < 10 && server.Viewers() == 0; ++wait) {
            pollfd ready{server.PollDescriptor(), POLLIN, 0};
            ::poll(&ready, 1, std::max(server.LookIntervalMs(), 1));
            server.KeyWaiting();
        }
        if (server.Viewers() != 1 || server.LookIntervalMs() != 0) ::_exit(16);
        ::_exit(viewer.Take(server) && viewer.hello ? 0 : 17);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 12-13: no pause; 14: the waits woke; 16-17: the viewer never taken afterwards.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ConsoleServerTest, AnotherUserCannotAttach) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    ConsoleServer server(folder_);
    server.Publish(1);
    const auto asNobody = [&](bool openTheFolder) {
        if (openTheFolder) {
            // As if the sysop had opened the folder and the socket to everyone: the door
            // itself still refuses a peer that is not its user.
            ::chmod(top_.Path().c_str(), 0755);
            ::chmod(folder_.c_str(), 0755);
            ::chmod(server.SocketPath().c_str(), 0666);
        }
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const int fd = Connect(server.SocketPath());
            if (fd < 0) ::_exit(errno == EACCES ? 0 : 4);
            char byte;
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, 5000);
            ::_exit(::read(fd, &byte, 1) == 0 ? 1 : 2);  // 1: closed without a word
        }
        // The door serves its wait meanwhile.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(child, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            server.KeyWaiting();
            ::usleep(1000);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(asNobody(false), 0);  // the folder keeps them out
    EXPECT_EQ(asNobody(true), 1);   // SO_PEERCRED does
    EXPECT_EQ(server.Viewers(), 0u);
}

}  // namespace
