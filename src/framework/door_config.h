#pragma once
// The door's configuration file. Lines 1-6 are positional:
//   1 the drop file's path (placeholders %PCBDRIVE% %PCBDIR% %PCBNODE% %WCNODEID%)
//   2 the BBS's name   3 the sysop's first name   4 the sysop's last name
//   5, 6 the COM port and node number, read only for GTUSER.BBS
// From line 7 on, NAME=VALUE settings; blank lines and lines starting with ";" are skipped.
// Names are read in any case; values keep theirs. The names, what each takes and its default are
// the setting table's (framework/setting_table.h). An unknown name is shown on the console at
// start-up and otherwise ignored; a known one with a value it cannot take stops start-up, in a
// LOCAL session as in a remote one.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dropfiles/session_info.h"
#include "platform/environment.h"
#include "platform/telnet_port.h"

namespace portico {

// CHARSET: what the caller's terminal is sent. kAuto asks the terminal (DetectGraphics).
enum class CharsetSetting { kCp437, kUtf8, kAuto };

// The most a configuration file may hold; a real one holds a few hundred bytes.
inline constexpr std::size_t kConfigFileLimit = 64 * 1024;

// A known setting with a value the door cannot use ("FOSSIL_FD=abc"): start-up stops on it,
// naming it, rather than guess.
struct MalformedSetting {
    std::string setting;         // NAME=VALUE as written
    std::string reason;          // "not a descriptor number"
    bool onCommandLine = false;  // given on the command line, not in the file
};

struct DoorSettings {
    std::string sysopLogin = "SYSOP";
    std::map<int, std::string> comDevices;  // COMn = device
    int fossilFd = 0;
    std::optional<std::string> console;
    std::optional<std::string> runDir;  // RUN_DIR: where the console's socket goes
    std::string connect;  // CONNECT=HOST:PORT, a socket the BBS opened for this caller
    platform::TelnetPort::Mode telnet = platform::TelnetPort::Mode::kAuto;  // TELNET
    CharsetSetting charset = CharsetSetting::kCp437;                        // CHARSET
    bool delIsBackspace = true;      // DEL=backspace (the default) or DEL=character
    std::optional<int> idleMinutes;  // IDLE_MINUTES: replaces the door's inactivity limit
    std::string dropFile;            // DROPFILE: the drop file's path, in place of line 1
    std::optional<int> node;         // NODE: for %NODE% and formats that carry no node
    std::string doorDirectory;       // DOOR_DIR: the door's own files; empty: the current one
    int lineSpeed = 0;  // LINE_SPEED: the caller's bits per second when the line cannot tell
    std::vector<std::string> unknownNames;  // shown on the console at start-up
    std::vector<MalformedSetting> malformed;

    // The tty device COMn stands for: the COMn setting, else /dev/ttyS<n-1>.
    std::string DeviceForPort(int port) const;
};

struct DoorConfig {
    std::vector<std::string> lines;  // every line of the file, line ends removed

    // Line n (1-based), or nothing when the file is shorter.
    std::optional<std::string> Line(std::size_t n) const;
};

// Reads the configuration file (a regular file of at most kConfigFileLimit bytes). Throws
// std::system_error when it cannot be read.
DoorConfig ReadDoorConfig(const std::filesystem::path& path);

// Parses the settings lines (line 7 on) of the configuration file's lines, then overrides (the
// command line's NAME=VALUE words) over them.
DoorSettings ParseSettings(const std::vector<std::string>& lines,
                           const std::vector<std::string>& overrides = {});

// One NAME=VALUE setting into settings; blank and ";" lines are nothing.
void ApplySetting(std::string_view line, DoorSettings& settings);

// Replaces the first occurrence of each placeholder, in the order %PCBDRIVE% %PCBDIR%
// %PCBNODE% %WCNODEID%, by the variable's value; an undefined variable removes it.
std::string ReplacePlaceholders(std::string path, const platform::Environment& environment);

// Replaces every %NODE% (in any case) by the node; without one it is removed.
std::string ReplaceNode(std::string path, std::optional<int> node);
bool NamesTheNode(std::string_view path);

// What start-up takes from the configuration file into the session record: the drop file's
// path (the DROPFILE setting as given, else line 1 trimmed and upper-cased; the environment's
// placeholders and %NODE% replaced), the BBS's name and the sysop's names (lines 2-4, trimmed).
void ApplyConfig(const DoorConfig& config, const DoorSettings& settings,
                 const platform::Environment& environment, dropfiles::SessionInfo& session);

}  // namespace portico
