#pragma once
// The caller's line, apart from the program's console: a pty whose slave the door opens by
// its path (the setting COM1=/dev/pts/N), or a socket (or pty) handed to the program on a
// descriptor of its choosing, as a BBS hands over a caller for "/FD". A Pty line also serves
// as a sysop's console that the door opens by its path (CONSOLE=/dev/pts/N).

#include <filesystem>
#include <memory>
#include <string>

#include "e2e/support/line.h"

namespace e2e {

enum class LineKind {
    Pty,         // a pseudo-terminal, cooked with echo on as a new pty is
    UnixSocket,  // a socketpair
    TcpSocket,   // a loopback TCP connection, as a telnet caller's
    Device,      // a device that is there already, opened by its path
};

class CallerLine final : public Line {
  public:
    explicit CallerLine(LineKind kind, LineOptions options = {});
    // Opens a device that is there already, such as one of a pair of ptys that socat links
    // (a serial line with a peer); a terminal is put in raw mode, as a terminal program
    // puts its modem line.
    explicit CallerLine(const std::filesystem::path& device, LineOptions options = {});

    LineKind Kind() const { return kind_; }

    // The program's end, for handing over; -1 once a socket has been handed over.
    int FarDescriptor() const { return FarEnd().Get(); }

    // Drops the test's copy of the program's end once the program holds it, so that the
    // program closing a socket reads as a hang-up here. A pty's slave stays open (see
    // WaitForHangUp).
    void ReleaseFarEnd();

  private:
    friend class Listener;
    CallerLine(LineKind kind, LineEnds&& ends, LineOptions options);

    LineKind kind_;
};

// A loopback port the test listens on, as a BBS opens one for a door that connects back to it
// (CONNECT=HOST:PORT). The connection the program makes becomes a caller's line.
class Listener {
  public:
    Listener();

    // "127.0.0.1:PORT"
    std::string Address() const;

    // Waits for the program's connection, reading the program's lines meanwhile; null when none
    // came by the deadline.
    std::unique_ptr<CallerLine> Accept(Line& program, LineOptions options = {},
                                       Timeout timeout = kDefaultTimeout);

  private:
    Descriptor socket_;
    int port_ = 0;
};

}  // namespace e2e
