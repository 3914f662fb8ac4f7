#pragma once
// What every step of a run works with: the configuration, its folders, the node list, the
// clock, the console, the netmail writer, the journal, the names of travelling files, those
// taken in, and the machine's log. The run owns
// them; the steps borrow them.

#include <filesystem>
#include <optional>
#include <vector>

#include "netproc/address.h"
#include "netproc/console.h"
#include "netproc/folders.h"
#include "netproc/mail_config.h"
#include "netproc/netmail.h"
#include "netproc/travel_names.h"
#include "platform/clock.h"
#include "platform/system_log.h"

namespace tansy {

class Journal;
class ReceivedNames;

struct RunContext {
    const MailConfig& config;
    const Folders& folders;
    // node.dat, read at the start when it is there or a query waits to be sent.
    const std::optional<std::vector<Destination>>& boards;
    platform::Clock& clock;
    Console& console;
    NetmailWriter& netmail;
    Journal& journal;
    // Names for the files that travel, counted under the journal's lock.
    TravelNames& names;
    // The travelling files this board has taken in, read once for the run's steps.
    ReceivedNames& received;
    // When the run began: temporaries older than this that no writer holds are a cut-short
    // run's.
    std::filesystem::file_time_type startedAt;
    // The machine's log, for what the sysop must hear of even when nobody reads the run's
    // output; none in a run that has no log.
    platform::SystemLog* systemLog = nullptr;
};

// Colours of the lines a step adds for one file: what was done, and what was refused.
inline constexpr Colour kFileColour{7, 0};
inline constexpr Colour kRefusalColour{12, 0};

}  // namespace tansy
