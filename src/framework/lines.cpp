// DrawLine: horizontal and vertical lines of box characters, joining the lines already on the
// local screen where they cross.

#include <algorithm>

#include "framework/door.h"
#include "text/casing.h"

namespace portico {
namespace {

// One style's CP437 characters. The ends are kept apart from the body because an end may be a tee
// that joins the border it touches.
struct LinePieces {
    unsigned char first;  // or top
    unsigned char body;
    unsigned char last;  // or bottom
};

// Pieces by end style (0-2) and line style (1-2); anything else is a single line.
LinePieces Pieces(bool horizontal, int endStyle, int lineStyle) {
    // One bad style resets the pair, so the table index stays in range: end style 2 with line
    // style 3 becomes 1 and 1, giving 195, 196, 180.
    if (endStyle < 0 || endStyle > 2 || lineStyle < 1 || lineStyle > 2) {
        endStyle = endStyle != 0 ? 1 : 0;
        lineStyle = 1;
    }
    static constexpr LinePieces kHorizontal[3][2] = {
        {{196, 196, 196}, {205, 205, 205}},
        {{195, 196, 180}, {198, 205, 181}},
        {{199, 196, 182}, {204, 205, 185}},
    };
    static constexpr LinePieces kVertical[3][2] = {
        {{179, 179, 179}, {186, 186, 186}},
        {{194, 179, 193}, {210, 186, 208}},
        {{209, 179, 207}, {203, 186, 202}},
    };
    return (horizontal ? kHorizontal : kVertical)[endStyle][lineStyle - 1];
}

// What a cell becomes where the new line passes over it.
unsigned char Crossing(bool horizontal, bool doubleLine, unsigned char shown, unsigned char body) {
    // Only plain lines at right angles to the new one are joined: a single horizontal over 186
    // gives 215, a double one 206. Anything else, corners and earlier crossings included, is
    // overwritten by the body.
    if (horizontal) {
        if (shown == 186) return doubleLine ? 206 : 215;
        if (shown == 179) return doubleLine ? 216 : 197;
    } else {
        if (shown == 205) return doubleLine ? 206 : 216;
        if (shown == 196) return doubleLine ? 215 : 197;
    }
    return body;
}

}  // namespace

void Door::DrawLine(const LineOptions& o) {
    // Display moves the session's cursor, so its place is kept for the last call here.
    const int savedRow = state_.curRow;
    const int savedCol = state_.curCol;
    int length = std::max(o.length, 2);
    const int row = std::clamp(o.row, 1, kLastTextRow - 1);
    const int col = std::clamp(o.col, 1, kScreenColumns);
    const std::string direction = text::ToUpper(o.direction);
    const bool horizontal = direction == "H";
    const platform::ScreenModel& screen = platform_.console.Screen();

    if (horizontal || direction == "V") {
        // The line stops short of column 80: from column 75 a length of 10 is cut to 5, covering
        // 75 to 79. At column 80 nothing is left.
        if (horizontal && col + length > kScreenColumns) length = kScreenColumns - col;
        // Likewise row 23 stays free: from row 20 a length of 10 becomes 3, rows 20 to 22.
        if (!horizontal && row + length > kLastTextRow) length = kLastTextRow - row;
        const LinePieces pieces = Pieces(horizontal, o.endStyle, o.lineStyle);
        const bool doubleLine = o.lineStyle == 2;
        std::string line;
        for (int i = 0; i < length; ++i) {
            // The cells are read before anything is drawn, since Display would replace them.
            const auto shown =
                horizontal ? screen.At(row, col + i).character : screen.At(row + i, col).character;
            line += static_cast<char>(Crossing(horizontal, doubleLine, shown, pieces.body));
        }
        // End pieces override any crossing found there. Clipping can leave one cell, which then
        // shows the last piece, or none.
        if (o.endStyle != 0 && !line.empty()) {
            line.front() = static_cast<char>(pieces.first);
            line.back() = static_cast<char>(pieces.last);
        }
        if (horizontal) {
            Display(line, {.fg = o.fg, .bg = o.bg, .row = row, .col = col});
        } else {
            // Each character needs its own row, hence one Display per cell.
            for (int i = 0; i < length; ++i) {
                Display(line.substr(static_cast<std::size_t>(i), 1),
                        {.fg = o.fg, .bg = o.bg, .row = row + i, .col = col});
            }
        }
    } else {
        NewLines(1);
        Display("Invalid Direction! Must be H or V string variable.",
                {.fg = 12, .bg = 0, .blink = true, .newline = true, .centre = true});
    }
    // Empty text prints nothing but puts the cursor back, after the error message too.
    Display("", {.fg = 15, .bg = 0, .row = savedRow, .col = savedCol});
}

}  // namespace portico
