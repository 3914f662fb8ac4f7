// The telnet layer on a scripted line: what reaches the door of what the caller sends, what
// the layer answers, what it does to the door's output, and when it speaks telnet at all.

#include "platform/telnet_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_serial_port.h"

namespace {

using platform::LineKind;
using platform::TelnetPort;
using Mode = platform::TelnetPort::Mode;

// Each int is narrowed to one char and appended singly, so a 0 stays in the string as a real NUL
// and 255 becomes the byte 0xFF. Building from a C string would stop at the first NUL.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int NOP = 241, AYT = 246, BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// Compared byte for byte, so the tests pin the order of the five requests as well as their
// content.
const std::string kOffer =
    Bytes({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, NAWS});

// Members are built in this order because each takes the one before it: the fake line reads the
// clock, and the telnet layer sits on the fake line.
struct Line {
    fakes::FakeClock clock;
    fakes::FakeSerialPort line{clock};
    TelnetPort port{line};

    // Kind and mode must be set before OpenPort, since in kOn the layer sends its offer while
    // opening. Every Line made with kOn therefore starts with kOffer already in the sent record.
    explicit Line(Mode mode, LineKind kind = LineKind::kTcpSocket) {
        line.SetKind(kind);
        port.SetMode(mode);
        port.OpenPort({.fossil = true});
    }
    // Everything the door reads now, over as many passes as it takes.
    std::string Read() {
        std::string out;
        for (;;) {
            // No data is not yet the end: a pass may have used up its bytes on commands alone
            // while more lie below. Only when InputBuffered is false as well is the line drained
            // for the present virtual time.
            if (port.DataWaiting()) {
                out += static_cast<char>(port.ReadChar());
            } else if (!port.InputBuffered()) {
                return out;
            }
        }
    }
    // Clears the record as it reads it, so each call returns only what went out since the call
    // before.
    std::string TakeSent() {
        std::string sent = line.Sent();
        line.ClearSent();
        return sent;
    }
};

TEST(TelnetPort, CommandsNeverReachTheDoorAndAreAnsweredOnce) {
    struct Case {
        const char* name;
        std::string received;
        std::string data;
        std::string answered;
    };
    // Where a limit matters the lengths are exact. After IAC SB the option byte counts too: TTYPE
    // and kSubnegotiationLimit - 1 letters are swallowed, so the last 't' comes out as data and
    // "tok" is read. With kTakeLimit - 1 letters in front, the first byte of a pair ends one block
    // and the second opens the next. The "a\xFF" literal is broken before "b" because b is a hex
    // digit and would join the escape.
    const Case cases[] = {
        {"the client agrees to the offer: no answer to an answer",
         Bytes({IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, NAWS}),
         "", ""},
        {"a window size in the middle of a word",
         "co" + Bytes({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}) + "ugh", "cough", ""},
        {"a window 255 wide: the doubled IAC stays inside",
         Bytes({IAC, SB, NAWS, 0, IAC, IAC, 0, 24, IAC, SE}) + "x", "x", ""},
        {"IAC IAC is one 0xFF", "a" + Bytes({IAC, IAC}) + "b",
         "a\xFF"
         "b",
         ""},
        {"CR NUL and CR LF are one Enter", "a\r" + Bytes({0}) + "b\r\nc\r\rd", "a\rb\rc\r\rd", ""},
        {"NOP and AYT are dropped", Bytes({IAC, NOP}) + "z" + Bytes({IAC, AYT}), "z", ""},
        {"a DO for an option the door lacks: WONT, once", Bytes({IAC, DO, TTYPE, IAC, DO, TTYPE}),
         "", Bytes({IAC, WONT, TTYPE})},
        {"a WILL the door does not want: DONT, once", Bytes({IAC, WILL, TTYPE, IAC, WILL, TTYPE}),
         "", Bytes({IAC, DONT, TTYPE})},
        {"the client's own echo is refused", Bytes({IAC, WILL, ECHO}), "",
         Bytes({IAC, DONT, ECHO})},
        {"a subnegotiation that lost its IAC SE: the next command ends it, and is one",
         Bytes({IAC, SB, NAWS, 0, 80, IAC, WILL, TTYPE}) + "hi", "hi", Bytes({IAC, DONT, TTYPE})},
        {"IAC NOP inside a subnegotiation ends it",
         Bytes({IAC, SB, TTYPE, 0, 'x', IAC, NOP}) + "ok", "ok", ""},
        {"IAC SB inside a subnegotiation starts another",
         Bytes({IAC, SB, NAWS, 0, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}) + "ok", "ok", ""},
        {"the longest subnegotiation read, ended as it should be",
         Bytes({IAC, SB, TTYPE}) + std::string(TelnetPort::kSubnegotiationLimit - 2, 't') +
             Bytes({IAC, SE}) + "ok",
         "ok", ""},
        {"one that never ends stops at the limit: the caller is heard again",
         Bytes({IAC, SB, TTYPE}) + std::string(TelnetPort::kSubnegotiationLimit, 't') + "ok", "tok",
         ""},
        {"IAC IAC split by the layer's block from below",
         std::string(TelnetPort::kTakeLimit - 1, 'x') + Bytes({IAC, IAC}) + "y",
         std::string(TelnetPort::kTakeLimit - 1, 'x') + "\xFF" + "y", ""},
        {"CR LF split by the layer's block from below",
         std::string(TelnetPort::kTakeLimit - 1, 'x') + "\r\ny",
         std::string(TelnetPort::kTakeLimit - 1, 'x') + "\ry", ""},
        {"a cursor report after negotiation",
         Bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}) + "\x1b[24;80R",
         "\x1b[24;80R", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new line for each case, because the layer remembers what it has answered and a refusal
        // in one case would silence the same refusal in the next.
        Line l(Mode::kOn);
        EXPECT_EQ(l.TakeSent(), kOffer);
        l.line.Receive(c.received);
        EXPECT_EQ(l.Read(), c.data);
        EXPECT_EQ(l.TakeSent(), c.answered);
        // Back in kData means that no command is left half read, which the data alone would not
        // show.
        EXPECT_EQ(l.port.CurrentState(), TelnetPort::State::kData);
    }
}

