// The caller's line: one contract run over the fake, over each way the real port reaches a
// line (a tty device, a handed-over pty, a handed-over socket, a connection back to the BBS)
// and over the layers that wrap a line (telnet, UTF-8), then what only the real port does:
// terminal modes, descriptors, connections, SIGPIPE and SIGHUP.

#include "platform/posix/posix_serial_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/catch_up_pacer.h"
#include "platform/charset_port.h"
#include "platform/cp437.h"
#include "platform/posix/line_settings.h"
#include "platform/posix/pty_pair.h"
#include "platform/posix/signal_guard.h"
#include "platform/posix/system_clock.h"
#include "platform/telnet_port.h"
#include "support/fake_serial_port.h"

namespace {

using platform::PortRequest;
using platform::posix::PosixSerialPort;
using testing_pty::PtyPair;

// ---- The contract --------------------------------------------------------------------------

struct FakeLine {
    fakes::FakeClock clock;
    fakes::FakeSerialPort port{clock};
    FakeLine() { port.OpenPort({}); }
    void CallerTypes(const std::string& bytes) { port.Receive(bytes); }
    std::string CallerReceives(std::size_t count) {
        std::string sent = port.Sent().substr(0, count);
        port.ClearSent();
        return sent;
    }
    void CallerHangsUp() { port.DropCarrier(); }
};

// The fake as a modem's serial line: its carrier is DCD, whose drop wakes no wait, so the line
// asks to be looked at every second.
struct FakeModemLine : FakeLine {
    FakeModemLine() { port.SetModemLines(true); }
};

// The slave of a pty named as the port's device, as the COMn setting would.
struct DeviceLine {
    platform::posix::SystemClock clock;
    PtyPair pty;
    PosixSerialPort port;
    DeviceLine() { port.OpenPort({.device = pty.SlaveName()}); }
    void CallerTypes(const std::string& bytes) { pty.Type(bytes); }
    std::string CallerReceives(std::size_t count) { return pty.Read(count); }
    void CallerHangsUp() { pty.CloseMaster(); }
};

// A pty handed over by descriptor, in the cooked mode BBS hosts leave it in.
struct HandedOverPtyLine {
    platform::posix::SystemClock clock;
    PtyPair pty;
    PosixSerialPort port;
    HandedOverPtyLine() { port.OpenPort({.fossil = true, .descriptor = pty.Slave()}); }
    void CallerTypes(const std::string& bytes) { pty.Type(bytes); }
    std::string CallerReceives(std::size_t count) { return pty.Read(count); }
    void CallerHangsUp() { pty.CloseMaster(); }
};

// One end of a connected socket pair handed over by descriptor, as from a telnet server.
struct SocketLine {
    platform::posix::SystemClock clock;
    int door = -1;
    int caller = -1;
    PosixSerialPort port;
    SocketLine() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) std::abort();
        door = ends[0];
        caller = ends[1];
        port.OpenPort({.fossil = true, .descriptor = door});
    }
    ~SocketLine() {
        port.ClosePort();
        ::close(door);
        if (caller >= 0) ::close(caller);
    }
    void CallerTypes(const std::string& bytes) {
        if (::write(caller, bytes.data(), bytes.size()) < 0) std::abort();
    }
    std::string CallerReceives(std::size_t count) { return PtyPair::ReadFrom(caller, count, 2000); }
    void CallerHangsUp() {
        ::close(caller);
        caller = -1;
    }
};

