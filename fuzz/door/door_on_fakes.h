#pragma once
// The door application on the test fakes, for the fuzz targets of the door's readers: a
// caller with ANSI colour in the middle of a visit, a door directory of its own, keys typed
// ahead, and the carrier dropping after half an hour of virtual time so that every run ends.
// What the fuzzed file may not do: put a control byte on the caller's line that the door did
// not write itself, or ring the sysop's console.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "door/salvia.h"
#include "framework/errors.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_keyboard.h"
#include "support/fake_serial_port.h"
#include "support/temp_directory.h"
#include "support/terminal_bytes.h"
#include "text/printable.h"

namespace fuzzing {

// One directory for the whole fuzzing process: each run writes its file afresh.
inline const std::filesystem::path& Directory() {
    static const testing_support::TempDirectory directory("salvia-fuzz");
    return directory.Path();
}

inline void WriteFile(std::string_view name, std::string_view bytes) {
    std::ofstream(Directory() / name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct DoorOnFakes {
    fakes::FakeClock clock;
    fakes::FakeSerialPort port{clock};
    fakes::FakeConsole console;
    fakes::FakeKeyboard keys{clock};
    fakes::FakeShell shell;
    platform::MapEnvironment environment;
    salvia::Salvia app{{clock, port, console, keys, shell, environment, Directory()}};

    explicit DoorOnFakes(const std::string& typed) {
        dropfiles::SessionInfo& s = app.Door().Session();
        s.userName = "MARY ANN SMITH";
        s.connectSpeed = "38400";
        s.ansiOn = -1;
        s.colorOn = -1;
        s.localScreenOn = -1;
        s.minutesLeft = 60;
        s.timeLeft = 60;
        s.dropFileType = dropfiles::kNoDropFile;  // nothing to write back at the end
        app.Door().SetIdleLimit(15000);
        const text::CivilTime now = clock.Now();
        s.doorStartMinute = static_cast<std::int16_t>(text::MinuteOfDay(now));
        s.logonMinute = s.doorStartMinute;
        s.logonTime = text::HourMinuteText(now);
        port.OpenPort({});
        port.EnableCarrierEvent(true);
        port.Receive(typed);
        port.DropCarrierAt(30 * 60 * 1000);
    }

    // Runs feature to its end (or the session's), then checks both screens.
    template <typename Feature>
    void Check(Feature feature) {
        try {
            feature();
        } catch (const portico::ProgramEnd&) {
        }
        const std::string& sent = port.Sent();
        const std::size_t foreign = fakes::ForeignControl(sent, std::string_view("\r\n\0", 3));
        if (foreign != std::string_view::npos) {
            std::fprintf(stderr, "foreign control byte at %zu of %zu: %s\n", foreign, sent.size(),
                         text::Printable(sent.substr(foreign, 24), text::Keep::kAscii,
                                         text::Shown::kHexEscape)
                             .c_str());
            std::abort();
        }
        console.Present();
        if (console.Beeps() != 0) std::abort();
    }
};

}  // namespace fuzzing
