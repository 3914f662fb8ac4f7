// Input: GetInput, the one place where the door waits for the caller and the sysop. Each pass
// of its loop runs the watches (idle and time limits, port checks), refreshes the status bar
// at seconds 0 and 30, notices a lost carrier, takes at most one byte from the caller and one
// key from the sysop, and serves the sysop's hot keys. Each pass ends in a wait that lasts
// until input arrives or the first second at which another pass could act (next_pass.h says
// which seconds those are and why): a door whose caller has left it at a prompt wakes twice a
// minute.

#include <algorithm>

#include "framework/door.h"
#include "framework/next_pass.h"
#include "text/civil_time.h"

namespace portico {
namespace {

constexpr int kMaxWrappedLines = 20;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kEnter = 13;
constexpr int kEscape = 27;

bool Printable(int code) {
    return code >= 32 && code <= 127;
}

}  // namespace

struct Door::InputLine {
    std::string text;                  // the line being typed, after the wrapped ones
    std::vector<std::string> wrapped;  // lines pushed off by word wrap, each ending in its space
    std::size_t wrappedTotal = 0;
    int startColumn = 1;
    std::int32_t startSecond = 0;
    std::int32_t timeout = 0;      // timeoutSeconds made positive; 0: none
    bool statusRefreshed = false;  // during the current second 0 or 30

    std::size_t Length() const { return text.size() + wrappedTotal; }
    // True when maxLength is a limit and the whole input, current line included, is that long.
    bool Reached(int maxLength) const {
        return maxLength > 0 && Length() >= static_cast<std::size_t>(maxLength);
    }
};

// What one pass read: the caller's byte (0 when none) and the sysop's key (empty when none),
// and the second of day at which the pass began.
struct Door::PassKeys {
    std::int32_t second = 0;
    int remote = 0;               // the caller's character; 0 also for a function key
    bool remoteFunction = false;  // the caller's key was a function key
    std::string local{};

