#pragma once
// One run of the network processor, in order:
//   1. banner
//   2. MAIL.CFG read; the folders resolved; the spool folder made ready, and the files in it
//      that every message attaching them has sent removed
//   3. replies that arrived moved into the door's directory
//   4. the next message number taken from the netmail folder
//   5. the door's query files spooled and sent to every board of node.dat
//   6. the next message number taken afresh
//   7. queries that arrived answered from the record file
//   8. "DONE! No Errors Detected"
// Every step shows its line on the console. A failing operation ends the run at once with
// what was done so far left done; files from other boards that cannot be handled are shown,
// and the run goes on with the next one.

#include <filesystem>
#include <ostream>

#include "netproc/console.h"
#include "platform/clock.h"
#include "platform/system_log.h"

namespace tansy {

inline constexpr const char* kMailConfigName = "MAIL.CFG";

// Runs once in work, the door's directory (absolute). Throws std::system_error or RunError
// when a step fails. What the sysop must hear of beside the output (a damaged record file)
// also goes to systemLog, when there is one.
void RunOnce(const std::filesystem::path& work, platform::Clock& clock, Console& console,
             platform::SystemLog* systemLog = nullptr);

// RunOnce with its ending: 0 after the success line; on a failure, the failing operation's
// message on errors and in the machine's log (when there is one), and 1. The mail event's
// output is often kept nowhere; the machine's log is there on every host.
int RunTansy(const std::filesystem::path& work, platform::Clock& clock, Console& console,
             std::ostream& errors, platform::SystemLog* systemLog = nullptr);

}  // namespace tansy
