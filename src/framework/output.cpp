// Text output: Display with its colour markup, line breaks, screen clears. Every write goes
// to the local screen (when the sysop's display is on) and to the caller (unless the session
// is local), positioned absolutely for ANSI callers so that both screens show the text at the
// same place.

#include <algorithm>

#include "framework/door.h"
#include "framework/markup.h"
#include "text/casing.h"
#include "text/printable.h"

namespace portico {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

Door::Door(Platform platform, dropfiles::SessionInfo session)
    : platform_(std::move(platform)),
      telnet_(platform_.port),
      charset_(telnet_),
      session_(std::move(session)),
      node_(platform_.console) {}

AnsiColourParts Door::AnsiColour(int fg, int bg) const {
    const bool colourOn = session_.colorOn != 0;
    return {AnsiForeground(fg, colourOn), AnsiBackground(bg, colourOn)};
}

void Door::WriteLocal(std::string_view bytes) {
    platform_.console.Write(bytes);
}

void Door::SendRemote(std::string_view bytes) {
    if (session_.localMode != 0) return;
    Line().SendString(bytes);
    CheckCarrierEvent();
    StopWatch();
}

void Door::CheckCarrierEvent() {
    if (session_.localMode == 0 && Line().TakeCarrierEvent()) CarrierLost();
}

void Door::Display(std::string_view text, const DisplayOptions& o) {
    if (o.row != 0) state_.curRow = o.row;
    if (o.col != 0) state_.curCol = o.col;

    std::string working =
        o.fromFile ? text::Printable(text, text::Keep::kCodePage437, text::Shown::kMarkOrBlank)
                   : std::string(text);
    if (o.caseMode == CaseMode::kUpper) working = text::ToUpper(working);
    if (o.caseMode == CaseMode::kLower) working = text::ToLower(working);

    const bool interpret = o.markup && !state_.noMarkupOnce;
    const MarkedText forms = ApplyMarkup(
        working, {.fg = o.fg, .bg = o.bg, .blink = o.blink, .colourOn = session_.colorOn != 0},
        interpret);

    state_.curRow = std::clamp(state_.curRow, 1, kLastTextRow);
    state_.curCol = std::clamp(state_.curCol, 1, kScreenColumns);
    if (o.centre && forms.plain.size() <= kScreenColumns) {
        const int pad = kScreenColumns - static_cast<int>(forms.plain.size());
        state_.curCol = pad > 1 ? pad / 2 : 1;
    }

    std::string out;
    if (session_.ansiOn != 0) {
        out = "\x1b[" + std::to_string(state_.curRow) + ";" + std::to_string(state_.curCol) + "f";
        out += session_.colorOn != 0 ? forms.coloured : forms.plain;
        out += kReset;
    } else {
        out = forms.plain;
    }

    if (session_.localScreenOn != 0) {
        platform_.console.Screen().MoveCursor(state_.curRow, state_.curCol);
        WriteLocal(out);
    }
    if (session_.localMode == 0) {
        if (o.beep) out += '\a';
        SendRemote(out);
    }

    state_.curCol = std::min(kScreenColumns, state_.curCol + static_cast<int>(forms.plain.size()));
    if (o.newline) NewLines(1);
    platform_.console.Screen().SetAttribute(kBrightWhiteOnBlack);
    state_.noMarkupOnce = false;
}

void Door::PlaceCursor(int row, int col) {
    state_.curRow = row;
    state_.curCol = col;
}

void Door::NewLines(int count) {
    if (count < 1) return;
    for (int i = 0; i < count; ++i) {
        SendRemote(kCrLf);
        if (session_.localScreenOn != 0) WriteLocal(kCrLf);
        if (++state_.curRow > kLastTextRow) {
            state_.curRow = kLastTextRow;
            // One more for the caller, so a 24-line screen scrolls and row 23 is free.
            SendRemote(kCrLf);
        }
    }
    state_.curCol = 1;
}

void Door::ClearScreen(int bg) {
    state_.curRow = 1;
    state_.curCol = 1;
    if (bg >= 8 && bg <= 15)
        bg -= 8;
    else if (bg >= 16 && bg <= 23)
        bg -= 16;
    else if (bg >= 24 && bg <= 31)
        bg -= 24;
    else if (bg >= 32)
        bg = 0;

    // Only a DOS-era terminal homes the cursor on a clear; any other needs ESC [H as well, or
    // the next page starts wherever the cursor was.
    const AnsiColourParts colour = AnsiColour(15, bg);
    const std::string clear = colour.foreground + colour.background + "\x1b[2J\x1b[H";
    if (session_.localMode == 0) SendRemote(session_.ansiOn != 0 ? std::string_view(clear) : "\f");
    if (session_.localScreenOn != 0) {
        platform::ScreenModel& screen = platform_.console.Screen();
        screen.MoveCursor(1, 1);
        if (session_.ansiOn != 0) {
            WriteLocal(clear);
        } else {
            screen.ClearWindow();
        }
        UpdateStatus();
    }
}

void Door::ClearToEol(int row, int col, int bg) {
    if (row < 1 || row > kLastTextRow || col < 1 || col > kScreenColumns) return;
    const AnsiColourParts colour = AnsiColour(15, bg);
    const std::string clear = colour.foreground + colour.background + "\x1b[0K";
    if (session_.localScreenOn != 0) {
        platform_.console.Screen().MoveCursor(row, col);
        WriteLocal(clear);
    }
    // Only a caller with ANSI gets the sequence: on any other terminal it would show as junk.
    if (session_.localMode == 0 && session_.ansiOn != 0) {
        Display("", {.fg = 0, .bg = 0, .row = row, .col = col});
        SendRemote(clear);
    }
    Display("", {.fg = 0, .bg = 0, .row = state_.curRow, .col = state_.curCol});
    if (session_.localScreenOn != 0)
        platform_.console.Screen().MoveCursor(state_.curRow, state_.curCol);
}

}  // namespace portico