    bool HasLocal() const { return !local.empty(); }
    int LocalCode() const { return KeyCodeOf(local); }
    // True when either side sent the key with this code.
    bool Either(int code) const { return remote == code || (HasLocal() && LocalCode() == code); }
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

// What the watches of the next pass look at, with the wall clock in its whole second now.
PassClock Door::PassClockAt(std::int32_t now, const InputLine& line) const {
    const platform::ScreenModel& screen = platform_.console.Screen();
    const bool cursorAway =
        session_.localScreenOn != 0 &&
        (screen.CursorRow() != std::clamp(state_.curRow, 1, platform::ScreenModel::kRows) ||
         screen.CursorColumn() != std::clamp(state_.curCol, 1, platform::ScreenModel::kColumns));
    return {.now = now,
            .lastKeyTime = state_.lastKeyTime,
            .idleLimitSeconds = state_.idleLimitSeconds,
            .remote = ReinitialisesPort(),
            .timeLeft = session_.timeLeft,
            .inputStart = line.startSecond,
            .timeoutSeconds = line.timeout,
            .cursorAway = cursorAway};
}

// The wait that ends a pass: until input comes, the first second at which another pass could
// act, or a view needs showing again, whichever is first. The line and the keyboard may ask
// for an earlier look themselves (a modem's DCD), which the clock's wait honours.
void Door::WaitForNextPass(InputLine& line) {
    platform_.console.Present();
    const text::CivilTime now = platform_.clock.Now();
    const std::int32_t second = WholeSecondOfDay(now);
    const std::int64_t start = platform_.clock.SteadyMs();
    std::int64_t deadline =
        start + std::int64_t{SecondsToNextPass(PassClockAt(second, line))} * 1000 - now.millisecond;
    if (const int look = platform_.console.LookIntervalMs(); look > 0)
        deadline = std::min(deadline, start + look);
    // An ESC from the caller is settled as the Escape key when the rest of a sequence does not
    // follow it in time.
    if (const std::optional<std::int64_t> held = callerKeys_.DeadlineMs())
        deadline = std::min(deadline, *held);
    platform_.clock.WaitForInput({&Line(), &platform_.keys, &Stops()}, deadline);
    // Each second slept through stands for a pass that no longer runs: one at any second but
    // 0 and 30 would have ended the refresh's second.
    if (PassesOtherSecond(second, WholeSecondOfDay(platform_.clock.Now())))
        line.statusRefreshed = false;
}

std::string Door::GetInput(const InputOptions& o) {
    platform_.console.Screen().SetCursorVisible(true);
    state_.lastKeyTime = SecondsOfDay();
    InputLine line;
    line.startSecond = state_.lastKeyTime;

    Display(o.prompt,
            {.fg = o.promptFg, .bg = o.promptBg, .row = o.row, .col = o.column, .markup = true});
    line.startColumn = state_.curCol;
    line.timeout = o.timeoutSeconds < 0 ? -o.timeoutSeconds : o.timeoutSeconds;

    for (;;) {
        const PassKeys keys = ReadPassKeys(RunPassWatches(line));
        if (EditLine(line, o, keys)) break;
        if (keys.HasLocal()) {
            state_.lastKeyTime = keys.second;
            KeyCode(keys.local);
            if (state_.chatActive && state_.lastKeyCode == kEscape) return "\x1b";
            HotKey();
        }
        if (line.timeout != 0 && SecondsSince(line.startSecond, SecondsOfDay()) > line.timeout)
            return "-1";
        // The wait returns at once while input is waiting, so typed-ahead keys are taken pass
        // after pass without sleeping, and a pass that took a key needs no second pass to
        // find that nothing more has come.
        WaitForNextPass(line);
    }
    return EndInput(line, o);
}

// The watches of one pass: the time limits, the status bar at seconds 0 and 30 of every
// minute however fast the passes run, the carrier. Returns the pass's second of day. What acts
// here at which second is what SecondsToNextPass counts on.
std::int32_t Door::RunPassWatches(InputLine& line) {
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
    StopWatch();
    return now;
}

// The caller's next key: at most one byte from the line goes to the decoder, and what it
// completes (or settles, when no byte has come) is the key.
std::optional<CallerKey> Door::ReadCallerKey() {
    const std::int64_t now = platform_.clock.SteadyMs();
    if (callerKeys_.Replaying()) return callerKeys_.Settle(now);
    const int byte = Line().ReadChar();
    CheckCarrierEvent();
    if (byte != 0) return callerKeys_.Feed(static_cast<unsigned char>(byte), now);
    return callerKeys_.Settle(now);
}

// At most one key from the caller (none in a local session; a "*" is the BBS driver's own
// and dropped) and one key from the sysop. A function key from the caller is never a
// character: its code is the PC's NUL + scan code, as the local keyboard gives it.
Door::PassKeys Door::ReadPassKeys(std::int32_t second) {
    PassKeys keys{.second = second};
    if (session_.localMode == 0) {
        const std::optional<CallerKey> key = ReadCallerKey();
        if (key) lastCallerKey_ = *key;
        if (key && !key->IsFunction()) keys.remote = key->character;
        keys.remoteFunction = key && key->IsFunction();
        if (state_.useFossil && keys.remote == '*') keys.remote = 0;
        if (key && key->IsFunction()) {
            state_.lastKeyCode = ScanCode(key->function) << 8;
        } else {
            KeyCode(std::string(1, static_cast<char>(keys.remote)));
        }
    }
    keys.local = platform_.keys.ReadKey();
    TerminalWatch();
    return keys;
}

// The line editor's share of a pass: Backspace, Enter, a function key where it ends the input,
// and printable keys from either side, first match winning. True when the input ends.
bool Door::EditLine(InputLine& line, const InputOptions& o, const PassKeys& keys) {
    // Every terminal of today sends DEL for its Backspace key; DEL=character keeps it a
    // character, for the rare caller whose DEL means something else.
    if (keys.Either(kBackspace) || (keys.remote == kDelete && Settings().delIsBackspace)) {
        Backspace(line);
        return false;
    }
    if (keys.Either(kEnter)) return true;
    if (keys.remoteFunction && o.functionKeyEnds) {
        state_.lastKeyTime = keys.second;
        return true;
    }
    const bool localPrintable = keys.HasLocal() && Printable(keys.LocalCode());
    if (!Printable(keys.remote) && !localPrintable) return false;
    // A pass with a code of 128 or more on either side accepts nothing.
    if (keys.remote >= 128 || (keys.HasLocal() && keys.LocalCode() >= 128)) return false;
    state_.lastKeyTime = keys.second;
    // A pass that brings keys from both sides keeps the sysop's.
    return TypeKey(line, o, static_cast<char>(localPrintable ? keys.LocalCode() : keys.remote));
}

// A printable key: refused with the caller's bell when the input is full, else echoed, added
// and word-wrapped. True when it ends the input (autoFinish at maxLength).
bool Door::TypeKey(InputLine& line, const InputOptions& o, char key) {
    const int columnAfterEcho =
        o.echo ? std::min(kScreenColumns, state_.curCol + 1) : state_.curCol;
    const bool wouldWrap = columnAfterEcho >= kScreenColumns &&
                           (line.text.find(' ') != std::string::npos || key == ' ');
    const bool full = !o.autoFinish && line.Reached(o.maxLength);
    // A 21st wrapped line is refused as a full line is: the caller hears the bell.
    if (full || (wouldWrap && line.wrapped.size() >= kMaxWrappedLines)) {
        Display("", {.beep = true});
        return false;
    }
    if (o.echo) Display(std::string(1, key), {.fg = o.echoFg, .bg = o.echoBg});
    line.text += key;
    WordWrap(line, o);
    return o.autoFinish && line.Reached(o.maxLength);
}

// The end of an input: one line break (unless the caller or noNewLineOnce asked for none),
// and the wrapped lines put back in front of the current one.
std::string Door::EndInput(InputLine& line, const InputOptions& o) {
    if (state_.noNewLineOnce) {
        state_.noNewLineOnce = false;
    } else if (o.newline) {
        NewLines(1);
    }
    std::string whole;
    for (const std::string& w : line.wrapped)
        whole += w;
    return whole + std::move(line.text);
}

void Door::Backspace(InputLine& line) {
    if (!line.text.empty()) {
        EraseLastKey(line);
    } else if (!line.wrapped.empty()) {
        Unwrap(line);
    }
}

// Takes the last key typed back on both screens. The cursor model follows the caller's cursor
// one cell left whether or not the sysop's display is on, so later positioned echoes land
// where the caller sees them.
void Door::EraseLastKey(InputLine& line) {
    platform::ScreenModel& screen = platform_.console.Screen();
    const platform::Position place =
        session_.localScreenOn != 0
            ? screen.LocalBackspace()
            : platform::ScreenModel::CellBefore({state_.curRow, state_.curCol});
    state_.curRow = place.row;
    state_.curCol = place.column;
    SendRemote("\b \b");
    line.text.pop_back();
    if (session_.localScreenOn != 0) {
        screen.MoveCursor(state_.curRow, state_.curCol);
        screen.SetCursorVisible(true);
    }
}

// Backspace at the start of a wrapped line: the line before comes back for editing, the
// cursor after its last character.
void Door::Unwrap(InputLine& line) {
    line.text = std::move(line.wrapped.back());
    line.wrapped.pop_back();
    line.wrappedTotal = 0;
    for (const std::string& w : line.wrapped)
        line.wrappedTotal += w.size();
    const int length = static_cast<int>(line.text.size());
    state_.curCol = line.wrapped.empty() ? length + line.startColumn : length + 1;
    state_.curRow -= 1;
    Display("", {.row = state_.curRow, .col = state_.curCol});
}

void Door::WordWrap(InputLine& line, const InputOptions& o) {
    if (state_.curCol < kScreenColumns) return;
    const auto space = line.text.rfind(' ');
    if (space == std::string::npos) return;  // no space: the text runs past the edge
    const std::size_t i = space + 1;         // 1-based position of the space
    const std::string carried = line.text.substr(i);
    line.wrapped.push_back(line.text.substr(0, i));
    line.wrappedTotal += i;
    state_.curCol = state_.curCol - static_cast<int>(line.text.size()) + static_cast<int>(i);
    Display(std::string(carried.size(), ' '), {.fg = o.echoFg,
                                               .bg = o.echoBg,
                                               .row = state_.curRow,
                                               .col = state_.curCol,
                                               .newline = true});
    Display(carried, {.fg = o.echoFg, .bg = o.echoBg});
    line.text = carried;
}

void Door::PressEnter() {
    if (state_.curRow == kLastTextRow) NewLines(1);
    const int row = state_.curRow;
    const int col = state_.curCol;
    if (session_.ansiOn != 0) {
        ClearToEol(kLastTextRow, 1, 0);
        Display(" Press (%}ENTER}) to Continue ",
                {.fg = 12, .row = kLastTextRow, .col = 1, .centre = true, .markup = true});
    } else {
        if (state_.curRow < kLastTextRow) NewLines(1);
        Display(std::string(27, ' ') + " Press (ENTER) to Continue ", {.fg = 15});
    }
    // Characters typed meanwhile are collected without echo and dropped.
    WaitAtPause({.maxLength = kScreenColumns, .echoFg = 0, .echoBg = 0}, {row, col});
}

std::string Door::PressEnterOrExit() {
    if (state_.curRow == kLastTextRow) {
        NewLines(1);
    } else {
        ClearToEol(kLastTextRow, 1, 0);
    }
    const int row = state_.curRow;
    const int col = state_.curCol;
    if (session_.ansiOn != 0) {
        Display(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
                {.fg = 12, .row = kLastTextRow, .col = 1, .centre = true, .markup = true});
    } else {
        if (state_.curRow < kLastTextRow) NewLines(1);
        Display(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit",
                {.fg = 15, .newline = true});
    }
    // Any key goes on but E: an arrow too, as the one key it is.
    return WaitAtPause(
        {.maxLength = 1, .echoFg = 10, .echoBg = 0, .autoFinish = true, .functionKeyEnds = true},
        {row, col});
}

// The wait of a pause: the input without a prompt, echo or line break; with ANSI the prompt's
// row is cleared afterwards and the cursor model goes back to where it was before the pause.
std::string Door::WaitAtPause(InputOptions options, platform::Position resume) {
    options.promptFg = 11;
    options.promptBg = 0;
    options.echo = false;
    options.newline = false;
    std::string typed = GetInput(options);
    if (session_.ansiOn != 0) {
        ClearToEol(kLastTextRow, 1, 0);
        state_.curRow = resume.row;
        state_.curCol = resume.column;
    }
    return typed;
}

std::string Door::ReadLocalKey() {
    std::string key = platform_.keys.ReadKey();
    TerminalWatch();
    StopWatch();
    return key;
}

void Door::WaitForLocalKey(std::int64_t milliseconds) {
    platform_.console.Present();
    platform_.clock.WaitForInput({&platform_.keys, &Stops()},
                                 platform_.clock.SteadyMs() + milliseconds);
}

}  // namespace portico
