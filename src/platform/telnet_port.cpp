#include "platform/telnet_port.h"

#include <array>
#include <cstring>

#include "platform/internal/byte_transitions.h"

namespace platform {
namespace {

// Commands (RFC 854) and options.
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kIac = 255;

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kNaws = 31;

// The most bytes a flush reads and parses; beyond that the line is flooding.
constexpr std::size_t kFlushLimit = 64 * 1024;

// Where the next of one kind of byte lies in a text, searched again only once it is passed, so
// that finding two kinds of byte costs one pass over the text for each.
class NextByte {
  public:
    NextByte(std::string_view text, std::uint8_t byte) : text_(text), byte_(byte) {}

    // The first position from at on that holds the byte, else the text's size.
    std::size_t From(std::size_t at) {
        if (!searched_ || found_ < at) {
            const void* hit = std::memchr(text_.data() + at, byte_, text_.size() - at);
            found_ = hit != nullptr
                         ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data())
                         : text_.size();
            searched_ = true;
        }
        return found_;
    }

  private:
    std::string_view text_;
    std::uint8_t byte_;
    bool searched_ = false;
    std::size_t found_ = 0;
};

// Options the door does itself when asked, and options it lets the client do.
constexpr bool DoorOffers(std::uint8_t option) {
    return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}
constexpr bool DoorAccepts(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kNaws;
}

}  // namespace

// The parser is a table of transitions per state, {first byte, last byte, action, next state},
// searched in order; the first row that covers the byte wins. An action runs once its step's
// state is set, so it may end that state early (a subnegotiation past its limit).
struct TelnetActions {
    using Action = void (*)(TelnetPort&, std::uint8_t);
    // The actions as the tables name them, in the order of kActions.
    enum class Id : std::uint8_t { kNone, kData, kCommand, kNegotiate, kSubStart, kSubByte };

    static void None(TelnetPort&, std::uint8_t) {}
    static void Data(TelnetPort& t, std::uint8_t b) { t.Give(static_cast<char>(b)); }
    static void Command(TelnetPort& t, std::uint8_t b) { t.command_ = b; }
    static void Negotiate(TelnetPort& t, std::uint8_t option) {
        switch (t.command_) {
            case kWill:
                return t.WILL(option);
            case kWont:
                return t.WONT(option);
            case kDo:
                return t.DO(option);
            default:
                return t.DONT(option);
        }
    }
    static void SubStart(TelnetPort& t, std::uint8_t) { t.subnegotiated_ = 0; }
    // A byte inside a subnegotiation, dropped; the one that brings it to kSubnegotiationLimit
    // ends it, so a caller that never sends IAC SE is heard again.
    static void SubByte(TelnetPort& t, std::uint8_t) {
        if (++t.subnegotiated_ >= TelnetPort::kSubnegotiationLimit)
            t.state_ = TelnetPort::State::kData;
    }
};