// A listening loopback socket, as a BBS opens one for a door to connect back to.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) < 0 ||
            ::listen(fd_, 1) < 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
            std::abort();
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    int Accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }
    void Close() {
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// CONNECT=HOST:PORT: the door connects to the BBS, which accepts the caller's line.
struct ConnectBackLine {
    platform::posix::SystemClock clock;
    Listener listener;
    PosixSerialPort port;
    int caller = -1;
    ConnectBackLine() {
        port.OpenPort({.connectTo = listener.Address()});
        caller = listener.Accept();
        if (caller < 0) std::abort();
    }
    ~ConnectBackLine() {
        port.ClosePort();
        if (caller >= 0) ::close(caller);
    }
    void CallerTypes(const std::string& bytes) {
        if (::write(caller, bytes.data(), bytes.size()) < 0) std::abort();
        // The door reads what has arrived; on loopback that is at once, but not in the call.
        pollfd ready{port.PollDescriptor(), POLLIN, 0};
        ::poll(&ready, 1, 2000);
    }
    std::string CallerReceives(std::size_t count) { return PtyPair::ReadFrom(caller, count, 2000); }
    void CallerHangsUp() {
        ::close(caller);
        caller = -1;
    }
};

// The telnet layer, on, over a socket: the caller's side speaks telnet too.
struct TelnetLine {
    SocketLine socket;
    platform::posix::SystemClock& clock = socket.clock;
    platform::TelnetPort port{socket.port, platform::TelnetPort::Mode::kOn};
    TelnetLine() {
        port.OpenPort({.fossil = true, .descriptor = socket.door});
        socket.CallerReceives(15);  // the options offered
    }
    void CallerTypes(const std::string& bytes) {
        std::string escaped;
        for (char c : bytes)
            escaped += c == '\xFF' ? std::string(2, c) : std::string(1, c);
        socket.CallerTypes(escaped);
    }
    std::string CallerReceives(std::size_t count) {
        std::string raw = socket.CallerReceives(count);
        for (std::size_t at = raw.find("\xFF\xFF"); at != std::string::npos;
             at = raw.find("\xFF\xFF", at + 1))
            raw.erase(at, 1);
        return raw;
    }
    void CallerHangsUp() { socket.CallerHangsUp(); }
};

// The UTF-8 layer over a socket: the caller's terminal speaks UTF-8, the test CP437.
struct Utf8Line {
    SocketLine socket;
    platform::posix::SystemClock& clock = socket.clock;
    platform::CharsetPort port{socket.port, platform::Charset::kUtf8};
    void CallerTypes(const std::string& bytes) { socket.CallerTypes(platform::Cp437ToUtf8(bytes)); }
    std::string CallerReceives(std::size_t count) {
        std::string cp437;
        std::string utf8;
        while (cp437.size() < count) {
            const std::string more = PtyPair::ReadFrom(socket.caller, 1, 2000);
            if (more.empty()) break;
            utf8 += more;
            for (;;) {
                const auto lead = static_cast<unsigned char>(utf8.empty() ? 0 : utf8[0]);
                const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
                if (utf8.empty() || utf8.size() < length) break;
                char32_t c = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
                for (std::size_t k = 1; k < length; ++k)
                    c = (c << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3F);
                cp437 += c < 0x80 ? static_cast<char>(c)
                                  : static_cast<char>(platform::UnicodeToCp437(c).value_or('?'));
                utf8.erase(0, length);
            }
        }
        return cp437;
    }
    void CallerHangsUp() { socket.CallerHangsUp(); }
};

template <typename Line>
class SerialPortContract : public ::testing::Test {
  protected:
    Line line;
    platform::SerialPort& Port() { return line.port; }
};

using Lines = ::testing::Types<FakeLine, FakeModemLine, DeviceLine, HandedOverPtyLine, SocketLine,
                               ConnectBackLine, TelnetLine, Utf8Line>;
TYPED_TEST_SUITE(SerialPortContract, Lines);

TYPED_TEST(SerialPortContract, ReceivedBytesArriveInOrderThenNone) {
    auto& port = this->Port();
    EXPECT_FALSE(port.DataWaiting());
    EXPECT_EQ(port.ReadChar(), 0);
    this->line.CallerTypes("Hi\xE9");
    EXPECT_TRUE(port.DataWaiting());
    EXPECT_EQ(port.ReadChar(), 'H');
    EXPECT_EQ(port.ReadChar(), 'i');
    EXPECT_EQ(port.ReadChar(), 0xE9);  // bytes are unsigned, all eight bits kept
    EXPECT_EQ(port.ReadChar(), 0);
    EXPECT_FALSE(port.DataWaiting());
}

// A look for the carrier that finds nothing to read may answer the read after it (a pass of
// the door asks for both): a byte that comes in between is read at the latest by the next.
TYPED_TEST(SerialPortContract, AByteAfterACarrierLookComesByTheSecondRead) {
    auto& port = this->Port();
    EXPECT_FALSE(port.CarrierGone());
    this->line.CallerTypes("x");
    int byte = port.ReadChar();
    if (byte == 0) byte = port.ReadChar();
    EXPECT_EQ(byte, 'x');
}

TYPED_TEST(SerialPortContract, FlushReceiveDiscardsWhatCameBefore) {
    auto& port = this->Port();
    this->line.CallerTypes("junk");
    port.FlushReceive();
    EXPECT_FALSE(port.DataWaiting());
    this->line.CallerTypes("ok");
    EXPECT_EQ(port.ReadChar(), 'o');
    EXPECT_EQ(port.ReadChar(), 'k');
}

TYPED_TEST(SerialPortContract, SentBytesArriveInOrderUntranslated) {
    auto& port = this->Port();
    port.SendString("one\n");
    port.SendString(std::string("\0\x1B[2J\xDB", 6));
    EXPECT_EQ(this->line.CallerReceives(10), std::string("one\n\0\x1B[2J\xDB", 10));
}

TYPED_TEST(SerialPortContract, CarrierGoneAfterTheCallerHangsUp) {
    auto& port = this->Port();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.CarrierGone());
    this->line.CallerHangsUp();
    EXPECT_TRUE(port.CarrierGone());
    port.SendString("nobody hears this");  // dropped, and no hang
    EXPECT_TRUE(port.CarrierGone());
}

