#pragma once
// Start-up reading, the one loader the door and the sysop's tools share: the command line,
// the configuration file it names, that file's settings, the drop file the configuration
// names (or, for a local session, the sysop as the caller) and what is derived from them,
// into one SessionInfo.
//
//   ReadStartUpSettings   command line -> configuration file -> settings, as written
//   ApplyStartUpSettings  the settings checked -> the configuration fields of the session
//                         (drop-file path, BBS and sysop names)
//   LoadDropFile          the start's time fields -> the drop file (or the local caller) ->
//                         the computed time fields
//   LoadStartUp           all three, once per visit, keeping how far they came and what
//                         stopped them
//
// Nothing here draws, beeps, pauses or opens the caller's line, so a tool runs it without a
// console, and the door runs it before it has a console: it chooses its terminals by what
// start-up learnt (CallersLine) before anything is drawn. When start-up cannot go on, a
// StartUpError says what the door shows on its local screen, how it ends, the error log's
// number and line, and the file that failed; the door (Door::StartSession) shows it, and a
// tool prints it.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "dropfiles/drop_file.h"
#include "dropfiles/session_info.h"
#include "framework/command_line.h"
#include "framework/door_config.h"
#include "platform/environment.h"
#include "platform/serial_port.h"
#include "text/civil_time.h"

namespace portico {

// Where start-up reads from.
struct StartUpSource {
    std::string_view commandTail;              // the program's arguments joined by blanks
    const platform::Environment& environment;  // IRQ, the path placeholders, PCBDAT
    std::filesystem::path directory;           // the door's directory: relative names start here
    // Where the command line's relative paths (the configuration file, DROPFILE, DOOR_DIR)
    // start: the directory the BBS started the door in. Empty: the door's directory.
    std::filesystem::path commandDirectory{};

    const std::filesystem::path& CommandDirectory() const {
        return commandDirectory.empty() ? directory : commandDirectory;
    }
};

// What start-up read besides the caller: the door keeps it for the visit.
struct SessionSetup {
    CommandLine commandLine;
    std::filesystem::path configPath;  // where the configuration file was found; empty if none
    DoorConfig config;                 // its lines; none for a local session without one
    DoorSettings settings;             // its settings, line 7 on
    int irqNumber = 0;                 // the UART's interrupt line: the command line, or IRQ
    std::filesystem::path dropFile;    // where the drop file was found; empty for a local one
};

// What start-up read: the setup and the caller.
struct LoadedSession : SessionSetup {
    dropfiles::SessionInfo session;
};

// Where a start-up failure's notice goes on the local screen.
enum class NoticePlace {
    kBanner,  // under the ERROR! banner, at row 20, column 20, in bright white
    kAlert,   // on a cleared screen after the bell, at row 19, column 20, in light red
    kCursor,  // after the bell, where the cursor stands
};

// How a start-up failure ends the program.
enum class StartUpEnd {
    kErrorReport,  // the error report: banner, message and a line in the error log
    kQuiet,        // at once after the notice, nothing logged: the door refuses to run
    kUsage,        // as kQuiet, for a command line the door cannot use (exit code 2)
};

struct StartUpFailure {
    StartUpEnd end = StartUpEnd::kErrorReport;
    std::string notice{};  // shown on the local screen before the end; empty: nothing shown
    NoticePlace place = NoticePlace::kCursor;
    int pauseSeconds = 0;  // how long the notice stays
    int number = 0;        // kErrorReport: the error log's number and line
    int line = 0;
    std::filesystem::path path{};  // the file that failed, where one did
    std::error_code code{};        // the machine's reason, where it gave one
};

// Start-up cannot go on. what() says why in plain words, for a tool to print.
class StartUpError : public std::runtime_error {
  public:
    StartUpError(const std::string& what, StartUpFailure failure)
        : std::runtime_error(what), failure_(std::move(failure)) {}
    const StartUpFailure& Failure() const { return failure_; }

