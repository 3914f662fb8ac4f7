#pragma once
// The telnet layer of the caller's line (RFC 854 and 855; the options BINARY RFC 856, ECHO
// RFC 857, SUPPRESS-GO-AHEAD RFC 858, NAWS RFC 1073).
//
// While telnet is on:
//   in:  commands and subnegotiations never reach the door; IAC IAC is one 0xFF byte; CR NUL
//        and CR LF are one CR, the caller's Enter
//   out: 0xFF is doubled; a CR that no LF follows goes as CR NUL until the client lets the
//        door send BINARY
// and the layer offers, once, WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY and
// DO NAWS, so that a plain telnet client leaves line mode, stops echoing locally and reports
// its window size as a subnegotiation, which is read and dropped. A request for any other
// option is refused once; a request for the state an option is already in gets no answer
// (RFC 1143), so two ends never loop.
//
// Modes: kOn from the moment the line opens; kOff never (every byte passes untouched); kAuto
// only on a TCP socket, from the first IAC the caller sends (the options are offered then),
// never on a terminal or a pipe.
//
// Commands understood in the input:
//   IAC WILL/WONT/DO/DONT option   negotiation, answered as above
//   IAC SB option ... IAC SE       subnegotiation, dropped (IAC IAC inside stays inside);
//                                  any other IAC x inside ends it and x is read as a command,
//                                  and one of kSubnegotiationLimit bytes ends there, what
//                                  follows being data again
//   IAC IAC                        a data byte 0xFF
//   IAC and any other byte         NOP, DM, BRK, IP, AO, AYT, EC, EL, GA ...: dropped
// The parser keeps its state across reads, so a command split over two reads still works.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/port_layer.h"

namespace platform {

class TelnetPort final : public TranslatingLayer {
  public:
    enum class Mode : std::uint8_t { kOff, kOn, kAuto };
    enum class State : std::uint8_t { kData, kCr, kIac, kOption, kSubOption, kSub, kSubIac };

    // The longest subnegotiation read, from its option byte on: a window size or a terminal
    // type takes a few dozen bytes.
    static constexpr std::size_t kSubnegotiationLimit = 4096;

    explicit TelnetPort(SerialPort& inner, Mode mode = Mode::kAuto)
        : TranslatingLayer(inner), mode_(mode) {}

    // Takes effect at the next OpenPort.
    void SetMode(Mode mode) { mode_ = mode; }
    // True while telnet is spoken on the line.
    bool Active() const { return active_; }
    State CurrentState() const { return state_; }

    std::uint16_t OpenPort(const PortRequest& request) override;
    void FlushReceive() override;
    void SendString(std::string_view bytes) override;
    // While telnet is on, a byte goes as two at most (0xFF doubled, a lone CR as CR NUL).
    std::size_t OutputBlock() const override { return BlockFor(active_ ? 2 : 1); }

  private:
    friend struct TelnetActions;

    // One side of an option: the door's (it said WILL and heard DO) or the client's.
    struct Side {
        bool on = false;
        bool asked = false;    // the door asked for it and waits for the answer
        bool refused = false;  // a request for it has been refused once
    };
    struct Option {
        Side us;
        Side him;
    };

    bool Translating() const override { return active_ || awaitingIac_; }
    void Take(std::string_view bytes) override;
    void TakeByte(std::uint8_t byte);
    void Activate();
    void Send(std::uint8_t command, std::uint8_t option);
    void AskedOn(Side& side, bool wanted, std::uint8_t yes, std::uint8_t no, std::uint8_t option);
    void AskedOff(Side& side, std::uint8_t no, std::uint8_t option);

    // Negotiation handlers, by command (RFC 854).
    void WILL(std::uint8_t option);
    void WONT(std::uint8_t option);
    void DO(std::uint8_t option);
    void DONT(std::uint8_t option);

    Mode mode_;
    bool active_ = false;
    bool awaitingIac_ = false;  // auto on a TCP socket, before the caller's first IAC
    bool offered_ = false;
    State state_ = State::kData;
    std::uint8_t command_ = 0;       // WILL, WONT, DO or DONT, until its option byte comes
    std::size_t subnegotiated_ = 0;  // bytes of the subnegotiation being read
    std::array<Option, 256> options_{};
};

}  // namespace platform