namespace {

using State = TelnetPort::State;

using Transition = internal::Transition<TelnetActions::Id, State>;
using Id = TelnetActions::Id;

// Every action the tables name, at the place of its enumerator: a step holds that place.
constexpr std::array<TelnetActions::Action, 6> kActions = [] {
    std::array<TelnetActions::Action, 6> actions{};
    actions[static_cast<std::size_t>(Id::kNone)] = TelnetActions::None;
    actions[static_cast<std::size_t>(Id::kData)] = TelnetActions::Data;
    actions[static_cast<std::size_t>(Id::kCommand)] = TelnetActions::Command;
    actions[static_cast<std::size_t>(Id::kNegotiate)] = TelnetActions::Negotiate;
    actions[static_cast<std::size_t>(Id::kSubStart)] = TelnetActions::SubStart;
    actions[static_cast<std::size_t>(Id::kSubByte)] = TelnetActions::SubByte;
    return actions;
}();

constexpr Transition kData[] = {
    {kIac, kIac, Id::kNone, State::kIac},
    {'\r', '\r', Id::kData, State::kCr},
    {0x00, 0xFE, Id::kData, State::kData},
};

// After a CR: NUL or LF completes the caller's Enter and is dropped.
constexpr Transition kCr[] = {
    {0x00, 0x00, Id::kNone, State::kData}, {'\n', '\n', Id::kNone, State::kData},
    {'\r', '\r', Id::kData, State::kCr},   {kIac, kIac, Id::kNone, State::kIac},
    {0x00, 0xFE, Id::kData, State::kData},
};

constexpr Transition kIacTable[] = {
    {kIac, kIac, Id::kData, State::kData},  // IAC IAC: a data 0xFF
    {kSb, kSb, Id::kSubStart, State::kSubOption},
    {kWill, kDont, Id::kCommand, State::kOption},
    {0x00, 0xFF, Id::kNone, State::kData},  // NOP, GA, AYT ...: dropped
};

constexpr Transition kOption[] = {
    {0x00, 0xFF, Id::kNegotiate, State::kData},
};

constexpr Transition kSubOption[] = {
    {0x00, 0xFF, Id::kSubByte, State::kSub},
};

constexpr Transition kSub[] = {
    {kIac, kIac, Id::kNone, State::kSubIac},
    {0x00, 0xFE, Id::kSubByte, State::kSub},
};

// IAC SE ends the subnegotiation and IAC IAC stays inside it. Any other IAC x ends it as
// well, and x is read as the command it names (kIacTable), as a client that lost its IAC SE
// meant it.
constexpr Transition kSubIac[] = {
    {kSe, kSe, Id::kNone, State::kData},
    {kIac, kIac, Id::kSubByte, State::kSub},
};

// The row for byte in state; nullptr where the state's table has none.
constexpr const Transition* Lookup(State state, std::uint8_t byte) {
    using internal::FindTransition;
    switch (state) {
        case State::kData:
            return FindTransition(kData, byte);
        case State::kCr:
            return FindTransition(kCr, byte);
        case State::kIac:
            return FindTransition(kIacTable, byte);
        case State::kOption:
            return FindTransition(kOption, byte);
        case State::kSubOption:
            return FindTransition(kSubOption, byte);
        case State::kSub:
            return FindTransition(kSub, byte);
        case State::kSubIac:
            return FindTransition(kSubIac, byte, FindTransition(kIacTable, byte));
    }
    return nullptr;
}

constexpr std::size_t kStates = static_cast<std::size_t>(State::kSubIac) + 1;

// An uncovered byte would have no defined step: the tables must cover all 256 in each state.
static_assert(internal::CoversEveryByte<State, kStates>(Lookup),
              "a state of the telnet parser leaves a byte without a transition");

// The tables above, looked up once for every state and byte at compile time.
constexpr auto kSteps = internal::BuildSteps<State, kStates>(Lookup);
static_assert(sizeof(kSteps[0][0]) == 2, "a step is its action's index and the next state");

}  // namespace

std::uint16_t TelnetPort::OpenPort(const PortRequest& request) {
    const std::uint16_t answer = inner_.OpenPort(request);
    awaitingIac_ = false;
    if (inner_.IsOpen()) {
        if (mode_ == Mode::kOn) {
            Activate();
        } else if (mode_ == Mode::kAuto && !active_ && inner_.Kind() == LineKind::kTcpSocket) {
            awaitingIac_ = true;
        }
    }
    return answer;
}

void TelnetPort::Activate() {
    active_ = true;
    awaitingIac_ = false;
    if (offered_) return;
    offered_ = true;
    const std::uint8_t offer[] = {kIac, kWill, kEcho,   kIac, kWill, kSuppressGoAhead,
                                  kIac, kWill, kBinary, kIac, kDo,   kBinary,
                                  kIac, kDo,   kNaws};
    for (std::uint8_t option : {kEcho, kSuppressGoAhead, kBinary})
        options_[option].us.asked = true;
    for (std::uint8_t option : {kBinary, kNaws})
        options_[option].him.asked = true;
    inner_.SendString(std::string_view(reinterpret_cast<const char*>(offer), sizeof offer));
}

