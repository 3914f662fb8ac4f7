#pragma once
// The caller's line on Linux. OpenPort chooses by the request:
//
// A direct port is the tty device request.device (the COMn setting), opened read-write,
// non-blocking and never as the controlling terminal. It runs raw for the session with the
// speed and character format the BBS left, XON/XOFF and RTS/CTS as asked, CLOCAL set and HUPCL
// cleared (the door watches DCD itself, and closing never drops the line). ClosePort gives the
// device its settings back, still without HUPCL, and closes it.
//
// The BBS's own driver is the descriptor request.descriptor that the BBS handed over: a socket,
// a pty or a pipe. OpenPort answers with the driver's signature only when it is open and
// connected. Bytes are read from it; they are written to it too when it is a socket or was
// opened read-write (a pty on stdin is), otherwise, for descriptor 0 only, to descriptor 1
// (stdin and stdout as two pipes). A terminal runs raw for the session (BBS hosts hand over a
// pty in cooked mode with echo on and LF-to-CRLF output) and pipes and terminals are made
// non-blocking; ClosePort restores both and never closes a handed-over descriptor.
//
// A serial line the BBS left open on a descriptor (request.serialDescriptor) is taken as a
// handed-over terminal is, when that descriptor is open; otherwise the device is opened.
//
// A connection back to the BBS is a TCP socket the door opens to request.connectTo
// ("127.0.0.1:5000", "[::1]:5000" or "localhost:5000": the BBS opened the port on this
// machine for this caller, so no name is looked up). The connection waits at most
// kConnectTimeoutMs; ClosePort closes it, and the BBS reads that as the door's end.
//
// Carrier. The line is gone when it has hung up: end of file, POLLHUP or POLLERR, EIO, EPIPE,
// ECONNRESET on a read or write, a socket whose peer has shut down, or SIGHUP of the door's own
// terminal (through the SignalGuard). On a device with modem lines (TIOCMGET works), DCD
// absent is a lost carrier too. A hang-up and SIGHUP wake a wait on the line; DCD dropping
// with CLOCAL set wakes nothing, so such a line asks to be looked at every kPolledLookMs
// (LookIntervalMs), and a wait on it ends by then. So does a line written to another
// descriptor than it is read from whose going the wait cannot see (no SignalGuard's epoll set
// to hold it).
//
// Sending never hangs on a dead line and never raises SIGPIPE: writes are non-blocking and
// whole buffers at a time; while the line takes no bytes the port waits in poll() and gives up
// only when the line has also hung up (a caller's XOFF or a lowered CTS just holds output).
//
// Pacing. The line's speed is known on a device with modem lines (a serial port: its termios
// output speed) or when the request names it (lineSpeed: a modem behind a relay, or a caller
// slower than a locked port rate). Then the port never lets more than kPacedMs of output
// wait to be carried: it writes a little at a time and pauses while the line catches up. What
// is waiting is the larger of the kernel's output queue (TIOCOUTQ, on a terminal) and what
// the speed says has not gone out yet since the last writes. On any other line the kernel's
// buffers are all the queue there is and cannot be seen (a pty reports none).
//
// Received data. A look for input is one read of the line (none while bytes are buffered, or
// right after CarrierGone's look at the line found nothing to read);
// the read that finds the end of the line latches the carrier event, and on a device with
// modem lines so does DCD found absent. Sending does not look first: the write that finds the
// line gone latches it. A hang-up signal, or a socket whose peer has shut down, is noticed by
// CarrierGone (each pass of the door's input loop) and by a wait.

#include <termios.h>

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/descriptor.h"
#include "platform/posix/signal_guard.h"
#include "platform/serial_port.h"

namespace platform::posix {

class PosixSerialPort final : public SerialPort {
  public:
    static constexpr int kConnectTimeoutMs = 10'000;

    // A port that does not watch SIGHUP (tests, tools).
    PosixSerialPort() = default;
    // A port that takes SIGHUP as a lost carrier.
    explicit PosixSerialPort(SignalGuard& signals) : signals_(&signals) {}
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Throws std::system_error when a direct port's device cannot be opened or set up.
    std::uint16_t OpenPort(const PortRequest& request) override;
    void ClosePort() override;
    bool IsOpen() const override { return open_; }
    LineKind Kind() const override { return kind_; }
    int ReadChar() override;
    bool DataWaiting() override;
    std::size_t ReadBlock(char* into, std::size_t most) override;
    void FlushReceive() override;
    void SendString(std::string_view bytes) override;
    bool CarrierGone() override;
    void EnableCarrierEvent(bool enabled) override { eventEnabled_ = enabled; }
    bool TakeCarrierEvent() override;
    std::size_t OutputBlock() const override { return OutputBlockFor(bytesPerSecond_); }

    bool InputBuffered() const override { return head_ < received_.size(); }
    // The line's descriptor, or an epoll descriptor that also wakes on SIGHUP.
    int PollDescriptor() const override;
    // A wait that found nothing on the line (and no SIGHUP) is the next CarrierGone's and
    // ReadChar's look, where the line is one descriptor both ways.
    void NoteQuiet() override;
    int LookIntervalMs() const override;

  private:
    struct SavedFlags {
        int fd;
        int flags;
    };

    void OpenDevice(const PortRequest& request);
    bool OpenDescriptor(const PortRequest& request);
    void OpenConnection(const std::string& address);
    void TakeTerminal(int fd, const termios& session, const termios& restore);
    void MakeNonBlocking(int fd);
    void WatchForPolling();
    void NoteLineSpeed(const PortRequest& request, const termios* settings);

    // Reads what the line has into the receive buffer once it is empty.
    void Fill();
    bool LineGone();
    // A device with modem lines whose DCD is down.
    bool DcdAbsent() const;
    void NoticeCarrier();
    bool WaitUntilWritable();
    // One write of at most most bytes from the front of bytes; false when the line is gone.
    bool WriteSome(std::string_view& bytes, std::size_t most);
    // Bytes handed to a paced line and not carried yet.
    std::size_t Queued() const;
    // Waits while a paced line carries queued bytes down to target; false when it hangs up.
    bool PauseWhileCarrying(std::size_t queued, std::size_t target);

    SignalGuard* signals_ = nullptr;
    bool open_ = false;
    int readFd_ = -1;
    int writeFd_ = -1;
    Descriptor owned_;  // the device or connection the door opened itself; closed with it
    bool isSocket_ = false;
    LineKind kind_ = LineKind::kNone;
    bool modemLines_ = false;
    int terminalFd_ = -1;
    std::optional<termios> restoreSettings_;
    std::vector<SavedFlags> savedFlags_;
    Descriptor epoll_;
    bool outputWatched_ = false;  // a wait also wakes when the output descriptor goes

    std::string received_;
    std::size_t head_ = 0;

    std::size_t bytesPerSecond_ = 0;  // 0: the line's speed is not known
    std::int64_t carriedByNs_ = 0;    // when the bytes handed so far will all have gone out

    bool idleSeen_ = false;   // the last look found nothing to read; consumed by Fill
    bool quietSeen_ = false;  // a wait found the line quiet; consumed by LineGone
    bool hungUp_ = false;
    bool eventEnabled_ = false;
    bool eventLatched_ = false;
};

// Whether device opens as a direct port does (read-write, non-blocking, never as the
// controlling terminal) and is a terminal, for a check before the door runs: it is closed
// again at once with its settings untouched. The reason when not: ENOENT, EACCES, ENOTTY...
// Opening a modem's line raises DTR for that moment; the check is meant for a node without
// a caller.
std::error_code ProbeTerminalDevice(const std::string& device);

}  // namespace platform::posix
