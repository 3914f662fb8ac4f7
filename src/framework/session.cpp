// The session's start and end: StartSession takes what the start-up loader read (the command
// line, the configuration file and the drop file), shows what stopped it if anything did, and
// opens the caller's line; DetectGraphics asks the caller's terminal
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

constexpr std::string_view kCursorReport = "\x1b[6n";
// For CHARSET=auto: the cursor's column, one character that UTF-8 writes in two bytes, and the
// column again. A terminal that decodes UTF-8 moves one column; any other shows two.
constexpr std::string_view kCharsetProbe = "\x1b[6n\xC3\xA9\x1b[6n";
constexpr std::size_t kMostAnswerBytes = 64;

// The columns of the cursor reports (ESC [ row ; column R) in what the terminal answered,
// which starts at its first "[".
std::vector<int> ReportedColumns(std::string_view answer) {
    std::vector<int> columns;
    for (std::size_t at = answer.find('['); at != std::string_view::npos;
         at = answer.find('[', at + 1)) {
        const std::size_t semicolon = answer.find_first_not_of("0123456789", at + 1);
        if (semicolon == std::string_view::npos || answer[semicolon] != ';') continue;
        const std::size_t end = answer.find_first_not_of("0123456789", semicolon + 1);
        if (end == std::string_view::npos || answer[end] != 'R' || end == semicolon + 1) continue;
        columns.push_back(text::ValInt16(answer.substr(semicolon + 1, end - semicolon - 1)));
    }
    return columns;
}

// Blanks before a farewell line for a caller without ANSI: half of what the visible text,
// cut to 78 characters, leaves of the line, rounded half-even.
int FarewellPadding(const std::string& visible) {
    const std::size_t length = std::min<std::size_t>(visible.size(), 78);
    return static_cast<int>(
        text::RoundHalfEven((kScreenColumns - static_cast<double>(length)) / 2.0));
}

}  // namespace

dropfiles::DropFileContext Door::DropFileContextFor() {
    return portico::DropFileContextFor(setup_.config, setup_.settings, platform_.environment,
                                       platform_.directory, platform_.clock.Now());
}

void Door::LocalBanner() {
    platform::ScreenModel& screen = platform_.console.Screen();
    screen.SetAttribute(platform::kNormalAttribute);
    screen.ClearWindow();
    platform_.console.Beep();
    BigText("ERROR!", "#", 8, 20, kBannerAttribute);
}

void Door::StartSession(StartUp startUp) {
    state_.lastKeyTime = SecondsOfDay();
    state_.curRow = 1;
    state_.curCol = 1;

    LoadedSession& loaded = startUp.loaded;
    // The sysop learns of unknown settings once the configuration has been taken, before the
    // caller's drop file can stop the start.
    if (startUp.reached >= StartUpStage::kConfigured) {
        ShowUnknownSettings(loaded.settings);
    }
    if (startUp.error) {
        // The node for the machine's log, from the drop file if it was read, else NODE.
        session_.nodeNumber = loaded.session.nodeNumber;
        if (session_.nodeNumber <= 0 && loaded.settings.node) {
            session_.nodeNumber = static_cast<std::int16_t>(*loaded.settings.node);
        }
        StopStartUp(*startUp.error);
    }
    session_ = std::move(loaded.session);
    setup_ = std::move(static_cast<SessionSetup&>(loaded));
    if (setup_.commandLine.fossil) state_.useFossil = true;
    // A write-back killed half-way left its temporary, with the caller's password in it.
    if (!setup_.dropFile.empty()) RemoveStaleTemporaries(setup_.dropFile);
    ApplyLineSettings();

    UpdateStatus();
    state_.curRow = std::clamp(platform_.console.Screen().CursorRow(), 1, kLastTextRow);
    state_.curCol = platform_.console.Screen().CursorColumn();

    if (session_.localMode == 0) {
        const platform::PortRequest request = LineRequest();
        const std::uint16_t answer = Line().OpenPort(request);
        if (request.fossil && answer != platform::kFossilSignature) FossilMissing();
        Line().EnableCarrierEvent(true);
    }
    PublishConsole();
}

void Door::RemoveStaleTemporaries(const std::filesystem::path& target) const {
    try {
        platform::RemoveStaleTemporaries(platform::SafeFileTemporaries(target), started_);
    } catch (const std::system_error&) {
        // A target whose links cannot be followed has no temporaries to look for.
    }
}

