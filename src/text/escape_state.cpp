// The escape-sequence states of a terminal's parser, as far as where a sequence ends.

#include "text/escape_state.h"

namespace text {
namespace {

constexpr unsigned char kEscapeByte = 0x1B;
constexpr unsigned char kBell = 0x07;

bool IsC0(unsigned char byte) {
    return byte < 0x20;
}
bool IsIntermediate(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool IsParameter(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
// ESC ] (OSC), P (DCS), X (SOS), ^ (PM), _ (APC): a string up to BEL or ST follows.
bool StartsString(unsigned char byte) {
    return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}

}  // namespace

void EscapeState::Feed(unsigned char byte) {
    if (byte == static_cast<unsigned char>(kCancel) || byte == 0x1A) {
        state_ = State::kGround;
        return;
    }
    if (byte == kEscapeByte) {
        state_ = state_ == State::kString ? State::kStringEscape : State::kEscape;
        return;
    }
    switch (state_) {
        case State::kGround:
            return;
        case State::kEscape:
            if (IsC0(byte)) return;
            if (byte == '[') {
                state_ = State::kCsi;
            } else if (StartsString(byte)) {
                state_ = State::kString;
            } else if (IsIntermediate(byte)) {
                state_ = State::kEscapeIntermediate;
            } else {
                state_ = State::kGround;
            }
            return;
        case State::kEscapeIntermediate:
            if (!IsC0(byte) && !IsIntermediate(byte)) state_ = State::kGround;
            return;
        case State::kCsi:
            // A final byte (0x40-0x7E) ends it; DEL inside it is ignored; a byte past 7 bits
            // is no part of one.
            if (IsC0(byte) || IsIntermediate(byte) || IsParameter(byte) || byte == 0x7F) return;
            state_ = State::kGround;
            return;
        case State::kString:
            if (byte == kBell) state_ = State::kGround;
            return;
        case State::kStringEscape:
            // ESC \ ends the string; ESC and anything else ends it and begins a new sequence.
            if (byte == '\\') {
                state_ = State::kGround;
                return;
            }
            state_ = State::kEscape;
            Feed(byte);
            return;
    }
}

}  // namespace text