// The parser's state has to outlive a read that runs dry. The sequence is cut twice, once inside
// the window size and once between IAC and SE, and the state is checked at both cuts.
TEST(TelnetPort, ACommandSplitAcrossReadsStillWorks) {
    Line l(Mode::kOn);
    l.line.ReceiveAt(0, "ab" + Bytes({IAC, SB, NAWS, 0}));
    l.line.ReceiveAt(10, Bytes({80, 0, 24, IAC}));
    l.line.ReceiveAt(20, Bytes({SE}) + "c");
    EXPECT_EQ(l.Read(), "ab");
    EXPECT_EQ(l.port.CurrentState(), TelnetPort::State::kSub);
    l.clock.Advance(10);
    EXPECT_EQ(l.Read(), "");
    EXPECT_EQ(l.port.CurrentState(), TelnetPort::State::kSubIac);
    l.clock.Advance(10);
    EXPECT_EQ(l.Read(), "c");
}

TEST(TelnetPort, OutputDoublesIacAndPadsABareCrUntilBinary) {
    struct Case {
        std::string sent;
        std::string plain;   // as the line carries it before BINARY
        std::string binary;  // and once the door sends BINARY
    };
    // Made by count, since a "\0" literal turned into a string would come out empty.
    const std::string nul(1, '\0');
    // A CR is bare unless LF follows it in the same send: in "\r\r\n" the first gets a NUL and the
    // second does not. A CR that ends the send is padded at once. Doubling of 0xFF goes on in
    // binary; only the padding stops.
    const Case cases[] = {
        {"", "", ""},
        {"plain text", "plain text", "plain text"},
        {"\xFF\r\nx\ry\r", "\xFF\xFF\r\nx\r" + nul + "y\r" + nul, "\xFF\xFF\r\nx\ry\r"},
        {"\xFF", "\xFF\xFF", "\xFF\xFF"},
        {"\xFF\xFF\xFF", std::string(6, '\xFF'), std::string(6, '\xFF')},
        {"\r", "\r" + nul, "\r"},
        {"\r\r\n", "\r" + nul + "\r\n", "\r\r\n"},
        {"\n\r", "\n\r" + nul, "\n\r"},
        {"\r\xFF\r", "\r" + nul + "\xFF\xFF\r" + nul, "\r\xFF\xFF\r"},
        {"a long run\r\n" + std::string(5000, 'z') + "\xFF",
         "a long run\r\n" + std::string(5000, 'z') + "\xFF\xFF",
         "a long run\r\n" + std::string(5000, 'z') + "\xFF\xFF"},
    };
    Line plain(Mode::kOn);
    Line binary(Mode::kOn);
    binary.line.Receive(Bytes({IAC, DO, BINARY}));
    // The layer handles commands as it is read, so without this pass the DO BINARY would still be
    // waiting and both lines would pad alike.
    binary.Read();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        plain.TakeSent();
        plain.port.SendString(c.sent);
        EXPECT_EQ(plain.TakeSent(), c.plain);
        binary.TakeSent();
        binary.port.SendString(c.sent);
        EXPECT_EQ(binary.TakeSent(), c.binary);
    }
}

