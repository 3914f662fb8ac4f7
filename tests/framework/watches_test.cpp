#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "support/door_fixture.h"

namespace {

using fakes::Caller;

class WatchesTest : public fakes::DoorTest {
  protected:
    // The write of a watch's notice: centred on row in light red, the caller's bell after it.
    static std::string Notice(int row, const std::string& text) {
        // The division rounds down: a 40-character notice gets column 20, and one of 33 characters
        // gets 23.
        const int column = (80 - static_cast<int>(text.size())) / 2;
        return fakes::Positioned(row, column, "[1;31;40m", text) + "\a";
    }

    // Runs GetInput until the session ends; returns the virtual seconds it took.
    std::int64_t SecondsUntilTheEnd() {
        // ProgramEnd is the only way out of the loop, so call this only when something is bound to
        // end the session. The result is cut to whole seconds.
        const std::int64_t start = machine.clock.SteadyMs();
        try {
            for (;;)
                door.GetInput({});
        } catch (const portico::ProgramEnd&) {
        }
        return (machine.clock.SteadyMs() - start) / 1000;
    }
};

TEST_F(WatchesTest, IdleLimitExactlyReachedIsStillAllowed) {
    door.SetIdleLimit(120);
    door.SetLastKeyTime(door.SecondsOfDay() - 120);
    door.TimeWatch();  // exactly the limit: the session goes on
    door.SetLastKeyTime(State().lastKeyTime - 1);
    EXPECT_THROW(door.TimeWatch(), portico::ProgramEnd);
    const std::string notice = "Keyboard timeout after 2.0 minutes . . .";
    // Two line breaks first: the notice is on row 3.
    EXPECT_EQ(Sent().substr(0, 4), "\r\n\r\n");
    EXPECT_EQ(WriteWith(notice), Notice(3, notice));
    EXPECT_EQ(machine.clock.Delays().back(), 3);
}

TEST_F(WatchesTest, ShortLimitsBecomeFiveMinutes) {
    door.SetIdleLimit(59);
    door.TimeWatch();
    EXPECT_EQ(State().idleLimitSeconds, 300);
    machine.port.ClearSent();
    SecondsUntilTheEnd();
    const std::string notice = "Keyboard timeout after 5.0 minutes . . .";
    EXPECT_EQ(WriteWith(notice), Notice(3, notice));
}

TEST_F(WatchesTest, TimeoutMessageNumberForms) {
    struct Case {
        int limit;
        const char* notice;
    };
    for (const Case c : {Case{15000, "Keyboard timeout after 250.0 minutes . . ."},
                         Case{90, "Keyboard timeout after 1.50 minutes . . ."}}) {
        SCOPED_TRACE(c.limit);
        Reset(Caller::kAnsiColour);
        door.PlaceCursor(1, State().curCol);
        machine.port.ClearSent();
        door.SetIdleLimit(c.limit);
        door.SetLastKeyTime(door.SecondsOfDay() - c.limit - 1);
        EXPECT_THROW(door.TimeWatch(), portico::ProgramEnd);
        EXPECT_EQ(WriteWith(c.notice), Notice(3, c.notice));
    }
}

TEST_F(WatchesTest, TimeLeftOfTwoGoesOnAndOneEnds) {
    door.Session().timeLeft = 2;
    door.TimeWatch();
    door.Session().timeLeft = 1;
    EXPECT_THROW(door.TimeWatch(), portico::ProgramEnd);
    const std::string notice = "Sorry, but your time has expired!";
    // A single line break comes first here, so the notice stands on row 2 and not on row 3 as for
    // the idle limit.
    EXPECT_EQ(Sent().substr(0, 2), "\r\n");
    EXPECT_EQ(WriteWith(notice), Notice(2, notice));
}

TEST_F(WatchesTest, IdleMomentsReopenTheDirectPort) {
    door.SetLastKeyTime(door.SecondsOfDay() - 52);
    door.TimeWatch();
    EXPECT_EQ(machine.port.Closes(), 1);
    ASSERT_EQ(machine.port.Opens().size(), 1u);
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{2});
    EXPECT_TRUE(machine.port.CarrierEventEnabled());

    // The BBS's descriptor is looked at again but never closed.
    door.UseFossil(true);
    door.TimeWatch();
    EXPECT_EQ(machine.port.Closes(), 1);

    // A local session is left alone.
    Reset(Caller::kLocal);
    door.UseFossil(false);
    door.TimeWatch();
    EXPECT_EQ(machine.port.Closes(), 1);
}

