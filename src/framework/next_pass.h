#pragma once
// When the next pass of GetInput's loop could act: the rule behind the wait that ends a pass.
//
// A pass runs the watches, refreshes the status bar, looks at the carrier, takes a byte and a
// key and serves the hot keys. Input of any kind wakes the wait by itself: the caller's bytes,
// the sysop's keys, viewers and their keys on the console socket, SIGHUP (a signalfd in the
// line's and the keyboard's epoll sets), a line or a terminal that hangs up (POLLHUP, end of
// file), a signal a handler catches (the console view's SIGWINCH). A pass that finds none of
// it does something only at these seconds, and all of them follow from the clock and from the
// state the last pass left:
//
//   - the status refresh at seconds 0 and 30 of every minute, which also recomputes timeLeft
//     (between two refreshes only input changes it: the sysop's arrow keys, a chat);
//   - TimeWatch: the first second at which the idle time exceeds idleLimitSeconds (a limit
//     below 60 counting as 300); a timeLeft below 2, which ends the visit at the next pass; a
//     lastKeyTime of 0 or less (a key at 00:00:00), which the next pass sets to its second;
//     and, in a remote session, the port's re-initialisation at idle times 50-55 and 110-115,
//     on every pass inside a window;
//   - TimeWatch's putting the sysop's cursor back at the cursor model, when it stands elsewhere;
//   - GetInput's timeoutSeconds: the first second at which the time since the call began
//     exceeds it.
//
// Nothing else on a pass looks at the clock. The node status the console server shows takes
// its minutes from the refresh; a chat reads the time at its start and its end only; the error
// log's time stamps and ShowFile's pauses are not passes. What can change without waking a
// wait is the sources' own business: a line whose carrier is polled (a modem's DCD) and a view
// whose terminal has not taken the last screen say how soon they need looking at
// (LookIntervalMs), and the wait ends by then.
//
// Seconds of day wrap at 86400, a multiple of 30, and idle and elapsed times count across
// midnight by adding a day: so every count here starts from the next second, modulo a day.

#include <cstdint>

#include "text/civil_time.h"

namespace portico {

inline constexpr std::int32_t kSecondsPerDay = 24 * 3600;

// The idle times, both ends included, at which TimeWatch re-initialises a remote session's
// port on every pass.
struct IdleWindow {
    std::int32_t from;
    std::int32_t to;
};
inline constexpr IdleWindow kReinitWindows[] = {{50, 55}, {110, 115}};

bool InReinitWindow(std::int32_t idle);

// The inactivity limit TimeWatch applies: one below 60 seconds is 300.
int EffectiveIdleLimit(int idleLimitSeconds);

// Seconds from start to now, both seconds of day, across midnight (a difference below zero
// gains a day).
std::int32_t SecondsSince(std::int32_t start, std::int32_t now);

// Hours x 3600 + minutes x 60 + seconds, not rounded: the second a wait is in, whose end the
// next whole second is.
std::int32_t WholeSecondOfDay(const text::CivilTime& t);

// What the watches of a pass that finds no input look at.
struct PassClock {
    std::int32_t now = 0;             // the whole second of day the wait begins in (0-86399)
    std::int32_t lastKeyTime = 0;     // second of day of the last key; 0 or less: not set
    int idleLimitSeconds = 0;         // as the session has it
    bool remote = false;              // the port is re-initialised in the idle windows
    int timeLeft = 0;                 // minutes, as the last refresh computed them
    std::int32_t inputStart = 0;      // second of day at which GetInput began
    std::int32_t timeoutSeconds = 0;  // GetInput's, made positive; 0: none
    bool cursorAway = false;          // the sysop's cursor stands elsewhere than the model's
};

// Whole seconds from now to the first second at which a pass could act: 1 to 30.
int SecondsToNextPass(const PassClock& clock);

// Whether the whole seconds after `from` up to `to` (seconds of day) include one that is not
// second 0 or 30 of a minute: a pass there would have ended the status refresh's second.
bool PassesOtherSecond(std::int32_t from, std::int32_t to);

}  // namespace portico
