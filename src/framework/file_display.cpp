// Showing files: ShowFile streams a screen file in 256-byte chunks that either side can cut
// short; ShowTextFile shows a text file from outside in pages of 21 lines.

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "framework/door.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/escape_state.h"
#include "text/lines.h"
#include "text/printable.h"
#include "text/trim.h"

namespace portico {
namespace {

constexpr std::size_t kChunk = 256;
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr int kPageLines = 21;
// The longest line of a text file kept; the rest of a longer one is read and dropped.
constexpr std::size_t kLineLimit = 4096;
// The most of a text file shown: a reply is a few kilobytes, and the network processor takes
// none over 64 KB.
constexpr std::size_t kTextFileLimit = 64 * 1024;
// The most of a screen file sent: ANSI art runs to tens of kilobytes, an animation to a few
// hundred; 4 MB takes a quarter of an hour at 38400 bps.
constexpr std::uint64_t kScreenFileLimit = 4 * 1024 * 1024;
// How far past a stop the rest of an escape sequence is looked for; a longer one is cancelled.
constexpr std::uint64_t kSequenceTail = 32;

bool IsAbortKey(int c) {
    return c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ';
}

// The bytes of a screen file, read in large blocks as they are asked for in order.
class ScreenBytes {
  public:
    ScreenBytes(std::filesystem::path path, std::uint64_t limit)
        : path_(std::move(path)),
          size_(std::filesystem::file_size(path_)),
          length_(std::min(size_, limit)) {}

    const std::filesystem::path& Path() const { return path_; }
    // The bytes shown: the file's, as far as the limit.
    std::uint64_t Length() const { return length_; }
    // True when the file goes on past the limit.
    bool Cut() const { return size_ > length_; }

    // Bytes [from, to) of the file; fewer when it has shrunk since it was opened.
    std::string_view Range(std::uint64_t from, std::uint64_t to) {
        if (to <= from) return {};
        if (from < start_ || to > start_ + bytes_.size()) {
            start_ = from;
            bytes_ = platform::ReadAt(path_, from, std::max<std::size_t>(kReadBlock, to - from));
        }
        const std::uint64_t end = std::min(to, start_ + bytes_.size());
        if (end <= from) return {};
        return std::string_view(bytes_).substr(static_cast<std::size_t>(from - start_),
                                               static_cast<std::size_t>(end - from));
    }

