#pragma once
// The sysop's keyboard. Keys arrive in the PC form: one character for an ordinary key, NUL and
// the scan code for an extended key (F1-F10, arrows, Home, Alt-letters).

#include <string>

#include "platform/waitable.h"

namespace platform {

// Scan codes of the extended keys the door knows.
namespace scan {
inline constexpr char kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                      kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
inline constexpr char kHome = 0x47, kUp = 0x48, kLeft = 0x4B, kRight = 0x4D, kDown = 0x50;
inline constexpr char kAltX = 0x2D, kAltN = 0x31;
}  // namespace scan

// The key string of an extended key.
inline std::string ExtendedKey(char scanCode) {
    return std::string{'\0', scanCode};
}

class Keyboard : public Waitable {
  public:
    // The next key: empty when none is waiting.
    virtual std::string ReadKey() = 0;

    // True when a key is waiting.
    virtual bool KeyWaiting() = 0;

    // Once the keyboard's terminal has gone away (closed, hung up): what happened, such as
    // "end of file". Empty while it is there, and for a keyboard without a terminal.
    virtual std::string TerminalGone() { return {}; }
};

// The keyboard of a console without a terminal: no key ever comes.
class NoKeyboard final : public Keyboard {
  public:
    std::string ReadKey() override { return {}; }
    bool KeyWaiting() override { return false; }
    bool InputBuffered() const override { return false; }
    int PollDescriptor() const override { return -1; }
};

}  // namespace platform
