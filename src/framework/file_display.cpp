// Showing files: ShowFile streams a screen file in 256-byte chunks that either side can cut
// short; ShowTextFile shows a text file in pages of 21 lines, or whole when it moves the
// cursor about.

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "framework/door.h"
#include "platform/files.h"
#include "text/casing.h"
#include "text/lines.h"
#include "text/trim.h"

namespace portico {
namespace {

constexpr std::size_t kChunk = 256;
constexpr std::size_t kReadBlock = 64 * 1024;  // a multiple of kChunk
constexpr std::size_t kSendBlock = 8 * 1024;
constexpr int kPageLines = 21;
// The most a cursor-movement file may hold: it is sent as one text.
constexpr std::size_t kTextLimit = 4 * 1024 * 1024;

bool IsAbortKey(int c) {
    return c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ';
}

// ESC followed by [A, [B, [C, [D or [S once upper-cased: the single-step cursor moves and the
// cursor save, which only make sense on a screen drawn as a whole.
bool MovesTheCursor(const std::string& line) {
    const std::string upper = text::ToUpper(line);
    for (std::size_t at = upper.find('\x1b'); at != std::string::npos;
         at = upper.find('\x1b', at + 1)) {
        if (at + 2 < upper.size() && upper[at + 1] == '[' &&
            std::string_view("ABCDS").find(upper[at + 2]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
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

void Door::ShowFile(std::string_view fileName) {
    if (!FileCanOpen(fileName)) return FileNotFound();
    platform::ScreenModel& screen = platform_.console.Screen();
    screen.SetWindow(1, kScreenRows);
    const std::filesystem::path path = Resolve(fileName);
    const std::uint64_t length = std::filesystem::file_size(path);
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
        if (last) break;
    }
    SendRemote(outgoing);
    screen.SetWindow(1, kLastTextRow);
    // The caller's terminal drew the same bytes as the local screen: later output (the menu's
    // key echo) goes where the screen file left the cursor, not back to the top corner.
    if (session_.localScreenOn != 0) {
        state_.curRow = std::clamp(screen.CursorRow(), 1, kLastTextRow);
        state_.curCol = screen.CursorColumn();
    }
}

void Door::ShowTextFile(std::string_view fileName) {
    if (!FileCanOpen(fileName)) return FileNotFound();
    Display("", {.fg = 15, .bg = 0, .row = 1, .col = 1});
    const std::filesystem::path path = Resolve(fileName);

    bool cursorFile = false;
    {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (!cursorFile && text::ReadLine(in, line, kTextLimit))
            cursorFile = MovesTheCursor(line);
    }

    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    std::string line;
    if (cursorFile) {
        std::string whole;
        int lines = 0;
        while (text::ReadLine(in, line, kTextLimit)) {
            if (whole.size() + line.size() > kTextLimit)
                throw DoorError(14, 0, "text file too large");
            whole += line;
            ++lines;
        }
        if (session_.localScreenOn != 0) WriteLocal(whole + "\r\n");
        SendRemote(whole + std::string(1, '\0'));
        state_.curRow = std::clamp(lines, 1, kLastTextRow);
        return;
    }

    int pageLines = 1;
    platform::ScreenModel& screen = platform_.console.Screen();
    while (text::ReadLine(in, line, kTextLimit)) {
        if (session_.localScreenOn != 0) {
            screen.SetAttribute(kBrightWhiteOnBlack);
            WriteLocal(line + "\r\n");
        }
        SendRemote(line + std::string(1, '\0') + "\r\n");
        state_.curRow = std::min(state_.curRow + 1, kLastTextRow);
        state_.curCol = 1;
        if (++pageLines > kPageLines) {
            PressEnterOrExit();
            if (text::ToUpper(state_.inputText) == "E") return;
            pageLines = 1;
            ClearScreen(0);
        }
    }
}

}  // namespace portico
