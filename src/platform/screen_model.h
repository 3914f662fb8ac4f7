#pragma once
// The local screen: 80 x 25 cells, each a code page 437 character and a PC colour attribute
// (bits 0-3 foreground, 4-6 background, 7 blink), a cursor, a text window and the cursor's
// visibility. The door writes rows 1-23; rows 24 and 25 carry the sysop's status bar.
//
// Text goes in through PutChar and the control characters below; escape sequences are the
// AnsiInterpreter's job. Writing in the last column leaves the cursor there with a wrap
// pending, as terminals do, so an 80-character line followed by CR LF takes one row.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The 16 colours of the PC text palette, by their numbers. Backgrounds are 0-7; kBlink added
// to a foreground makes it blink.
enum Colour : int {
    kBlack,
    kBlue,
    kGreen,
    kCyan,
    kRed,
    kMagenta,
    kBrown,
    kLightGrey,
    kDarkGrey,
    kLightBlue,
    kLightGreen,
    kLightCyan,
    kLightRed,
    kLightMagenta,
    kYellow,
    kBrightWhite,
};
inline constexpr int kBlink = 16;

// The attribute byte of a foreground 0-15 (16 and above: blink) and background 0-7.
constexpr std::uint8_t MakeAttribute(int fg, int bg) {
    const int blink = fg >= kBlink ? 0x80 : 0;
    return static_cast<std::uint8_t>(blink | ((bg & 7) << 4) | (fg & 15));
}

// The parts of an attribute byte.
constexpr int ForegroundOf(std::uint8_t attribute) {
    return attribute & 0x0F;
}
constexpr int BackgroundOf(std::uint8_t attribute) {
    return (attribute >> 4) & 0x07;
}
constexpr bool Blinks(std::uint8_t attribute) {
    return (attribute & 0x80) != 0;
}

// Light grey on black: the screen's colour after a reset.
inline constexpr std::uint8_t kNormalAttribute = MakeAttribute(kLightGrey, kBlack);

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = kNormalAttribute;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell's place, 1-based.
struct Position {
    int row = 1;
    int column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

class ScreenModel {
  public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    // Where a model's changes stood, for a view to tell later which rows it need look at: every
    // write to a cell stamps its row with the model's count of writes. Stamps mean something
    // only against the same model, so each model, and each copy of one, has an identity of its
    // own (a copy, or a model at the place of one gone, is looked at whole).
    struct ChangeMark {
        std::uint64_t identity = 0;
        std::uint64_t changes = 0;
    };

    // The cell a backspace goes back to from place: one column left; from column 1 the last
    // column of the row above; row 1, column 1 stays.
    static constexpr Position CellBefore(Position place) {
        if (place.column > 1) return {place.row, place.column - 1};
        if (place.row > 1) return {place.row - 1, kColumns};
        return place;
    }

    ScreenModel();

    // One character in the current attribute at the cursor; the cursor moves on, wrapping at
    // the end of the row and scrolling at the bottom of the text window.
    void PutChar(std::uint8_t character);
    // Characters one after another, as PutChar each would put them.
    void PutText(std::string_view text);

    // The control characters a console acts on.
    void CarriageReturn();
    void LineFeed();   // next row; scrolls the text window at its bottom row
    void Backspace();  // one column left, not past column 1
    void Tab();        // to the next multiple of eight columns

    // Takes back the character before the cursor, as the PC's video services let a program
    // do: the cursor goes to CellBefore its place, that cell becomes a blank in the current
    // attribute, and the new place is returned. After a character in the last column (a wrap
    // pending) the cell taken back is that last column itself.
    Position LocalBackspace();

    // Moves the cursor; rows and columns are 1-based and kept on the screen.
    void MoveCursor(int row, int column);
    int CursorRow() const { return row_; }
    int CursorColumn() const { return column_; }
    // True after a character was written in the last column: the next one goes to the next row.
    bool WrapPending() const { return wrapPending_; }

    // The text window: rows top..bottom. Line feeds scroll within it and a clear clears it.
    void SetWindow(int top, int bottom);
    int WindowTop() const { return windowTop_; }
    int WindowBottom() const { return windowBottom_; }

    void SetCursorVisible(bool visible);
    bool CursorVisible() const { return cursorVisible_; }

    void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
    std::uint8_t Attribute() const { return attribute_; }

    // Clears the text window in the current attribute and homes the cursor to its top left.
    void ClearWindow();

    // Clears from the cursor to the end of its row in the current attribute.
    void ClearToEndOfRow();
    void ClearRow(int row, std::uint8_t attribute);

    Cell At(int row, int column) const;
    void Set(int row, int column, Cell cell);
    std::span<const Cell> Cells() const { return cells_; }

    ChangeMark Changes() const { return {identity_.Value(), changes_}; }
    // False only when no cell of row (1-based) can have been written since the model stood at
    // mark.
    bool RowChangedSince(int row, ChangeMark mark) const {
        return mark.identity != identity_.Value() ||
               rowChangedAt_[static_cast<std::size_t>(row - 1)] > mark.changes;
    }

    // Test views: a row's characters (bytes as they are) and its attributes as two hex
    // digits each, and the whole screen as 25 lines of text.
    std::string RowText(int row) const;
    std::string RowAttributes(int row) const;
    std::string Text() const;

  private:
    // A random number drawn anew for every model and every copy.
    class Identity {
      public:
        Identity();
        Identity(const Identity&) : Identity() {}
        Identity& operator=(const Identity&) {
            *this = Identity();
            return *this;
        }
        Identity& operator=(Identity&&) = default;
        std::uint64_t Value() const { return value_; }

      private:
        std::uint64_t value_;
    };

    // Notes that a cell of row (1-based) is written now.
    void Stamp(int row);
    // The cell, its row stamped as written.
    Cell& CellAt(int row, int column);
    void ScrollWindow();
    void WrapIfPending();

    std::array<Cell, kRows * kColumns> cells_{};
    std::array<std::uint64_t, kRows> rowChangedAt_{};
    std::uint64_t changes_ = 0;
    Identity identity_;
    int row_ = 1;
    int column_ = 1;
    bool wrapPending_ = false;
    int windowTop_ = 1;
    int windowBottom_ = kRows;
    bool cursorVisible_ = true;
    std::uint8_t attribute_ = kNormalAttribute;
};

}  // namespace platform
