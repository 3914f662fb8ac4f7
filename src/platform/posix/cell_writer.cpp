#include "platform/posix/cell_writer.h"

#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace platform::posix {
namespace {

// A string capability of the current terminal; empty when it has none, or when it asks for
// padding (a delay only ncurses' output knows how to give).
std::string Capability(const char* name) {
    const char* value = ::tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    const std::string sequence = value;
    if (sequence.find("$<") != std::string::npos) return {};
    return sequence;
}

// The attributes the writer uses, as terminfo's ncv numbers them.
constexpr int kReverseBit = 4;
constexpr int kBlinkBit = 8;
constexpr int kBoldBit = 32;

// A colour sequence (setaf, setab) for one colour number.
std::string WithColour(const std::string& sequence, int colour) {
    const char* value = ::tiparm(sequence.c_str(), colour);
    return value != nullptr ? value : std::string();
}

}  // namespace

int TerminalColour(int pcColour) {
    // PC colours 0-7 (black, blue, green, cyan, red, magenta, brown, grey) in the terminal's
    // order (black, red, green, yellow, blue, magenta, cyan, white); 8-15 the bright ones.
    constexpr std::array<int, 8> kOrder = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return kOrder[static_cast<std::size_t>(pcColour & 7)] + (pcColour & 8);
}

std::optional<CellWriter> CellWriter::ForCurrentTerminal(TerminalColours colours) {
    // Attributes that cancel colours, or take a cell of their own, are ncurses' to work around.
    const int noColourWith = ::tigetnum("ncv");
    if (colours != TerminalColours::kNone && noColourWith > 0 &&
        (noColourWith & (kReverseBit | kBlinkBit | kBoldBit)) != 0) {
        return std::nullopt;
    }
    if (::tigetnum("xmc") > 0) return std::nullopt;
    CellWriter writer;
    writer.colours_ = colours;
    writer.address_ = Capability("cup");
    writer.left_ = Capability("cub1");
    writer.reset_ = Capability("sgr0");
    writer.bold_ = Capability("bold");
    writer.blink_ = Capability("blink");
    writer.reverse_ = Capability("rev");
    if (writer.address_.empty() || writer.reset_.empty() || writer.bold_.empty() ||
        writer.blink_.empty() || writer.reverse_.empty()) {
        return std::nullopt;
    }
    writer.normal_ = writer.reset_;
    if (colours != TerminalColours::kNone) {
        const std::string foreground = Capability("setaf");
        const std::string background = Capability("setab");
        if (foreground.empty() || background.empty()) return std::nullopt;
        for (int colour = 0; colour < 16; ++colour) {
            writer.foreground_[static_cast<std::size_t>(colour)] =
                WithColour(foreground, TerminalColour(colour));
        }
        for (int colour = 0; colour < 8; ++colour) {
            writer.background_[static_cast<std::size_t>(colour)] =
                WithColour(background, TerminalColour(colour));
        }
        writer.normal_ += writer.foreground_[7] + writer.background_[0];
    }
    return writer;
}

// The sequences for a PC attribute, after a reset: blink as blink; the bright colours as
// themselves on a terminal of sixteen colours, else as bold; on one without colours, any
// background as reverse.
void CellWriter::Attribute(std::string& out, std::uint8_t attribute) const {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    out += reset_;
    if (attribute & 0x80) out += blink_;
    if (fg >= 8 && colours_ != TerminalColours::kSixteen) out += bold_;
    switch (colours_) {
        case TerminalColours::kSixteen:
            out += foreground_[static_cast<std::size_t>(fg)];
            out += background_[static_cast<std::size_t>(bg)];
            break;
        case TerminalColours::kEight:
            out += foreground_[static_cast<std::size_t>(fg & 7)];
            out += background_[static_cast<std::size_t>(bg)];
            break;
        case TerminalColours::kNone:
            if (bg != 0) out += reverse_;
            break;
    }
}

void CellWriter::MoveTo(std::string& out, int row, int column) {
    if (cursor_.known && cursor_.row == row) {
        if (cursor_.column == column) return;
        if (cursor_.column == column + 1 && !left_.empty()) {
            out += left_;
            cursor_.column = column;
            return;
        }
    }
    if (const char* move = ::tiparm(address_.c_str(), row, column); move != nullptr) out += move;
    cursor_ = {row, column, true};
}

void CellWriter::Cells(std::string& out, int row, int column, const Cell* cells, int count,
                       int terminalColumns) {
    MoveTo(out, row, column);
    int attribute = -1;
    for (int i = 0; i < count; ++i) {
        if (cells[i].attribute != attribute) {
            attribute = cells[i].attribute;
            Attribute(out, cells[i].attribute);
        }
        out += static_cast<char>(cells[i].character);
    }
    out += normal_;
    cursor_.column = column + count;
    // At the right edge a terminal either wraps or waits to: where its cursor is, is unsure.
    if (cursor_.column >= terminalColumns) cursor_.known = false;
}

}  // namespace platform::posix
