#pragma once
// portico::Door: one door session. It owns the caller's SessionInfo, the cursor model and
// the framework's input and watch state, and reaches the machine only through the platform
// objects it is given, so that a whole session runs on fakes in a test.
//
// The members are implemented one concern per file:
//   output.cpp        Display, NewLines, ClearScreen, ClearToEol, AnsiColour, PlaceCursor
//   input.cpp         GetInput, PressEnter, PressEnterOrExit, KeyCode, SecondsOfDay, the local
//                     keyboard's ReadLocalKey and WaitForLocalKey
//   next_pass.cpp     when the next pass of GetInput could act: the rule of its wait
//   file_display.cpp  ShowFile, ShowTextFile, FileCanOpen
//   session.cpp       StartSession, DetectGraphics, EndSession
//   watches.cpp       TimeWatch, CarrierLost, TerminalWatch, StopWatch, WatchedDelay, the hot
//                     keys
//   status_line.cpp   UpdateStatus, ToggleStatusHelp
//   node_console.cpp  the console published for salvia-console (NodeConsole, node_console.h)
//   chat.cpp          SysopChat, SysopShell, RestoreScreen
//   error_report.cpp  ErrorReport, RunSession
//   lines.cpp big_letters.cpp screen_save.cpp   DrawLine, BigText, SaveScreen

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/drop_file.h"
#include "dropfiles/session_info.h"
#include "framework/caller_keys.h"
#include "framework/command_line.h"
#include "framework/door_config.h"
#include "framework/errors.h"
#include "framework/next_pass.h"
#include "framework/node_console.h"
#include "framework/screen_layout.h"
#include "framework/start_up.h"
#include "platform/charset_port.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/serial_port.h"
#include "platform/shell.h"
#include "platform/stop_requests.h"
#include "platform/system_log.h"
#include "platform/telnet_port.h"
#include "platform/temporary_file.h"

namespace portico {

// The machine as the door sees it.
struct Platform {
    platform::Clock& clock;
    platform::SerialPort& port;  // the line itself; the door talks through its layers
    platform::LocalConsole& console;
    platform::Keyboard& keys;
    platform::Shell& shell;
    const platform::Environment& environment;
    std::filesystem::path directory;  // the door's working directory; relative names start here
    // Where the command line's relative paths start (the BBS's current directory, when
    // DOOR_DIR moves the door's own files elsewhere); empty: directory.
    std::filesystem::path commandDirectory{};
    // What asks the visit to end from outside (the host's signals); none: nothing can.
    platform::StopRequests* stops = nullptr;
    // The machine's log, where every failure the error log takes is written too; none: only
    // the error log.
    platform::SystemLog* systemLog = nullptr;
};

// How Display changes the case of its text (a-z only).
enum class CaseMode { kUnchanged, kUpper, kLower };

// Arguments of Display, by name: door.Display("Hi", {.fg = 14, .newline = true, .markup = true}).
struct DisplayOptions {
    int fg = 15;           // colour 0-15 of the unmarked text
    int bg = 0;            // background 0-7, also of marked spans
    bool blink = false;    // the unmarked text blinks
    bool beep = false;     // BEL after the text, to the caller only
    int row = 0;           // nonzero: start at this row (1-23); 0: at curRow
    int col = 0;           // nonzero: start at this column (1-80); 0: at curCol
    bool newline = false;  // NewLines(1) after the text
    bool centre = false;   // centre the visible text on the line
    CaseMode caseMode = CaseMode::kUnchanged;
    bool markup = false;  // interpret the colour markup
    // The text came from a file (a record, a library, a drop file or configuration string): it
    // passes text::Printable first, so that no control byte in it reaches either screen (the
    // caller's line shows one as its PC picture to a UTF-8 caller, as "?" to any other; the
    // local screen as "?"); markup is read after that, and still colours it.
    bool fromFile = false;
};

// Arguments of GetInput, by name.
struct InputOptions {
    int maxLength = 0;                // 0 = no limit; wrapped lines count
    std::int32_t timeoutSeconds = 0;  // 0 = none; negative counts as positive
    int echoFg = 15;
    int echoBg = 0;
    bool autoFinish = false;  // the input ends by itself at maxLength
    std::string prompt{};     // written first, markup interpreted
    int promptFg = 15;
    int promptBg = 0;
    int row = 0;  // where the prompt goes; 0 = the current position
    int column = 0;
    bool echo = true;  // echo accepted characters
    // false: no line break when the input ends (as NoNewLineOnce does, for one call)
    bool newline = true;
    // A function key from the caller (an arrow, PgDn, an F-key) ends the input as one key and
    // adds nothing: for a pause that takes any key. Elsewhere a function key types nothing.
    bool functionKeyEnds = false;
};

// The framework's own input and watch state, as the door's operations keep it.
struct FrameworkState {
    int lastKeyCode = 0;           // code of the key last examined (KeyCode)
    std::int32_t lastKeyTime = 0;  // seconds of day of the last accepted keystroke
    int idleLimitSeconds = 0;      // inactivity limit; below 60 becomes 300
    bool useFossil = false;        // the line goes through the BBS's driver
    bool chatActive = false;       // while the sysop chat runs
    bool noNewLineOnce = false;    // no line break after the next input
    bool noMarkupOnce = false;     // the next Display shows markup characters as text
    bool statusHelpShown = false;  // the status bar shows its key page
    int curRow = 1;                // cursor model: rows 1-23
    int curCol = 1;                // columns 1-80
};

// The two parts of one ANSI colour sequence: ESC + "[a;ff;" and "bbm".
struct AnsiColourParts {
    std::string foreground;
    std::string background;
};

// The local screen as SaveScreen copies it: 2000 cells, character in the low byte and
// attribute in the high byte.
using ScreenBuffer = std::array<std::uint16_t, 2000>;

// Arguments of DrawLine, by name.
struct LineOptions {
    int row = 1;
    int col = 1;
    int length = 2;
    std::string direction = "H";  // "H" or "V", either case
    int endStyle = 0;             // 0 none, 1 ends meet single lines, 2 double
    int lineStyle = 1;            // 1 single, 2 double
    int fg = 15;
    int bg = 0;
};

class Door {
  public:
    Door(Platform platform, dropfiles::SessionInfo session = {});
    // The layers hold the machine's port by reference: a door stays where it was made.
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    dropfiles::SessionInfo& Session() { return session_; }
    const dropfiles::SessionInfo& Session() const { return session_; }
    const FrameworkState& State() const { return state_; }
    // What start-up read besides the caller, kept for the visit.
    const SessionSetup& Setup() const { return setup_; }
    const CommandLine& Command() const { return setup_.commandLine; }
    const DoorSettings& Settings() const { return setup_.settings; }