// The door sleeps on the line between the moments its watches act: a caller who hangs up must
// end that sleep, by the hang-up itself or, where the carrier can only be polled, by the look
// the line asks for.
TYPED_TEST(SerialPortContract, AWaitOnTheLineEndsWhenTheCallerHangsUp) {
    auto& port = this->Port();
    auto& clock = this->line.clock;
    EXPECT_LE(port.LookIntervalMs(), platform::kPolledLookMs);
    this->line.CallerHangsUp();
    const std::int64_t deadline = clock.SteadyMs() + 60'000;
    clock.WaitForInput({&port}, deadline);
    EXPECT_LT(clock.SteadyMs(), deadline);
    EXPECT_TRUE(port.CarrierGone());
}

// A wait that found the caller's key may stand for the pass's look at the carrier; a caller
// who hangs up right after that key is found gone by the look after the key is read.
TYPED_TEST(SerialPortContract, ACallerWhoHangsUpAfterAKeyIsGoneByTheNextLook) {
    auto& port = this->Port();
    auto& clock = this->line.clock;
    this->line.CallerTypes("x");
    clock.WaitForInput({&port}, clock.SteadyMs() + 5000);
    this->line.CallerHangsUp();
    const bool goneAtOnce = port.CarrierGone();
    port.ReadChar();
    EXPECT_TRUE(goneAtOnce || port.CarrierGone());
}

// A line that is there and quiet keeps a wait asleep until its deadline (a look, when a line
// asks for one, is a second).
TYPED_TEST(SerialPortContract, AQuietLineSleepsUntilTheDeadline) {
    auto& port = this->Port();
    auto& clock = this->line.clock;
    const std::int64_t began = clock.SteadyMs();
    clock.WaitForInput({&port}, began + 100);
    EXPECT_GE(clock.SteadyMs() - began, 100);
    EXPECT_FALSE(port.CarrierGone());
    EXPECT_EQ(port.ReadChar(), 0);
}