TEST_F(WatchesTest, CarrierLossEndsTheSessionWithoutAFarewell) {
    machine.port.OpenPort({});
    machine.port.DropCarrierAt(5000);
    door.Session().bbsName = "My Board";
    // The carrier drops at 5 virtual seconds, and the input loop has about one more to notice it.
    EXPECT_LE(SecondsUntilTheEnd(), 6);
    EXPECT_EQ(Sent().find("Thank you"), std::string::npos);
    // The notice is the sysop's alone, on a cleared screen.
    const std::string notice = "Carrier lost ... Loading My Board";
    // The notice has 33 characters and starts in column 20, not centred, which leaves 28 blanks
    // after it.
    EXPECT_EQ(Row(10), std::string(19, ' ') + notice + std::string(80 - 19 - notice.size(), ' '));
    // "Carrier lost ..." in light red, the rest in light cyan.
    std::string attributes;
    for (std::size_t i = 0; i < notice.size(); ++i)
        attributes += i < 16 ? "0C" : "0B";
    // RowAttributes gives two hex digits for each cell, so both the offset and the length are
    // doubled.
    EXPECT_EQ(Screen().RowAttributes(10).substr(2 * 19, 2 * notice.size()), attributes);
}

TEST_F(WatchesTest, CarrierLossDuringOutputIsServicedAtOnce) {
    machine.port.OpenPort({});
    // With the event enabled, Display itself has to throw, without waiting for the next GetInput
    // to look at the carrier.
    machine.port.EnableCarrierEvent(true);
    machine.port.DropCarrier();
    EXPECT_THROW(door.Display("x"), portico::ProgramEnd);
}

