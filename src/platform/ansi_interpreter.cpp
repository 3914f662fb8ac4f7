#include "platform/ansi_interpreter.h"

#include <algorithm>
#include <array>

#include "platform/internal/byte_transitions.h"

namespace platform {

// The parser is a table of transitions per state: {first byte, last byte, action, next state},
// searched in order; the first row that covers the byte wins. CAN (0x18), SUB (0x1A) and ESC
// are handled the same way in every state.
struct AnsiActions {
    using Action = void (*)(AnsiInterpreter&, std::uint8_t);
    // The actions as the tables name them, in the order of kActions.
    enum class Id : std::uint8_t {
        kNone,
        kPrint,
        kExecute,
        kClear,
        kDigit,
        kSeparator,
        kPrivate,
        kDispatch
    };

    static void Print(AnsiInterpreter& a, std::uint8_t b) { a.screen_.PutChar(b); }
    static void Execute(AnsiInterpreter& a, std::uint8_t b) {
        switch (b) {
            case 7:
                break;  // a caller's or a file's bell never sounds on the sysop's console
            case 8:
                a.screen_.Backspace();
                break;
            case 9:
                a.screen_.Tab();
                break;
            case 10:
                a.screen_.LineFeed();
                break;
            case 13:
                a.screen_.CarriageReturn();
                break;
            default:
                a.screen_.PutChar(b);
                break;  // the CP437 glyph of the control code
        }
    }
    static void None(AnsiInterpreter&, std::uint8_t) {}
    static void Clear(AnsiInterpreter& a, std::uint8_t) {
        a.parameterCount_ = 0;
        a.parameters_.fill(AnsiInterpreter::kMissing);
        a.privateMarker_ = false;
    }
    static void Digit(AnsiInterpreter& a, std::uint8_t b) {
        if (a.parameterCount_ == 0) a.parameterCount_ = 1;
        if (a.parameterCount_ > AnsiInterpreter::kMaxParameters) return;
        int& p = a.parameters_[static_cast<std::size_t>(a.parameterCount_ - 1)];
        if (p == AnsiInterpreter::kMissing) p = 0;
        p = std::min(p * 10 + (b - '0'), 9999);
    }
    static void Separator(AnsiInterpreter& a, std::uint8_t) {
        if (a.parameterCount_ == 0) a.parameterCount_ = 1;
        // Parameters past the cap are dropped by Digit and Parameter.
        a.parameterCount_ = std::min(a.parameterCount_ + 1, AnsiInterpreter::kMaxParameters + 1);
    }
    static void Private(AnsiInterpreter& a, std::uint8_t) { a.privateMarker_ = true; }
    static void Dispatch(AnsiInterpreter& a, std::uint8_t b) { a.Dispatch(b); }
};

namespace {

using State = AnsiInterpreter::State;

using Transition = internal::Transition<AnsiActions::Id, State>;
using Id = AnsiActions::Id;

// Every action the tables name, at the place of its enumerator: a step holds that place.
constexpr std::array<AnsiActions::Action, 8> kActions = [] {
    std::array<AnsiActions::Action, 8> actions{};
    actions[static_cast<std::size_t>(Id::kNone)] = AnsiActions::None;
    actions[static_cast<std::size_t>(Id::kPrint)] = AnsiActions::Print;
    actions[static_cast<std::size_t>(Id::kExecute)] = AnsiActions::Execute;
    actions[static_cast<std::size_t>(Id::kClear)] = AnsiActions::Clear;
    actions[static_cast<std::size_t>(Id::kDigit)] = AnsiActions::Digit;
    actions[static_cast<std::size_t>(Id::kSeparator)] = AnsiActions::Separator;
    actions[static_cast<std::size_t>(Id::kPrivate)] = AnsiActions::Private;
    actions[static_cast<std::size_t>(Id::kDispatch)] = AnsiActions::Dispatch;
    return actions;
}();

constexpr Transition kAnywhere[] = {
    {0x18, 0x18, Id::kNone, State::kGround},
    {0x1A, 0x1A, Id::kNone, State::kGround},
    {0x1B, 0x1B, Id::kNone, State::kEscape},
};

constexpr Transition kGround[] = {
    {0x00, 0x1F, Id::kExecute, State::kGround},
    {0x20, 0xFF, Id::kPrint, State::kGround},
};

constexpr Transition kEscape[] = {
    {0x5B, 0x5B, Id::kClear, State::kCsiParam},  // [
    {0x00, 0x1F, Id::kExecute, State::kEscape},
    {0x20, 0x2F, Id::kNone, State::kEscape},  // intermediates
    {0x30, 0xFF, Id::kNone, State::kGround},  // any other escape: dropped
};

constexpr Transition kCsiParam[] = {
    {0x30, 0x39, Id::kDigit, State::kCsiParam},
    {0x3B, 0x3B, Id::kSeparator, State::kCsiParam},
    {0x3C, 0x3F, Id::kPrivate, State::kCsiParam},  // < = > ?
    {0x3A, 0x3A, Id::kNone, State::kCsiIgnore},
    {0x20, 0x2F, Id::kNone, State::kCsiIgnore},  // intermediates: not ours
    {0x40, 0x7E, Id::kDispatch, State::kGround},
    {0x00, 0x1F, Id::kExecute, State::kCsiParam},
    {0x7F, 0xFF, Id::kNone, State::kGround},
};

constexpr Transition kCsiIgnore[] = {
    {0x40, 0x7E, Id::kNone, State::kGround},
    {0x00, 0x1F, Id::kExecute, State::kCsiIgnore},
    {0x20, 0x3F, Id::kNone, State::kCsiIgnore},
    {0x7F, 0xFF, Id::kNone, State::kGround},
};

// The row for byte in state: the rows every state shares first, then the state's own;
// nullptr where neither covers it.
constexpr const Transition* Lookup(State state, std::uint8_t byte) {
    const auto in = [byte](const auto& table) {
        return internal::FindTransition(kAnywhere, byte, internal::FindTransition(table, byte));
    };
    switch (state) {
        case State::kGround:
            return in(kGround);
        case State::kEscape:
            return in(kEscape);
        case State::kCsiParam:
            return in(kCsiParam);
        case State::kCsiIgnore:
            return in(kCsiIgnore);
    }
    return nullptr;
}

constexpr std::size_t kStates = static_cast<std::size_t>(State::kCsiIgnore) + 1;

// An uncovered byte would have no defined step: the tables must cover all 256 in each state.
static_assert(internal::CoversEveryByte<State, kStates>(Lookup),
              "a state of the ANSI interpreter leaves a byte without a transition");

// The tables above, looked up once for every state and byte at compile time.
constexpr auto kSteps = internal::BuildSteps<State, kStates>(Lookup);
static_assert(sizeof(kSteps[0][0]) == 2, "a step is its action's index and the next state");

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void AnsiInterpreter::Write(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // In the ground state every byte from 0x20 up prints: a run of them goes to the screen
        // in one piece, which is most of a screen file.
        if (state_ == State::kGround) {
            std::size_t end = at;
            while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) >= 0x20)
                ++end;
            if (end > at) {
                screen_.PutText(bytes.substr(at, end - at));
                at = end;
                continue;
            }
        }
        Byte(static_cast<std::uint8_t>(bytes[at++]));
    }
}

