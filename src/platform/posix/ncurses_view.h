#pragma once
// A view of the console on a real terminal, drawn through ncursesw. Each cell is its code page
// 437 character as the Unicode glyph and its PC colours: 16 colours where the terminal has
// them (8 and bold otherwise, attributes only on a terminal without colour), blink as blink.
// Only glyphs are drawn, so no control byte of the model's (or of a caller's) ever reaches
// the terminal; the one byte of its own is the bell the door rings itself (Beep).
//
// The 80 x 25 screen stands at the terminal's top left, the rest blank. A terminal smaller
// than that shows one line saying so instead, until it is made large enough (a resize is
// followed within a quarter of a second: the size is asked for at most that often). The cursor
// shows where the model has it, when visible. A view may carry a footer, its own line of text drawn
// on row 26 when the terminal has one.
//
// The terminal is put in raw mode for the view (and back as it was when the view goes or
// hands it to a shell); the view never reads input itself (that is TerminalKeyboard's job on
// InputDescriptor()). Once the terminal has hung up, the view draws nothing more.
//
// The view never waits for its terminal: ncurses draws into a TerminalOutput, which passes
// the bytes on as fast as the terminal takes them. A terminal that stops reading only falls
// behind; the next screen is drawn once it has taken the last one.

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "platform/local_console.h"
#include "platform/posix/cell_writer.h"
#include "platform/posix/terminal_output.h"

struct screen;  // ncurses' SCREEN

namespace platform::posix {

class NcursesView final : public ConsoleView {
  public:
    // Draws on the terminal open on inputFd and outputFd, which stay the caller's: the view
    // works on copies. terminalType is the terminfo name; nullptr takes TERM. Throws
    // std::system_error when ncurses cannot drive the terminal.
    NcursesView(int inputFd, int outputFd, const char* terminalType = nullptr);
    ~NcursesView() override;
    NcursesView(const NcursesView&) = delete;
    NcursesView& operator=(const NcursesView&) = delete;

    // Redraws the rows that changed since the last Show, and the cursor.
    void Show(const ScreenModel& screen) override;
    void Beep() override;
    void Suspend() override;
    void Resume() override;
    // While the terminal has not taken the last screen, the rest goes at the next Show, which
    // a wait must not put off for long; a Show that drew without asking for the terminal's
    // size asks for the look to come.
    int LookIntervalMs() const override;

    // The view's own line below the screen (code page 437 text), drawn at the next Show.
    void SetFooter(std::string text);

    int InputDescriptor() const;
    int OutputDescriptor() const;

    // The terminal's rows at the last Show: more than 25, and the footer has its row.
    int TerminalRows() const;

    // True once the terminal has hung up (its far end closed).
    bool TerminalGone() const { return gone_; }

    using Colours = TerminalColours;
    Colours ColourDepth() const { return colours_; }

    // The text shown on a terminal of rows x columns that cannot hold the screen.
    static std::string TooSmallNotice(int rows, int columns);

  private:
    void SetUpColours();
    bool FollowTerminalSize();
    bool LookAtTerminalSize();
    // Columns [from, to) of a row (0-based) that changed.
    struct Run {
        int row = 0;
        int from = 0;
        int to = 0;
    };
    struct Cursor {
        int row = 0;
        int column = 0;
        bool visible = false;
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };
    void Draw(const ScreenModel& screen);
    bool WritesDirectly(const ScreenModel& screen, std::span<const Run> runs,
                        const Cursor& cursor) const;
    void DrawDirectly(const ScreenModel& screen, std::span<const Run> runs, const Cursor& cursor);
    void DrawThroughNcurses(const ScreenModel& screen, std::span<const Run> runs, bool all,
                            const Cursor& cursor);
    void HandBackToNcurses();
    // Puts a run of a row's cells into ncurses' window, and into its record of the terminal
    // too when the view drew them itself.
    enum class Drawn { kByNcurses, kDirectly };
    void DrawCells(const Cell* row, const Run& run, Drawn drawn);
    void DrawFooter();
    void DrawTooSmall();
    void PlaceCursor(const ScreenModel& screen);

    void KeepShellMode();
    void SetConsoleMode();
    void RestoreShellMode();

    TerminalOutput output_;
    std::FILE* input_ = nullptr;
    std::optional<termios> shellMode_;  // the terminal's settings before the view took it
    screen* screen_ = nullptr;
    Colours colours_ = Colours::kNone;
    bool suspended_ = false;
    bool gone_ = false;
    bool redrawAll_ = true;
    static constexpr std::int64_t kNeverLooked = INT64_MIN / 2;
    std::int64_t sizeLookedAt_ = kNeverLooked;  // monotonic milliseconds
    bool sizeLookOwed_ = false;                 // a Show went without asking
    std::string footer_;
    bool footerChanged_ = false;
    std::array<Cell, ScreenModel::kRows * ScreenModel::kColumns> drawn_{};
    // The model's changes when drawn_ was last brought up to it.
    ScreenModel::ChangeMark drawnMark_{};
    Cursor cursor_;
    // A few changed cells are written straight to the terminal (CellWriter); ncurses is told
    // where the cursor went before it draws again.
    std::optional<CellWriter> writer_;
    std::string direct_;         // the bytes of one such update, kept from update to update
    bool drewDirectly_ = false;  // since ncurses' last update
    std::array<Run, ScreenModel::kRows> owedToNcurses_{};  // what it drew, a row each (to 0: none)
    Cursor ncursesCursor_;  // where ncurses' last update left the cursor
};

}  // namespace platform::posix