    // --- The framework's state, changed by name ----------------------------------------------
    // The inactivity limit TimeWatch applies (one below 60 seconds counts as 300).
    void SetIdleLimit(int seconds) { state_.idleLimitSeconds = seconds; }
    // Where the cursor model stands, the next output's place on both screens; nothing is sent.
    void PlaceCursor(int row, int col);
    // The second of day of the last keystroke, from which the inactivity limit counts.
    void SetLastKeyTime(std::int32_t second) { state_.lastKeyTime = second; }
    // The line goes through the BBS's driver, whose own "*" GetInput drops.
    void UseFossil(bool on) { state_.useFossil = on; }
    // The next input ends without its line break.
    void NoNewLineOnce() { state_.noNewLineOnce = true; }
    // The next Display shows markup characters as text.
    void NoMarkupOnce() { state_.noMarkupOnce = true; }

    // --- The machine ---------------------------------------------------------------------------
    text::CivilTime Now() const { return platform_.clock.Now(); }
    // Waits ticks x 1/18.2 seconds.
    void Delay(int ticks) { platform_.clock.Delay(ticks); }
    // Delay with the caller's line and the stop requests watched: a hang-up or a stop ends the
    // visit at once, as it does at a prompt. Before the line is open, Delay itself.
    void WatchedDelay(int ticks);
    // The door's working directory, where its relative names start.
    const std::filesystem::path& Directory() const { return platform_.directory; }
    // The sysop's next key from the local keyboard (empty when none is waiting), the console's
    // terminal watched as GetInput watches it.
    std::string ReadLocalKey();
    // Waits up to milliseconds for the sysop's next key, the local screen shown first.
    void WaitForLocalKey(std::int64_t milliseconds);

    // --- Output and colour markup ---------------------------------------------------------
    AnsiColourParts AnsiColour(int fg, int bg) const;
    void Display(std::string_view text, const DisplayOptions& options = {});
    void NewLines(int count);
    void ClearScreen(int bg);
    void ClearToEol(int row, int col, int bg);