void AnsiInterpreter::Byte(std::uint8_t byte) {
    const auto& step = kSteps[static_cast<std::size_t>(state_)][byte];
    kActions[step.action](*this, byte);
    state_ = step.next;
}

int AnsiInterpreter::Parameter(int index, int fallback) const {
    if (index >= parameterCount_ || index >= kMaxParameters) return fallback;
    const int p = parameters_[static_cast<std::size_t>(index)];
    return p == kMissing ? fallback : p;
}

void AnsiInterpreter::Dispatch(std::uint8_t final) {
    if (privateMarker_) return;  // ESC [ ? ... belongs to other terminals
    switch (final) {
        case 'H':
        case 'f':
            CUP();
            break;
        case 'A':
            CUU();
            break;
        case 'B':
            CUD();
            break;
        case 'C':
            CUF();
            break;
        case 'D':
            CUB();
            break;
        case 'm':
            SGR();
            break;
        case 'J':
            ED();
            break;
        case 'K':
            EL();
            break;
        case 's':
            SCOSC();
            break;
        case 'u':
            SCORC();
            break;
        default:
            break;
    }
}

// CUP - ECMA-48 8.3.21; HVP 8.3.63. A zero or missing parameter is 1. Rows stay inside the
// text window so a screen file never writes over the status bar while the window protects it.
void AnsiInterpreter::CUP() {
    const int row = std::max(1, Parameter(0, 1));
    const int column = std::max(1, Parameter(1, 1));
    screen_.MoveCursor(std::clamp(row, screen_.WindowTop(), screen_.WindowBottom()), column);
}

