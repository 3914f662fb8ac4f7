#include "platform/posix/ncurses_view.h"

#include <fcntl.h>
// The wide-character interface, as functions rather than macros.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/cp437.h"
#include "platform/posix/line_settings.h"
#include "platform/posix/monotonic.h"

namespace platform::posix {
namespace {

constexpr int kRows = ScreenModel::kRows;
constexpr int kColumns = ScreenModel::kColumns;

// How often the terminal's size is asked for at most. A sysop who resizes a window sees the
// screen follow within this; a Show that comes sooner draws without asking (a typing caller
// gives one Show a key) and has the door come back for the look (LookIntervalMs).
constexpr int kSizeLookMs = 250;

// Rows are compared as bytes: a cell is its two bytes and nothing else.
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);

int Foreground(std::uint8_t attribute) {
    return attribute & 0x0F;
}
int Background(std::uint8_t attribute) {
    return (attribute >> 4) & 0x07;
}
bool Blinks(std::uint8_t attribute) {
    return (attribute & 0x80) != 0;
}

// Pairs are numbered bg x 16 + fg (or bg x 8 + fg); pair 0 is fixed as grey on black, the
// PC's normal colours, so that combination and black on black (number 0) trade places.
short PairNumber(int fg, int bg, int foregrounds) {
    const int number = bg * foregrounds + fg;
    if (number == 7) return 0;
    if (number == 0) return 7;
    return static_cast<short>(number);
}

int Copy(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) throw std::system_error(errno, std::generic_category(), "cannot use the console");
    return copy;
}

std::FILE* Stream(int fd, const char* mode) {
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot use the console");
    }
    return stream;
}

// The glyph of a code page 437 byte with curses attributes and colour pair.
cchar_t Glyph(std::uint8_t character, attr_t attributes, short pair) {
    const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(character)), L'\0'};
    cchar_t out{};
    ::setcchar(&out, glyph, attributes, pair, nullptr);
    return out;
}

}  // namespace

NcursesView::NcursesView(int inputFd, int outputFd, const char* terminalType) : output_(outputFd) {
    input_ = Stream(Copy(inputFd), "r");
    KeepShellMode();
    // With SIGTSTP not at its default when a screen is first set up, ncurses leaves the signal
    // alone for good, instead of catching and releasing it around every update (two system
    // calls a key). The door's terminal is raw, so no key stops it anyway.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    const bool held = ::sigaction(SIGTSTP, &ignore, &before) == 0;
    screen_ = ::newterm(terminalType, output_.Stream(), input_);
    if (held) ::sigaction(SIGTSTP, &before, nullptr);
    if (screen_ == nullptr) {
        std::fclose(input_);
        const char* type = terminalType != nullptr ? terminalType : std::getenv("TERM");
        throw std::system_error(ENOTTY, std::generic_category(),
                                std::string("cannot drive the console as a terminal of type ") +
                                    (type != nullptr ? type : "(none)"));
    }
    ::set_term(screen_);
    // ncurses writes into a pipe and cannot set the terminal's modes itself: the view does
    // (SetConsoleMode). These tell ncurses what the terminal is like.
    ::raw();
    ::noecho();
    ::nonl();
    ::meta(stdscr, TRUE);
    ::typeahead(-1);  // input waiting must never hold back drawing: the door reads it itself
    ::intrflush(stdscr, FALSE);
    ::keypad(stdscr, FALSE);
    ::leaveok(stdscr, FALSE);
    ::scrollok(stdscr, FALSE);
    SetConsoleMode();
    // Until a screen has once been ended and taken up again, ncurses takes itself to be driven
    // by a low-level terminfo program and flushes its output after every cursor move: an
    // update would reach the pipe as several writes. Ended and resumed here, before anything
    // is drawn, each update is one write.
    ::endwin();
    ::doupdate();
    // ncurses cannot ask a pipe for the terminal's size: the view tells it.
    LookAtTerminalSize();
    SetUpColours();
    writer_ = CellWriter::ForCurrentTerminal(colours_);
    ::clear();
    output_.Forward();
}

NcursesView::~NcursesView() {
    ::set_term(screen_);
    if (!suspended_) {
        ::endwin();
        output_.Forward();  // one try: a terminal that is not reading never holds the end up
        RestoreShellMode();
    }
    ::delscreen(screen_);
    std::fclose(input_);
}

