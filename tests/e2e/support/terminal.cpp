/*
 * Feeds a program's bytes to libvterm and reads the result back as text, cells and PC colours.
 * Parsing in Feed fires callbacks that update the reply queue, bell count and cursor flag in Impl,
 * while cells, cursor position and size are fetched from libvterm on request. libvterm counts rows
 * and columns from 0, so positions are shifted by one on the way in and out.
 */
#include "e2e/support/terminal.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "e2e/support/cp437.h"

namespace e2e {

// The callbacks hold a raw pointer to this object. It lives on the heap, so its address stays the
// same when the Terminal that owns it is moved.
struct Terminal::Impl {
    struct FreeVTerm {
        void operator()(VTerm* terminal) const { vterm_free(terminal); }
    };

    std::unique_ptr<VTerm, FreeVTerm> vt;
    // Belongs to vt and is freed with it.
    VTermScreen* screen = nullptr;
    Encoding encoding;
    // Answers to queries wait here for TakeOutput; KeyBytes and CharacterBytes also use its end
    // for a moment.
    std::string output;
    bool cursorVisible = true;
    int bells = 0;
};

namespace {

// ANSI colour numbers 0-7 (black red green yellow blue magenta cyan white) as PC colours.
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The low three bits pick the hue from the table and bit 3 carries brightness over: index 11,
// bright yellow, gives 6 + 8 = 14.
int PcColour(const VTermColor& colour, int defaultColour) {
    // Tested first, because a default colour also carries an ordinary colour value and would
    // otherwise be classed by that.
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return defaultColour;
    }
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
    const int index = colour.indexed.idx;
    return kAnsiToPc[index & 7] + (index & 8);
}

void CollectOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<Terminal::Impl*>(user)->output.append(bytes, length);
}

int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Terminal::Impl*>(user)->cursorVisible = value->boolean != 0;
    }
    // Returning 1 accepts the change, for the properties ignored here too; libvterm does not store
    // a property its callback refuses.
    return 1;
}

int OnBell(void* user) {
    ++static_cast<Terminal::Impl*>(user)->bells;
    return 1;
}

// The null entries are events nothing here needs, since the screen is read on request and no
// scrollback is kept.
constexpr VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = OnSetTermProp,
    .bell = OnBell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

VTermKey ToVTermKey(Key key) {
    switch (key) {
        case Key::Enter:
            return VTERM_KEY_ENTER;
        case Key::Tab:
            return VTERM_KEY_TAB;
        case Key::Backspace:
            return VTERM_KEY_BACKSPACE;
        case Key::Escape:
            return VTERM_KEY_ESCAPE;
        case Key::Up:
            return VTERM_KEY_UP;
        case Key::Down:
            return VTERM_KEY_DOWN;
        case Key::Left:
            return VTERM_KEY_LEFT;
        case Key::Right:
            return VTERM_KEY_RIGHT;
        case Key::Insert:
            return VTERM_KEY_INS;
        case Key::Delete:
            return VTERM_KEY_DEL;
        case Key::Home:
            return VTERM_KEY_HOME;
        case Key::End:
            return VTERM_KEY_END;
        case Key::PageUp:
            return VTERM_KEY_PAGEUP;
        case Key::PageDown:
            return VTERM_KEY_PAGEDOWN;
        default:
            // Relies on F1 to F12 being consecutive and last in Key: F8 is 7 past F1, so it
            // becomes function key 8.
            return static_cast<VTermKey>(
                VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::F1) + 1));
    }
}

}  // namespace

std::string Cell::Text() const {
    std::string text;
    AppendUtf8(text, codePoint);
    return text;
}

// Colours outside the sixteen fall back to 7 on 0. Bit 7 belongs to blink, so a bright background
// loses its brightness: light grey on background 10 gives 27, the same as on background 2.
std::uint8_t Cell::Attribute() const {
    const int foreground = fg < 0 ? 7 : fg;
    const int background = bg < 0 ? 0 : bg;
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((background & 7) << 4) |
                                     (foreground & 15));
}

Terminal::Terminal(Size size, Encoding encoding) : impl_(std::make_unique<Impl>()) {
    if (size.rows < 1 || size.columns < 1) throw std::invalid_argument("empty terminal size");
    impl_->vt.reset(vterm_new(size.rows, size.columns));
    if (!impl_->vt) throw std::runtime_error("vterm_new failed");
    impl_->encoding = encoding;
    VTerm* vt = impl_->vt.get();
    // On for both encodings, since Feed turns code page 437 into UTF-8 before libvterm sees it.
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, CollectOutput, impl_.get());
    impl_->screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(impl_->screen, &kScreenCallbacks, impl_.get());
    // Full-screen programs (ncurses) switch to the alternate screen; show what they draw.
    vterm_screen_enable_altscreen(impl_->screen, 1);
    // Puts the screen and modes in their starting state; it comes after the callbacks are set so
    // that what it reports reaches Impl.
    vterm_screen_reset(impl_->screen, 1);
}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it. A
// moved-from Terminal holds no Impl and may only be destroyed or assigned to.
Terminal::~Terminal() = default;
Terminal::Terminal(Terminal&&) noexcept = default;
Terminal& Terminal::operator=(Terminal&&) noexcept = default;

