#pragma once
// A door session on fakes: virtual clock, scripted caller line and sysop keys, the real screen
// model, and a temporary directory as the door's directory. By default the session is a
// remote ANSI colour caller with the local display on, ready for output and input without
// StartSession; LoadStartUp reads a start-up over the fakes for a test that starts one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>

#include "framework/door.h"
#include "framework/start_up.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_keyboard.h"
#include "support/fake_serial_port.h"
#include "support/fake_stop_requests.h"
#include "support/fake_system_log.h"
#include "support/temp_directory.h"

namespace fakes {

struct Machine {
    FakeClock clock;
    FakeSerialPort port{clock};
    FakeConsole console;
    FakeKeyboard keys{clock};
    FakeShell shell;
    FakeStopRequests stops{clock};
    platform::MapEnvironment environment;
    testing_support::TempDirectory directory;
    FakeSystemLog systemLog;

    portico::Platform Platform() {
        return {clock, port,   console,   keys, shell, environment, directory.Path(),
                {},    &stops, &systemLog};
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
    door.SetIdleLimit(15000);
    const text::CivilTime now = door.Now();
    s.doorStartMinute = static_cast<std::int16_t>(text::MinuteOfDay(now));
    s.logonMinute = s.doorStartMinute;
    s.logonTime = text::HourMinuteText(now);
}

// Start-up as main runs it, over the machine of a door: the command line tail, the door's
// directory, the clock, and the session the door holds now as what the program has set.
inline portico::StartUp LoadStartUp(Machine& machine, const portico::Door& door,
                                    std::string_view tail) {
    return portico::LoadStartUp({tail, machine.environment, machine.directory.Path()},
                                machine.clock.Now(), door.Session());
}

// ESC followed by parts: Sgr("[1;31;40m") is one colour sequence.
inline std::string Sgr(std::string_view parts) {
    return "\x1b" + std::string(parts);
}

// What Display sends an ANSI caller for text without markup at (row, col) in the colour
// sequence colour ("[1;31;40m"): the position, the colour, the text and the reset.
inline std::string Positioned(int row, int col, std::string_view colour, std::string_view text) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f" + Sgr(colour) +
           std::string(text) + "\x1b[0m";
}

// The positioned write in sent that holds text: from its ESC "[row;colf" to the first reset
// after text, and a bell right after that. Empty when no write holds text, or more than one
// does, so that a test compares the whole write and sees what else went with it.
inline std::string WriteWith(const std::string& sent, std::string_view text) {
    const auto at = sent.find(text);
    if (at == std::string::npos || sent.find(text, at + 1) != std::string::npos) return {};
    static const std::regex kPosition("\x1b\\[[0-9]+;[0-9]+f");
    std::size_t start = std::string::npos;
    for (auto it = std::sregex_iterator(sent.begin(), sent.begin() + at, kPosition);
         it != std::sregex_iterator(); ++it) {
        start = static_cast<std::size_t>(it->position());
    }
    const auto reset = sent.find("\x1b[0m", at + text.size());
    if (start == std::string::npos || reset == std::string::npos) return {};
    std::size_t end = reset + 4;
    if (end < sent.size() && sent[end] == '\a') ++end;
    return sent.substr(start, end - start);
}

class DoorTest : public testing::Test {
  protected:
    explicit DoorTest(Caller caller = Caller::kAnsiColour) { MakeCaller(door, caller); }

    void Reset(Caller caller) { MakeCaller(door, caller); }
    const std::string& Sent() const { return machine.port.Sent(); }
    std::string WriteWith(std::string_view text) const { return fakes::WriteWith(Sent(), text); }
    const platform::ScreenModel& Screen() { return machine.console.Screen(); }
    std::string Row(int row) { return Screen().RowText(row); }
    const portico::FrameworkState& State() const { return door.State(); }

    Machine machine;
    portico::Door door{machine.Platform()};
};

}  // namespace fakes
