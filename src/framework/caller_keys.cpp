// The decoder of the caller's keys: a table of transitions per state (Ground, Escape, CSI,
// SS3), each a byte range and what a byte in it does, searched first match first; then the
// final byte of a sequence mapped to its key.

#include "framework/caller_keys.h"

#include <array>
#include <span>

namespace portico {
namespace {

constexpr unsigned char kEsc = 0x1b;
// A function key's parameters are a few digits; a longer run is kept only this far, which is
// enough to tell every key above (the first parameter decides).
constexpr std::size_t kMaxParameterBytes = 16;

enum class Action : std::uint8_t {
    kKey,           // the byte is a key of its own
    kEscape,        // the byte begins a sequence
    kEscapeAgain,   // ESC after ESC: the first was the Escape key, the second begins anew
    kCsi,           // ESC "[": a CSI sequence
    kSs3,           // ESC "O": an SS3 sequence
    kReplay,        // ESC and another byte: the Escape key, then that byte
    kParameter,     // a parameter or intermediate byte, kept
    kFinal,         // the sequence's last byte: a function key
    kAbandon,       // the sequence ends unfinished; the byte is a key of its own
    kAbandonToEsc,  // the sequence ends unfinished; the ESC begins another
};

struct Transition {
    unsigned char first;
    unsigned char last;
    Action action;
};

constexpr Transition kGround[] = {
    {kEsc, kEsc, Action::kEscape},
    {0x00, 0xff, Action::kKey},
};
constexpr Transition kEscape[] = {
    {kEsc, kEsc, Action::kEscapeAgain},
    {'[', '[', Action::kCsi},
    {'O', 'O', Action::kSs3},
    {0x00, 0xff, Action::kReplay},
};
// CSI and SS3 read alike: xterm sends modifiers as SS3 parameters too ("ESC O 2 P").
constexpr Transition kSequence[] = {
    {kEsc, kEsc, Action::kAbandonToEsc},
    {0x20, 0x3f, Action::kParameter},
    {0x40, 0x7e, Action::kFinal},
    {0x00, 0xff, Action::kAbandon},
};

Action ActionOf(std::span<const Transition> table, unsigned char byte) {
    for (const Transition& t : table) {
        if (byte >= t.first && byte <= t.last) return t.action;
    }
    return Action::kKey;  // every table ends in a row for all bytes
}

// The first parameter of a CSI sequence as a number; 0 when there is none.
int FirstParameter(const std::string& parameters) {
    int value = 0;
    for (const char c : parameters) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 1000) break;  // no key has a number that large
    }
    return value;
}

// The key of "CSI n ~" (VT220).
FunctionKey TildeKey(int number) {
    struct Entry {
        int number;
        FunctionKey key;
    };
    static constexpr Entry kTilde[] = {
        {1, FunctionKey::kHome}, {2, FunctionKey::kInsert}, {3, FunctionKey::kDelete},
        {4, FunctionKey::kEnd},  {5, FunctionKey::kPageUp}, {6, FunctionKey::kPageDown},
        {7, FunctionKey::kHome}, {8, FunctionKey::kEnd},    {11, FunctionKey::kF1},
        {12, FunctionKey::kF2},  {13, FunctionKey::kF3},    {14, FunctionKey::kF4},
        {15, FunctionKey::kF5},  {17, FunctionKey::kF6},    {18, FunctionKey::kF7},
        {19, FunctionKey::kF8},  {20, FunctionKey::kF9},    {21, FunctionKey::kF10},
        {23, FunctionKey::kF11}, {24, FunctionKey::kF12},
    };
    for (const Entry& e : kTilde) {
        if (e.number == number) return e.key;
    }
    return FunctionKey::kOther;
}

