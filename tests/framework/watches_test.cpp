#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "support/door_fixture.h"

namespace {

using fakes::Caller;

class WatchesTest : public fakes::DoorTest {
  protected:
    // Runs GetInput until the session ends; returns the virtual seconds it took.
    std::int64_t SecondsUntilTheEnd() {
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
    State().idleLimitSeconds = 120;
    State().lastKeyTime = door.SecondsOfDay() - 120;
    door.TimeWatch();  // exactly the limit: the session goes on
    State().lastKeyTime -= 1;
    EXPECT_THROW(door.TimeWatch(), portico::ProgramEnd);
    EXPECT_NE(Sent().find("Keyboard timeout after 2.0 minutes . . ."), std::string::npos);
    EXPECT_NE(Sent().find('\a'), std::string::npos);
    EXPECT_EQ(machine.clock.Delays().back(), 3);
}

TEST_F(WatchesTest, ShortLimitsBecomeFiveMinutes) {
    State().idleLimitSeconds = 59;
    door.TimeWatch();
    EXPECT_EQ(State().idleLimitSeconds, 300);
    machine.port.ClearSent();
    SecondsUntilTheEnd();
    EXPECT_NE(Sent().find("Keyboard timeout after 5.0 minutes"), std::string::npos);
}

TEST_F(WatchesTest, TimeoutMessageNumberForms) {
    State().idleLimitSeconds = 15000;
    State().lastKeyTime = door.SecondsOfDay() - 15001;
    EXPECT_THROW(door.TimeWatch(), portico::ProgramEnd);
    EXPECT_NE(Sent().find("Keyboard timeout after 250.0 minutes . . ."), std::string::npos);
    Reset(Caller::kAnsiColour);
    State().idleLimitSeconds = 90;
    State().lastKeyTime = door.SecondsOfDay() - 91;
    EXPECT_THROW(door.TimeWatch(), portico::ProgramEnd);
    EXPECT_NE(Sent().find("Keyboard timeout after 1.50 minutes"), std::string::npos);
}

TEST_F(WatchesTest, TimeLeftOfTwoGoesOnAndOneEnds) {
    door.Session().timeLeft = 2;
    door.TimeWatch();
    door.Session().timeLeft = 1;
    EXPECT_THROW(door.TimeWatch(), portico::ProgramEnd);
    EXPECT_NE(Sent().find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(WatchesTest, IdleMomentsReopenTheDirectPort) {
    State().lastKeyTime = door.SecondsOfDay() - 52;
    door.TimeWatch();
    EXPECT_EQ(machine.port.Closes(), 1);
    ASSERT_EQ(machine.port.Opens().size(), 1u);
    EXPECT_EQ(machine.clock.Delays(), std::vector<int>{2});
    EXPECT_TRUE(machine.port.CarrierEventEnabled());

    // The BBS's descriptor is looked at again but never closed.
    State().useFossil = 1;
    door.TimeWatch();
    EXPECT_EQ(machine.port.Closes(), 1);

    // A local session is left alone.
    Reset(Caller::kLocal);
    State().useFossil = 0;
    door.TimeWatch();
    EXPECT_EQ(machine.port.Closes(), 1);
}

TEST_F(WatchesTest, CarrierLossEndsTheSessionWithoutAFarewell) {
    machine.port.OpenPort({});
    machine.port.DropCarrierAt(5000);
    door.Session().bbsName = "My Board";
    EXPECT_LE(SecondsUntilTheEnd(), 6);
    EXPECT_EQ(Sent().find("Thank you"), std::string::npos);
    EXPECT_NE(Screen().Text().find("Carrier lost ... Loading My Board"), std::string::npos);
}

TEST_F(WatchesTest, CarrierLossDuringOutputIsServicedAtOnce) {
    machine.port.OpenPort({});
    machine.port.EnableCarrierEvent(true);
    machine.port.DropCarrier();
    EXPECT_THROW(door.Display("x"), portico::ProgramEnd);
}

TEST_F(WatchesTest, HotKeys) {
    using platform::ExtendedKey;
    namespace scan = platform::scan;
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
        door.Session().sysopTimeAdjust = 0;
        door.Session().securityLevel = 10;
        door.Session().dropFileType = c.dropFileType;
        door.Session().sysopNext = "";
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
    door.Display("unseen", {.row = 5});
    EXPECT_EQ(Row(5), std::string(80, ' '));
    door.HotKey();
    EXPECT_EQ(door.Session().localScreenOn, -1);
    EXPECT_EQ(Screen().At(24, 40).attribute, 0x70);

    door.KeyCode(platform::ExtendedKey(platform::scan::kF8));
    EXPECT_THROW(door.HotKey(), portico::ProgramEnd);
    EXPECT_NE(Sent().find("Thank you for using"), std::string::npos);
}

}  // namespace