// CUU - ECMA-48 8.3.22
void AnsiInterpreter::CUU() {
    const int n = std::max(1, Parameter(0, 1));
    screen_.MoveCursor(std::max(screen_.WindowTop(), screen_.CursorRow() - n),
                       screen_.CursorColumn());
}

// CUD - ECMA-48 8.3.19
void AnsiInterpreter::CUD() {
    const int n = std::max(1, Parameter(0, 1));
    screen_.MoveCursor(std::min(screen_.WindowBottom(), screen_.CursorRow() + n),
                       screen_.CursorColumn());
}

// CUF - ECMA-48 8.3.20
void AnsiInterpreter::CUF() {
    const int n = std::max(1, Parameter(0, 1));
    screen_.MoveCursor(screen_.CursorRow(), screen_.CursorColumn() + n);
}

// CUB - ECMA-48 8.3.18
void AnsiInterpreter::CUB() {
    const int n = std::max(1, Parameter(0, 1));
    screen_.MoveCursor(screen_.CursorRow(), screen_.CursorColumn() - n);
}

// SGR - ECMA-48 8.3.117, with the PC's attribute byte as the colour state.
void AnsiInterpreter::SGR() {
    std::uint8_t a = screen_.Attribute();
    const int count = std::max(1, std::min(parameterCount_, kMaxParameters));
    for (int i = 0; i < count; ++i) {
        const int p = Parameter(i, 0);
        if (p == 0) {
            a = kNormalAttribute;
        } else if (p == 1) {
            a |= 0x08;
        } else if (p == 5) {
            a |= 0x80;
        } else if (p == 7) {
            a = static_cast<std::uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
        } else if (p >= 30 && p <= 37) {
            a = static_cast<std::uint8_t>((a & 0xF8) | kAnsiToPc[p - 30]);
        } else if (p >= 40 && p <= 47) {
            a = static_cast<std::uint8_t>((a & 0x8F) | (kAnsiToPc[p - 40] << 4));
        }
    }
    screen_.SetAttribute(a);
}

// ED - ECMA-48 8.3.39. Every form clears the text window, as ANSI.SYS does with 2J.
void AnsiInterpreter::ED() {
    screen_.ClearWindow();
}

// EL - ECMA-48 8.3.41
void AnsiInterpreter::EL() {
    const int mode = Parameter(0, 0);
    const int row = screen_.CursorRow();
    const int column = screen_.CursorColumn();
    if (mode == 0) {
        screen_.ClearToEndOfRow();
    } else {
        const int last = mode == 1 ? column : ScreenModel::kColumns;
        for (int c = 1; c <= last; ++c)
            screen_.Set(row, c, Cell{' ', screen_.Attribute()});
    }
}

// SCOSC / SCORC - save and restore the cursor (SCO, ANSI.SYS).
void AnsiInterpreter::SCOSC() {
    savedRow_ = screen_.CursorRow();
    savedColumn_ = screen_.CursorColumn();
}

void AnsiInterpreter::SCORC() {
    screen_.MoveCursor(savedRow_, savedColumn_);
}

}  // namespace platform