void NcursesView::KeepShellMode() {
    termios settings{};
    if (::tcgetattr(OutputDescriptor(), &settings) == 0) shellMode_ = settings;
}

// Control keys are keys: Ctrl-C reaches the door, it does not stop it.
void NcursesView::SetConsoleMode() {
    if (!shellMode_) return;
    const termios console = ConsoleSettings(*shellMode_);
    ::tcsetattr(OutputDescriptor(), TCSANOW, &console);
}

void NcursesView::RestoreShellMode() {
    if (shellMode_) ::tcsetattr(OutputDescriptor(), TCSANOW, &*shellMode_);
}

void NcursesView::SetUpColours() {
    if (!::has_colors() || ::start_color() != OK) return;
    const bool sixteen = COLORS >= 16 && COLOR_PAIRS >= 128;
    if (!sixteen && COLOR_PAIRS < 64) return;
    colours_ = sixteen ? Colours::kSixteen : Colours::kEight;
    const int foregrounds = sixteen ? 16 : 8;
    ::assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < foregrounds; ++fg) {
            const short pair = PairNumber(fg, bg, foregrounds);
            if (pair == 0) continue;
            ::init_pair(pair, static_cast<short>(TerminalColour(fg)),
                        static_cast<short>(TerminalColour(bg)));
        }
    }
}

int NcursesView::InputDescriptor() const {
    return ::fileno(input_);
}
int NcursesView::OutputDescriptor() const {
    return output_.TerminalDescriptor();
}

int NcursesView::TerminalRows() const {
    ::set_term(screen_);
    return LINES;
}

std::string NcursesView::TooSmallNotice(int rows, int columns) {
    return "Terminal " + std::to_string(columns) + " x " + std::to_string(rows) +
           " is too small: the console needs " + std::to_string(kColumns) + " x " +
           std::to_string(kRows);
}

void NcursesView::SetFooter(std::string text) {
    if (text == footer_) return;
    footer_ = std::move(text);
    footerChanged_ = true;
}

void NcursesView::Beep() {
    if (suspended_ || gone_ || output_.Behind()) return;
    ::set_term(screen_);
    ::beep();
    output_.Forward();
}

// The terminal's size, looked at once every kSizeLookMs at most. True when it changed.
bool NcursesView::FollowTerminalSize() {
    if (MonotonicMs() - sizeLookedAt_ < kSizeLookMs) {
        sizeLookOwed_ = true;
        return false;
    }
    return LookAtTerminalSize();
}

// Asks the terminal for its size, and finds whether it is there at all (a terminal that has
// hung up answers every request with EIO; between looks, a failed write tells the same).
bool NcursesView::LookAtTerminalSize() {
    sizeLookedAt_ = MonotonicMs();
    sizeLookOwed_ = false;
    winsize size{};
    if (::ioctl(OutputDescriptor(), TIOCGWINSZ, &size) < 0) {
        if (errno == EIO || errno == EBADF) gone_ = true;
        return false;
    }
    if (size.ws_row == 0 || size.ws_col == 0) return false;
    if (size.ws_row == LINES && size.ws_col == COLS) return false;
    ::resize_term(size.ws_row, size.ws_col);
    ::clear();
    return true;
}

void NcursesView::Show(const ScreenModel& screen) {
    if (suspended_ || gone_) return;
    ::set_term(screen_);
    // What the terminal did not take of the last screen goes first (nothing waits, mostly).
    if (output_.Behind()) output_.Forward();
    if (output_.Gone()) gone_ = true;
    // A terminal still busy with the last screen gets the next one once it has taken that.
    if (gone_ || output_.Behind()) return;
    if (FollowTerminalSize()) redrawAll_ = true;
    if (gone_) return;
    if (LINES < kRows || COLS < kColumns) {
        if (redrawAll_) DrawTooSmall();
    } else {
        Draw(screen);
    }
    // A terminal that has hung up refuses the write.
    if (output_.Gone()) gone_ = true;
}

