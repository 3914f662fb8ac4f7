#pragma once
// A pseudo-terminal for tests of the real adapters: the master is the far end (the caller, or
// the terminal emulator), the slave what the door opens.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_pty {

class PtyPair {
  public:
    explicit PtyPair(int rows = 25, int columns = 80) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, &size) < 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        name_ = name;
    }
    ~PtyPair() {
        CloseMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    int Slave() const { return slave_; }
    const std::string& SlaveName() const { return name_; }

    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Makes the calling process the leader of a new session whose controlling terminal is the
    // slave, so that closing the master sends it the kernel's SIGHUP, as a terminal going away
    // does. For a child of a death test only: the test runner keeps its own session.
    bool BecomeControllingTerminal() const {
        return ::setsid() >= 0 && ::ioctl(slave_, TIOCSCTTY, 0) == 0;
    }

    void Resize(int rows, int columns) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // Writes bytes as typed at the far end and waits until the slave can read them all.
    void Type(const std::string& bytes) const {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write to the pty master failed");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int waiting = 0;
        while (::ioctl(slave_, FIONREAD, &waiting) == 0 &&
               waiting < static_cast<int>(bytes.size()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Reads what reaches the far end until count bytes have come, or quiet for quietMs.
    std::string Read(std::size_t count, int quietMs = 2000) const {
        return ReadFrom(master_, count, quietMs);
    }

    static std::string ReadFrom(int fd, std::size_t count, int quietMs) {
        std::string out;
        char buffer[4096];
        while (out.size() < count) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, quietMs) <= 0) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

}  // namespace testing_pty
