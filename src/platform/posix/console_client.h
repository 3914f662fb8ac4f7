#pragma once
// salvia-console's end of a door's published console (console_protocol.h): the connection,
// the door's greeting, its status and its screen as the door last sent them, and the keys
// sent back. The viewer trusts a door no more than the door trusts it: the run folder must be
// the user's own (run_folder.h), the socket and the peer behind it (SO_PEERCRED) the same
// user's, and the greeting a salvia console of this protocol version.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_protocol.h"
#include "platform/descriptor.h"
#include "platform/local_console.h"

namespace platform::posix {

class ConsoleClient {
  public:
    // Connects. Throws std::system_error saying what is wrong: no door answers (a stale
    // socket), a socket or a peer of another user.
    explicit ConsoleClient(const std::filesystem::path& socket);
    ConsoleClient(const ConsoleClient&) = delete;
    ConsoleClient& operator=(const ConsoleClient&) = delete;

    // Polled for what the door sends.
    int PollDescriptor() const { return socket_.Get(); }

    // Takes in whatever the door has sent, without waiting. False once the connection has
    // ended (the door closed it, or broke the protocol: Error() says which).
    bool Receive();

    // Waits until the door has greeted and sent its screen, at most timeout. Throws
    // std::system_error when it does not: not a salvia console, another protocol version, a
    // door that closed or did not answer.
    void WaitUntilShown(std::chrono::milliseconds timeout);
    bool Shown() const { return greeted_ && shown_; }

    const console_protocol::Hello& Greeting() const { return hello_; }
    const NodeStatus& Status() const { return status_; }
    const console_protocol::ScreenFrame& Screen() const { return screen_; }
    // Bells the door rang since the last call.
    int TakeBells();
    // What ended the connection; empty while it lasts, or when the door closed it.
    const std::string& Error() const { return error_; }

    // Sends a key (platform/keyboard.h form). A key the door has no room for is dropped.
    void SendKey(std::string_view key);

  private:
    bool Apply(const console_protocol::Message& message);

    platform::Descriptor socket_;
    bool open_ = true;
    bool greeted_ = false;
    bool shown_ = false;
    console_protocol::FrameReader reader_;
    console_protocol::Hello hello_;
    NodeStatus status_;
    console_protocol::ScreenFrame screen_;
    int bells_ = 0;
    std::string error_;
};

// One running node of a run folder.
struct RunningNode {
    int node = 0;
    pid_t pid = 0;      // of a door a newer one took the node over from; else 0
    std::string board;  // the board's name (run_folder.h)
    std::filesystem::path folder;
    std::filesystem::path socket;
    long long since = 0;  // when the socket got its name, in ns: the newer, the later
    NodeStatus status{};

    // How the sysop names it: "3", or "3-4242" for a door taken over from.
    std::string Name() const;
};

// The nodes whose doors answer in folder: by node, and of one node the node's own door first,
// then those a newer door took it over from, newest first. Sockets no door answers on are left
// out (and left alone), and a folder no door has made yet has none. Throws std::system_error
// when the folder is not one to trust.
std::vector<RunningNode> ListRunningNodes(const std::filesystem::path& folder);

// The same of top (the user's folder of every board's, or one RUN_DIR names) and of every
// board's folder in it, by board. Board folders not to trust are passed over. Boards whose
// names are the same are named by their folders.
std::vector<RunningNode> ListBoardsNodes(const std::filesystem::path& top);

}  // namespace platform::posix