  private:
    StartUpFailure failure_;
};

// The command line, the configuration file and the settings as written, none of them checked
// yet: a tool shows them all, the malformed ones among them. session is what the program has
// set already; the configuration fields are added to it later. A local session reads the
// configuration file only when there is one to open.
LoadedSession ReadStartUpSettings(const StartUpSource& source, dropfiles::SessionInfo session = {});

// The settings checked, the same for a local session as for a remote one (the first malformed
// one stops start-up, as do %NODE% without NODE and a DOOR_DIR that is no directory), then, for
// a remote session, the configuration fields.
void ApplyStartUpSettings(const StartUpSource& source, LoadedSession& loaded);

// Where a setting was given, for a message: "on the command line" or "in PATH".
std::string SettingPlace(const MalformedSetting& setting, const LoadedSession& loaded);

// The caller: the drop file the configuration names, or the sysop for a local session, with
// the time fields as of now. A drop file that cannot be read leaves loaded.session as it was
// (loaded.dropFile says where it was looked for).
void LoadDropFile(const StartUpSource& source, const text::CivilTime& now, LoadedSession& loaded);

// The door's directory the settings ask for (DOOR_DIR, from where the command line's paths
// start), else source.directory.
std::filesystem::path DoorDirectory(const StartUpSource& source, const DoorSettings& settings);

// The caller's line a start-up names, first that applies:
//   CONNECT=HOST:PORT                  a connection the door makes back to the BBS
//   DOOR32.SYS type 2 (telnet)         the socket on the handle of its line 2, or with handle
//                                      -1 the FOSSIL_FD descriptor (stdio), /FD or not
//   DOOR32.SYS type 1 (serial)         the serial line on the handle when it is open, else
//                                      the device of COM1
//   /FD (handedOver)                   the FOSSIL_FD descriptor; DOOR32.SYS type 0 too
//   otherwise                          the device of the drop file's COM port
platform::PortRequest CallersLine(const dropfiles::SessionInfo& session,
                                  const DoorSettings& settings, bool handedOver, int irqNumber);

// How far start-up came.
enum class StartUpStage {
    kCommandLine,   // the command line only: no configuration file could be read
    kSettingsRead,  // the configuration file and its settings, as written
    kConfigured,    // the settings checked, the configuration's fields in the session
    kLoaded,        // the caller too: the drop file, or the sysop for a local session
};

// Start-up as a program runs it, once per visit: what it learnt as far as it came, and the
// error that stopped it. The door is handed this and shows a stored error as it shows one that
// has just happened; nothing is read a second time, so the drop file has one meaning for the
// whole visit.
struct StartUp {
    LoadedSession loaded;
    StartUpStage reached = StartUpStage::kCommandLine;
    std::optional<StartUpError> error;  // what stopped start-up; none once reached is kLoaded
    // Where the door's own files are: DOOR_DIR once start-up has checked the settings and it
    // is a directory, else the source's directory.
    std::filesystem::path doorDirectory;

    // The settings to go by: those of a configuration start-up has checked; the defaults when
    // it stopped before (the settings of a configuration it refused are not used).
    DoorSettings SettingsInForce() const;
};

// The command line, the configuration file (its relative paths from source's command
// directory), its settings checked, and the drop file in the door's directory they name. A
// StartUpError, or a failure of the machine, ends the reading where it arises and is kept in
// the result; session is what the program has set already.
StartUp LoadStartUp(const StartUpSource& source, const text::CivilTime& now,
                    dropfiles::SessionInfo session = {});

// The caller's line start-up names: CallersLine of its session, the settings in force, /FD and
// the interrupt line.
platform::PortRequest CallersLine(const StartUp& startUp);

// Whether start-up came far enough to know the caller's line: a local session (none), a drop
// file read, or a line the command line or checked settings name alone (/FD, CONNECT). Until
// then the caller may be anywhere, standard input and output most likely.
bool KnowsCallersLine(const StartUp& startUp);

// All a caller is told of a start that failed, on a line that can carry it: one plain line.
// The sysop's words go to the error log and the machine's log.
inline constexpr std::string_view kNotAvailableNotice =
    "This door is not available; the sysop has been told.\r\n";

// What the drop-file code is given, for reading at start-up and for writing back at the end.
dropfiles::DropFileContext DropFileContextFor(const DoorConfig& config,
                                              const DoorSettings& settings,
                                              const platform::Environment& environment,
                                              const std::filesystem::path& directory,
                                              const text::CivilTime& now);

}  // namespace portico
