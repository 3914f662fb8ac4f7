// Showing files: ShowFile streams a screen file in 256-byte chunks that either side can cut
// short; ShowTextFile shows a text file from outside in pages of 21 lines.

#include <algorithm>
#include <vector>

#include "framework/door.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/printable.h"
#include "text/trim.h"

namespace portico {
namespace {

constexpr std::size_t kChunk = 256;
constexpr std::size_t kReadBlock = 64 * 1024;  // a multiple of kChunk
constexpr std::size_t kSendBlock = 8 * 1024;
constexpr int kPageLines = 21;
// The longest line of a text file kept; the rest of a longer one is read and dropped.
constexpr std::size_t kLineLimit = 4096;
// The most of a text file shown: a reply is a few kilobytes, and the network processor takes
// none over 64 KB.
constexpr std::size_t kTextFileLimit = 64 * 1024;
// The most of a screen file sent: ANSI art runs to tens of kilobytes, an animation to a few
// hundred; 4 MB takes a quarter of an hour at 38400 bps.
constexpr std::uint64_t kScreenFileLimit = 4 * 1024 * 1024;

bool IsAbortKey(int c) {
    return c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ';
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
    Display("File not found!", {.fg = 12, .beep = 1, .newline = 1, .centre = 1});
    platform_.clock.Delay(2);
}

void Door::FileTooLarge(const std::filesystem::path& path, std::uint64_t limit) {
    NewLines(1);
    Display("File too large!", {.fg = 12, .beep = 1, .newline = 1, .centre = 1});
    LocalText(state_.curRow, 1,
              text::Printable(path.string() + " is larger than " + std::to_string(limit) +
                              " bytes; the rest is not shown"),
              kBrightWhiteOnBlack);
    platform_.console.Present();
    platform_.clock.Delay(2);
}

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
    const std::filesystem::path path = Resolve(fileName);
    const std::uint64_t size = std::filesystem::file_size(path);
    // A screen past the limit is sent as far as the limit, and the rest is said to be missing.
    const std::uint64_t length = std::min(size, kScreenFileLimit);
    bool cut = false;
    // The file goes out chunk by chunk, with a look for an abort key before each one. The
    // chunks are read in blocks and handed to the line a few at a time: the caller receives
    // exactly the chunks that went before an abort key, without a system call per chunk.
    std::string block;
    std::uint64_t blockStart = 0;  // file offset of block[0]
    std::string outgoing;
    std::uint64_t p = 1;  // 1-based position of the next chunk
    while (length > 0) {
        if (session_.localMode == 0 && IsAbortKey(Line().ReadChar())) break;
        if (platform_.keys.KeyWaiting()) {
            platform_.keys.ReadKey();
            break;
        }
        // The last chunk stops one byte short of the end of the file.
        const bool last = p + kChunk > length;
        const std::size_t count = last ? static_cast<std::size_t>(length - p) : kChunk;
        if (p - 1 + count > blockStart + block.size()) {
            blockStart = p - 1;
            block = platform::ReadAt(path, blockStart, kReadBlock);
        }
        const std::string_view chunk =
            std::string_view(block).substr(static_cast<std::size_t>(p - 1 - blockStart), count);
        p = last ? length : p + kChunk;
        if (session_.localScreenOn != 0) WriteLocal(chunk);
        outgoing.append(chunk);
        if (outgoing.size() >= kSendBlock) {
            SendRemote(outgoing);
            outgoing.clear();
        }
        if (last) {
            cut = size > length;
            break;
        }
    }
    SendRemote(outgoing);
    screen.SetWindow(1, kLastTextRow);
    if (cut) FileTooLarge(path, kScreenFileLimit);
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
        const std::string shown = text::Printable(line);
        if (session_.localScreenOn != 0) {
            screen.SetAttribute(kBrightWhiteOnBlack);
            WriteLocal(shown + "\r\n");
        }
        SendRemote(shown + std::string(1, '\0') + "\r\n");
        state_.curRow = std::min(state_.curRow + 1, kLastTextRow);
        state_.curCol = 1;
        if (++pageLines > kPageLines) {
            PressEnterOrExit();
            if (text::ToUpper(state_.inputText) == "E") return;
            pageLines = 1;
            ClearScreen(0);
        }
    }
    if (in.Exceeded()) FileTooLarge(path, kTextFileLimit);
}

}  // namespace portico
