// The sysop's services on top of an interrupted input: a chat with the caller on a cleared
// screen, and a drop to the command interpreter. Both save the local screen and put it back
// on both sides afterwards; the input they interrupted goes on with its half-typed line.

#include "framework/door.h"
#include "text/civil_time.h"

namespace portico {

// What a service saves of the input it interrupts: the screen and the cursor. The typed line
// stays with the interrupted GetInput itself.
struct Door::Interrupted {
    ScreenBuffer screen{};
    int row = 1;
    int col = 1;
};

Door::Interrupted Door::Interrupt() const {
    Interrupted saved;
    SaveScreen(saved.screen, 0, true);
    saved.row = state_.curRow;
    saved.col = state_.curCol;
    return saved;
}

// Both screens show the door screen again and both cursors stand where they were.
void Door::Resume(const Interrupted& saved) {
    RestoreScreen(saved.screen);
    state_.curRow = saved.row;
    state_.curCol = saved.col;
    Display("", {.row = saved.row, .col = saved.col});
}

void Door::SysopChat() {
    const std::string activity = node_.Activity();
    SetActivity("Sysop chat");
    const std::int16_t screenWasOn = session_.localScreenOn;
    session_.localScreenOn = -1;
    const Interrupted interrupted = Interrupt();

    ClearScreen(0);
    const text::CivilTime start = platform_.clock.Now();
    Display("Sysop CHAT active at " + text::HourMinuteText(start), {.fg = 15, .newline = true});
    state_.chatActive = true;
    state_.curRow = 3;
    state_.curCol = 1;
    // Each line the two type is one input; the sysop's Escape ends the chat.
    std::string typed;
    for (;;) {
        platform_.console.Screen().MoveCursor(state_.curRow, state_.curCol);
        if (typed == "\x1b") break;
        typed = GetInput({.maxLength = 0,
                          .echoFg = 10,
                          .echoBg = 0,
                          .autoFinish = true,
                          .promptFg = 11,
                          .promptBg = 0,
                          .echo = true});
    }
    // The chat is over: the node listing says again what the caller is doing.
    SetActivity(activity);
    NewLines(2);
    const text::CivilTime end = platform_.clock.Now();
    Display("Sysop CHAT ended at " + text::HourMinuteText(end), {.fg = 15, .newline = true});

    int minutes = text::MinuteOfDay(end) - text::MinuteOfDay(start);
    if (minutes < 0) minutes += 1440;
    session_.sysopTimeAdjust = static_cast<std::int16_t>(session_.sysopTimeAdjust - minutes);
    UpdateStatus();

    state_.chatActive = false;
    session_.localScreenOn = screenWasOn;
    if (screenWasOn == 0) {
        platform::ScreenModel& screen = platform_.console.Screen();
        screen.SetAttribute(platform::kNormalAttribute);
        screen.SetWindow(1, kScreenRows);
        screen.ClearWindow();
    }
    PressEnter();
    Resume(interrupted);
}

void Door::SysopShell() {
    const std::string activity = node_.Activity();
    SetActivity("Sysop shell");
    const Interrupted interrupted = Interrupt();

    NewLines(1);
    Display("Sysop has exited to DOS ...", {.fg = 12, .newline = true});
    NewLines(1);

    platform::ScreenModel& screen = platform_.console.Screen();
    screen.SetWindow(1, kScreenRows);
    screen.ClearWindow();
    platform_.console.Present();
    const std::string interpreter = platform_.environment.Get("COMSPEC").value_or(
        platform_.environment.Get("SHELL").value_or("/bin/sh"));
    platform_.console.Suspend();
    platform_.shell.RunInteractive(interpreter);
    platform_.console.Resume();
    SetActivity(activity);
    screen.ClearWindow();

    state_.lastKeyTime = SecondsOfDay();
    ClearScreen(0);
    NewLines(2);
    Display("I'm back. Thanks for waiting!", {.fg = 11, .newline = true, .centre = true});
    PressEnter();
    Resume(interrupted);
}

void Door::RestoreScreen(const ScreenBuffer& buffer) {
    ClearScreen(0);
    struct Colours {
        int fg;
        int bg;
        bool blink;
        bool operator==(const Colours&) const = default;
    };
    const auto attributeOf = [](std::uint16_t cell) {
        return static_cast<std::uint8_t>(cell >> 8);
    };
    const auto split = [&](std::uint16_t cell) {
        const std::uint8_t attribute = attributeOf(cell);
        return Colours{platform::ForegroundOf(attribute), platform::BackgroundOf(attribute),
                       platform::Blinks(attribute)};
    };
    // The first run starts in the first cell's colours, its blink counted in the foreground.
    const std::uint8_t first = attributeOf(buffer[0]);
    Colours previous{
        platform::ForegroundOf(first) + (platform::Blinks(first) ? platform::kBlink : 0),
        platform::BackgroundOf(first), false};
    std::string run;
    for (int row = 1; row <= kLastTextRow; ++row) {
        for (int col = 1; col <= kScreenColumns; ++col) {
            const std::uint16_t cell =
                buffer[static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1))];
            const char character = static_cast<char>(cell & 0xFF);
            const Colours colours = split(cell);
            if (colours == previous) {
                run += character;
            } else {
                Display(run, {.fg = previous.fg, .bg = previous.bg, .blink = previous.blink});
                Display(std::string(1, character),
                        {.fg = colours.fg, .bg = colours.bg, .blink = colours.blink});
                run.clear();
            }
            previous = colours;
            if (col == kScreenColumns) {
                Display(run, {.fg = previous.fg,
                              .bg = previous.bg,
                              .blink = previous.blink,
                              .newline = row < kLastTextRow});
                run.clear();
            }
        }
    }
}

}  // namespace portico
