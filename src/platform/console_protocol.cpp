/*
 * Turns screens, node status and keys into length-prefixed binary messages and back. An Encode
 * function fills a Writer and wraps the payload in a header; at the other end FrameReader gathers
 * bytes from the stream, cuts them into whole messages, and the matching Decode or Apply function
 * reads the payload through a Reader. A snapshot carries the whole screen, while an update carries
 * only what differs from an earlier frame, so it gives the right picture only on a receiver that
 * already holds that earlier frame. Both ends must write and read the fields in the same order, as
 * nothing in a payload names them.
 */
#include "platform/console_protocol.h"

#include <algorithm>
#include <cstdint>

namespace platform::console_protocol {
namespace {

constexpr int kRows = ScreenModel::kRows;
constexpr int kColumns = ScreenModel::kColumns;
// Row, column and visibility, one byte each, as Writer::Cursor writes them; EncodeUpdate needs it
// to work out the size of a snapshot.
constexpr std::size_t kCursorSize = 3;
// Unchanged cells a run may carry along rather than start a new run: one costs two bytes,
// a new run three.
constexpr int kGapCarried = 1;

// Builds one payload; numbers wider than a byte go low byte first.
class Writer {
  public:
    // Keeps only the low eight bits, so callers bring wider values into range first.
    void Byte(int value) { out_ += static_cast<char>(static_cast<std::uint8_t>(value)); }
    void Word(int value) {
        Byte(value & 0xFF);
        Byte((value >> 8) & 0xFF);
    }
    void Text(std::string_view text) {
        // The length goes in one byte, so a text of 300 bytes is cut to its first 255.
        const std::size_t length = std::min<std::size_t>(text.size(), 255);
        Byte(static_cast<int>(length));
        out_.append(text.substr(0, length));
    }
    void Bytes(std::string_view bytes) { out_.append(bytes); }
    void Cursor(const ScreenFrame& frame) {
        Byte(frame.cursorRow);
        Byte(frame.cursorColumn);
        Byte(frame.cursorVisible ? 1 : 0);
    }
    void CellValue(const Cell& cell) {
        Byte(cell.character);
        Byte(cell.attribute);
    }
    // The frame: type, length, payload.
    std::string Frame(Type type) const {
        // The length takes two bytes, low first, so a payload may hold at most 65535 bytes; 300 is
        // sent as 2C 01 in hex.
        std::string frame;
        frame.reserve(kHeaderSize + out_.size());
        frame += static_cast<char>(type);
        frame += static_cast<char>(out_.size() & 0xFF);
        frame += static_cast<char>((out_.size() >> 8) & 0xFF);
        frame += out_;
        return frame;
    }
    std::size_t Size() const { return out_.size(); }

  private:
    std::string out_;
};

// Reads a payload front to back and returns false rather than run past its end. A failed read may
// already have consumed bytes, so callers give up at the first failure.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Byte(int& value) {
        if (at_ >= bytes_.size()) return false;
        value = static_cast<std::uint8_t>(bytes_[at_++]);
        return true;
    }
    bool Word(int& value) {
        int low = 0;
        int high = 0;
        if (!Byte(low) || !Byte(high)) return false;
        value = low | (high << 8);
        return true;
    }
    bool Text(std::string& text) {
        int length = 0;
        // at_ never passes the size, so the subtraction cannot wrap.
        if (!Byte(length) || bytes_.size() - at_ < static_cast<std::size_t>(length)) return false;
        text = std::string(bytes_.substr(at_, static_cast<std::size_t>(length)));
        at_ += static_cast<std::size_t>(length);
        return true;
    }
    bool Bytes(std::size_t count, std::string_view& out) {
        if (bytes_.size() - at_ < count) return false;
        out = bytes_.substr(at_, count);
        at_ += count;
        return true;
    }
    bool Cursor(ScreenFrame& frame) {
        int row = 0;
        int column = 0;
        int visible = 0;
        if (!Byte(row) || !Byte(column) || !Byte(visible)) return false;
        // Checked before anything is stored, so a bad cursor leaves the frame as it was.
        if (row < 1 || row > kRows || column < 1 || column > kColumns || visible > 1) return false;
        frame.cursorRow = row;
        frame.cursorColumn = column;
        frame.cursorVisible = visible == 1;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Rows and columns count from 1 and cells lie row by row, so row 2, column 1 is at index kColumns.
// Callers check the range.
std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

// Needs two bytes, in the order CellValue writes them.
Cell CellFrom(std::string_view two) {
    return {static_cast<std::uint8_t>(two[0]), static_cast<std::uint8_t>(two[1])};
}

}  // namespace

ScreenFrame ScreenFrame::Of(const ScreenModel& screen) {
    ScreenFrame frame;
    const auto cells = screen.Cells();
    // The length comes from the screen, so its cells must fit in the frame, in the row-by-row
    // order Index expects.
    std::copy(cells.begin(), cells.end(), frame.cells.begin());
    frame.cursorRow = screen.CursorRow();
    frame.cursorColumn = screen.CursorColumn();
    frame.cursorVisible = screen.CursorVisible();
    return frame;
}

void ScreenFrame::ShowOn(ScreenModel& screen) const {
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column)
            screen.Set(row, column, cells[Index(row, column)]);
    }
    screen.MoveCursor(cursorRow, cursorColumn);
    screen.SetCursorVisible(cursorVisible);
}

