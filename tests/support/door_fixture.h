#pragma once
// A door session on fakes: virtual clock, scripted caller line and sysop keys, the real screen
// model, and a temporary directory as the door's directory. By default the session is a
// remote ANSI colour caller with the local display on, ready for output and input without
// StartSession.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/door.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_keyboard.h"
#include "support/fake_serial_port.h"
#include "support/temp_directory.h"

namespace fakes {

struct Machine {
    FakeClock clock;
    FakeSerialPort port{clock};
    FakeConsole console;
    FakeKeyboard keys{clock};
    FakeShell shell;
    platform::MapEnvironment environment;
    testing_support::TempDirectory directory;

    portico::Platform Platform() {
        return {clock, port, console, keys, shell, environment, directory.Path()};
    }
};

enum class Caller { kAnsiColour, kAnsiNoColour, kPlain, kLocal };

// Session fields of a caller in the middle of a visit.
inline void MakeCaller(portico::Door& door, Caller caller) {
    dropfiles::SessionInfo& s = door.Session();
    s.userName = "MARY ANN SMITH";
    s.connectSpeed = caller == Caller::kLocal ? "LOCAL" : "14400";
    s.localMode = caller == Caller::kLocal ? 1 : 0;
    s.ansiOn = caller == Caller::kPlain ? 0 : -1;
    s.colorOn = caller == Caller::kAnsiColour || caller == Caller::kLocal ? -1 : 0;
    s.localScreenOn = -1;
    s.minutesLeft = 60;
    s.timeLeft = 60;
    s.nodeNumber = 1;
    s.dropFileType = dropfiles::kDoorSys;
    s.dropFilePath = "DOOR.SYS";  // written back into the test's directory at the end
    s.doorName = "Hollisoft's Salvia ";
    s.programVersion = "2.0.0";
    door.State().idleLimitSeconds = 15000;
    const text::CivilTime now = door.Machine().clock.Now();
    s.doorStartMinute = static_cast<std::int16_t>(text::MinuteOfDay(now));
    s.logonMinute = s.doorStartMinute;
    s.logonTime = text::HourMinuteText(now);
}

class DoorTest : public testing::Test {
  protected:
    explicit DoorTest(Caller caller = Caller::kAnsiColour) { MakeCaller(door, caller); }

    void Reset(Caller caller) { MakeCaller(door, caller); }
    const std::string& Sent() const { return machine.port.Sent(); }
    const platform::ScreenModel& Screen() { return machine.console.Screen(); }
    std::string Row(int row) { return Screen().RowText(row); }
    portico::FrameworkState& State() { return door.State(); }

    Machine machine;
    portico::Door door{machine.Platform()};
};

}  // namespace fakes