int NcursesView::LookIntervalMs() const {
    if (suspended_ || gone_) return 0;
    if (output_.Behind()) return kPolledLookMs;
    if (!sizeLookOwed_) return 0;
    const std::int64_t left = sizeLookedAt_ + kSizeLookMs - MonotonicMs();
    return static_cast<int>(std::clamp<std::int64_t>(left, 1, kSizeLookMs));
}

void NcursesView::DrawTooSmall() {
    HandBackToNcurses();
    ::erase();
    const std::string notice = TooSmallNotice(LINES, COLS);
    ::mvaddnstr(0, 0, notice.c_str(), COLS);
    ::curs_set(0);
    ::wnoutrefresh(stdscr);
    ::doupdate();
    output_.Forward();
    // Everything is drawn afresh once the terminal is large enough.
    redrawAll_ = true;
    footerChanged_ = true;
}

void NcursesView::Draw(const ScreenModel& screen) {
    const bool all = redrawAll_;
    const auto cells = screen.Cells();
    std::array<Run, kRows> changed;
    std::size_t count = 0;
    const ScreenModel::ChangeMark drawn = std::exchange(drawnMark_, screen.Changes());
    for (int row = 0; row < kRows; ++row) {
        // Rows the model has not written since they were drawn are not compared, and of the
        // others only the cells from the first to the last that changed are drawn: a key
        // echoed is one cell.
        if (!all && !screen.RowChangedSince(row + 1, drawn)) continue;
        const Cell* start = cells.data() + row * kColumns;
        const Cell* was = drawn_.data() + row * kColumns;
        constexpr std::size_t kRowBytes = kColumns * sizeof(Cell);
        if (!all && std::memcmp(start, was, kRowBytes) == 0) continue;
        Run run{row, 0, kColumns};
        if (!all) {
            while (start[run.from] == was[run.from])
                ++run.from;
            while (start[run.to - 1] == was[run.to - 1])
                --run.to;
        }
        changed[count++] = run;
    }
    const std::span<const Run> runs(changed.data(), count);
    const Cursor cursor{screen.CursorRow(), screen.CursorColumn(), screen.CursorVisible()};
    const bool footer = footerChanged_ || all;
    if (!footer && runs.empty() && cursor == cursor_) return;
    if (!footer && WritesDirectly(screen, runs, cursor)) {
        DrawDirectly(screen, runs, cursor);
    } else {
        DrawThroughNcurses(screen, runs, all, cursor);
    }
    for (const Run& run : runs) {
        const std::size_t at = static_cast<std::size_t>(run.row * kColumns);
        std::memcpy(drawn_.data() + at, cells.data() + at, kColumns * sizeof(Cell));
    }
    redrawAll_ = false;
    cursor_ = cursor;
}

// A key's echo and the like: a few cells of plain text, the cursor's look unchanged, none of
// them the terminal's last cell (which would scroll some terminals).
bool NcursesView::WritesDirectly(const ScreenModel& screen, std::span<const Run> runs,
                                 const Cursor& cursor) const {
    constexpr int kMostCells = 2 * kColumns;
    if (!writer_ || cursor.visible != cursor_.visible) return false;
    int cells = 0;
    for (const Run& run : runs) {
        cells += run.to - run.from;
        if (cells > kMostCells) return false;
        if (run.row == LINES - 1 && run.to == COLS) return false;
        for (int column = run.from; column < run.to; ++column) {
            if (!CellWriter::Draws(screen.At(run.row + 1, column + 1).character)) return false;
        }
    }
    return true;
}

void NcursesView::DrawDirectly(const ScreenModel& screen, std::span<const Run> runs,
                               const Cursor& cursor) {
    direct_.clear();
    const Cell* cells = screen.Cells().data();
    for (const Run& run : runs) {
        writer_->Cells(direct_, run.row, run.from, cells + run.row * kColumns + run.from,
                       run.to - run.from, COLS);
        Run& owed = owedToNcurses_[static_cast<std::size_t>(run.row)];
        owed = owed.to == 0
                   ? run
                   : Run{run.row, std::min(owed.from, run.from), std::max(owed.to, run.to)};
    }
    writer_->MoveTo(direct_, cursor.row - 1, cursor.column - 1);
    drewDirectly_ = true;
    output_.Send(direct_);
}