    // --- Input and pauses ------------------------------------------------------------------
    // The caller's (or the sysop's) input: the text typed, "-1" when the time-out passed, ESC
    // when the sysop ended the chat.
    std::string GetInput(const InputOptions& options);
    void PressEnter();
    // The key that ended the pause: empty for Enter, else the one character typed.
    std::string PressEnterOrExit();
    void KeyCode(std::string_view key);
    std::int32_t SecondsOfDay() const;
    // The key GetInput last read from the caller: a character, or a function key decoded from
    // the terminal's escape sequence (which no input takes as typed text).
    const CallerKey& LastCallerKey() const { return lastCallerKey_; }

    // --- File display ----------------------------------------------------------------------
    // A screen file, byte for byte as it is on the disk: ANSI art is meant to drive terminals.
    void ShowFile(std::string_view fileName);
    // A text file from outside (the network's replies), in pages of 21 lines. Every line passes
    // text::Printable, so no escape sequence in it reaches a terminal (its control bytes are
    // shown as in Display's fromFile): a file that would move the cursor about is paged like
    // any other.
    void ShowTextFile(std::string_view fileName);
    bool FileCanOpen(std::string_view fileName) const;
    // A file from outside was read only as far as its size limit: "File too large!" on both
    // screens, as a missing file is told, and which file it was on the local screen only (a
    // caller never reads the sysop's paths).
    void FileTooLarge(const std::filesystem::path& path, std::uint64_t limit);
    // The path a name of the door's stands for (found ignoring case, in the door's directory).
    std::filesystem::path Resolve(std::string_view fileName) const;

    // --- Session ---------------------------------------------------------------------------
    // Takes what start-up read (or shows what stopped it, and ends) and opens the caller's line.
    void StartSession(StartUp startUp);
    void DetectGraphics();
    [[noreturn]] void EndSession(std::string_view mode);

    // --- Watches and hot keys --------------------------------------------------------------
    void TimeWatch();
    [[noreturn]] void CarrierLost();
    // Ends the visit when something outside has asked it to (StopRequests): as a hang-up
    // does, with the farewell for a caller whose line is still there.
    void StopWatch();
    void HotKey();  // acts on State().lastKeyCode for a local key

    // --- Status line -----------------------------------------------------------------------
    void UpdateStatus();
    void ToggleStatusHelp();

    // --- The console published for salvia-console --------------------------------------------
    // What the caller is doing ("Main menu", "Diagnosis"), for the sysop's node listing.
    void SetActivity(std::string_view activity);
    // The console's terminal has gone, or could not be opened (detail says which and why):
    // the visit goes on without it, and the error log and the attached viewers are told.
    void ConsoleLost(std::string_view detail);
    // Watches the console's terminal: when it has gone away, a LOCAL session ends as F8 ends
    // it; a caller's visit goes on without it (ConsoleLost).
    void TerminalWatch();

    // --- Chat and shell --------------------------------------------------------------------
    void SysopChat();
    void SysopShell();
    void RestoreScreen(const ScreenBuffer& buffer);

    // --- Lines, large letters, screen save -------------------------------------------------
    void DrawLine(const LineOptions& options);
    void BigText(std::string_view text, std::string_view fill, int row, int col, int attribute);
    void SaveScreen(ScreenBuffer& buffer, int page = 0, bool noWait = true) const;

    // --- Errors ----------------------------------------------------------------------------
    // detail says what failed in the sysop's words; it goes to the error log as a second,
    // indented line, and stays for FailureDetail.
    [[noreturn]] void ErrorReport(int errorNumber, int lineNumber, std::string_view detail = {});
    // The detail of the error report that ended the session; empty when none did, or it
    // had none.
    const std::string& FailureDetail() const { return failureDetail_; }
    // Appends an entry to the error log without ending anything: its line, and the detail
    // (when there is one) as a second, indented line.
    void LogError(int errorNumber, int lineNumber, std::string_view detail = {});
    // A problem the visit lives with: an entry of the error log (line 0) and the notice of the
    // node's status, which attached consoles show.
    void NoteProblem(int errorNumber, std::string_view detail);
    // Writes a failure to the machine's log, with the node: "node 2: ..." (no node yet: the
    // words alone).
    void LogToSystem(std::string_view words) const;