// Start-up stopped: its notice on the local screen, then the error report or the quiet end.
void Door::StopStartUp(const StartUpError& error) {
    const StartUpFailure& failure = error.Failure();
    platform::LocalConsole& console = platform_.console;
    if (!failure.notice.empty()) {
        switch (failure.place) {
            case NoticePlace::kBanner:
                LocalBanner();
                LocalText(20, 20, failure.notice, kBrightWhiteOnBlack);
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
    // A refusal the error log does not take still reaches the machine's log; a command line
    // without a configuration file is the sysop's own, at a terminal.
    if (failure.end == StartUpEnd::kQuiet) LogToSystem(error.what());
    throw ProgramEnd{failure.end == StartUpEnd::kUsage ? kExitUsage : 0};
}

void Door::ShowUnknownSettings(const DoorSettings& settings) {
    const auto& unknown = settings.unknownNames;
    if (unknown.empty()) return;
    int row = 20;
    for (const std::string& name : unknown) {
        LocalText(std::min(row++, kLastTextRow), 1, "Unknown setting ignored: " + name,
                  platform::MakeAttribute(platform::kYellow, platform::kBlack));
    }
    platform_.console.Present();
    platform_.clock.Delay(2);
}

// What the settings say about the caller's line and the inactivity limit.
void Door::ApplyLineSettings() {
    const DoorSettings& settings = setup_.settings;
    telnet_.SetMode(settings.telnet);
    charset_.SetCharset(settings.charset == CharsetSetting::kUtf8 ? platform::Charset::kUtf8
                                                                  : platform::Charset::kCp437);
    if (settings.idleMinutes) state_.idleLimitSeconds = *settings.idleMinutes * 60;
}

platform::PortRequest Door::LineRequest() const {
    return CallersLine(session_, setup_.settings, state_.useFossil, setup_.irqNumber);
}

void Door::FossilMissing() {
    ClearScreen(0);
    Display("Fossil driver not initialized!",
            {.fg = 12, .blink = true, .row = 10, .col = 1, .newline = true, .centre = true});
    platform_.console.Present();
    platform_.clock.Delay(5);
    EndSession("Y");
}

void Door::ReopenPort() {
    platform::SerialPort& port = Line();
    port.EnableCarrierEvent(false);
    const platform::PortRequest request = LineRequest();
    if (!request.fossil && request.connectTo.empty()) {
        // A direct port is closed and opened again. A handed-over descriptor belongs to the
        // BBS, and a connection back to it would be lost: they are only looked at again.
        port.ClosePort();
        platform_.clock.Delay(2);
        const std::uint16_t answer = port.OpenPort(request);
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
    const bool askCharset = setup_.settings.charset == CharsetSetting::kAuto;
    const int wanted = askCharset ? 2 : 1;
    platform::SerialPort& port = Line();
    for (int attempt = 0; attempt < 2; ++attempt) {
        port.FlushReceive();
        SendRemote(askCharset ? kCharsetProbe : kCursorReport);
        platform_.console.Present();
        // Wait up to two seconds for ESC [ row ; col R, but no longer than it takes to come.
        const std::int64_t deadline = platform_.clock.SteadyMs() + platform::DelayMilliseconds(2);
        std::string answer;
        int reports = 0;
        std::int64_t until = deadline;
        while (platform_.clock.SteadyMs() < until) {
            if (!port.DataWaiting()) {
                platform_.clock.WaitForInput({&port, &Stops()}, until);
                CheckCarrierEvent();
                if (port.CarrierGone()) CarrierLost();
                StopWatch();
                continue;
            }
            const int byte = port.ReadChar();
            if (byte == '[' && answer.empty()) {
                // The rest of the answer follows at once; give it a moment, not two seconds.
                until = std::min(deadline, platform_.clock.SteadyMs() + 250);
            }
            if (answer.empty() && byte != '[') continue;
            if (answer.size() < kMostAnswerBytes) answer += static_cast<char>(byte);
            if (byte == 'R' && ++reports == wanted) break;
        }
        if (!answer.empty()) {
            session_.ansiOn = -1;
            port.FlushReceive();
            if (askCharset) ChooseCharset(ReportedColumns(answer));
            return;
        }
    }
}

// CHARSET=auto: one column between the two reports is a terminal that decodes UTF-8. The
// probe's character is taken off the caller's screen again.
void Door::ChooseCharset(const std::vector<int>& columns) {
    if (columns.size() < 2) return;
    const int moved = columns[1] - columns[0];
    if (moved == 1) charset_.SetCharset(platform::Charset::kUtf8);
    if (moved >= 1 && moved <= 2) {
        const std::string back(static_cast<std::size_t>(moved), '\b');
        SendRemote(back + std::string(back.size(), ' ') + back);
    }
}

void Door::EndSession(std::string_view modeText) {
    ending_ = true;
    const std::string mode = text::ToUpper(modeText);
    if (setup_.commandLine.local) {
        platform_.console.Write("\r\n");
        LocalText(platform_.console.Screen().CursorRow(), 1, "Returning you to DOS",
                  platform::kNormalAttribute);
        platform_.console.Write("\r\n");
    } else {
        if (mode == "Y") {
            NewLines(1);
            const std::string name = session_.doorName;
            const std::string bbs(text::Trim(session_.bbsName));
            if (session_.ansiOn != 0) {
                Display("Thank you for using ^" + name + "^",
                        {.fg = 14, .newline = true, .centre = true, .markup = true});
                NewLines(1);
                Display("Please wait while |" + bbs + "| reloads.",
                        {.fg = 11, .centre = true, .markup = true, .fromFile = true});
            } else {
                Display(std::string(FarewellPadding("Thank YOU FOR USING " + name), ' ') +
                            "Thank you for using ^" + name + "^",
                        {.fg = 14, .newline = true, .markup = true});
                NewLines(1);
                Display(
                    std::string(FarewellPadding("PLEASE WAIT WHILE " + bbs + " RELOADS."), ' ') +
                        "Please wait while |" + bbs + "| reloads.",
                    {.fg = 11, .markup = true, .fromFile = true});
            }
            Display(" ", {.fg = 15, .newline = true});
        }
        Line().EnableCarrierEvent(false);
        if (dropfiles::IsDropFileFormat(session_.dropFileType)) {
            const std::optional<platform::Rewritten> written =
                dropfiles::WriteDropFile(session_, DropFileContextFor());
            if (written && written->way == platform::WriteWay::kInPlace) {
                // The usual replacement needs a temporary beside the file; the log tells the
                // sysop that this folder took none and the file was written over instead.
                LogError(ErrorNumberOf(written->refused), 0,
                         std::string(dropfiles::DropFileTypeName(session_.dropFileType)) +
                             " written back in place, not replaced: " + written->why);
            }
        } else {
            LocalBanner();
            LocalText(20, 20, "Error writing System File!!", kBrightWhiteOnBlack);
            platform_.console.Present();
            platform_.clock.Delay(4);
        }
    }
    if (session_.localMode == 0) Line().ClosePort();
    platform_.console.Present();
    throw ProgramEnd{0};
}

}  // namespace portico
