// When a door waiting at a prompt wakes: the rule on its own (SecondsToNextPass), then whole
// waits of GetInput on the fake clock, each wake at the second a pass acts and at no other.

#include "framework/next_pass.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/door_fixture.h"

namespace {

using fakes::Caller;
using portico::PassClock;

// Seconds since midnight, the unit of the PassClock times: 16:20:05 is 58805.
constexpr std::int32_t At(int hour, int minute, int second) {
    return hour * 3600 + minute * 60 + second;
}

// Several events compete in each case and the nearest one gives the answer, so the expected number
// may belong to another event than the one the case sets up.
TEST(NextPass, SecondsToTheFirstSecondAPassActsAt) {
    struct Case {
        const char* name;
        PassClock clock;
        int seconds;
    };
    // A caller who typed at 16:20:00, no timeout, the time limit far off.
    const PassClock typed{.now = At(16, 20, 5),
                          .lastKeyTime = At(16, 20, 0),
                          .idleLimitSeconds = 15000,
                          .timeLeft = 60};
    // Changes a copy of the base clock, so a case states only what differs and cannot affect the
    // next one.
    const auto with = [&](auto change) {
        PassClock c = typed;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"the refresh at :30", typed, 25},
        {"at :29, the refresh at :30", with([](PassClock& c) { c.now = At(16, 20, 29); }), 1},
        {"at :30, the next at :00", with([](PassClock& c) { c.now = At(16, 20, 30); }), 30},
        {"the refresh at midnight", with([](PassClock& c) { c.now = At(23, 59, 59); }), 1},
        {"the idle limit: the first second past it", with([](PassClock& c) {
             // The refresh at 16:22:00 is 29 seconds away, so the idle limit comes first.
             c.idleLimitSeconds = 100;
             c.now = At(16, 21, 31);  // idle 91: 101 at 16:21:41
         }),
         10},
        {"the idle limit exactly reached is not yet past it", with([](PassClock& c) {
             c.idleLimitSeconds = 100;
             c.now = At(16, 21, 39);  // idle 99: 100 at :40, 101 at :41
         }),
         2},
        {"a limit below 60 counts as 300", with([](PassClock& c) {
             // The expected 10 is the refresh at 16:25:00, one second before the idle limit. Taken
             // as written, 59 would already have been exceeded by the 290 idle seconds.
             c.idleLimitSeconds = 59;
             c.now = At(16, 24, 50);  // idle 290: 301 at 16:25:01
         }),
         10},
        {"idle across midnight", with([](PassClock& c) {
             // The plain difference is negative here; a day of 86400 seconds has to be added to
             // get 45.
             c.lastKeyTime = At(23, 59, 50);
             c.idleLimitSeconds = 60;
             c.now = At(0, 0, 35);  // idle 45: 61 at 00:00:51
         }),
         16},
        {"a key in the second half of this second counts from the next", with([](PassClock& c) {
             // The key is stamped one second ahead of now, a difference of -1. Read as a wrap
             // across midnight it would be 86399 idle seconds, far past the limit of 60. Counted
             // properly, the refresh at 16:20:30 is next.
             c.lastKeyTime = At(16, 20, 6);
             c.idleLimitSeconds = 60;
         }),
         25},
        {"a key at midnight's last half second (86400)", with([](PassClock& c) {
             // 86400 has to count as 0 here, the start of the new day.
             c.lastKeyTime = 86400;
             c.idleLimitSeconds = 60;
             c.now = At(0, 0, 45);  // idle 45: 61 at 00:01:01, after the refresh at 00:01:00
         }),
         15},
        {"a local session skips the idle windows",
         with([](PassClock& c) { c.now = At(16, 20, 40); }), 20},
        {"a remote session wakes at the first window", with([](PassClock& c) {
             c.remote = true;
             c.now = At(16, 20, 40);  // idle 40: 50 at 16:20:50
         }),
         10},
        {"inside a window, every second", with([](PassClock& c) {
             // Idle is 52, inside the window of 50 to 55 seconds, where a remote session needs a
             // pass each second.
             c.remote = true;
             c.now = At(16, 20, 52);
         }),
         1},
        {"at the window's last second, then the refresh", with([](PassClock& c) {
             c.remote = true;
             c.now = At(16, 20, 55);  // idle 56 leaves the window; :00 comes first
         }),
         5},
        {"the second window", with([](PassClock& c) {
             c.remote = true;
             c.now = At(16, 21, 45);  // idle 105: 110 at 16:21:50
         }),
         5},
        {"the timeout: the first second past it", with([](PassClock& c) {
             c.inputStart = At(16, 20, 0);
             c.timeoutSeconds = 10;  // elapsed 11 at 16:20:11
         }),
         6},
        {"a timeout across midnight", with([](PassClock& c) {
             // The last key has to move along with the input's start. Left at 16:20:00 it would
             // make 27605 idle seconds, past the limit of 15000, and the timeout would no longer
             // decide the answer.
             c.inputStart = c.lastKeyTime = At(23, 59, 55);
             c.timeoutSeconds = 20;
             c.now = At(0, 0, 5);  // elapsed 10: 21 at 00:00:16
         }),
         11},
        {"no key yet (0 at midnight): the next pass sets it",
         with([](PassClock& c) { c.lastKeyTime = 0; }), 1},
        {"under 2 minutes left: the next pass ends the visit",
         with([](PassClock& c) { c.timeLeft = 1; }), 1},
        {"the sysop's cursor elsewhere: the next pass puts it back",
         with([](PassClock& c) { c.cursorAway = true; }), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portico::SecondsToNextPass(c.clock), c.seconds);
    }
}

