#pragma once
// The character-set layer of the caller's line. The door speaks code page 437 throughout;
// for a caller whose terminal decodes UTF-8 this layer translates at the edge:
//   out: every byte from 0x80 up becomes the UTF-8 form of the glyph a PC shows for it (box
//        drawing, blocks, accented letters); bytes below 0x80 pass as they are, so control
//        codes stay controls and escape sequences are untouched
//   in:  each UTF-8 character typed becomes the CP437 byte that shows it, or "?" when code
//        page 437 has no such character (a malformed sequence too); ASCII passes as it is.
//        A character whose CP437 position is a control code (the PC's pictures for 1-31 and
//        127) also becomes "?", so no typed picture acts as Backspace or Enter.
// One CP437 byte is one character on the caller's screen either way, so every column the
// door counts stays right. kCp437 passes every byte untouched.
//
// The decoder keeps a partly received character across reads.

#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "platform/port_layer.h"

namespace platform {

enum class Charset : std::uint8_t { kCp437, kUtf8 };

class CharsetPort final : public TranslatingLayer {
  public:
    explicit CharsetPort(SerialPort& inner, Charset charset = Charset::kCp437)
        : TranslatingLayer(inner), charset_(charset) {}

    void SetCharset(Charset charset) { charset_ = charset; }
    Charset GetCharset() const { return charset_; }

    void FlushReceive() override;
    void SendString(std::string_view bytes) override;
    // A CP437 byte becomes at most three bytes of UTF-8.
    std::size_t OutputBlock() const override { return Translating() ? BlockFor(3) : BlockFor(1); }

  private:
    bool Translating() const override { return charset_ == Charset::kUtf8; }
    void Take(std::string_view bytes) override;
    // One byte of UTF-8 in; a CP437 byte out once a character is whole.
    void TakeByte(std::uint8_t byte);
    void Finish(char32_t character);

    Charset charset_;
    // The character being decoded: continuation bytes still due, the bits so far, and the
    // least value its length may carry (a smaller one is an overlong form).
    int pending_ = 0;
    char32_t partial_ = 0;
    char32_t least_ = 0;
};

}  // namespace platform