void Terminal::Feed(std::string_view bytes) {
    if (impl_->encoding == Encoding::Cp437) {
        // Each code page 437 byte is a whole character, so a chunk may end anywhere without
        // splitting one.
        const std::string text = Cp437ToUtf8(bytes);
        vterm_input_write(impl_->vt.get(), text.data(), text.size());
    } else {
        vterm_input_write(impl_->vt.get(), bytes.data(), bytes.size());
    }
}

std::string Terminal::TakeOutput() {
    return std::exchange(impl_->output, {});
}

std::string Terminal::KeyBytes(Key key, unsigned modifiers) {
    // libvterm delivers key bytes through the same callback as query answers. The old length marks
    // where they begin: with 6 bytes queued, F1 adds 3, which are returned, and the queue is cut
    // back to 6, so pending answers survive.
    const std::size_t before = impl_->output.size();
    // Modifier's bits 1, 2 and 4 equal libvterm's shift, alt and control, so a cast is enough.
    vterm_keyboard_key(impl_->vt.get(), ToVTermKey(key), static_cast<VTermModifier>(modifiers));
    std::string bytes = impl_->output.substr(before);
    impl_->output.resize(before);
    return bytes;
}

std::string Terminal::CharacterBytes(char32_t character, unsigned modifiers) {
    const std::size_t before = impl_->output.size();
    vterm_keyboard_unichar(impl_->vt.get(), character, static_cast<VTermModifier>(modifiers));
    std::string bytes = impl_->output.substr(before);
    impl_->output.resize(before);
    return bytes;
}

void Terminal::Resize(Size size) {
    vterm_set_size(impl_->vt.get(), size.rows, size.columns);
}

Size Terminal::GetSize() const {
    Size size;
    vterm_get_size(impl_->vt.get(), &size.rows, &size.columns);
    return size;
}

Encoding Terminal::GetEncoding() const {
    return impl_->encoding;
}

Cell Terminal::At(int row, int column) const {
    const Size size = GetSize();
    if (row < 1 || row > size.rows || column < 1 || column > size.columns) {
        throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column) +
                                " is off the screen");
    }
    VTermScreenCell raw{};
    vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &raw);
    Cell cell;
    // An erased cell holds no character; the right half of a wide one holds -1.
    const std::uint32_t first = raw.chars[0];
    cell.codePoint = (first == 0 || first == 0xFFFFFFFF) ? U' ' : static_cast<char32_t>(first);
    cell.cp437 = UnicodeToCp437(cell.codePoint);
    cell.bold = raw.attrs.bold != 0;
    cell.blink = raw.attrs.blink != 0;
    cell.reverse = raw.attrs.reverse != 0;
    cell.underline = raw.attrs.underline != 0;
    cell.fg = PcColour(raw.fg, 7);
    // Done after the mapping: bold yellow goes from 6 to 14, while a foreground that is already
    // bright, or -1, stays as it is.
    if (cell.bold && cell.fg >= 0 && cell.fg < 8) cell.fg += 8;
    cell.bg = PcColour(raw.bg, 0);
    return cell;
}

std::string Terminal::Row(int row) const {
    std::string text;
    const int columns = GetSize().columns;
    for (int column = 1; column <= columns; ++column) {
        VTermScreenCell raw{};
        vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &raw);
        // The right half of a wide character adds nothing, so string offsets need not match
        // columns; use At to address a column.
        if (raw.chars[0] == 0xFFFFFFFF) continue;
        if (raw.chars[0] == 0) {
            text += ' ';
            continue;
        }
        // Combining marks share the cell of their base character and follow it in chars.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
            AppendUtf8(text, static_cast<char32_t>(raw.chars[i]));
        }
    }
    // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Terminal::RowAttributes(int row) const {
    std::string hex;
    const int columns = GetSize().columns;
    for (int column = 1; column <= columns; ++column) {
        std::array<char, 3> digits{};
        // Always two digits, so column 4 starts at offset 6; the third element is for the
        // terminating null.
        std::snprintf(digits.data(), digits.size(), "%02X", At(row, column).Attribute());
        hex += digits.data();
    }
    return hex;
}

std::string Terminal::Text() const {
    std::string text;
    const int rows = GetSize().rows;
    for (int row = 1; row <= rows; ++row) {
        if (row > 1) text += '\n';
        text += Row(row);
    }
    return text;
}

std::string Terminal::Dump() const {
    const Size size = GetSize();
    const Position cursor = Cursor();
    std::string dump = "screen " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                       ", cursor at row " + std::to_string(cursor.row) + " column " +
                       std::to_string(cursor.column) + (CursorVisible() ? "" : " (hidden)") + "\n";
    for (int row = 1; row <= size.rows; ++row) {
        const std::string number = std::to_string(row);
        // Padding one-digit numbers keeps the bars aligned up to row 99.
        dump += (row < 10 ? " " : "") + number + "|" + Row(row) + "\n";
    }
    return dump;
}

Position Terminal::Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt.get()), &pos);
    return {pos.row + 1, pos.col + 1};
}

bool Terminal::CursorVisible() const {
    return impl_->cursorVisible;
}

int Terminal::Bells() const {
    return impl_->bells;
}

}  // namespace e2e