  private:
    std::filesystem::path path_;
    std::uint64_t size_;
    std::uint64_t length_;
    std::string bytes_;  // of the file from start_ on
    std::uint64_t start_ = 0;
};

// The look for a key before each chunk of the block [first, last): a byte is read from the
// caller's line (through the door's key decoder, readCaller) before each chunk only while the
// caller has typed something (one cheap check finds out), and the keyboard is looked at
// before the first. Returns the first chunk a key stops, or last. Within a block no time
// passes that a look before each chunk could use. A function key is no abort key: its bytes
// are taken whole by the decoder and stop nothing.
std::uint64_t FirstStoppedChunk(platform::SerialPort& port,
                                const std::function<std::optional<CallerKey>()>& readCaller,
                                platform::Keyboard& keys, bool remote, std::uint64_t first,
                                std::uint64_t last) {
    bool typed = remote && port.DataWaiting();
    for (std::uint64_t chunk = first; chunk < last; ++chunk) {
        if (typed) {
            const std::optional<CallerKey> key = readCaller();
            if (key && !key->IsFunction() && IsAbortKey(key->character)) return chunk;
            typed = port.DataWaiting();
        }
        if (chunk == first && keys.KeyWaiting()) {
            keys.ReadKey();
            return chunk;
        }
        if (!typed) break;
    }
    return last;
}

// What goes out after a screen stopped early with the terminal inside an escape sequence
// (sent tells): the rest of that sequence from the file, as far as kSequenceTail bytes, or CAN
// when it does not end by then. Without it the next output (a pause's positioning) would be
// read as the sequence's tail and shown as garbage. Empty when the stop fell between sequences.
std::string SequenceRest(ScreenBytes& file, std::uint64_t stoppedAt, text::EscapeState sent) {
    std::string rest;
    if (!sent.Inside()) return rest;
    for (const char c : file.Range(stoppedAt, stoppedAt + kSequenceTail)) {
        rest += c;
        sent.Feed(static_cast<unsigned char>(c));
        if (!sent.Inside()) return rest;
    }
    rest += text::kCancel;
    return rest;
}

}  // namespace

std::filesystem::path Door::Resolve(std::string_view fileName) const {
    return platform::FindPath(platform_.directory, text::Trim(fileName));
}

bool Door::FileCanOpen(std::string_view fileName) const {
    const std::string_view name = text::Trim(fileName);
    return !name.empty() && platform::CanOpenForReading(Resolve(name));
}

void Door::FileNotFound() {
    NewLines(1);
    Display("File not found!", {.fg = 12, .beep = true, .newline = true, .centre = true});
    platform_.clock.Delay(2);
}

void Door::FileTooLarge(const std::filesystem::path& path, std::uint64_t limit) {
    NewLines(1);
    Display("File too large!", {.fg = 12, .beep = true, .newline = true, .centre = true});
    LocalText(state_.curRow, 1,
              text::Printable(path.string() + " is larger than " + std::to_string(limit) +
                                  " bytes; the rest is not shown",
                              text::Keep::kCodePage437, text::Shown::kMarkOrBlank),
              kBrightWhiteOnBlack);
    platform_.console.Present();
    platform_.clock.Delay(2);
}

// The file goes out in 256-byte chunks, the last one a byte short of the file's end, and
// before each chunk a caller's abort key or any local key stops it: the caller receives
// exactly the chunks that went before the key. The chunks are handed to the line a block at
// a time, as many as the port takes at once (a few on a slow line, 8 KB on a fast one), with
// one cheap look for keys per block (FirstStoppedChunk). A key that comes while a block goes
// out is seen before the next block, as it would be before the next chunk.
void Door::ShowFile(std::string_view fileName) {
    if (!FileCanOpen(fileName)) return FileNotFound();
    platform::ScreenModel& screen = platform_.console.Screen();
    // The picture may use the status rows while it is drawn; the bar comes back at once after.
    const auto statusRows = [&] {
        const auto cells = screen.Cells().subspan(kLastTextRow * platform::ScreenModel::kColumns);
        return std::vector<platform::Cell>(cells.begin(), cells.end());
    };
    const std::vector<platform::Cell> statusBefore = statusRows();
    screen.SetWindow(1, kScreenRows);
    // A screen past the limit is sent as far as the limit, and the rest is said to be missing.
    ScreenBytes file(Resolve(fileName), kScreenFileLimit);
    // Chunk i is bytes [256 i, 256 (i + 1)) of the length - 1 bytes sent; the last may be
    // short or empty, and the look for keys goes before it all the same.
    const std::uint64_t length = file.Length();
    const std::uint64_t sent = length == 0 ? 0 : length - 1;
    const std::uint64_t chunks = length == 0 ? 0 : sent / kChunk + 1;
    const std::uint64_t perBlock = std::max<std::size_t>(1, Line().OutputBlock() / kChunk);
    const bool remote = session_.localMode == 0;
    bool cut = false;
    bool stopped = false;
    std::uint64_t to = 0;
    text::EscapeState sentState;
    for (std::uint64_t chunk = 0; chunk < chunks;) {
        const std::uint64_t blockEnd = std::min(chunks, chunk + perBlock);
        const std::uint64_t end = FirstStoppedChunk(
            Line(), [this] { return ReadCallerKey(); }, platform_.keys, remote, chunk, blockEnd);
        const std::uint64_t from = chunk * kChunk;
        to = std::min(sent, end * kChunk);
        const std::string_view bytes = file.Range(from, to);
        if (session_.localScreenOn != 0) WriteLocal(bytes);
        SendRemote(bytes);
        sentState.Feed(bytes);
        // Stopped by a key, or the file shrank while it was shown.
        if (end < blockEnd || bytes.size() < to - from) {
            stopped = true;
            to = from + bytes.size();
            break;
        }
        chunk = blockEnd;
        cut = chunk == chunks && file.Cut();
    }
    // A screen cut short leaves both terminals outside any escape sequence; one sent whole
    // stays as it is.
    if (stopped || cut) {
        if (const std::string rest = SequenceRest(file, to, sentState); !rest.empty()) {
            if (session_.localScreenOn != 0) WriteLocal(rest);
            SendRemote(rest);
        }
    }
    screen.SetWindow(1, kLastTextRow);
    if (cut) FileTooLarge(file.Path(), kScreenFileLimit);
    // The caller's terminal drew the same bytes as the local screen: later output (the menu's
    // key echo) goes where the screen file left the cursor, not back to the top corner.
    if (session_.localScreenOn != 0) {
        state_.curRow = std::clamp(screen.CursorRow(), 1, kLastTextRow);
        state_.curCol = screen.CursorColumn();
        if (statusRows() != statusBefore) RedrawStatusBar();
    }
}

// The file comes from another board: each line passes the filter for text from outside before
// it is shown. (A file whose lines would move the cursor about was once sent whole, to be drawn
// as a picture; its escape bytes no longer pass, so it is paged like any other.)
void Door::ShowTextFile(std::string_view fileName) {
    if (!FileCanOpen(fileName)) return FileNotFound();
    Display("", {.fg = 15, .bg = 0, .row = 1, .col = 1});
    const std::filesystem::path path = Resolve(fileName);
    platform::BoundedFileStream in(path, kTextFileLimit);

    int pageLines = 1;
    platform::ScreenModel& screen = platform_.console.Screen();
    std::string line;
    while (text::ReadLine(in, line, kLineLimit)) {
        const std::string shown =
            text::Printable(line, text::Keep::kCodePage437, text::Shown::kControlMarks);
        if (session_.localScreenOn != 0) {
            screen.SetAttribute(kBrightWhiteOnBlack);
            WriteLocal(text::WithoutMarks(shown) + "\r\n");
        }
        SendRemoteMarked(shown + std::string(1, '\0') + "\r\n");
        state_.curRow = std::min(state_.curRow + 1, kLastTextRow);
        state_.curCol = 1;
        if (++pageLines > kPageLines) {
            if (text::ToUpper(PressEnterOrExit()) == "E") return;
            pageLines = 1;
            ClearScreen(0);
        }
    }
    if (in.Exceeded()) FileTooLarge(path, kTextFileLimit);
}

}  // namespace portico
