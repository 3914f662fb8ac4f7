#pragma once
// The door's console published for salvia-console: a listening Unix-domain socket,
// node<N>.sock in the run folder, and the viewers attached to it (console_protocol.h).
//
// The server is a view of the console, sending the viewers what changed in the model at
// each Show, and a keyboard, giving the door the viewers' keys as local keys. It never waits
// for a viewer: every socket is non-blocking, and all of it is served from the door's one
// wait through PollDescriptor (an epoll set of the listening socket and the viewers); ReadKey
// and KeyWaiting take in new viewers and their keys and send what waits to be sent. A viewer
// whose backlog passes kMaxBacklog is sent nothing more until it has read what it has, and
// then the whole screen again. Only a peer of the door's own user (SO_PEERCRED) is served;
// any other is closed at once, as is one past kMaxViewers.
//
// Publish(node) makes the socket, mode 0600 in a folder of mode 0700 (run_folder.h). A stale
// socket that no door answers on is replaced. One on which an older door of this user still
// answers is taken over: the newest door of a node owns its name, since a host that gives the
// node to the next caller has forgotten the older door. The older socket is moved aside to the
// older door's own name (node<N>-<pid>.sock, never over another name) and the older door told
// with a Taken message; it goes on there, and tells its viewers. The socket goes when the
// server does, under whichever of its names it then has.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_protocol.h"
#include "platform/descriptor.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/posix/run_folder.h"

namespace platform::posix {

class ConsoleServer final : public ConsoleView, public Keyboard {
  public:
    static constexpr std::size_t kMaxBacklog = 16 * 1024;
    static constexpr std::size_t kMaxViewers = 16;
    static constexpr std::size_t kMaxKeys = 256;

    // A server that could not make its epoll set fails to Publish, and the door runs on.
    explicit ConsoleServer(RunFolder runFolder);
    explicit ConsoleServer(std::filesystem::path runFolder);
    ~ConsoleServer() override;
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    void Show(const ScreenModel& screen) override;
    void Beep() override;
    void Publish(int node) override;
    void ShowStatus(const NodeStatus& status) override;

    std::string ReadKey() override;
    bool KeyWaiting() override;
    bool InputBuffered() const override { return !keys_.empty(); }
    int PollDescriptor() const override { return epoll_.Get(); }

    // The published socket; empty until Publish succeeds. After a newer door took the node
    // over, the socket's own name.
    const std::filesystem::path& SocketPath() const { return socketPath_; }
    std::size_t Viewers() const { return viewers_.size(); }

  private:
    struct Viewer;

    void Serve();
    void Accept();
    void Welcome(Viewer& viewer);
    void Read(Viewer& viewer);
    void Send(Viewer& viewer, std::string_view frame);
    void Flush(Viewer& viewer);
    void Watch(Viewer& viewer, bool writable);
    void SendToAll(std::string_view frame);
    void CloseGone();
    void TakenOver();
    NodeStatus StatusShown() const;

    RunFolder runFolder_;
    std::filesystem::path socketPath_;
    unsigned long socketInode_ = 0;
    Descriptor epoll_;
    int epollError_ = 0;
    Descriptor listener_;
    int node_ = 0;
    std::vector<std::unique_ptr<Viewer>> viewers_;
    std::deque<std::string> keys_;
    const ScreenModel* screen_ = nullptr;  // the model last shown, for a viewer's welcome
    console_protocol::ScreenFrame shown_;
    NodeStatus status_;
    std::string takenNotice_;  // what the viewers are told once a newer door took the node
};

}  // namespace platform::posix
