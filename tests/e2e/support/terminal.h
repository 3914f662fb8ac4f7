#pragma once
// A terminal screen for end-to-end tests: libvterm fed with the bytes a program sent, read
// back as text and as cells with PC colours. This is an independent emulator, so a test sees
// the screen as a caller's terminal (or the sysop's xterm) would draw it, not as the door's
// own screen model believes it is.
//
// Rows and columns are 1-based, as in ANSI cursor addressing and the door's screen model.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace e2e {

struct Size {
    int rows = 25;
    int columns = 80;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Position {
    int row = 1;
    int column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

// How the terminal reads the bytes it is given. A BBS caller's terminal shows code page 437;
// the sysop's console (ncursesw) speaks UTF-8.
enum class Encoding { Utf8, Cp437 };

// Keys a test can press; the bytes each sends depend on the terminal's modes, as on xterm.
enum class Key {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

enum Modifier : unsigned { kNoModifier = 0, kShift = 1, kAlt = 2, kControl = 4 };

// One character cell as the terminal shows it.
struct Cell {
    char32_t codePoint = U' ';
    std::optional<std::uint8_t> cp437 = ' ';  // the CP437 byte with this glyph, if any
    // PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
    // 7 light grey, 8-15 their bright forms); -1 for a colour outside those sixteen. Bold
    // raises foreground 0-7 to 8-15, as a PC shows high intensity. Default colours are 7
    // on 0. Reverse video is reported as a flag, the colours left unswapped.
    int fg = 7;
    int bg = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;

    // The character as UTF-8.
    std::string Text() const;
    // The PC attribute byte: blink in bit 7, background 0-7 in bits 4-6, foreground 0-15.
    std::uint8_t Attribute() const;
};

class Terminal {
  public:
    explicit Terminal(Size size = {}, Encoding encoding = Encoding::Utf8);
    ~Terminal();
    Terminal(Terminal&&) noexcept;
    Terminal& operator=(Terminal&&) noexcept;

    // Renders bytes received from a program.
    void Feed(std::string_view bytes);

    // Bytes the terminal has sent back since the last call: answers to queries such as the
    // cursor position report (ESC [ 6 n).
    std::string TakeOutput();

    // The bytes the terminal sends for a key or for a character with modifiers (Alt-X is
    // ESC x).
    std::string KeyBytes(Key key, unsigned modifiers = kNoModifier);
    std::string CharacterBytes(char32_t character, unsigned modifiers = kNoModifier);

    void Resize(Size size);
    Size GetSize() const;
    Encoding GetEncoding() const;

    // A row's text as UTF-8, trailing blanks dropped.
    std::string Row(int row) const;
    // A row's PC attribute bytes, two hex digits per column.
    std::string RowAttributes(int row) const;
    // Every row as Row() gives it, joined by newlines.
    std::string Text() const;
    // The screen with row numbers and the cursor, for failure messages.
    std::string Dump() const;

    Cell At(int row, int column) const;
    Position Cursor() const;
    bool CursorVisible() const;
    // Bells rung since the terminal was made.
    int Bells() const;

    struct Impl;  // libvterm's objects, kept out of this header

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace e2e