TYPED_TEST(SerialPortContract, CarrierEventLatchedDuringASendOnce) {
    auto& port = this->Port();
    port.EnableCarrierEvent(true);
    port.SendString("still there");
    EXPECT_FALSE(port.TakeCarrierEvent());
    this->line.CallerHangsUp();
    port.SendString("gone");
    EXPECT_TRUE(port.TakeCarrierEvent());
    EXPECT_FALSE(port.TakeCarrierEvent());
}

TYPED_TEST(SerialPortContract, CarrierEventLatchedDuringADataCheck) {
    auto& port = this->Port();
    port.EnableCarrierEvent(true);
    this->line.CallerHangsUp();
    port.DataWaiting();
    EXPECT_TRUE(port.TakeCarrierEvent());
}

TYPED_TEST(SerialPortContract, CarrierEventNotLatchedWhileDisabled) {
    auto& port = this->Port();
    this->line.CallerHangsUp();
    port.SendString("x");
    port.DataWaiting();
    EXPECT_FALSE(port.TakeCarrierEvent());
    port.EnableCarrierEvent(true);
    port.ReadChar();
    EXPECT_TRUE(port.TakeCarrierEvent());
}

TYPED_TEST(SerialPortContract, ClosedPortReportsNoCarrierLoss) {
    auto& port = this->Port();
    this->line.CallerHangsUp();
    port.ClosePort();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.CarrierGone());
}

// ---- The tty device --------------------------------------------------------------------------

termios SettingsOf(int fd) {
    termios settings{};
    tcgetattr(fd, &settings);
    return settings;
}

TEST(PosixSerialPortDevice, RawForTheSessionAndGivenBackWithoutHangingUp) {
    PtyPair pty;
    termios before = SettingsOf(pty.Slave());
    before.c_cflag |= HUPCL;
    tcsetattr(pty.Slave(), TCSANOW, &before);

    PosixSerialPort port;
    EXPECT_EQ(port.OpenPort({.flowControl = 3, .device = pty.SlaveName()}), 0);
    const termios during = SettingsOf(pty.Slave());
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cflag & HUPCL, 0u);
    EXPECT_NE(during.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(during.c_cflag & CSIZE, before.c_cflag & CSIZE);
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));

    port.ClosePort();
    const termios after = SettingsOf(pty.Slave());
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag & CLOCAL, before.c_cflag & CLOCAL);
    EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "closing must never drop the line";
}