std::string EncodeHello(int node) {
    Writer w;
    w.Bytes(kMagic);
    w.Word(kVersion);
    w.Byte(kRows);
    w.Byte(kColumns);
    // Clamping keeps an outsize number at the limit: 70000 goes out as 65535, where Word alone
    // would wrap it to 4464.
    w.Word(std::clamp(node, 0, 0xFFFF));
    return w.Frame(Type::kHello);
}

std::string EncodeStatus(const NodeStatus& status) {
    Writer w;
    w.Word(std::clamp(status.node, 0, 0xFFFF));
    w.Word(std::clamp(status.minutesOn, 0, 0xFFFF));
    w.Word(std::clamp(status.minutesLeft, 0, 0xFFFF));
    w.Text(status.caller);
    w.Text(status.activity);
    w.Text(status.notice);
    return w.Frame(Type::kStatus);
}

std::string EncodeSnapshot(const ScreenFrame& frame) {
    Writer w;
    w.Cursor(frame);
    for (const Cell& cell : frame.cells)
        w.CellValue(cell);
    return w.Frame(Type::kSnapshot);
}

// Returns an empty string when nothing differs, so there is nothing to send. A cursor change alone
// gives an update with no runs.
std::string EncodeUpdate(const ScreenFrame& before, const ScreenFrame& after) {
    Writer w;
    w.Cursor(after);
    bool changed = before.cursorRow != after.cursorRow ||
                   before.cursorColumn != after.cursorColumn ||
                   before.cursorVisible != after.cursorVisible;
    for (int row = 1; row <= kRows; ++row) {
        int column = 1;
        while (column <= kColumns) {
            if (before.cells[Index(row, column)] == after.cells[Index(row, column)]) {
                ++column;
                continue;
            }
            // A run from here to the last changed cell that no longer gap follows.
            int last = column;
            // With columns 5 and 7 changed, next reaches 7 while last is 5; the distance of 2 is
            // allowed, so one run covers 5 to 7 in 9 bytes, where two runs would take 10. A gap of
            // two unchanged cells would cost 4 bytes to carry, more than a new run.
            for (int next = column + 1; next <= kColumns && next - last <= kGapCarried + 1;
                 ++next) {
                if (!(before.cells[Index(row, next)] == after.cells[Index(row, next)])) last = next;
            }
            w.Byte(row);
            w.Byte(column);
            w.Byte(last - column + 1);
            for (int c = column; c <= last; ++c)
                w.CellValue(after.cells[Index(row, c)]);
            changed = true;
            column = last + 1;
        }
    }
    if (!changed) return {};
    // Scattered changes can cost more in run headers than they save; from this size on a snapshot
    // is no longer than the update.
    if (w.Size() >= kCursorSize + 2 * ScreenFrame::kCells) return EncodeSnapshot(after);
    return w.Frame(Type::kUpdate);
}

std::string EncodeBell() {
    return Writer().Frame(Type::kBell);
}

std::string EncodeTaken() {
    return Writer().Frame(Type::kTaken);
}

