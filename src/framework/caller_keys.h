#pragma once
// Keys from the caller's terminal. A terminal sends its function keys as escape sequences:
// CSI (ESC "[", parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte
// 0x40-0x7E) or SS3 (ESC "O", then the final byte). CallerKeyDecoder reads the caller's bytes
// one at a time and gives keys: a character, or a function key that no line input or menu can
// take for a letter. An ESC that no sequence follows within kLoneEscapeMs is the Escape key.
//
// Recognised (ECMA-48 5.4, and the forms VT100, VT220 and xterm send):
//   CSI A B C D, SS3 A B C D        arrows up, down, right, left (parameters: modifiers)
//   CSI H F, SS3 H F                Home, End
//   CSI n ~                         1 or 7 Home, 2 Insert, 3 Delete, 4 or 8 End, 5 PgUp,
//                                   6 PgDn, 11-15 F1-F5, 17-21 F6-F10, 23-24 F11-F12
//   CSI P Q R S, SS3 P Q R S        F1-F4
//   CSI Z                           Shift-Tab
// Any other complete sequence is FunctionKey::kOther. A C0 byte inside a sequence (Enter, a
// Backspace) ends the sequence unfinished and is a key of its own; an ESC starts a new one.

#include <cstdint>
#include <optional>
#include <string>

namespace portico {

enum class FunctionKey : std::uint8_t {
    kUp,
    kDown,
    kRight,
    kLeft,
    kHome,
    kEnd,
    kInsert,
    kDelete,
    kPageUp,
    kPageDown,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
    kBackTab,
    kOther,  // a sequence of no key above
};

// The PC scan code of a function key, as the local keyboard gives it after its NUL (Up 0x48);
// 0 for kOther.
int ScanCode(FunctionKey key);

// One key from the caller: a character (any byte that is no part of a sequence) or a
// function key.
struct CallerKey {
    enum class Kind : std::uint8_t { kCharacter, kFunction };
    Kind kind = Kind::kCharacter;
    unsigned char character = 0;                 // for kCharacter
    FunctionKey function = FunctionKey::kOther;  // for kFunction

    static CallerKey Character(unsigned char byte) { return {Kind::kCharacter, byte}; }
    static CallerKey Function(FunctionKey key) { return {Kind::kFunction, 0, key}; }
    bool IsFunction() const { return kind == Kind::kFunction; }
    friend bool operator==(const CallerKey&, const CallerKey&) = default;
};

// How long an ESC waits for the rest of a sequence. A terminal sends a whole sequence at
// once (at 300 bps a byte takes 33 ms), a person cannot type ESC and "[" this close.
inline constexpr std::int64_t kLoneEscapeMs = 100;

class CallerKeyDecoder {
  public:
    // The caller's next byte, received at nowMs (a steady clock's milliseconds): the key it
    // completes, if any.
    std::optional<CallerKey> Feed(unsigned char byte, std::int64_t nowMs);
    // No byte has come by nowMs: a lone ESC held kLoneEscapeMs is the Escape key, an unfinished
    // sequence held that long is dropped, and a byte that ended an ESC is given as itself.
    std::optional<CallerKey> Settle(std::int64_t nowMs);
    // When Settle has something to give or drop; nothing while no byte is held.
    std::optional<std::int64_t> DeadlineMs() const;
    // True while a byte that ended an ESC waits to be given (by Settle) before any new byte.
    bool Replaying() const { return replay_.has_value(); }

  private:
    enum class State : std::uint8_t { kGround, kEscape, kCsi, kSs3 };
    void Start(State state, std::int64_t nowMs);
    CallerKey Final(unsigned char byte) const;

    State state_ = State::kGround;
    std::int64_t lastByteMs_ = 0;
    std::string parameters_;  // of the sequence being read, as far as kMaxParameterBytes
    std::optional<unsigned char> replay_;
};

}  // namespace portico
