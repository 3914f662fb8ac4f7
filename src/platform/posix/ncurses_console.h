#pragma once
// The sysop's console on a real terminal: the screen model drawn through ncursesw. Each cell
// is its code page 437 character as the Unicode glyph and its PC colours: 16 colours where the
// terminal has them (8 and bold otherwise, attributes only on a terminal without colour),
// blink as blink. The view shows the model's top left on a smaller terminal and follows a
// resize; the cursor shows where the model has it, when visible and on the terminal.
//
// The terminal is put in raw mode for ncurses; the console never reads input itself (that is
// TerminalKeyboard's job on InputDescriptor()).

#include <array>
#include <cstdio>

#include "platform/local_console.h"

struct screen;  // ncurses' SCREEN

namespace platform::posix {

class NcursesConsole final : public LocalConsole {
  public:
    // Draws on the terminal open on inputFd and outputFd, which stay the caller's: the console
    // works on copies. terminalType is the terminfo name; nullptr takes TERM. Throws
    // std::system_error when ncurses cannot drive the terminal.
    NcursesConsole(int inputFd, int outputFd, const char* terminalType = nullptr);
    ~NcursesConsole() override;

    void Beep() override;
    // Redraws the rows that changed since the last view, and the cursor; nothing when the
    // model has not changed.
    void Present() override;
    void Suspend() override;
    void Resume() override;

    int InputDescriptor() const;
    int OutputDescriptor() const;

    enum class Colours { kNone, kEight, kSixteen };
    Colours ColourDepth() const { return colours_; }

  private:
    void SetUpColours();
    bool FollowTerminalSize();
    void Draw();
    void DrawRow(int row, int width);
    void PlaceCursor();

    std::FILE* output_ = nullptr;
    std::FILE* input_ = nullptr;
    screen* screen_ = nullptr;
    Colours colours_ = Colours::kNone;
    bool suspended_ = false;
    bool redrawAll_ = true;
    std::array<Cell, ScreenModel::kRows * ScreenModel::kColumns> drawn_{};
};

}  // namespace platform::posix
