#pragma once
// An open caller's line as the code that opened it leaves it: the descriptors it is read from
// and written to, what kind of line it is, and what the session must give back when it lets
// the line go (a terminal's settings, a descriptor's blocking mode, a descriptor the door
// opened itself). Each kind of line has its opener beside this file: the serial line
// (serial_line.h), a descriptor the BBS handed over (handed_over_line.h) and a connection
// back to the BBS (connect_back_line.h).

#include <termios.h>

#include <optional>
#include <vector>

#include "platform/descriptor.h"
#include "platform/serial_port.h"

namespace platform::posix {

class OpenedLine {
  public:
    OpenedLine() = default;
    ~OpenedLine() { GiveBack(); }
    OpenedLine(OpenedLine&& other) noexcept;
    OpenedLine& operator=(OpenedLine&&) = delete;
    OpenedLine(const OpenedLine&) = delete;
    OpenedLine& operator=(const OpenedLine&) = delete;

    int readFd = -1;
    int writeFd = -1;
    bool isSocket = false;
    LineKind kind = LineKind::kOther;
    // The line has modem lines (TIOCMGET works): a serial port, whose DCD is its carrier.
    bool modemLines = false;
    // A serial port's own speed in bits per second; 0 where the line's settings say nothing
    // of its speed (a pty's termios speed is only a number).
    int bitsPerSecond = 0;
    // The terminal the session has put in raw mode, or -1.
    int TerminalFd() const { return terminalFd_; }

    // Keeps fd, a descriptor the door opened itself, to close it with the line.
    void Own(Descriptor fd) { owned_ = std::move(fd); }
    // Puts the terminal fd in the session's mode; restore goes back when the line is let go.
    // False when the terminal refuses, which leaves it in its mode.
    bool TakeTerminal(int fd, const termios& session, const termios& restore);
    // Makes fd non-blocking for the session.
    void MakeNonBlocking(int fd);

  private:
    struct SavedFlags {
        int fd;
        int flags;
    };

    // Settings go back at once: waiting for output to drain could hang on a dead line, and
    // what was written before is sent as it was.
    void GiveBack() noexcept;

    Descriptor owned_;
    int terminalFd_ = -1;
    std::optional<termios> restoreSettings_;
    std::vector<SavedFlags> savedFlags_;
};

// True when fd has modem lines to read (a serial port; a pty has none).
bool HasModemLines(int fd);

}  // namespace platform::posix
