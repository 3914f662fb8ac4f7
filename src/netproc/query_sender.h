#pragma once
// The door's outgoing queries: each query file in the current directory goes into the spool
// folder and then, as one file-attach message per board of node.dat, to every board.

#include <string>
#include <vector>

#include "netproc/address.h"
#include "netproc/run_context.h"

namespace tansy {

// The node list file's name in the current directory.
inline constexpr const char* kNodeListName = "node.dat";

// Sends the query file fileName of the current directory to boards: moves it into the spool
// folder (under a new name when a waiting file there has its name) and writes one message
// per board, in list order, all attaching the spooled file. With no boards nothing is
// written and the file stays.
void SendQuery(const std::string& fileName, const std::vector<Destination>& boards,
               RunContext& run);

// Shows and sends every "*.SLV" file of the current directory; node.dat is read once, when
// the first one is found. Links and other files that are no regular files are skipped.
void SendQueries(RunContext& run);

}  // namespace tansy