TEST(PosixSerialPortDevice, MissingOrNonTerminalDeviceThrows) {
    struct Case {
        const char* device;
        int error;
    };
    for (const Case& c : {Case{"/nonexistent/ttyS9", ENOENT}, Case{"/dev/null", ENOTTY}}) {
        SCOPED_TRACE(c.device);
        PosixSerialPort port;
        try {
            port.OpenPort({.device = c.device});
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error);
            EXPECT_NE(std::string(e.what()).find(c.device), std::string::npos);
        }
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(PosixSerialPortDevice, LargeSendArrivesWholeThroughASmallPtyBuffer) {
    PtyPair pty;
    PosixSerialPort port;
    port.OpenPort({.device = pty.SlaveName()});
    std::string screen;
    for (int i = 0; screen.size() < 256 * 1024; ++i)
        screen += std::to_string(i) + ' ';
    std::string received;
    std::thread caller([&] { received = pty.Read(screen.size()); });
    port.SendString(screen);
    caller.join();
    EXPECT_TRUE(received == screen) << received.size() << " of " << screen.size() << " bytes";
}

// DOOR32.SYS's serial line: the descriptor the BBS left open, else the COM device.
TEST(PosixSerialPortDevice, AnOpenSerialDescriptorIsTheLineElseTheDevice) {
    PtyPair inherited;
    PtyPair device;
    PosixSerialPort port;
    port.OpenPort({.device = device.SlaveName(), .serialDescriptor = inherited.Slave()});
    inherited.Type("a");
    EXPECT_EQ(port.ReadChar(), 'a');
    EXPECT_EQ(port.Kind(), platform::LineKind::kTerminal);
    port.ClosePort();
    EXPECT_NE(fcntl(inherited.Slave(), F_GETFD), -1) << "the BBS's descriptor stays open";

    port.OpenPort({.device = device.SlaveName(), .serialDescriptor = 1000});
    device.Type("b");
    EXPECT_EQ(port.ReadChar(), 'b');
}

// ---- Pacing ----------------------------------------------------------------------------------

// A pty's termios speed is only a number (the kernel carries its bytes at once): a line without
// modem lines is paced only at a speed the request names. Then SendString leaves no more than
// 50 ms of output queued when it returns, so 60 bytes at 2400 baud (240 a second, 12 at a time)
// take about 200 ms however fast the reader is.
TEST(PosixSerialPortPacing, OnlyANamedSpeedPacesAPty) {
    PtyPair pty;
    termios slow = SettingsOf(pty.Slave());
    cfsetospeed(&slow, B2400);
    tcsetattr(pty.Slave(), TCSANOW, &slow);
    PosixSerialPort port;
    port.OpenPort({.device = pty.SlaveName()});
    // Not the termios speed's 12 bytes: the reader's catch-ups will show how fast it is.
    EXPECT_EQ(port.OutputBlock(), platform::CatchUpPacer::kFirstWindow);

    port.OpenPort({.device = pty.SlaveName(), .lineSpeed = 2400});
    EXPECT_EQ(port.OutputBlock(), 12u);
    const std::string bytes(60, 'x');
    std::string received;
    std::thread caller([&] { received = pty.Read(bytes.size()); });
    const auto began = std::chrono::steady_clock::now();
    port.SendString(bytes);
    const auto took = std::chrono::steady_clock::now() - began;
    caller.join();
    EXPECT_EQ(received, bytes);
    EXPECT_GE(took, std::chrono::milliseconds(150));  // a bound that load cannot break
}

// A pty whose reader takes 2,400 bytes a second, in a read every 5 ms, as a host relaying to a
// slow link does, and no speed named: what waits on the pty stays near the reader's catch-up
// slack and 50 ms of its rate, where without pacing the pty would hold its 4 KB and more. All of
// it waits on the reader's side while it is under 4 KB, so FIONREAD on the master shows it.
TEST(PosixSerialPortPacing, AnUnknownSpeedOnAPtyIsLearnedFromItsReader) {
    PtyPair pty;
    PosixSerialPort port;
    port.OpenPort({.device = pty.SlaveName()});
    const std::string bytes(4800, 'x');
    std::string received;
    int mostWaiting = 0;
    std::thread caller([&] {
        const auto began = std::chrono::steady_clock::now();
        while (received.size() < bytes.size() &&
               std::chrono::steady_clock::now() - began < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began);
            const auto allowed = static_cast<std::size_t>(2400 * elapsed.count());
            int waiting = 0;
            ::ioctl(pty.Master(), FIONREAD, &waiting);
            // The first window goes before any rate is known; after half a second, none of it.
            if (elapsed > std::chrono::milliseconds(500))
                mostWaiting = std::max(mostWaiting, waiting);
            if (allowed <= received.size()) continue;
            char chunk[256];
            const std::size_t want = std::min(sizeof chunk, allowed - received.size());
            const ssize_t n = ::read(pty.Master(), chunk, want);
            if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
        }
    });
    port.SendString(bytes);
    caller.join();
    EXPECT_EQ(received, bytes);
    // The slack and a few windows of 120 bytes (a catch-up can be taken a write early, and a
    // loaded machine lets the reader bank its reads): far under an unpaced pty's 4 KB.
    EXPECT_LE(mostWaiting, 128 + 4 * 120);
    EXPECT_LT(port.OutputBlock(), 512u);  // the block follows: a slow reader's, not 8 KB
}

