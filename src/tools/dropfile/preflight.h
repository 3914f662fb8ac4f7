#pragma once
// salvia-dropfile's checks before the first caller: the settings in force as the door will
// use them, and what in the settings, the drop file or the door's directory will go wrong or
// look wrong to the caller. Nothing is written; the caller's serial device and the CONSOLE
// device are opened once each to see that they are terminals.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/start_up.h"
#include "tools/dropfile/session_report.h"

namespace salvia_dropfile {

struct Finding {
    enum class Kind {
        kWarning,  // the door runs, but not as the sysop may think
        kError,    // the door stops on it, at start-up or when a caller needs it
    };
    Kind kind;
    std::string text;

    friend bool operator==(const Finding&, const Finding&) = default;
};

// What the door reads and where: the configuration file, the door's directory, the drop file,
// the caller's line (once the drop file has been read, the port it names and its device), then
// every setting the door knows with its value in force, in the order of the setting table.
std::vector<ReportField> SettingsInForce(const portico::StartUpSource& source,
                                         const portico::LoadedSession& loaded, bool dropFileRead);

// Settings the door ignores (unknown names) or cannot use (malformed values), a CONSOLE
// device that is not a terminal, and a run folder the door would refuse to publish in.
std::vector<Finding> SettingFindings(const portico::StartUpSource& source,
                                     const portico::LoadedSession& loaded);

// What the session read from the drop file says that will go wrong: a COM port with no device
// set (the caller of a Linux host is on a handed-over line: /FD), a device that is no terminal,
// and the empty fields the door shows.
std::vector<Finding> SessionFindings(const portico::LoadedSession& loaded);

// Whether the door's directory holds the screens, the libraries and the database.
std::vector<Finding> DirectoryFindings(const std::filesystem::path& doorDirectory);

}  // namespace salvia_dropfile
