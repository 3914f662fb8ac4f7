// The session's start and end: StartSession has the start-up loader read the command line,
// the configuration file and the drop file, shows what stopped it if anything did, and opens
// the caller's line; DetectGraphics asks the caller's terminal
// whether it speaks ANSI; EndSession says goodbye, writes the drop file back and ends the
// program.

#include <algorithm>

#include "dropfiles/drop_file.h"
#include "framework/door.h"
#include "platform/safe_file.h"
#include "text/basic_number.h"
#include "text/casing.h"
#include "text/civil_time.h"
#include "text/trim.h"

namespace portico {
namespace {

constexpr std::uint8_t kBannerAttribute = 207;  // blinking bright white on red

// Blanks before a farewell line for a caller without ANSI: half of what the visible text,
// cut to 78 characters, leaves of the line, rounded half-even.
int FarewellPadding(const std::string& visible) {
    const std::size_t length = std::min<std::size_t>(visible.size(), 78);
    return static_cast<int>(text::RoundHalfEven((80.0 - static_cast<double>(length)) / 2.0));
}

}  // namespace

dropfiles::DropFileContext Door::DropFileContextFor() {
    return portico::DropFileContextFor(config_, platform_.environment, platform_.directory,
                                       platform_.clock.Now());
}

void Door::LocalBanner() {
    platform::ScreenModel& screen = platform_.console.Screen();
    screen.SetAttribute(0x07);
    screen.ClearWindow();
    platform_.console.Beep();
    BigText("ERROR!", "#", 8, 20, kBannerAttribute);
}

void Door::StartSession(std::string_view commandTail) {
    const text::CivilTime now = platform_.clock.Now();
    state_.lastKeyTime = SecondsOfDay();
    state_.curRow = 1;
    state_.curCol = 1;

    const StartUpSource source{commandTail, platform_.environment, platform_.directory};
    try {
        LoadedSession loaded = LoadConfiguration(source, session_);
        if (!loaded.commandLine.local) ShowUnknownSettings(loaded.settings);
        LoadDropFile(source, now, loaded);
        session_ = std::move(loaded.session);
        commandLine_ = std::move(loaded.commandLine);
        config_ = std::move(loaded.config);
        settings_ = std::move(loaded.settings);
        state_.irqNumber = loaded.irqNumber;
        if (commandLine_.fossil) state_.useFossil = 1;
        // A write-back killed half-way left its temporary, with the caller's password in it.
        if (!loaded.dropFile.empty()) RemoveStaleTemporaries(loaded.dropFile);
    } catch (const StartUpError& error) {
        StopStartUp(error);
    }

    UpdateStatus();
    state_.curRow = std::clamp(platform_.console.Screen().CursorRow(), 1, 23);
    state_.curCol = platform_.console.Screen().CursorColumn();

    if (session_.localMode == 0) {
        const std::uint16_t answer = platform_.port.OpenPort(LineRequest());
        if (state_.useFossil == 1 && answer != platform::kFossilSignature) FossilMissing();
        platform_.port.EnableCarrierEvent(true);
    }
}

// Start-up stopped: its notice on the local screen, then the error report or the quiet end.
void Door::RemoveStaleTemporaries(const std::filesystem::path& target) const {
    platform::RemoveStaleTemporaries(target, started_);
}

void Door::StopStartUp(const StartUpError& error) {
    const StartUpFailure& failure = error.Failure();
    platform::LocalConsole& console = platform_.console;
    if (!failure.notice.empty()) {
        switch (failure.place) {
            case NoticePlace::kBanner:
                LocalBanner();
                LocalText(20, 20, failure.notice, 0x0F);
                break;
            case NoticePlace::kAlert:
                console.Screen().ClearWindow();
                console.Beep();
                console.Screen().MoveCursor(19, 20);
                console.Screen().SetAttribute(platform::MakeAttribute(12, 0));
                console.Write(failure.notice);
                break;
            case NoticePlace::kCursor:
                console.Beep();
                console.Write(failure.notice);
                break;
        }
        console.Present();
        platform_.clock.Delay(failure.pauseSeconds);
    }
    if (failure.end == StartUpEnd::kErrorReport) {
        throw DoorError(failure.number, failure.line, error.what());
    }
    throw ProgramEnd{failure.end == StartUpEnd::kUsage ? kExitUsage : 0};
}

void Door::ShowUnknownSettings(const DoorSettings& settings) {
    const auto& unknown = settings.unknownNames;
    if (unknown.empty()) return;
    int row = 20;
    for (const std::string& name : unknown) {
        LocalText(std::min(row++, 23), 1, "Unknown setting ignored: " + name, 0x0E);
    }
    platform_.console.Present();
    platform_.clock.Delay(2);
}

platform::PortRequest Door::LineRequest() const {
    platform::PortRequest request;
    request.port = session_.comPort;
    request.irq = static_cast<std::uint16_t>(state_.irqNumber);
    request.fossil = state_.useFossil == 1;
    request.flowControl = 3;
    request.device = settings_.DeviceForPort(session_.comPort);
    request.descriptor = settings_.fossilFd;
    return request;
}

void Door::FossilMissing() {
    ClearScreen(0);
    Display("Fossil driver not initialized!",
            {.fg = 12, .blink = 1, .row = 10, .col = 1, .newline = 1, .centre = 1});
    platform_.console.Present();
    platform_.clock.Delay(5);
    EndSession("Y");
}

void Door::ReopenPort() {
    platform::SerialPort& port = platform_.port;
    port.EnableCarrierEvent(false);
    if (state_.useFossil != 1) {
        // A direct port is closed and opened again. A handed-over descriptor belongs to the
        // BBS: it is never closed, only looked at again.
        port.ClosePort();
        platform_.clock.Delay(2);
        const std::uint16_t answer = port.OpenPort(LineRequest());
        (void)answer;
    }
    if (!port.CarrierGone()) {
        port.EnableCarrierEvent(true);
        session_.localMode = 0;
    } else {
        CarrierLost();
    }
}

void Door::DetectGraphics() {
    if (session_.localMode == 1) {
        session_.ansiOn = -1;
        return;
    }
    platform::SerialPort& port = platform_.port;
    for (int attempt = 0; attempt < 2; ++attempt) {
        port.FlushReceive();
        SendRemote("\x1b[6n");
        platform_.console.Present();
        // Wait up to two seconds for ESC [ row ; col R, but no longer than it takes to come.
        const std::int64_t deadline = platform_.clock.SteadyMs() + platform::DelayMilliseconds(2);
        bool answered = false;
        std::int64_t until = deadline;
        while (platform_.clock.SteadyMs() < until) {
            if (!port.DataWaiting()) {
                platform_.clock.WaitForInput({&port}, until);
                CheckCarrierEvent();
                if (port.CarrierGone()) CarrierLost();
                continue;
            }
            const int byte = port.ReadChar();
            if (byte == '[' && !answered) {
                answered = true;
                // The rest of the answer follows at once; give it a moment, not two seconds.
                until = std::min(deadline, platform_.clock.SteadyMs() + 250);
            }
            if (answered && byte == 'R') break;
        }
        if (answered) {
            session_.ansiOn = -1;
            port.FlushReceive();
            return;
        }
    }
}

void Door::EndSession(std::string_view modeText) {
    const std::string mode = text::ToUpper(modeText);
    if (commandLine_.local) {
        platform_.console.Write("\r\n");
        LocalText(platform_.console.Screen().CursorRow(), 1, "Returning you to DOS", 0x07);
        platform_.console.Write("\r\n");
    } else {
        if (mode == "Y") {
            NewLines(1);
            const std::string name = session_.doorName;
            const std::string bbs(text::Trim(session_.bbsName));
            if (session_.ansiOn != 0) {
                Display("Thank you for using ^" + name + "^",
                        {.fg = 14, .newline = 1, .centre = 1, .markup = 1});
                NewLines(1);
                Display("Please wait while |" + bbs + "| reloads.",
                        {.fg = 11, .centre = 1, .markup = 1});
            } else {
                Display(std::string(FarewellPadding("Thank YOU FOR USING " + name), ' ') +
                            "Thank you for using ^" + name + "^",
                        {.fg = 14, .newline = 1, .markup = 1});
                NewLines(1);
                Display(
                    std::string(FarewellPadding("PLEASE WAIT WHILE " + bbs + " RELOADS."), ' ') +
                        "Please wait while |" + bbs + "| reloads.",
                    {.fg = 11, .markup = 1});
            }
            Display(" ", {.fg = 15, .newline = 1});
        }
        platform_.port.EnableCarrierEvent(false);
        if (session_.dropFileType >= 1 && session_.dropFileType <= 10) {
            dropfiles::WriteDropFile(session_, DropFileContextFor());
        } else {
            LocalBanner();
            LocalText(20, 20, "Error writing System File!!", 0x0F);
            platform_.console.Present();
            platform_.clock.Delay(4);
        }
    }
    if (session_.localMode == 0) platform_.port.ClosePort();
    platform_.console.Present();
    throw ProgramEnd{0};
}

}  // namespace portico