// A request from outside (the host's SIGTERM, SIGINT or SIGHUP) ends the visit as a hang-up
// does, the drop file written back with exit code 0; the caller, still on the line, is told
// goodbye first. A door idle at a prompt ends when the request comes, not at its next pass.
TEST_F(WatchesTest, AStopRequestEndsTheVisitWithTheDropFileWrittenBack) {
    machine.port.OpenPort({});
    machine.stops.RequestAt(5250, "SIGTERM");
    int exitCode = -1;
    try {
        for (;;)
            door.GetInput({});
    } catch (const portico::ProgramEnd& end) {
        exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(machine.clock.SteadyMs(), 5250);
    EXPECT_NE(Sent().find("Thank you for using"), std::string::npos);
    const std::string written = platform::ReadWholeFile(machine.directory.Path() / "DOOR.SYS");
    EXPECT_NE(written.find("MARY ANN SMITH"), std::string::npos);
}

// A request that comes before start-up has taken the drop file waits for it: ending then
// would have nothing to write back.
TEST_F(WatchesTest, AStopRequestWaitsForTheSessionsDropFile) {
    door.Session().dropFileType = dropfiles::kNoDropFile;
    machine.stops.Request("SIGINT");
    door.StopWatch();
    door.Session().dropFileType = dropfiles::kDoorSys;
    EXPECT_THROW(door.StopWatch(), portico::ProgramEnd);
}

// The pause after start-up watches the caller's line and the stop requests: a hang-up or a
// request ends the visit when it comes, bytes the caller types meanwhile wait for the next read.
TEST_F(WatchesTest, TheWatchedDelayEndsOnAHangUpOrAStop) {
    const std::int64_t kPause = platform::DelayMilliseconds(2);
    struct Case {
        const char* name;
        std::int64_t typedAt;  // -1: nothing typed
        std::int64_t hangUpAt;
        std::int64_t stopAt;
        std::int64_t endsBy;  // the virtual time by which the pause ends or the visit has
        bool visitEnds;
        bool farewell;
    };
    const Case cases[] = {
        {"nothing happens", -1, -1, -1, kPause, false, false},
        {"a key typed ahead", 300, -1, -1, kPause, false, false},
        {"the caller hangs up", -1, 500, -1, 500, true, false},
        {"a hang-up after a key typed ahead", 300, 800, -1, 810, true, false},
        {"a stop request", -1, -1, 700, 700, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::Machine m;
        portico::Door d{m.Platform()};
        fakes::MakeCaller(d, fakes::Caller::kAnsiColour);
        m.port.OpenPort({});
        m.port.EnableCarrierEvent(true);
        if (c.typedAt >= 0) m.port.ReceiveAt(c.typedAt, "x");
        if (c.hangUpAt >= 0) m.port.DropCarrierAt(c.hangUpAt);
        if (c.stopAt >= 0) m.stops.RequestAt(c.stopAt, "SIGHUP");
        bool ended = false;
        try {
            d.WatchedDelay(2);
        } catch (const portico::ProgramEnd&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.visitEnds);
        EXPECT_GE(m.clock.SteadyMs(), c.visitEnds ? c.endsBy - 10 : kPause);
        EXPECT_LE(m.clock.SteadyMs(), c.endsBy);
        EXPECT_EQ(m.port.Sent().find("Thank you for using") != std::string::npos, c.farewell);
        if (!ended && c.typedAt >= 0) {
            EXPECT_EQ(m.port.ReadChar(), 'x');
        }
    }
}

TEST_F(WatchesTest, HotKeys) {
    using platform::ExtendedKey;
    namespace scan = platform::scan;
    // timeAdjust counts time taken away, so the up key's five extra minutes are -5. next is the
    // letter left in sysopNext, which the Alt keys set only for the PCBoard drop file types.
    struct Case {
        const char* name;
        std::string key;
        dropfiles::DropFileType dropFileType;
        int timeAdjust;
        int level;
        const char* next;
    };
    const Case cases[] = {
        {"up gives five minutes", ExtendedKey(scan::kUp), dropfiles::kDoorSys, -5, 10, ""},
        {"down takes five", ExtendedKey(scan::kDown), dropfiles::kDoorSys, 5, 10, ""},
        {"left lowers the level", ExtendedKey(scan::kLeft), dropfiles::kDoorSys, 0, 9, ""},
        {"right raises it", ExtendedKey(scan::kRight), dropfiles::kDoorSys, 0, 11, ""},
        {"Alt-X for PCBoard", ExtendedKey(scan::kAltX), dropfiles::kPcboardSys, 0, 10, "X"},
        {"Alt-N for PCBoard", ExtendedKey(scan::kAltN), dropfiles::kUsersSys, 0, 10, "N"},
        {"Alt-X elsewhere does nothing", ExtendedKey(scan::kAltX), dropfiles::kDoorSys, 0, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(Caller::kAnsiColour);
        // Known starting values, so that each row shows its own key's effect and also that the
        // other fields stayed as they were.
        door.Session().sysopTimeAdjust = 0;
        door.Session().securityLevel = 10;
        door.Session().dropFileType = c.dropFileType;
        door.Session().sysopNext = "";
        // KeyCode only stores the key, and HotKey then acts on it.
        door.KeyCode(c.key);
        door.HotKey();
        EXPECT_EQ(door.Session().sysopTimeAdjust, c.timeAdjust);
        EXPECT_EQ(door.Session().securityLevel, c.level);
        EXPECT_EQ(door.Session().sysopNext, c.next);
    }
}

TEST_F(WatchesTest, TogglesShowTheKeyPage) {
    door.KeyCode(platform::ExtendedKey(platform::scan::kF3));
    door.HotKey();
    EXPECT_EQ(door.Session().printerOn, -1);
    // F3 brings up the key page as well, so the sysop sees the new state of the switch.
    EXPECT_EQ(State().statusHelpShown, 1);
    EXPECT_EQ(Row(25).substr(0, 13), "  F3=Print[Y]");
    door.KeyCode(platform::ExtendedKey(platform::scan::kHome));
    door.HotKey();
    EXPECT_EQ(State().statusHelpShown, 0);
    EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
}

TEST_F(WatchesTest, F8EndsTheSessionAndF9TurnsTheLocalDisplayOff) {
    door.KeyCode(platform::ExtendedKey(platform::scan::kF9));
    door.HotKey();
    EXPECT_EQ(door.Session().localScreenOn, 0);
    EXPECT_EQ(Row(24), std::string(80, ' '));
    // Once the local display is off, output must leave the sysop's screen blank.
    door.Display("unseen", {.row = 5});
    EXPECT_EQ(Row(5), std::string(80, ' '));
    // No new key is stored, so HotKey acts on the F9 it still holds and turns the display back on.
    door.HotKey();
    EXPECT_EQ(door.Session().localScreenOn, -1);
    // Turning it on also redraws the status row, which had been blank.
    EXPECT_EQ(Screen().At(24, 40).attribute, 0x70);

    door.KeyCode(platform::ExtendedKey(platform::scan::kF8));
    EXPECT_THROW(door.HotKey(), portico::ProgramEnd);
    // Ended by the sysop, the caller is still on the line and gets the farewell that a lost
    // carrier leaves out.
    EXPECT_NE(Sent().find("Thank you for using"), std::string::npos);
}

}  // namespace
