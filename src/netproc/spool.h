#pragma once
// The spool folder holds the files that tansy's messages attach (outgoing queries and the
// replies it writes) until they are sent. The tosser copies an attached file into its own
// outbound and never deletes the original, so a file that stayed where the door left it
// would be attached again on every run; here it is kept until no unsent message of the
// netmail folder attaches it any more, and then removed.

#include <filesystem>
#include <string>
#include <vector>

#include "netproc/run_context.h"

namespace tansy {

// Removes the queries and replies of the spool folder that no unsent message attaches, and
// shows each one removed. Nothing is removed while the netmail folder is missing.
void RemoveSentFiles(RunContext& run);

}  // namespace tansy
