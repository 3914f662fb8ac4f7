// The watches GetInput runs on every pass (inactivity, time left, the port's idle-moment
// re-initialisation, the console's terminal), the lost-carrier end, and the sysop's hot keys
// on the local keyboard.

#include <algorithm>

#include "framework/door.h"
#include "framework/next_pass.h"
#include "platform/keyboard.h"
#include "text/basic_number.h"

namespace portico {
namespace {

// Turns idle time, the time left, a vanished terminal, a lost carrier and the sysop's keys into
// changes of session_ and state_, or into the end of the session. The watches compare stored state
// with the clock or the terminal and call EndSession when a limit is passed. The key handler
// matches state_.lastKeyCode against codes that carry the scan code in the high byte, so 72
// becomes 18432 and no plain character below 256 can match. Both sides share localScreenOn, which
// decides whether the local screen is drawn on.
constexpr int Extended(char scanCode) {
    return static_cast<unsigned char>(scanCode) << 8;
}

// Typed-ahead bytes stay on the line for whoever reads next; while they wait, a wait on the
// line returns at once, so it is looked at every few milliseconds instead.
constexpr std::int64_t kTypedAheadLookMs = 10;

// Flags here are 0 or -1, and other code tests for exactly -1, so any nonzero value flips to 0 and
// 0 flips to -1, not to 1.
std::int16_t Flip(std::int16_t flag) {
    return flag != 0 ? 0 : -1;
}

}  // namespace

// The wait before a pass sleeps until the first second at which this can act, as
// next_pass.cpp works it out from the same state: a change here is a change there.
void Door::TimeWatch() {
    if (state_.lastKeyTime < 1) state_.lastKeyTime = SecondsOfDay();
    const std::int32_t idle = SecondsSince(state_.lastKeyTime, SecondsOfDay());
    state_.idleLimitSeconds = EffectiveIdleLimit(state_.idleLimitSeconds);

    if (idle > state_.idleLimitSeconds) {
        NewLines(2);
        const int limit = state_.idleLimitSeconds;
        Display("Keyboard timeout after" + text::Str(limit / 60) + "." +
                    std::to_string(limit % 60 * 100 / 60) + " minutes . . .",
                {.fg = 12, .beep = true, .newline = true, .centre = true});
        platform_.clock.Delay(3);
        EndSession("Y");
    }
    if (session_.timeLeft < 2) {
        NewLines(1);
        Display("Sorry, but your time has expired!",
                {.fg = 12, .beep = true, .newline = true, .centre = true});
        EndSession("Y");
    }
    if (session_.localScreenOn != 0)
        platform_.console.Screen().MoveCursor(state_.curRow, state_.curCol);
    if (InReinitWindow(idle) && ReinitialisesPort()) ReopenPort();
}

// False only when localMode is set and the speed reads "LOCAL" as well; either one alone still
// lets the port be reopened.
bool Door::ReinitialisesPort() const {
    return session_.localMode == 0 || session_.connectSpeed != "LOCAL";
}

void Door::CarrierLost() {
    // Carrier events go off first, so that no further one arrives while the notice is drawn and
    // the session ends.
    Line().EnableCarrierEvent(false);
    if (session_.localScreenOn == -1) {
        // The screen is cleared on both sides; the notice itself is the sysop's alone.
        ClearScreen(0);
        LocalText(10, 20, "Carrier lost ...",
                  platform::MakeAttribute(platform::kLightRed, platform::kBlack));
        // The column is read after the first text is written, so the board's name follows directly
        // behind it.
        LocalText(10, platform_.console.Screen().CursorColumn(), " Loading " + session_.bbsName,
                  platform::MakeAttribute(platform::kLightCyan, platform::kBlack));
        platform_.console.Write("\r\n");
    }
    EndSession("N");
}

void Door::StopWatch() {
    // A request that comes before the session has its drop file waits for it: the end writes
    // the caller's time and settings back.
    const bool started =
        dropfiles::IsDropFileFormat(session_.dropFileType) || setup_.commandLine.local;
    if (ending_ || !started) return;
    if (Stops().TakeStopRequest().empty()) return;
    // Asked to end from outside: the visit ends as a hang-up ends it, the caller's time and
    // settings handed back; a caller still on the line is told goodbye first.
    if (session_.localMode == 0 && Line().IsOpen() && Line().CarrierGone()) CarrierLost();
    EndSession("Y");
}

void Door::WatchedDelay(int ticks) {
    platform::SerialPort& port = Line();
    const bool remote = session_.localMode == 0 && port.IsOpen();
    const std::int64_t deadline = platform_.clock.SteadyMs() + platform::DelayMilliseconds(ticks);
    for (;;) {
        StopWatch();
        if (remote) {
            CheckCarrierEvent();
            if (port.CarrierGone()) CarrierLost();
        }
        const std::int64_t now = platform_.clock.SteadyMs();
        if (now >= deadline) return;
        if (remote && (port.InputBuffered() || port.DataWaiting())) {
            platform_.clock.WaitForInput({&Stops()}, std::min(deadline, now + kTypedAheadLookMs));
        } else {
            platform_.clock.WaitForInput({remote ? &port : nullptr, &Stops()}, deadline);
        }
    }
}

void Door::TerminalWatch() {
    if (node_.TerminalLost()) return;
    const std::string gone = platform_.keys.TerminalGone();
    if (gone.empty()) return;
    // Nobody is at a LOCAL session once its terminal is gone: it ends as F8 ends it.
    if (session_.localMode != 0) EndSession("Y");
    node_.MarkTerminalLost();
    ConsoleLost("the console's terminal went away (" + gone + ")");
}

void Door::HotKey() {
    const int code = state_.lastKeyCode;
    const auto toggle = [&](std::int16_t& flag) {
        flag = Flip(flag);
        state_.statusHelpShown = false;
        ToggleStatusHelp();
    };
    const auto nextRequest = [&](const char* letter) {
        if (!dropfiles::IsPcboardKind(session_.dropFileType)) return;
        session_.sysopNext = session_.sysopNext == letter ? " " : letter;
        if (session_.localScreenOn == -1) UpdateStatus();
    };
    switch (code) {
        case Extended(platform::scan::kUp):
            session_.sysopTimeAdjust = static_cast<std::int16_t>(session_.sysopTimeAdjust - 5);
            UpdateStatus();
            break;
        case Extended(platform::scan::kDown):
            session_.sysopTimeAdjust = static_cast<std::int16_t>(session_.sysopTimeAdjust + 5);
            UpdateStatus();
            break;
        case Extended(platform::scan::kLeft):
            --session_.securityLevel;
            UpdateStatus();
            break;
        case Extended(platform::scan::kRight):
            ++session_.securityLevel;
            UpdateStatus();
            break;
        case Extended(platform::scan::kHome):
            ToggleStatusHelp();
            break;
        case Extended(platform::scan::kF3):
            toggle(session_.printerOn);
            break;
        case Extended(platform::scan::kF4):
            toggle(session_.pageBell);
            break;
        case Extended(platform::scan::kF5):
            SysopShell();
            break;
        case Extended(platform::scan::kF7):
            toggle(session_.callerAlarm);
            break;
        case Extended(platform::scan::kF8):
            EndSession("Y");  // never returns: the session ends here
            break;
        case Extended(platform::scan::kF9):
            ToggleLocalDisplay();
            break;
        case Extended(platform::scan::kF10):
            if (!state_.chatActive) SysopChat();
            break;
        case Extended(platform::scan::kAltX):
            nextRequest("X");
            break;
        case Extended(platform::scan::kAltN):
            nextRequest("N");
            break;
        default:
            break;
    }
}

void Door::ToggleLocalDisplay() {
    platform::ScreenModel& screen = platform_.console.Screen();
    if (session_.localScreenOn == 0) {
        session_.localScreenOn = -1;
        // The window is widened to the whole screen first so that the status rows lie inside it,
        // then cut back to kLastTextRow so that session text stays above them.
        screen.SetWindow(1, kScreenRows);
        screen.ClearRow(kStatusTopRow, kStatusBar);
        screen.ClearRow(kStatusBottomRow, kStatusBar);
        screen.SetAttribute(platform::kNormalAttribute);
        screen.SetWindow(1, kLastTextRow);
        screen.MoveCursor(1, 1);
        screen.SetCursorVisible(true);
        UpdateStatus();
    } else {
        session_.localScreenOn = 0;
        screen.SetWindow(1, kScreenRows);
        // Set before ClearWindow, so that the blanked screen takes the normal attribute and not
        // the last text's colour.
        screen.SetAttribute(platform::kNormalAttribute);
        screen.MoveCursor(1, 1);
        screen.SetCursorVisible(false);
        screen.ClearWindow();
    }
}

}  // namespace portico