TEST(LineSettings, BitsPerSecondOfTermiosSpeeds) {
    using platform::posix::BitsPerSecond;
    EXPECT_EQ(BitsPerSecond(B2400), 2400);
    EXPECT_EQ(BitsPerSecond(B115200), 115200);
    EXPECT_EQ(BitsPerSecond(B0), 0);
    EXPECT_EQ(platform::OutputBlockFor(platform::LineBytesPerSecond(115200)), 576u);
    EXPECT_EQ(platform::OutputBlockFor(platform::LineBytesPerSecond(110)), 1u);
}

// ---- Line settings ---------------------------------------------------------------------------

TEST(LineSettings, FlowControlAsAsked) {
    struct Case {
        int flowControl;
        bool xonXoff;
        bool rtsCts;
    };
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | IXANY | ISTRIP | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    cooked.c_cflag = CS7 | PARENB | CRTSCTS | HUPCL | CREAD;
    for (const Case& c :
         {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}, Case{0, false, false}}) {
        SCOPED_TRACE(c.flowControl);
        const termios raw = platform::posix::RawLineSettings(cooked, c.flowControl);
        EXPECT_EQ((raw.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff);
        EXPECT_EQ((raw.c_iflag & (IXON | IXOFF)) == 0, !c.xonXoff);
        EXPECT_EQ((raw.c_cflag & CRTSCTS) != 0, c.rtsCts);
        EXPECT_EQ(raw.c_iflag & (ICRNL | IXANY | ISTRIP | BRKINT), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | HUPCL), CS7 | PARENB | HUPCL);
        EXPECT_EQ(raw.c_cc[VMIN], 1);
    }
}

// ---- Handed-over descriptors -----------------------------------------------------------------

TEST(PosixSerialPortDescriptor, CookedPtyIsRawForTheSessionAndRestoredOpen) {
    PtyPair pty;
    const termios before = SettingsOf(pty.Slave());
    ASSERT_NE(before.c_lflag & (ICANON | ECHO), 0u);
    ASSERT_NE(before.c_oflag & ONLCR, 0u);
    const int flagsBefore = fcntl(pty.Slave(), F_GETFL);

    PosixSerialPort port;
    ASSERT_EQ(port.OpenPort({.fossil = true, .descriptor = pty.Slave()}),
              platform::kFossilSignature);
    pty.Type("a");  // no Enter: a cooked line would hold it back
    EXPECT_EQ(port.ReadChar(), 'a');
    port.SendString("b\n");
    EXPECT_EQ(pty.Read(2), "b\n") << "no echo of the 'a', no CR added";

    port.ClosePort();
    const termios after = SettingsOf(pty.Slave());
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(fcntl(pty.Slave(), F_GETFL), flagsBefore) << "still open, blocking as it was";
}

TEST(PosixSerialPortDescriptor, AnswersOnlyWhenOpenAndConnected) {
    PosixSerialPort port;
    // A descriptor the BBS never handed over is a setting to mend, not a caller who left.
    try {
        port.OpenPort({.fossil = true, .descriptor = 1000});
        ADD_FAILURE() << "opened a descriptor that is not there";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EBADF);
        EXPECT_STREQ(e.what(),
                     "the handed-over line FOSSIL_FD=1000 is not an open descriptor: Bad file "
                     "descriptor");
    }
    EXPECT_FALSE(port.IsOpen());

    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    close(ends[1]);
    EXPECT_EQ(port.OpenPort({.fossil = true, .descriptor = ends[0]}), 0) << "peer gone";
    close(ends[0]);

    const int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(port.OpenPort({.fossil = true, .descriptor = unconnected}), 0);
    close(unconnected);
}

TEST(PosixSerialPortDescriptor, ReopeningRechecksAndNeverCloses) {
    SocketLine line;
    line.port.ClosePort();
    EXPECT_NE(fcntl(line.door, F_GETFD), -1) << "a handed-over descriptor stays open";
    EXPECT_EQ(line.port.OpenPort({.fossil = true, .descriptor = line.door}),
              platform::kFossilSignature);
    line.CallerTypes("x");
    EXPECT_EQ(line.port.ReadChar(), 'x');
}