std::string EncodeKey(std::string_view key) {
    // The payload has no length of its own, and DecodeKey accepts the same one or two bytes.
    if (key.empty() || key.size() > 2) return {};
    Writer w;
    w.Bytes(key);
    return w.Frame(Type::kKey);
}

void FrameReader::Feed(std::string_view bytes) {
    if (broken_) return;
    if (head_ > 0 && head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    }
    buffer_.append(bytes);
}

// Gives one message a call, so it is called until it returns nothing, which means that more bytes
// are needed or that the stream is broken.
std::optional<Message> FrameReader::Next() {
    if (broken_ || Pending() < kHeaderSize) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(buffer_[head_ + i]); };
    const std::size_t length = byte(1) | (static_cast<std::size_t>(byte(2)) << 8);
    // With a length that cannot be right, the start of the next message is unknown. The reader
    // stays broken and Feed then drops what it is given.
    if (length > kMaxPayload) {
        broken_ = true;
        buffer_.clear();
        head_ = 0;
        return std::nullopt;
    }
    if (Pending() < kHeaderSize + length) return std::nullopt;
    Message message{buffer_[head_], buffer_.substr(head_ + kHeaderSize, length)};
    head_ += kHeaderSize + length;
    // Whole messages are taken from the front; the rest moves down once it is most of it.
    if (head_ > buffer_.size() / 2) {
        buffer_.erase(0, head_);
        head_ = 0;
    }
    return message;
}

// Only the magic is checked here; version and screen size are handed back as received, for the
// caller to judge.
std::optional<Hello> DecodeHello(std::string_view payload) {
    Reader r(payload);
    std::string_view magic;
    Hello hello;
    if (!r.Bytes(kMagic.size(), magic) || magic != kMagic || !r.Word(hello.version) ||
        !r.Byte(hello.rows) || !r.Byte(hello.columns) || !r.Word(hello.node)) {
        return std::nullopt;
    }
    return hello;  // a later version may add fields after these
}

std::optional<NodeStatus> DecodeStatus(std::string_view payload) {
    Reader r(payload);
    NodeStatus status;
    if (!r.Word(status.node) || !r.Word(status.minutesOn) || !r.Word(status.minutesLeft) ||
        !r.Text(status.caller) || !r.Text(status.activity) || !r.Text(status.notice)) {
        return std::nullopt;
    }
    return status;
}

// Decodes into a separate frame, so a payload that is too short, too long or has a bad cursor
// leaves the caller's frame unchanged.
bool ApplySnapshot(std::string_view payload, ScreenFrame& frame) {
    Reader r(payload);
    ScreenFrame next;
    std::string_view cells;
    if (!r.Cursor(next) || !r.Bytes(2 * ScreenFrame::kCells, cells) || !r.AtEnd()) return false;
    for (std::size_t i = 0; i < ScreenFrame::kCells; ++i)
        next.cells[i] = CellFrom(cells.substr(2 * i, 2));
    frame = next;
    return true;
}

bool ApplyUpdate(std::string_view payload, ScreenFrame& frame) {
    Reader r(payload);
    // Starts from the current frame because cells outside the runs are not sent. Working on a copy
    // means that a bad run late in the payload undoes the earlier ones too.
    ScreenFrame next = frame;
    if (!r.Cursor(next)) return false;
    while (!r.AtEnd()) {
        int row = 0;
        int column = 0;
        int count = 0;
        std::string_view cells;
        if (!r.Byte(row) || !r.Byte(column) || !r.Byte(count)) return false;
        // A run must end within its own row; otherwise Index would spill into the next row or, on
        // the last one, past the cells.
        if (row < 1 || row > kRows || column < 1 || count < 1 || column + count - 1 > kColumns)
            return false;
        if (!r.Bytes(2 * static_cast<std::size_t>(count), cells)) return false;
        for (int i = 0; i < count; ++i)
            next.cells[Index(row, column + i)] = CellFrom(cells.substr(2 * i, 2));
    }
    frame = next;
    return true;
}

std::optional<std::string> DecodeKey(std::string_view payload) {
    if (payload.empty() || payload.size() > 2) return std::nullopt;
    return std::string(payload);
}

}  // namespace platform::console_protocol