    // --- Framework helpers the application may use ------------------------------------------
    // Sends bytes to the caller (never in local mode) and services the carrier event.
    void SendRemote(std::string_view bytes);
    // Marked text from a file (text/printable.h), through the charset layer's SendMarked.
    void SendRemoteMarked(std::string_view marked);
    // The caller's line as the door uses it: the machine's port under the telnet layer and
    // the character-set layer, which the settings TELNET and CHARSET (and, for CHARSET=auto,
    // DetectGraphics) configure at start-up.
    platform::SerialPort& Line() { return charset_; }
    // What the door opens (or has opened) as the caller's line, by the session and settings.
    platform::PortRequest LineRequest() const;
    // Local console only: the model, kept in step with the view.
    platform::LocalConsole& Console() { return platform_.console; }
    // Text on the local screen only, in a PC attribute byte, drawn as it is (no escape
    // sequences); the cursor ends after it.
    void LocalText(int row, int col, std::string_view text, std::uint8_t attribute);
    // Removes what a writer that was killed left beside target: its SafeFile temporaries
    // from before this session began that no running program holds (platform/safe_file.h).
    void RemoveStaleTemporaries(const std::filesystem::path& target) const;
    // The same for temporaries of kind (platform/temporary_file.h).
    void RemoveStaleTemporaries(const platform::Temporaries& kind) const;

  private:
    struct InputLine;    // the per-call state of GetInput
    struct PassKeys;     // what one pass of GetInput read
    struct Interrupted;  // what the chat and the shell save of the input they interrupt
    Interrupted Interrupt() const;
    void Resume(const Interrupted& saved);
    void WriteLocal(std::string_view bytes);
    std::int32_t RunPassWatches(InputLine& line);
    PassClock PassClockAt(std::int32_t now, const InputLine& line) const;
    void WaitForNextPass(InputLine& line);
    // A remote session, whose port TimeWatch re-initialises at the idle windows.
    bool ReinitialisesPort() const;
    PassKeys ReadPassKeys(std::int32_t second);
    std::optional<CallerKey> ReadCallerKey();
    bool EditLine(InputLine& line, const InputOptions& options, const PassKeys& keys);
    bool TypeKey(InputLine& line, const InputOptions& options, char key);
    void Backspace(InputLine& line);
    void EraseLastKey(InputLine& line);
    void Unwrap(InputLine& line);
    void WordWrap(InputLine& line, const InputOptions& options);
    std::string EndInput(InputLine& line, const InputOptions& options);
    std::string WaitAtPause(InputOptions options, platform::Position resume);
    void CheckCarrierEvent();
    void FileNotFound();
    platform::ScreenModel& BeginStatusRows();
    void EndStatusRows();
    void DrawStatusPage();
    void DrawKeyPage();
    void RedrawStatusBar();
    void PublishConsole();
    void ShowNodeStatus();
    void ReopenPort();
    void ToggleLocalDisplay();
    void LocalBanner();
    void ShowUnknownSettings(const DoorSettings& settings);
    [[noreturn]] void StopStartUp(const StartUpError& error);
    void ApplyLineSettings();
    void ChooseCharset(const std::vector<int>& columns);
    [[noreturn]] void FossilMissing();
    dropfiles::DropFileContext DropFileContextFor();
    platform::StopRequests& Stops() { return platform_.stops ? *platform_.stops : noStops_; }

    Platform platform_;
    platform::NoStopRequests noStops_;
    platform::TelnetPort telnet_;
    platform::CharsetPort charset_;
    dropfiles::SessionInfo session_;
    FrameworkState state_;
    NodeConsole node_;
    CallerKeyDecoder callerKeys_;
    CallerKey lastCallerKey_;
    SessionSetup setup_;
    std::string failureDetail_;
    bool ending_ = false;  // EndSession has begun: a stop request no longer starts it again
    // When this session began, as file times count: older temporaries are a dead writer's.
    std::filesystem::file_time_type started_ = std::filesystem::file_time_type::clock::now();
};

// The code of a key string: first byte low, second byte high, missing bytes 0. A plain
// character gives its code (Enter 13), an extended key NUL + scan code gives scan x 256.
int KeyCodeOf(std::string_view key);

// Runs body as a door session: ProgramEnd gives the exit code; a DoorError or a failed system
// call goes to ErrorReport. Returns the exit code.
int RunSession(Door& door, const std::function<void()>& body);

}  // namespace portico
