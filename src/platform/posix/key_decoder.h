#pragma once
// Turns the bytes a terminal sends for the sysop's keys into keys in the PC form: one
// character for an ordinary key, NUL and the scan code for an extended one.
//
//   printable characters, control codes   themselves (Enter is 13; NUL is dropped)
//   DEL (127)                              Backspace, 8
//   ESC alone                              Escape, 27, once no byte follows within the timeout
//   ESC letter, or a letter with the meta  Alt-letter (Alt-X NUL 0x2D, Alt-N NUL 0x31, ...)
//     bit in an 8-bit terminal
//   F1-F10, arrows, Home                   NUL + scan code, from the sequences of xterm, VT220,
//                                          rxvt and the Linux console (modifiers ignored)
//   other escape sequences                 dropped
//   UTF-8 (in a UTF-8 terminal)            the code page 437 byte of the character, if any
//
// The decoder reads no clock: a caller that sees no further byte passes the time elapsed
// since the last one to Timeout, which settles a lone ESC or an unfinished sequence.

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

class KeyDecoder {
  public:
    enum class Encoding { kUtf8, kEightBit };
    static constexpr int kEscapeTimeoutMs = 50;

    explicit KeyDecoder(Encoding encoding = Encoding::kUtf8) : encoding_(encoding) {}

    // The keys that bytes complete.
    std::vector<std::string> Feed(std::string_view bytes);

    // The keys a pending sequence settles into, once elapsedMs since its last byte have
    // reached kEscapeTimeoutMs; none before.
    std::vector<std::string> Timeout(int elapsedMs);

    // True while a sequence waits for more bytes or the timeout.
    bool Pending() const { return state_ != State::kGround; }

  private:
    enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };

    void Byte(unsigned char byte, std::vector<std::string>& keys);
    void Ground(unsigned char byte, std::vector<std::string>& keys);
    void Escape(unsigned char byte, std::vector<std::string>& keys);
    void Csi(unsigned char byte, std::vector<std::string>& keys);
    void Utf8(unsigned char byte, std::vector<std::string>& keys);
    void Finish(std::string_view sequence, std::vector<std::string>& keys);

    Encoding encoding_;
    State state_ = State::kGround;
    std::string sequence_;  // the bytes after ESC so far
    char32_t codePoint_ = 0;
    int continuationBytes_ = 0;
};

}  // namespace platform::posix
