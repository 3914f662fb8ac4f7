#pragma once
// Where a stream of terminal bytes stands: outside any escape sequence, or inside one. Read as
// a VT-series terminal reads it: CSI (ESC "[", parameter and intermediate bytes, one final
// byte 0x40-0x7E), ESC with intermediates and a final byte, the string sequences (OSC, DCS,
// SOS, PM, APC, ended by BEL or ESC "\"). A C0 control inside a sequence is carried out by the
// terminal without ending it; CAN and SUB cancel any sequence; an ESC starts a new one.

#include <cstdint>
#include <string_view>

namespace text {

// CAN: every ANSI terminal drops the sequence it is reading when this byte comes.
inline constexpr char kCancel = '\x18';

class EscapeState {
  public:
    void Feed(unsigned char byte);
    void Feed(std::string_view bytes) {
        for (const char c : bytes)
            Feed(static_cast<unsigned char>(c));
    }
    // True while the bytes fed so far end inside a sequence.
    bool Inside() const { return state_ != State::kGround; }

  private:
    enum class State : std::uint8_t {
        kGround,
        kEscape,
        kEscapeIntermediate,
        kCsi,
        kString,
        kStringEscape,
    };
    State state_ = State::kGround;
};

}  // namespace text
