#pragma once
// The door's outgoing queries: each query file in the current directory goes to every board
// of node.dat as one file-attach message per board, each attaching a copy of its own in the
// spool folder under a name unique across the network (netproc/travel_names.h: the tosser
// sends a file of one name once, and a receiving mailer takes two files of one name, size and
// second for one); the query leaves the door's directory once every copy and message is in
// place.

#include <string>
#include <vector>

#include "netproc/address.h"
#include "netproc/run_context.h"

namespace tansy {

// The node list file's name in the current directory.
inline constexpr const char* kNodeListName = "node.dat";

// Shows and sends every "*.SLV" file of the current directory to every board of node.dat, in
// list order, each copy under the next of the board's names. With no boards nothing is
// written and the files stay. Links and other files that are no regular files are skipped.
void SendQueries(RunContext& run);

}  // namespace tansy