// ---- Connections back to the BBS -------------------------------------------------------------

TEST(PosixSerialPortConnection, ATcpLineThatClosingHandsBack) {
    ConnectBackLine line;
    EXPECT_EQ(line.port.Kind(), platform::LineKind::kTcpSocket);
    line.port.ClosePort();
    EXPECT_EQ(line.port.Kind(), platform::LineKind::kNone);
    EXPECT_EQ(PtyPair::ReadFrom(line.caller, 1, 2000), "") << "the BBS reads the door's end";
    char byte;
    EXPECT_EQ(::read(line.caller, &byte, 1), 0);
}

TEST(PosixSerialPortConnection, RefusedOrMalformedAddressesThrowNamingThem) {
    struct Case {
        std::string address;
        int error;
    };
    Listener closed;
    const std::string refused = closed.Address();
    closed.Close();
    for (const Case& c :
         {Case{refused, ECONNREFUSED}, Case{"localhost:" + refused.substr(10), ECONNREFUSED},
          Case{"bbs.example.org:23", EINVAL}, Case{"127.0.0.1", EINVAL},
          Case{"127.0.0.1:0", EINVAL}, Case{"[::1]:x", EINVAL}}) {
        SCOPED_TRACE(c.address);
        PosixSerialPort port;
        try {
            port.OpenPort({.connectTo = c.address});
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error);
            EXPECT_NE(std::string(e.what()).find(c.address), std::string::npos);
        }
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(PosixSerialPortDescriptor, KindOfTheHandedOverLine) {
    HandedOverPtyLine pty;
    EXPECT_EQ(pty.port.Kind(), platform::LineKind::kTerminal);
    SocketLine unix;
    EXPECT_EQ(unix.port.Kind(), platform::LineKind::kOther);
    // An accepted TCP connection, as inetd or a BBS's socket door hands it over.
    Listener listener;
    PosixSerialPort client;
    client.OpenPort({.connectTo = listener.Address()});
    const int accepted = listener.Accept();
    PosixSerialPort handedOver;
    handedOver.OpenPort({.fossil = true, .descriptor = accepted});
    EXPECT_EQ(handedOver.Kind(), platform::LineKind::kTcpSocket);
    handedOver.ClosePort();
    ::close(accepted);
}

// Stdin and stdout as two pipes, as a BBS that runs doors on stdio may leave them. The reader
// of stdout goes away: the write fails with EPIPE, and SIGPIPE must not kill the door.
TEST(PosixSerialPortDescriptor, StdioPipesAndSigpipe) {
    EXPECT_EXIT(
        {
            int input[2];
            int output[2];
            if (pipe(input) < 0 || pipe(output) < 0) std::exit(2);
            dup2(input[0], 0);
            dup2(output[1], 1);
            platform::posix::SignalGuard signals;
            PosixSerialPort port(signals);
            if (port.OpenPort({.fossil = true, .descriptor = 0}) != platform::kFossilSignature) {
                std::exit(3);
            }
            port.EnableCarrierEvent(true);
            if (write(input[1], "k", 1) != 1 || port.ReadChar() != 'k') std::exit(4);
            port.SendString("to stdout");
            char sent[9];
            if (read(output[0], sent, sizeof sent) != 9) std::exit(5);
            close(output[0]);
            port.SendString("to nobody");
            std::exit(port.TakeCarrierEvent() && port.CarrierGone() ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

// Stdin and stdout as two pipes again: the reader of stdout goes away while nothing is being
// sent. The port's epoll set holds stdout too, so the wait ends on it; without that set (no
// SignalGuard), the line asks to be looked at every second instead. A line read and written
// through one descriptor asks for no look: its events tell everything.
TEST(PosixSerialPortDescriptor, StdoutsReaderGoingEndsAWait) {
    EXPECT_EXIT(
        {
            int input[2];
            int output[2];
            if (pipe(input) < 0 || pipe(output) < 0) std::exit(2);
            dup2(input[0], 0);
            dup2(output[1], 1);
            platform::posix::SignalGuard signals;
            PosixSerialPort unguarded;
            unguarded.OpenPort({.fossil = true, .descriptor = 0});
            if (unguarded.LookIntervalMs() != platform::kPolledLookMs) std::exit(3);
            unguarded.ClosePort();
            PosixSerialPort port(signals);
            port.OpenPort({.fossil = true, .descriptor = 0});
            if (port.LookIntervalMs() != 0) std::exit(4);
            close(output[0]);
            platform::posix::SystemClock clock;
            const std::int64_t deadline = clock.SteadyMs() + 10'000;
            clock.WaitForInput({&port}, deadline);
            if (clock.SteadyMs() >= deadline) std::exit(5);
            if (!port.CarrierGone()) std::exit(6);
            SocketLine socket;
            HandedOverPtyLine pty;
            std::exit(socket.port.LookIntervalMs() == 0 && pty.port.LookIntervalMs() == 0 ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
}

// The kernel's SIGHUP for the door's own terminal is a lost carrier: it neither kills the door
// nor waits for the next poll of the line to be noticed. A SIGHUP that a process sends ends the
// wait too, but the line is still there: it is a request to stop, the framework's to act on.
// A caller's line that is the door's controlling terminal is waited on with the signals, as
// the door waits: a key the wait found, then the caller gone, is a hang-up by the look after
// the key, and a key never reads as a hang-up.
TEST(PosixSerialPortDescriptor, TheControllingTerminalHungUpAfterAKeyIsGoneByTheNextLook) {
    EXPECT_EXIT(
        {
            platform::posix::SignalGuard signals;
            testing_pty::PtyPair terminal;
            if (!terminal.BecomeControllingTerminal()) std::exit(2);
            PosixSerialPort port(signals);
            if (port.OpenPort({.fossil = true, .descriptor = terminal.Slave()}) == 0) std::exit(2);
            platform::posix::SystemClock clock;
            terminal.Type("x");
            clock.WaitForInput({&port, &signals}, clock.SteadyMs() + 10'000);
            if (port.CarrierGone()) std::exit(3);
            if (port.ReadChar() != 'x') std::exit(4);
            terminal.Type("y");
            clock.WaitForInput({&port, &signals}, clock.SteadyMs() + 10'000);
            terminal.CloseMaster();
            const bool goneAtOnce = port.CarrierGone();
            port.ReadChar();
            std::exit(goneAtOnce || port.CarrierGone() ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PosixSerialPortDescriptor, OnlyTheKernelsSighupIsALostCarrier) {
    EXPECT_EXIT(
        {
            platform::posix::SignalGuard signals;
            testing_pty::PtyPair terminal;
            if (!terminal.BecomeControllingTerminal()) std::exit(2);
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) < 0) std::exit(2);
            PosixSerialPort port(signals);
            if (port.OpenPort({.fossil = true, .descriptor = ends[0]}) == 0) std::exit(2);
            platform::posix::SystemClock clock;
            kill(getpid(), SIGHUP);
            std::int64_t deadline = clock.SteadyMs() + 10'000;
            clock.WaitForInput({&port}, deadline);
            if (clock.SteadyMs() >= deadline) std::exit(3);
            if (port.CarrierGone()) std::exit(4);
            if (signals.TakeStopRequest() != "SIGHUP") std::exit(5);
            terminal.CloseMaster();  // the terminal hangs up: the kernel's SIGHUP
            deadline = clock.SteadyMs() + 10'000;
            clock.WaitForInput({&port}, deadline);
            if (clock.SteadyMs() >= deadline) std::exit(6);
            std::exit(port.CarrierGone() ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
