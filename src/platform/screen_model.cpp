/*
 * Keeps a text screen in memory as rows of cells with a cursor, a current attribute and a
 * scrolling window. Rows and columns count from 1. Text written at the cursor fills a row and
 * leaves the wrap pending; the next character carries it out, and a line feed on the window's
 * bottom row scrolls the window. Writes to cells stamp their row from one rising counter, so a row
 * with a higher stamp was changed later.
 */
#include "platform/screen_model.h"

#include <algorithm>
#include <random>

namespace platform {

ScreenModel::ScreenModel() = default;

// Never 0, which a view that has drawn nothing holds.
ScreenModel::Identity::Identity() {
    std::random_device random;
    // Setting the lowest bit makes the value odd, so it is nonzero even if both random halves are
    // 0.
    value_ = (std::uint64_t{random()} << 32 | random()) | 1;
}

void ScreenModel::Stamp(int row) {
    rowChangedAt_[static_cast<std::size_t>(row - 1)] = ++changes_;
}

// Stamps this row only and checks no range: a caller that writes on into other rows through the
// reference has to stamp those itself.
Cell& ScreenModel::CellAt(int row, int column) {
    Stamp(row);
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

// Out-of-range positions read the nearest cell, whereas Set ignores them.
Cell ScreenModel::At(int row, int column) const {
    row = std::clamp(row, 1, kRows);
    column = std::clamp(column, 1, kColumns);
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

void ScreenModel::Set(int row, int column, Cell cell) {
    if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
    CellAt(row, column) = cell;
}

void ScreenModel::WrapIfPending() {
    if (!wrapPending_) return;
    wrapPending_ = false;
    column_ = 1;
    LineFeed();
}

void ScreenModel::PutChar(std::uint8_t character) {
    WrapIfPending();
    CellAt(row_, column_) = Cell{character, attribute_};
    if (column_ < kColumns) {
        ++column_;
    } else {
        wrapPending_ = true;
    }
}

// Gives the same cells as PutChar for each byte, but stamps a row once per run. With 80 columns
// and the cursor at 78, five bytes put three on this row, leave the wrap pending at column 80,
// then put two on the next and end at column 3.
void ScreenModel::PutText(std::string_view text) {
    while (!text.empty()) {
        WrapIfPending();
        const auto room = static_cast<std::size_t>(kColumns - column_ + 1);
        const std::size_t count = std::min(room, text.size());
        Cell* cell = &CellAt(row_, column_);
        for (std::size_t i = 0; i < count; ++i)
            cell[i] = Cell{static_cast<std::uint8_t>(text[i]), attribute_};
        text.remove_prefix(count);
        column_ += static_cast<int>(count);
        if (column_ > kColumns) {
            column_ = kColumns;
            wrapPending_ = true;
        }
    }
}

void ScreenModel::CarriageReturn() {
    wrapPending_ = false;
    column_ = 1;
}

// Keeps the column. Below the window the cursor moves down without scrolling and stops at the last
// row.
void ScreenModel::LineFeed() {
    wrapPending_ = false;
    if (row_ == windowBottom_) {
        ScrollWindow();
    } else if (row_ < kRows) {
        ++row_;
    }
}

void ScreenModel::Backspace() {
    wrapPending_ = false;
    if (column_ > 1) --column_;
}

Position ScreenModel::LocalBackspace() {
    // With a wrap pending the cursor stands on the character just written, not after it.
    const Position after{row_, wrapPending_ ? kColumns + 1 : column_};
    const Position place = CellBefore(after);
    // Blanks the cell and leaves the cursor on it, so the next character lands there.
    Set(place.row, place.column, {' ', attribute_});
    MoveCursor(place.row, place.column);
    return place;
}

void ScreenModel::Tab() {
    WrapIfPending();
    // Stops are at 9, 17, 25 and so on: column 8 goes to 9, column 9 to 17. The last column is the
    // limit, and no cell is written.
    column_ = std::min(kColumns, (column_ - 1) / 8 * 8 + 9);
}

// The rows of the window below its top move up one, in one move (each row stamped once).
void ScreenModel::ScrollWindow() {
    Cell* top = &CellAt(windowTop_, 1);
    const auto moved = static_cast<std::size_t>((windowBottom_ - windowTop_) * kColumns);
    // The ranges overlap, which a forward copy allows because the destination starts first. A
    // window of one row moves nothing and is just cleared.
    std::copy(top + kColumns, top + kColumns + moved, top);
    for (int row = windowTop_ + 1; row < windowBottom_; ++row)
        Stamp(row);
    ClearRow(windowBottom_, attribute_);
}

void ScreenModel::MoveCursor(int row, int column) {
    wrapPending_ = false;
    row_ = std::clamp(row, 1, kRows);
    column_ = std::clamp(column, 1, kColumns);
}

void ScreenModel::SetWindow(int top, int bottom) {
    top = std::clamp(top, 1, kRows);
    // The bottom is never above the top, so ScrollWindow never gets a negative count:
    // SetWindow(10, 5) gives row 10 alone.
    bottom = std::clamp(bottom, top, kRows);
    windowTop_ = top;
    windowBottom_ = bottom;
}

void ScreenModel::SetCursorVisible(bool visible) {
    cursorVisible_ = visible;
}

void ScreenModel::ClearWindow() {
    for (int row = windowTop_; row <= windowBottom_; ++row)
        ClearRow(row, attribute_);
    MoveCursor(windowTop_, 1);
}

void ScreenModel::ClearToEndOfRow() {
    // Includes the cursor's own cell. With a wrap pending that is the character just written, and
    // the wrap stays pending.
    std::fill_n(&CellAt(row_, column_), kColumns - column_ + 1, Cell{' ', attribute_});
}

void ScreenModel::ClearRow(int row, std::uint8_t attribute) {
    if (row < 1 || row > kRows) return;
    std::fill_n(&CellAt(row, 1), kColumns, Cell{' ', attribute});
}

std::string ScreenModel::RowText(int row) const {
    std::string out;
    for (int column = 1; column <= kColumns; ++column) {
        out += static_cast<char>(At(row, column).character);
    }
    return out;
}

std::string ScreenModel::RowAttributes(int row) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int column = 1; column <= kColumns; ++column) {
        const std::uint8_t a = At(row, column).attribute;
        // Two digits per cell, high half first: attribute 0x1F becomes "1F".
        out += kHex[a >> 4];
        out += kHex[a & 15];
    }
    return out;
}

std::string ScreenModel::Text() const {
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        out += RowText(row);
        out += '\n';
    }
    return out;
}

}  // namespace platform
