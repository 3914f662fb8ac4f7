#pragma once
// The caller's line. Real ports are a tty device (termios), a descriptor the BBS handed
// over (socket, pty or pipe) or a TCP socket the door connects back to; layers that wrap a
// port (telnet, character set) are ports too; tests use a scripted fake.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/waitable.h"

namespace platform {

// What the framework asks for when it opens the line. The speed and line format are never
// given: the port keeps what the BBS set.
struct PortRequest {
    int port = 1;             // COM port number, 1-15
    std::uint16_t irq = 0;    // interrupt line; 0 = the port's default (no meaning on Linux)
    bool fossil = false;      // drive the line through the BBS's own driver (the descriptor)
    int flowControl = 3;      // 1 XON/XOFF, 2 RTS/CTS, 3 both
    std::string device{};     // tty device for a direct port (from the COMn setting)
    int descriptor = 0;       // handed-over descriptor for the BBS's driver (FOSSIL_FD)
    std::string connectTo{};  // HOST:PORT of a socket the BBS opened for this caller
    // The caller's speed in bits per second when the line cannot tell it (a modem reached
    // through a pty or a socket, or slower than a serial port's locked rate); 0 = the serial
    // device's own speed, or none.
    int lineSpeed = 0;
    // A serial line's descriptor the BBS left open (DOOR32.SYS's serial type): the line when it
    // is open, else the device. -1: none.
    int serialDescriptor = -1;
    // No COMn setting named device: it is the port's default, /dev/ttyS<n-1>. A BBS host that
    // hands its caller over on standard input means no such device, whatever the drop file's
    // COM port says, and the port refuses to wait on it.
    bool defaultDevice = false;
};

// What the line turned out to be once open: the telnet layer listens for telnet only on a
// TCP socket.
enum class LineKind { kNone, kTerminal, kTcpSocket, kOther };

// The answer word of a BBS driver that is present.
inline constexpr std::uint16_t kFossilSignature = 0x1954;

// On a line whose speed is known, the most output SendString leaves queued when it returns,
// and the most OutputBlock hands out, in milliseconds of that speed.
inline constexpr int kPacedMs = 50;
// The output block of a line whose speed is neither known nor seen (a pty or a pipe).
inline constexpr std::size_t kUnpacedBlock = 8 * 1024;

// Bytes per second on a line of bitsPerSecond, ten bits to a byte (start, eight, stop).
constexpr std::size_t LineBytesPerSecond(int bitsPerSecond) {
    return bitsPerSecond > 0 ? static_cast<std::size_t>(bitsPerSecond) / 10 : 0;
}

// The output block of a line carrying bytesPerSecond (0: speed not known).
constexpr std::size_t OutputBlockFor(std::size_t bytesPerSecond) {
    if (bytesPerSecond == 0) return kUnpacedBlock;
    const std::size_t block = bytesPerSecond * kPacedMs / 1000;
    return block > 0 ? block : 1;
}

class SerialPort : public Waitable {
  public:
    // Opens the line. Returns kFossilSignature when request.fossil is set and the handed-over
    // descriptor is open and connected, else 0. With request.connectTo set, the line is a TCP
    // connection to that address instead. A direct port or a connection that cannot be opened,
    // and a handed-over descriptor that is not open at all (EBADF), throw std::system_error.
    virtual std::uint16_t OpenPort(const PortRequest& request) = 0;

    // Releases the line without hanging it up. A handed-over descriptor is left open.
    virtual void ClosePort() = 0;

    virtual bool IsOpen() const = 0;

    // What the open line is; kNone when no port is open.
    virtual LineKind Kind() const = 0;

    // The next received byte, or 0 when none is waiting.
    virtual int ReadChar() = 0;

    // True when a received byte is waiting: one cheap look, meant to be asked often. A layer
    // over another port counts the bytes it holds itself.
    virtual bool DataWaiting() = 0;

    // Moves up to most received bytes into into, as that many ReadChar calls would, and
    // returns how many (0: none waiting). A layer takes what lies below it this way, a block
    // at a time.
    virtual std::size_t ReadBlock(char* into, std::size_t most) {
        std::size_t count = 0;
        while (count < most && (InputBuffered() || DataWaiting()))
            into[count++] = static_cast<char>(ReadChar());
        return count;
    }

    // Discards every received byte not yet read.
    virtual void FlushReceive() = 0;

    // Sends bytes in order, blocking until the line has taken them. A line that has gone away
    // drops the rest silently and raises the carrier event. On a line whose speed is known, or
    // whose rate the port sees in the kernel's queue (a socket), it returns once no more than
    // about kPacedMs of output is still queued, so a sender that looks for the caller's keys
    // between sends is never far ahead of what the caller has seen.
    virtual void SendString(std::string_view bytes) = 0;

    // How much a sender that looks for the caller's keys between sends should hand over at a
    // time: kPacedMs of output at the speed known or the rate seen, else kUnpacedBlock. A layer
    // that makes several bytes of one divides the block below by the most one can become.
    virtual std::size_t OutputBlock() const = 0;

    // True when the carrier is absent; false when no port is open.
    virtual bool CarrierGone() = 0;

    // The carrier event: while enabled, the port latches a lost carrier that it notices while
    // sending or checking for received data; TakeCarrierEvent reports it once.
    virtual void EnableCarrierEvent(bool enabled) = 0;
    virtual bool TakeCarrierEvent() = 0;
};

}  // namespace platform
