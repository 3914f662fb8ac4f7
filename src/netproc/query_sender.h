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

// Shows and sends every "*.SLV" file of the current directory to every board of node.dat:
// each is moved into the spool folder (under a new name when a waiting file there has its
// name) and one message per board, in list order, attaches it. With no boards nothing is
// written and the files stay. Links and other files that are no regular files are skipped.
void SendQueries(RunContext& run);

}  // namespace tansy
