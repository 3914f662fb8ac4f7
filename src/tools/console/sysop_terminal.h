#pragma once
// The terminal salvia-console runs on: a screen model of its own, drawn by the same ncursesw
// view the door uses (so only glyphs reach the terminal), and the sysop's keys decoded as
// the door's console decodes them.

#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/local_terminal.h"
#include "platform/screen_model.h"

namespace salvia_console {

// The key that leaves a node, named on every screen: Ctrl-], as telnet has it.
inline constexpr char kDetachKey = 0x1D;
inline constexpr std::string_view kDetachKeyName = "Ctrl-]";

class SysopTerminal {
  public:
    // Throws std::system_error when standard input and output are not a terminal ncurses can
    // drive.
    SysopTerminal();

    platform::ScreenModel& Screen() { return screen_; }
    platform::posix::NcursesView& View() { return *terminal_.view; }
    platform::Keyboard& Keys() { return *terminal_.keyboard; }

    // Shows the model, with the line of text below it: on row 26 when the terminal has one,
    // else over row 25 when overRow25 is set.
    void Show(std::string_view footer, bool overRow25);

    // Waits for a key or for fd (when not -1) to have input, at most timeoutMs.
    void Wait(int fd, int timeoutMs);

  private:
    platform::posix::LocalTerminal terminal_;
    platform::ScreenModel screen_;
};

// Text in colours on a row of a screen model, cut at column 80.
void PutText(platform::ScreenModel& screen, int row, int column, std::string_view text,
             std::uint8_t attribute);

}  // namespace salvia_console
