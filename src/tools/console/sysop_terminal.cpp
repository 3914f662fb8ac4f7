/*
 * Draws the door's screen on the sysop's terminal, with an optional footer, and waits for input.
 * The constructor throws when no view could be made, so the other methods can count on having one.
 */
#include "tools/console/sysop_terminal.h"

#include <poll.h>

#include <cerrno>
#include <system_error>

namespace salvia_console {

SysopTerminal::SysopTerminal()
    : terminal_(
          platform::posix::MakeLocalTerminal(std::nullopt, platform::posix::StdioUse::kFree)) {
    if (!terminal_.view) {
        throw std::system_error(ENOTTY, std::generic_category(),
                                "standard input and output must be a terminal, of a type TERM "
                                "names");
    }
}

void PutText(platform::ScreenModel& screen, int row, int column, std::string_view text,
             std::uint8_t attribute) {
    for (const char c : text) {
        // Text past the last column is cut, not wrapped.
        if (column > platform::ScreenModel::kColumns) break;
        screen.Set(row, column++, {static_cast<std::uint8_t>(c), attribute});
    }
}

void SysopTerminal::Show(std::string_view footer, bool overRow25) {
    platform::posix::NcursesView& view = View();
    // A terminal taller than the screen has a row to spare, and the footer goes there without
    // hiding anything.
    const bool ownRow = view.TerminalRows() > platform::ScreenModel::kRows;
    view.SetFooter(ownRow ? std::string(footer) : std::string());
    if (!ownRow && overRow25 && !footer.empty()) {
        // The footer is drawn on a copy, so screen_ keeps its own last row for the next Show.
        platform::ScreenModel shown = screen_;
        shown.ClearRow(platform::ScreenModel::kRows, 0x70);
        PutText(shown, platform::ScreenModel::kRows, 1, footer, 0x70);
        view.Show(shown);
        return;
    }
    view.Show(screen_);
}

void SysopTerminal::Wait(int fd, int timeoutMs) {
    // poll cannot see input already read into user space and would sleep although a key is ready.
    if (terminal_.keyboard->InputBuffered()) return;
    pollfd ready[2] = {{terminal_.keyboard->PollDescriptor(), POLLIN, 0}, {fd, POLLIN, 0}};
    ::poll(ready, 2, timeoutMs);  // a descriptor of -1 is passed over
}

}  // namespace salvia_console