// The key a final byte names by itself (CSI and SS3 alike).
FunctionKey LetterKey(unsigned char final) {
    switch (final) {
        case 'A':
            return FunctionKey::kUp;
        case 'B':
            return FunctionKey::kDown;
        case 'C':
            return FunctionKey::kRight;
        case 'D':
            return FunctionKey::kLeft;
        case 'H':
            return FunctionKey::kHome;
        case 'F':
            return FunctionKey::kEnd;
        case 'P':
            return FunctionKey::kF1;
        case 'Q':
            return FunctionKey::kF2;
        case 'R':
            return FunctionKey::kF3;
        case 'S':
            return FunctionKey::kF4;
        case 'Z':
            return FunctionKey::kBackTab;
        default:
            return FunctionKey::kOther;
    }
}

}  // namespace

int ScanCode(FunctionKey key) {
    static constexpr std::array<int, static_cast<std::size_t>(FunctionKey::kOther) + 1> kScan = {
        0x48, 0x50, 0x4d, 0x4b, 0x47, 0x4f, 0x52, 0x53, 0x49, 0x51,  // arrows ... PgDn
        0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40, 0x41, 0x42, 0x43, 0x44,  // F1-F10
        0x85, 0x86, 0x0f, 0x00,                                      // F11, F12, Shift-Tab
    };
    return kScan[static_cast<std::size_t>(key)];
}

void CallerKeyDecoder::Start(State state, std::int64_t nowMs) {
    state_ = state;
    lastByteMs_ = nowMs;
    if (state != State::kCsi && state != State::kSs3) parameters_.clear();
}

CallerKey CallerKeyDecoder::Final(unsigned char byte) const {
    if (state_ == State::kCsi && byte == '~')
        return CallerKey::Function(TildeKey(FirstParameter(parameters_)));
    return CallerKey::Function(LetterKey(byte));
}

std::optional<CallerKey> CallerKeyDecoder::Feed(unsigned char byte, std::int64_t nowMs) {
    using Table = std::span<const Transition>;
    const Table table = state_ == State::kGround   ? Table(kGround)
                        : state_ == State::kEscape ? Table(kEscape)
                                                   : Table(kSequence);
    switch (ActionOf(table, byte)) {
        case Action::kKey:
            return CallerKey::Character(byte);
        case Action::kEscape:
            Start(State::kEscape, nowMs);
            return std::nullopt;
        case Action::kEscapeAgain:
            Start(State::kEscape, nowMs);
            return CallerKey::Character(kEsc);
        case Action::kCsi:
            Start(State::kCsi, nowMs);
            return std::nullopt;
        case Action::kSs3:
            Start(State::kSs3, nowMs);
            return std::nullopt;
        case Action::kReplay:
            Start(State::kGround, nowMs);
            replay_ = byte;
            return CallerKey::Character(kEsc);
        case Action::kParameter:
            lastByteMs_ = nowMs;
            if (parameters_.size() < kMaxParameterBytes) parameters_ += static_cast<char>(byte);
            return std::nullopt;
        case Action::kFinal: {
            const CallerKey key = Final(byte);
            Start(State::kGround, nowMs);
            parameters_.clear();
            return key;
        }
        case Action::kAbandon:
            Start(State::kGround, nowMs);
            parameters_.clear();
            return CallerKey::Character(byte);
        case Action::kAbandonToEsc:
            Start(State::kEscape, nowMs);
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CallerKey> CallerKeyDecoder::Settle(std::int64_t nowMs) {
    if (replay_) {
        const unsigned char byte = *replay_;
        replay_.reset();
        return Feed(byte, nowMs);
    }
    if (state_ == State::kGround || nowMs - lastByteMs_ < kLoneEscapeMs) return std::nullopt;
    const bool lone = state_ == State::kEscape;
    Start(State::kGround, nowMs);
    parameters_.clear();
    if (lone) return CallerKey::Character(kEsc);
    return std::nullopt;
}

std::optional<std::int64_t> CallerKeyDecoder::DeadlineMs() const {
    if (replay_) return lastByteMs_;
    if (state_ == State::kGround) return std::nullopt;
    return lastByteMs_ + kLoneEscapeMs;
}

}  // namespace portico