// A pass at a second other than 0 and 30 ends the status refresh's second: so does a wait that
// sleeps through one.
TEST(NextPass, SleepingThroughAnotherSecondEndsTheRefreshSecond) {
    struct Case {
        std::int32_t from;
        std::int32_t to;
        bool passes;
    };
    // The second slept from does not count, the one woken at does: :29 to :30 passes only a
    // refresh second, while :05 to :06 passes :06. From :00 to :30 the seconds between them count.
    for (const Case& c :
         {Case{At(16, 20, 5), At(16, 20, 5), false}, Case{At(16, 20, 5), At(16, 20, 6), true},
          Case{At(16, 20, 29), At(16, 20, 30), false}, Case{At(16, 20, 0), At(16, 20, 30), true},
          Case{At(23, 59, 59), At(0, 0, 0), false}, Case{At(23, 59, 59), At(0, 0, 1), true}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        EXPECT_EQ(portico::PassesOtherSecond(c.from, c.to), c.passes);
    }
}

// ---- Whole waits on the fake clock -----------------------------------------------------------

struct Parked {
    // The defaults describe a local session with nothing due but the refresh, so each case names
    // only the events it is about.
    const char* name;
    text::CivilTime start;  // when GetInput begins
    Caller caller = Caller::kLocal;
    int idleLimitSeconds = 15000;
    int minutesLeft = 60;
    std::int32_t timeoutSeconds = 0;
    bool handedOverLine = false;  // the BBS's descriptor: re-initialised without a pause
    bool modemLines = false;      // a carrier read by TIOCMGET, whose drop wakes nothing
    int viewLookMs = 0;           // the console view asks to be shown again this often
    std::optional<std::int64_t> carrierDropMs{};
    // Left empty, no key arrives and the wait has to end by a limit, a timeout or a lost carrier.
    std::optional<std::int64_t> enterMs{};  // the caller's (or, locally, the sysop's) Enter
    // What happens, in milliseconds after the start: each wait's end, and how the input ends.
    std::vector<std::int64_t> wakes;
    const char* result = nullptr;  // what GetInput returns; nullptr: the visit ends
    // The time the status bar shows at the end: that of the last refresh.
    const char* statusClock = nullptr;
};

// Both ends are included: from 25'000 to 295'000 in steps of 30'000 gives ten times.
std::vector<std::int64_t> Every(std::int64_t firstMs, std::int64_t lastMs, std::int64_t stepMs) {
    std::vector<std::int64_t> times;
    for (std::int64_t t = firstMs; t <= lastMs; t += stepMs)
        times.push_back(t);
    return times;
}

// The parts are joined as given, without sorting. They must be listed in time order, because the
// wakes are compared as a sequence.
std::vector<std::int64_t> Joined(std::vector<std::vector<std::int64_t>> parts) {
    std::vector<std::int64_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// For the remote caller the wake at 55'000 serves twice: it is the last second of the first idle
// window and also 16:21:00, a refresh. It is listed once, since one pass handles both. In the case
// starting at 00:00:00.200, the pass at 00:00:01 stamps the key time, so the limit of 60 is passed
// at 00:01:02, 61'800 ms after the start.
TEST(NextPass, AParkedDoorWakesAtTheSecondsItActsAtOnly) {
    const Parked cases[] = {
        {.name = "one wait to each :00 and :30, the refresh at each",
         .start = {1994, 12, 21, 16, 20, 35, 0},
         .enterMs = 90'000,
         .wakes = {25'000, 55'000, 85'000, 90'000},
         .result = "",
         .statusClock = "16:22"},
        {.name = "a remote caller: every second of the idle windows",
         .start = {1994, 12, 21, 16, 20, 5, 0},
         .caller = Caller::kAnsiColour,
         .handedOverLine = true,
         .enterMs = 120'000,
         .wakes = Joined({{25'000},
                          Every(50'000, 55'000, 1000),
                          {85'000},
                          Every(110'000, 115'000, 1000),
                          {120'000}}),
         .result = "",
         .statusClock = "16:22"},
        {.name = "the idle limit: the first second past it",
         .start = {1994, 12, 21, 16, 20, 5, 0},
         .idleLimitSeconds = 100,
         .wakes = {25'000, 55'000, 85'000, 101'000}},
        {.name = "a limit below 60 is 300",
         .start = {1994, 12, 21, 16, 20, 5, 0},
         .idleLimitSeconds = 59,
         .wakes = Joined({Every(25'000, 295'000, 30'000), {301'000}})},
        {.name = "the timeout: the first second past it",
         .start = {1994, 12, 21, 16, 20, 5, 0},
         .timeoutSeconds = -10,
         .wakes = {11'000},
         .result = "-1"},
        {.name = "midnight: the refresh at 00:00:00, the timeout across it",
         .start = {1994, 12, 21, 23, 59, 50, 0},
         .timeoutSeconds = 20,
         .wakes = {10'000, 21'000},
         .result = "-1"},
        {.name = "midnight: the idle limit across it",
         .start = {1994, 12, 21, 23, 59, 20, 0},
         .idleLimitSeconds = 60,
         .wakes = {10'000, 40'000, 61'000}},
        {.name = "a key at 00:00:00 is no key: the next second's pass sets it",
         .start = {1994, 12, 22, 0, 0, 0, 200},
         .idleLimitSeconds = 60,
         .wakes = {800, 29'800, 59'800, 61'800}},
        {.name = "a refresh that leaves under 2 minutes ends the visit at the next second",
         .start = {1994, 12, 21, 16, 20, 40, 0},
         .minutesLeft = 2,
         .wakes = {20'000, 21'000}},
        {.name = "a hang-up wakes the wait itself",
         .start = {1994, 12, 21, 16, 20, 5, 0},
         .caller = Caller::kAnsiColour,
         .carrierDropMs = 7'300,
         .wakes = {7'300}},
        {.name = "a modem's DCD is looked at every second",
         .start = {1994, 12, 21, 16, 20, 5, 0},
         .caller = Caller::kAnsiColour,
         .modemLines = true,
         .carrierDropMs = 7'300,
         .wakes = Every(1'000, 8'000, 1'000)},
        {.name = "a view behind its terminal is shown again within its look",
         .start = {1994, 12, 21, 16, 20, 5, 0},
         .viewLookMs = 400,
         .enterMs = 2'000,
         .wakes = Every(400, 2'000, 400),
         .result = ""},
    };
    for (const Parked& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that neither the clock nor its list of wakes carries
        // over.
        fakes::Machine machine;
        const std::int64_t dayMs = 86'400'000;
        const auto msOfDay = [](const text::CivilTime& t) {
            return (t.hour * 3600LL + t.minute * 60 + t.second) * 1000 + t.millisecond;
        };
        // Day offset from 21 December 1994, the date the fake clock is taken to stand on: 0 for
        // most cases, 1 for the one that starts on the 22nd.
        const std::int64_t days = text::DaysFromCivil(c.start.year, c.start.month, c.start.day) -
                                  text::DaysFromCivil(1994, 12, 21);
        // Only the time of day is read from the clock; the date comes from the offset above. If
        // the clock stood at 16:00:00, reaching 00:00:00.200 on the 22nd would take 86'400'000 +
        // 200 - 57'600'000 ms.
        machine.clock.Advance(days * dayMs + msOfDay(c.start) - msOfDay(machine.clock.Now()));
        // Taken after the clock has been moved, because the times in a case count from here.
        const std::int64_t start = machine.clock.SteadyMs();

        portico::Door door(machine.Platform());
        fakes::MakeCaller(door, c.caller);
        // Set after MakeCaller, so that the values of the case are the ones that stand when the
        // input begins.
        door.Session().minutesLeft = static_cast<std::int16_t>(c.minutesLeft);
        door.Session().timeLeft = static_cast<std::int16_t>(c.minutesLeft);
        // Passed on unchanged, so raising a limit below 60 to 300 is left to the door and is
        // tested here too.
        door.SetIdleLimit(c.idleLimitSeconds);
        door.UseFossil(c.handedOverLine);
        if (c.caller != Caller::kLocal) machine.port.OpenPort({});
        machine.port.SetModemLines(c.modemLines);
        machine.console.SetViewLookMs(c.viewLookMs);
        // Events have to be scheduled before GetInput, which does not return until the input or
        // the visit is over.
        if (c.carrierDropMs) machine.port.DropCarrierAt(start + *c.carrierDropMs);
        if (c.enterMs) {
            // Enter has to come from the side that is present: the sysop's keyboard in a local
            // session, the port for a caller.
            if (c.caller == Caller::kLocal) {
                machine.keys.PressAt(start + *c.enterMs, "\r");
            } else {
                machine.port.ReceiveAt(start + *c.enterMs, "\r");
            }
        }

        // An ended visit leaves reply empty, just as a bare Enter does, so the flag is needed to
        // tell the two apart.
        bool ended = false;
        std::string reply;
        try {
            reply = door.GetInput({.timeoutSeconds = c.timeoutSeconds});
        } catch (const portico::ProgramEnd&) {
            ended = true;
        }
        std::vector<std::int64_t> wakes;
        for (std::int64_t wake : machine.clock.Wakes())
            wakes.push_back(wake - start);
        // Compares the whole sequence, so one wake too many fails as surely as a missing or late
        // one.
        EXPECT_EQ(wakes, c.wakes);
        // A null result stands for an ended visit; an empty string is a real reply and takes the
        // other branch.
        if (c.result == nullptr) {
            EXPECT_TRUE(ended);
        } else {
            EXPECT_FALSE(ended);
            EXPECT_EQ(reply, c.result);
        }
        // The clock is in columns 75 to 79 of row 25. It keeps the minute of the last refresh,
        // which shows that the wakes at :00 and :30 did their work.
        if (c.statusClock != nullptr) {
            EXPECT_EQ(machine.console.Screen().RowText(25).substr(74, 5), c.statusClock);
        }
    }
}

}  // namespace