// ncurses moves the cursor from where it last left it: after the view's own writes, it is put
// back there first.
void NcursesView::HandBackToNcurses() {
    if (!std::exchange(drewDirectly_, false)) return;
    // The cells drawn directly go into ncurses' window and its record of the terminal as the
    // terminal shows them now.
    for (Run& owed : owedToNcurses_) {
        if (owed.to == 0) continue;
        DrawCells(drawn_.data() + owed.row * kColumns, owed, Drawn::kDirectly);
        owed = {};
    }
    direct_.clear();
    writer_->MoveTo(direct_, ncursesCursor_.row, ncursesCursor_.column);
    output_.Send(direct_);
}

void NcursesView::DrawThroughNcurses(const ScreenModel& screen, std::span<const Run> runs, bool all,
                                     const Cursor& cursor) {
    HandBackToNcurses();
    for (const Run& run : runs)
        DrawCells(screen.Cells().data() + run.row * kColumns, run, Drawn::kByNcurses);
    if (footerChanged_ || all) DrawFooter();
    PlaceCursor(screen);
    ::wnoutrefresh(stdscr);
    ::doupdate();
    output_.Forward();
    ncursesCursor_ = {cursor.row - 1, cursor.column - 1, cursor.visible};
    if (writer_) writer_->CursorAt(ncursesCursor_.row, ncursesCursor_.column);
}

void NcursesView::DrawCells(const Cell* row, const Run& run, Drawn drawn) {
    std::array<cchar_t, kColumns> line{};
    for (int column = run.from; column < run.to; ++column) {
        const Cell cell = row[column];
        int fg = Foreground(cell.attribute);
        const int bg = Background(cell.attribute);
        attr_t attributes = Blinks(cell.attribute) ? A_BLINK : A_NORMAL;
        short pair = 0;
        switch (colours_) {
            case Colours::kSixteen:
                pair = PairNumber(fg, bg, 16);
                break;
            case Colours::kEight:
                if (fg >= 8) attributes |= A_BOLD;
                pair = PairNumber(fg & 7, bg, 8);
                break;
            case Colours::kNone:
                if (fg >= 8) attributes |= A_BOLD;
                if (bg != 0) attributes |= A_REVERSE;
                break;
        }
        line[static_cast<std::size_t>(column - run.from)] = Glyph(cell.character, attributes, pair);
    }
    ::mvadd_wchnstr(run.row, run.from, line.data(), run.to - run.from);
    // What ncurses takes to be on the terminal: its next update then leaves these cells be.
    if (drawn == Drawn::kDirectly)
        ::mvwadd_wchnstr(curscr, run.row, run.from, line.data(), run.to - run.from);
}

void NcursesView::DrawFooter() {
    footerChanged_ = false;
    if (LINES <= kRows) return;
    ::move(kRows, 0);
    ::clrtoeol();
    const int width = std::min(COLS, static_cast<int>(footer_.size()));
    for (int column = 0; column < width; ++column) {
        const cchar_t glyph = Glyph(
            static_cast<std::uint8_t>(footer_[static_cast<std::size_t>(column)]), A_REVERSE, 0);
        ::mvadd_wch(kRows, column, &glyph);
    }
}

// The cursor goes where the model has it, shown or not, so that the view knows where ncurses
// leaves it.
void NcursesView::PlaceCursor(const ScreenModel& screen) {
    ::curs_set(screen.CursorVisible() ? 1 : 0);
    ::move(screen.CursorRow() - 1, screen.CursorColumn() - 1);
}

// The shell gets the terminal as the view found it: the view's last bytes taken (a short wait
// for a terminal that is behind), its settings as they were.
void NcursesView::Suspend() {
    if (suspended_) return;
    ::set_term(screen_);
    HandBackToNcurses();
    ::endwin();
    output_.Drain(1000);
    RestoreShellMode();
    suspended_ = true;
}

void NcursesView::Resume() {
    if (!suspended_) return;
    ::set_term(screen_);
    KeepShellMode();
    SetConsoleMode();
    ::reset_prog_mode();
    ::clearok(curscr, TRUE);
    suspended_ = false;
    redrawAll_ = true;
    sizeLookedAt_ = kNeverLooked;  // the shell's user may have resized the terminal
}

}  // namespace platform::posix