TEST(TelnetPort, WhenItSpeaksTelnet) {
    // The 'k' ahead of the IAC shows that data before the first command gets through in auto mode
    // too. Where telnet is not spoken, the three command bytes must reach the door untouched.
    const std::string iacFirst = "k" + Bytes({IAC, DO, ECHO}) + "j";
    struct Case {
        const char* name;
        Mode mode;
        LineKind kind;
        std::string offeredAtOpen;
        std::string data;
        std::string sentAfter;
    };
    // In auto mode the whole offer follows the first IAC, and the DO ECHO that set it off gets no
    // reply of its own. In kOn the offer went out at open, so the same DO only agrees to it and
    // nothing more is sent.
    const Case cases[] = {
        {"auto on a TCP socket: from the first IAC", Mode::kAuto, LineKind::kTcpSocket, "", "kj",
         kOffer},
        {"auto on a terminal: never", Mode::kAuto, LineKind::kTerminal, "", iacFirst, ""},
        {"auto on a Unix socket or pipe: never", Mode::kAuto, LineKind::kOther, "", iacFirst, ""},
        {"off: never", Mode::kOff, LineKind::kTcpSocket, "", iacFirst, ""},
        {"on, even on a terminal", Mode::kOn, LineKind::kTerminal, kOffer, "kj", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.mode, c.kind);
        EXPECT_EQ(l.TakeSent(), c.offeredAtOpen);
        l.line.Receive(iacFirst);
        EXPECT_EQ(l.Read(), c.data);
        EXPECT_EQ(l.TakeSent(), c.sentAfter);
        l.port.SendString("\xFF");
        EXPECT_EQ(l.TakeSent(), l.port.Active() ? "\xFF\xFF" : "\xFF");
        // A byte may go as two: a sender's block is half the line's.
        EXPECT_EQ(l.port.OutputBlock(), platform::kUnpacedBlock / (l.port.Active() ? 2 : 1));
    }

    // The options are offered once: opening the line again does not repeat them.
    Line again(Mode::kOn);
    // Takes the first offer out of the record, so that anything found after the second open is a
    // repeat.
    again.TakeSent();
    again.port.ClosePort();
    again.port.OpenPort({.fossil = true});
    EXPECT_EQ(again.TakeSent(), "");
}

TEST(TelnetPort, AFloodOfCommandsCannotHoldTheDoor) {
    Line l(Mode::kOn);
    std::string flood;
    // Two bytes a command make 2 * kTakeLimit bytes, then the 'x'. The first two reads each use up
    // a full block of commands and return 0, and the third finds the 'x'.
    for (std::size_t i = 0; i < TelnetPort::kTakeLimit; ++i)
        flood += Bytes({IAC, NOP});
    l.line.Receive(flood + "x");
    EXPECT_EQ(l.port.ReadChar(), 0) << "one read takes a bounded number of bytes";
    EXPECT_TRUE(l.port.InputBuffered()) << "and says that more is there";
    EXPECT_EQ(l.port.ReadChar(), 0);
    EXPECT_EQ(l.port.ReadChar(), 'x');
    EXPECT_FALSE(l.port.InputBuffered());
}

TEST(TelnetPort, FlushDropsDataButStillAnswers) {
    Line l(Mode::kOn);
    l.TakeSent();
    l.line.Receive("junk" + Bytes({IAC, DO, TTYPE}) + "more");
    // The flush has to pass the bytes through the parser: thrown away below the layer, the DO
    // would go unanswered along with the junk around it.
    l.port.FlushReceive();
    EXPECT_FALSE(l.port.DataWaiting());
    EXPECT_EQ(l.TakeSent(), Bytes({IAC, WONT, TTYPE}));
}

}  // namespace
