// Input: GetInput, the one place where the door waits for the caller and the sysop. Each pass
// of its loop runs the watches (idle and time limits, port checks), refreshes the status bar
// at seconds 0 and 30, notices a lost carrier, takes at most one byte from the caller and one
// key from the sysop, and serves the sysop's hot keys. A pass that finds nothing to do blocks
// until input arrives or the next second begins, so a door at a prompt costs no CPU.

#include <algorithm>

#include "framework/door.h"
#include "text/civil_time.h"

namespace portico {
namespace {

constexpr int kMaxWrappedLines = 20;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kEnter = 13;

bool Printable(int code) {
    return code >= 32 && code <= 127;
}

// Seconds from start to now, across midnight.
std::int32_t Elapsed(std::int32_t start, std::int32_t now) {
    std::int32_t d = now - start;
    if (d < 0) d += 24 * 3600;
    return d;
}

}  // namespace

struct Door::InputLine {
    std::vector<std::string> wrapped;  // lines pushed off by word wrap, each ending in its space
    std::size_t wrappedTotal = 0;
    int startColumn = 1;
    std::int32_t startSecond = 0;
    bool statusRefreshed = false;

    std::size_t Length(const std::string& current) const { return current.size() + wrappedTotal; }
};

std::int32_t Door::SecondsOfDay() const {
    return text::SecondsOfDay(platform_.clock.Now());
}

int KeyCodeOf(std::string_view key) {
    const auto byte = [&](std::size_t i) {
        return i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
    };
    return byte(0) | (byte(1) << 8);
}

void Door::KeyCode(std::string_view key) {
    state_.lastKeyCode = KeyCodeOf(key);
}

void Door::WaitForActivity() {
    platform_.console.Present();
    const text::CivilTime now = platform_.clock.Now();
    const std::int64_t untilNextSecond = 1000 - now.millisecond;
    platform_.clock.WaitForInput({&Line(), &platform_.keys},
                                 platform_.clock.SteadyMs() + untilNextSecond);
}

void Door::GetInput(const InputOptions& o) {
    platform::ScreenModel& screen = platform_.console.Screen();
    screen.SetCursorVisible(true);
    state_.inputText.clear();
    state_.lastKeyTime = SecondsOfDay();
    InputLine line;
    line.startSecond = state_.lastKeyTime;

    Display(o.prompt,
            {.fg = o.promptFg, .bg = o.promptBg, .row = o.row, .col = o.column, .markup = 1});
    line.startColumn = state_.curCol;
    const std::int32_t timeout = o.timeoutSeconds < 0 ? -o.timeoutSeconds : o.timeoutSeconds;

    for (;;) {
        TimeWatch();
        const std::int32_t now = SecondsOfDay();
        if (now % 30 == 0) {
            if (!line.statusRefreshed) {
                UpdateStatus();
                line.statusRefreshed = true;
            }
        } else {
            line.statusRefreshed = false;
        }
        if (session_.localMode == 0 && Line().CarrierGone()) CarrierLost();

        int remote = 0;
        if (session_.localMode == 0) {
            remote = Line().ReadChar();
            CheckCarrierEvent();
            if (state_.useFossil == 1 && remote == '*') remote = 0;
            KeyCode(std::string(1, static_cast<char>(remote)));
        }
        const std::string local = platform_.keys.ReadKey();
        const bool hasLocal = !local.empty();
        const int localCode = KeyCodeOf(local);

        // Every terminal of today sends DEL for its Backspace key; DEL=character keeps it a
        // character, for the rare caller whose DEL means something else.
        const bool remoteErase =
            remote == kBackspace || (remote == kDelete && Settings().delIsBackspace);
        bool done = false;
        if (remoteErase || (hasLocal && localCode == kBackspace)) {
            Backspace(line);
        } else if (remote == kEnter || (hasLocal && localCode == kEnter)) {
            done = true;
        } else if (Printable(remote) || (hasLocal && Printable(localCode))) {
            if (remote < 128 && (!hasLocal || localCode < 128)) {
                state_.lastKeyTime = now;
                state_.noMarkupOnce = 1;
                const char key =
                    static_cast<char>(hasLocal && Printable(localCode) ? localCode : remote);
                const int columnAfterEcho =
                    o.echo == 1 ? std::min(80, state_.curCol + 1) : state_.curCol;
                const bool wouldWrap =
                    columnAfterEcho >= 80 &&
                    (state_.inputText.find(' ') != std::string::npos || key == ' ');
                const bool full =
                    o.maxLength > 0 && o.autoFinish == 0 &&
                    line.Length(state_.inputText) >= static_cast<std::size_t>(o.maxLength);
                // A 21st wrapped line is refused as a full line is: the caller hears the bell.
                if (full || (wouldWrap && line.wrapped.size() >= kMaxWrappedLines)) {
                    Display("", {.beep = 1});
                } else {
                    if (o.echo == 1) Display(std::string(1, key), {.fg = o.echoFg, .bg = o.echoBg});
                    state_.noMarkupOnce = 0;
                    state_.inputText += key;
                    WordWrap(line, o);
                    if (o.maxLength > 0 && o.autoFinish == 1 &&
                        line.Length(state_.inputText) >= static_cast<std::size_t>(o.maxLength)) {
                        done = true;
                    }
                }
                state_.noMarkupOnce = 0;
            }
        }
        if (done) break;

        if (hasLocal) {
            state_.lastKeyTime = now;
            KeyCode(local);
            if (state_.chatActive == 1 && state_.lastKeyCode == 27) {
                state_.inputText = "\x1b";
                return;
            }
            HotKey();
        }

        if (timeout != 0 && Elapsed(line.startSecond, SecondsOfDay()) > timeout) {
            state_.inputText = "-1";
            return;
        }
        if (remote == 0 && !hasLocal) WaitForActivity();
    }

    if (state_.noNewLineOnce == 1) {
        state_.noNewLineOnce = 0;
    } else {
        NewLines(1);
    }
    if (!line.wrapped.empty()) {
        std::string whole;
        for (const std::string& w : line.wrapped)
            whole += w;
        state_.inputText = whole + state_.inputText;
    }
}

void Door::Backspace(InputLine& line) {
    platform::ScreenModel& screen = platform_.console.Screen();
    if (!state_.inputText.empty()) {
        // The cursor model follows the caller's cursor one cell left, whether or not the
        // sysop's display is on, so later positioned echoes land where the caller sees them.
        int row = state_.curRow;
        int col = state_.curCol;
        if (session_.localScreenOn != 0) {
            row = screen.CursorRow();
            col = screen.CursorColumn();
            // A character written in the last column leaves the cursor there with the wrap
            // still to come; the cell to blank is that last column itself.
            if (screen.WrapPending()) col = platform::ScreenModel::kColumns + 1;
        }
        if (col > 1) {
            --col;
        } else if (row > 1) {
            --row;
            col = platform::ScreenModel::kColumns;
        }
        if (session_.localScreenOn != 0) {
            screen.Set(row, col, {' ', screen.Attribute()});
            screen.MoveCursor(row, col);
        }
        state_.curRow = row;
        state_.curCol = col;
        SendRemote("\b \b");
        state_.inputText.pop_back();
        if (session_.localScreenOn != 0) {
            screen.MoveCursor(state_.curRow, state_.curCol);
            screen.SetCursorVisible(true);
        }
        return;
    }
    if (line.wrapped.empty()) return;
    state_.inputText = std::move(line.wrapped.back());
    line.wrapped.pop_back();
    line.wrappedTotal = 0;
    for (const std::string& w : line.wrapped)
        line.wrappedTotal += w.size();
    const int length = static_cast<int>(state_.inputText.size());
    state_.curCol = line.wrapped.empty() ? length + line.startColumn : length + 1;
    state_.curRow -= 1;
    Display("", {.row = state_.curRow, .col = state_.curCol});
}

void Door::WordWrap(InputLine& line, const InputOptions& o) {
    if (state_.curCol < 80) return;
    const auto space = state_.inputText.rfind(' ');
    if (space == std::string::npos) return;  // no space: the text runs past the edge
    const std::size_t i = space + 1;         // 1-based position of the space
    const std::string carried = state_.inputText.substr(i);
    line.wrapped.push_back(state_.inputText.substr(0, i));
    line.wrappedTotal += i;
    state_.curCol = state_.curCol - static_cast<int>(state_.inputText.size()) + static_cast<int>(i);
    Display(
        std::string(carried.size(), ' '),
        {.fg = o.echoFg, .bg = o.echoBg, .row = state_.curRow, .col = state_.curCol, .newline = 1});
    state_.noMarkupOnce = 1;
    Display(carried, {.fg = o.echoFg, .bg = o.echoBg});
    state_.inputText = carried;
}

void Door::PressEnter() {
    if (state_.curRow == 23) NewLines(1);
    const int row = state_.curRow;
    const int col = state_.curCol;
    if (session_.ansiOn != 0) {
        ClearToEol(23, 1, 0);
        Display(" Press (%}ENTER}) to Continue ",
                {.fg = 12, .row = 23, .col = 1, .centre = 1, .markup = 1});
    } else {
        if (state_.curRow < 23) NewLines(1);
        Display(std::string(27, ' ') + " Press (ENTER) to Continue ", {.fg = 15});
    }
    state_.noNewLineOnce = 1;
    GetInput({.maxLength = 80, .echoFg = 0, .echoBg = 0, .promptFg = 11, .promptBg = 0, .echo = 0});
    if (session_.ansiOn != 0) {
        ClearToEol(23, 1, 0);
        state_.curRow = row;
        state_.curCol = col;
    }
}

void Door::PressEnterOrExit() {
    if (state_.curRow == 23) {
        NewLines(1);
    } else {
        ClearToEol(23, 1, 0);
    }
    const int row = state_.curRow;
    const int col = state_.curCol;
    if (session_.ansiOn != 0) {
        Display(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
                {.fg = 12, .row = 23, .col = 1, .centre = 1, .markup = 1});
    } else {
        if (state_.curRow < 23) NewLines(1);
        Display(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit",
                {.fg = 15, .newline = 1});
    }
    state_.noNewLineOnce = 1;
    GetInput({.maxLength = 1,
              .echoFg = 10,
              .echoBg = 0,
              .autoFinish = 1,
              .promptFg = 11,
              .promptBg = 0,
              .echo = 0});
    if (session_.ansiOn != 0) {
        ClearToEol(23, 1, 0);
        state_.curRow = row;
        state_.curCol = col;
    }
}

}  // namespace portico
