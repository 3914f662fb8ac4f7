#pragma once
// The caller's line on Linux. OpenPort chooses the kind of line by the request, and each kind
// has its opener: a connection back to the BBS when request.connectTo names one
// (connect_back_line.h), else the descriptor the BBS handed over when request.fossil is set
// (handed_over_line.h), else the serial line: its descriptor the BBS left open, or the device
// (serial_line.h). What follows holds for every kind; ClosePort gives back what the opener
// took (opened_line.h).
//
// Carrier. The line is gone when it has hung up: end of file, POLLHUP or POLLERR, EIO, EPIPE,
// ECONNRESET on a read or write, a socket whose peer has shut down, or the kernel's SIGHUP for the
// door's own terminal (through the SignalGuard: a SIGHUP that a process sends is a request to
// stop, the framework's to act on). On a device with modem lines (TIOCMGET works), DCD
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
// Pacing (line_pacer.h). The line's speed is known on a device with modem lines (a serial
// port: its termios output speed) or when the request names it (lineSpeed: a modem behind a
// relay, or a caller slower than a locked port rate). Then the port never lets more than
// kPacedMs of output wait to be carried: it writes a little at a time and pauses while the line
// catches up. What is waiting is the larger of the kernel's output queue (TIOCOUTQ, on a
// terminal) and what the speed says has not gone out yet since the last writes. On a socket
// whose speed is not known (a telnet caller on a slow or congested link) the port keeps the
// kernel's queue (SIOCOUTQ) to about kPacedMs of the rate it has seen that queue drain, and
// OutputBlock follows the same rate. A pty reports no queue, but wakes its writer each time its
// reader has caught up (catch_up_pacer.h): where its speed is not known, the port watches for
// those wake-ups (an edge-triggered epoll on the descriptor it writes) and keeps what it writes
// between them to about kPacedMs of the rate they show, where they show a slow reader. On any
// other line (a pipe) the kernel's buffers are all the queue there is and cannot be seen.
//
// Received data. A look for input is one read of the line (none while bytes are buffered, or
// right after CarrierGone's look at the line found nothing to read);
// the read that finds the end of the line latches the carrier event, and on a device with
// modem lines so does DCD found absent. Sending does not look first: the write that finds the
// line gone latches it. A hang-up signal, or a socket whose peer has shut down, is noticed by
// CarrierGone (each pass of the door's input loop) and by a wait.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/catch_up_pacer.h"
#include "platform/descriptor.h"
#include "platform/line_pacer.h"
#include "platform/posix/opened_line.h"
#include "platform/posix/signal_guard.h"
#include "platform/serial_port.h"

namespace platform::posix {

class PosixSerialPort final : public SerialPort {
  public:
    static constexpr int kConnectTimeoutMs = 10'000;

    // A port that does not watch SIGHUP (tests, tools).
    PosixSerialPort() = default;
    // A port that takes the kernel's SIGHUP for the door's terminal as a lost carrier, and whose
    // waits end on every signal the guard watches.
    explicit PosixSerialPort(SignalGuard& signals) : signals_(&signals) {}
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Throws std::system_error when a direct port's device cannot be opened or set up.
    std::uint16_t OpenPort(const PortRequest& request) override;
    void ClosePort() override;
    bool IsOpen() const override { return line_.has_value(); }
    LineKind Kind() const override { return line_ ? line_->kind : LineKind::kNone; }
    int ReadChar() override;
    bool DataWaiting() override;
    std::size_t ReadBlock(char* into, std::size_t most) override;
    void FlushReceive() override;
    void SendString(std::string_view bytes) override;
    bool CarrierGone() override;
    void EnableCarrierEvent(bool enabled) override { eventEnabled_ = enabled; }
    bool TakeCarrierEvent() override;
    std::size_t OutputBlock() const override;

    bool InputBuffered() const override { return head_ < received_.size(); }
    // The line's descriptor, or an epoll descriptor that also wakes on SIGHUP.
    int PollDescriptor() const override;
    // A wait that found nothing on the line (and no SIGHUP) is the next CarrierGone's and
    // ReadChar's look, where the line is one descriptor both ways.
    void NoteQuiet() override;
    // A wait that found only input on the line is the next CarrierGone's look, where the line
    // is one descriptor both ways; through the epoll set that watches SIGHUP too, the read the
    // pass makes anyway tells input from a hang-up, when no signal has come since. Not a
    // socket: the wait does not ask whether its far end has shut down.
    void NoteReadable() override;
    int LookIntervalMs() const override;

  private:
    void WatchForPolling();

    // Reads what the line has into the receive buffer once it is empty.
    void Fill();
    bool LineGone();
    // A device with modem lines whose DCD is down.
    bool DcdAbsent() const;
    void NoticeCarrier();
    bool WaitUntilWritable();
    // One write of at most most bytes from the front of bytes; false when the line is gone.
    bool WriteSome(std::string_view& bytes, std::size_t most);
    // What the kernel reports as queued on the line and not carried yet; 0 where it has no
    // count.
    std::size_t KernelQueue() const;
    // Waits ns while a paced line carries what is queued; false when it hangs up meanwhile.
    bool PauseFor(std::int64_t ns);
    // Sends bytes paced by the kernel's queue or a known speed; false when the line is gone.
    bool SendPacedByQueue(std::string_view bytes);
    // Sends bytes paced by a pty reader's catch-ups; false when the line is gone.
    bool SendPacedByCatchUps(std::string_view bytes);
    // Watches the pty the port writes for its reader's catch-ups; false where it cannot.
    bool WatchCatchUps();
    // Takes a catch-up, or the wake-up of the port's own write, seen since the last look.
    bool TakeCatchUp();
    // Waits at most ns for a catch-up, which the pacer is told of; false when the line hangs up
    // meanwhile.
    bool AwaitCatchUp(std::int64_t ns);

    SignalGuard* signals_ = nullptr;
    std::optional<OpenedLine> line_;  // none while the port is closed
    Descriptor epoll_;
    bool outputWatched_ = false;  // a wait also wakes when the output descriptor goes

    std::string received_;
    std::size_t head_ = 0;

    std::optional<LinePacer> pacer_;  // none: the line is neither known nor seen to drain
    // A pty of unknown speed: its reader's catch-ups, and whether each wake-up seen since the
    // last look is one (the wake-up of the port's own last write was taken away).
    std::optional<CatchUpPacer> catchUpPacer_;
    Descriptor catchUps_;
    bool catchUpsWatched_ = false;

    bool idleSeen_ = false;   // the last look found nothing to read; consumed by Fill
    bool quietSeen_ = false;  // a wait found the line quiet; consumed by LineGone
    bool readySeen_ = false;  // a wait found input and no hang-up; consumed by LineGone
    bool hungUp_ = false;
    bool eventEnabled_ = false;
    bool eventLatched_ = false;
};

}  // namespace platform::posix