// Runs of plain data go to the door whole; the parser's table sees IAC and CR (what follows a
// CR decides whether it is the caller's Enter) and everything after them up to the next run.
void TelnetPort::Take(std::string_view bytes) {
    NextByte iac(bytes, kIac);
    NextByte cr(bytes, '\r');
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (state_ == State::kData) {
            // Auto mode: everything before the caller's first IAC is plain data, CRs too.
            const std::size_t end = active_ ? std::min(iac.From(at), cr.From(at)) : iac.From(at);
            Give(bytes.substr(at, end - at));
            if (end == bytes.size()) return;
            at = end;
        }
        TakeByte(static_cast<std::uint8_t>(bytes[at++]));
    }
}

void TelnetPort::TakeByte(std::uint8_t byte) {
    if (!active_) Activate();  // the caller's first IAC
    const auto& step = kSteps[static_cast<std::size_t>(state_)][byte];
    state_ = step.next;
    kActions[step.action](*this, byte);
}

// Negotiation that is on its way is still read and answered; only data is dropped.
void TelnetPort::FlushReceive() {
    DropReceived();
    if (!Translating()) return inner_.FlushReceive();
    for (std::size_t taken = 0; taken < kFlushLimit;) {
        const std::size_t count = TakeWaiting(kFlushLimit - taken);
        if (count == 0) return;
        taken += count;
        DropReceived();
    }
}

// Runs of bytes that need nothing go out as they are; the whole text is handed on unchanged
// when nothing in it needs doubling or padding.
void TelnetPort::SendString(std::string_view bytes) {
    if (!active_) return inner_.SendString(bytes);
    const bool binary = options_[kBinary].us.on;
    NextByte iac(bytes, kIac);
    NextByte cr(bytes, '\r');
    std::string out;
    std::size_t copied = 0;  // bytes before this are in out
    for (std::size_t at = 0;; ++at) {
        at = binary ? iac.From(at) : std::min(iac.From(at), cr.From(at));
        if (at == bytes.size()) break;
        const bool lone = bytes[at] == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n');
        if (bytes[at] == '\r' && !lone) continue;  // CR LF goes as it is
        if (out.empty()) out.reserve(bytes.size() + bytes.size() / 8 + 16);
        out.append(bytes.substr(copied, at + 1 - copied));
        out += lone ? '\0' : static_cast<char>(kIac);
        copied = at + 1;
    }
    if (copied == 0) return inner_.SendString(bytes);
    out.append(bytes.substr(copied));
    inner_.SendString(out);
}

void TelnetPort::Send(std::uint8_t command, std::uint8_t option) {
    const char bytes[] = {static_cast<char>(kIac), static_cast<char>(command),
                          static_cast<char>(option)};
    inner_.SendString(std::string_view(bytes, sizeof bytes));
}

// A request to turn one side of an option on: agreed to (answered only when it is news, not
// the answer to the door's own request) or refused, once.
void TelnetPort::AskedOn(Side& side, bool wanted, std::uint8_t yes, std::uint8_t no,
                         std::uint8_t option) {
    if (wanted) {
        if (!side.on) {
            side.on = true;
            if (!side.asked) Send(yes, option);
        }
        side.asked = false;
    } else if (!side.refused) {
        side.refused = true;
        Send(no, option);
    }
}

// A side of an option turned off, or the door's request refused: agreed to when it was on.
void TelnetPort::AskedOff(Side& side, std::uint8_t no, std::uint8_t option) {
    if (side.on) {
        side.on = false;
        Send(no, option);
    }
    side.asked = false;
}

// WILL: the client offers to do an option, or agrees to the door's DO.
void TelnetPort::WILL(std::uint8_t option) {
    AskedOn(options_[option].him, DoorAccepts(option), kDo, kDont, option);
}

// WONT: the client will not do an option, or stops doing it.
void TelnetPort::WONT(std::uint8_t option) {
    AskedOff(options_[option].him, kDont, option);
}

// DO: the client asks the door to do an option, or agrees to the door's WILL.
void TelnetPort::DO(std::uint8_t option) {
    AskedOn(options_[option].us, DoorOffers(option), kWill, kWont, option);
}

// DONT: the client asks the door to stop an option, or refuses the door's WILL.
void TelnetPort::DONT(std::uint8_t option) {
    AskedOff(options_[option].us, kWont, option);
}

}  // namespace platform
