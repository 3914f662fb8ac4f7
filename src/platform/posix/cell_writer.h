#pragma once
// The bytes that draw a few cells of the console straight on its terminal, from the terminal's
// own terminfo sequences, looked up once: a key's echo without a screen update of ncurses'.
//
// ncurses stays the view's painter for whole screens, the footer and the terminal's modes; this
// writer only draws short runs of printable ASCII (the same bytes in every locale) over cells
// ncurses knows, and leaves the terminal as ncurses expects it between updates: attributes and
// colours at the normal ones ncurses last set (grey on black), the cursor where the writer
// last put it, which the view tells ncurses about before it draws again (MoveTo).
//
// A terminal that lacks a sequence the writer needs, or whose attributes interfere with each
// other or with colours (ncv, magic cookies), gets no writer: ncurses draws everything there.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/screen_model.h"

namespace platform::posix {

enum class TerminalColours { kNone, kEight, kSixteen };

// The terminal's colour number of a PC colour 0-15.
int TerminalColour(int pcColour);

class CellWriter {
  public:
    // For the terminal of the current ncurses screen (set_term), drawn in colours; none when
    // the terminal cannot be drawn on this way.
    static std::optional<CellWriter> ForCurrentTerminal(TerminalColours colours);

    // Whether the writer draws a cell of this character (printable ASCII only).
    static bool Draws(std::uint8_t character) { return character >= 0x20 && character < 0x7F; }

    // Appends the bytes that draw count cells (each Draws) from row, column on (0-based),
    // then the normal attributes again. The terminal has terminalColumns columns.
    void Cells(std::string& out, int row, int column, const Cell* cells, int count,
               int terminalColumns);

    // Appends the bytes that put the terminal's cursor at row, column (0-based).
    void MoveTo(std::string& out, int row, int column);

    // The cursor is where ncurses put it (its update just went out) or somewhere unknown.
    void CursorAt(int row, int column) { cursor_ = {row, column, true}; }
    void CursorUnknown() { cursor_.known = false; }

  private:
    CellWriter() = default;
    void Attribute(std::string& out, std::uint8_t attribute) const;

    TerminalColours colours_ = TerminalColours::kNone;
    std::string address_;  // cup, with its two parameters
    std::string left_;     // cub1; empty: the cursor is addressed
    std::string reset_;    // sgr0
    std::string normal_;   // sgr0 and the normal colours
    std::string bold_;
    std::string blink_;
    std::string reverse_;
    std::array<std::string, 16> foreground_{};
    std::array<std::string, 8> background_{};
    struct Cursor {
        int row = 0;
        int column = 0;
        bool known = false;
    } cursor_;
};

}  // namespace platform::posix
