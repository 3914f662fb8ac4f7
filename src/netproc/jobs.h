#pragma once
// The jobs of a run. Every file tansy hands on comes from a job with one source file:
//   send      a query the door left in its directory: copied into the spool folder once per
//             board of node.dat, one message to each board attaching its copy, and the query
//             removed from the door's directory last
//   answer    a query that arrived in the inbound: one reply per matching illness written
//             into the spool folder, one message to the asking board attaching each, and
//             the query deleted last
//   move-in   a reply that arrived on another file system than the door's directory: copied
//             into the door's directory, then the arrived file deleted
// A job is planned whole (its temporaries written and flushed, its files named, its
// destinations known) and recorded in the journal before any of its files is put in place;
// from then on each step can be done again after a crash without doing anything twice, as
// each step looks at what is there: a temporary that is still there was not put in place.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "netproc/address.h"
#include "netproc/publish.h"

namespace tansy {

enum class JobKind { kSend, kAnswer, kMoveIn };

// One file a job hands on, and the messages that attach it.
struct Attachment {
    std::string temporary;  // the temporary it waits under until it is put in place
    std::string name;       // its name in the spool folder (the door's directory for a move-in)
    std::vector<Destination> to;
    std::vector<std::string> messages;  // per destination, the message's temporary once written
};

struct Job {
    int id = 0;
    JobKind kind = JobKind::kSend;
    std::string source;  // a file name: in the door's directory (send), in the inbound (else)
    // The source as it was read: the job removes it at its end only while it is still that
    // file, never a new one that arrived under its name.
    std::optional<FileIdentity> sourceIdentity;
    std::vector<Attachment> attachments;
    bool planned = false;  // recorded whole: from here on the job is finished, never undone
    bool done = false;
};

// "send", "answer", "move-in".
const char* KindName(JobKind kind);

}  // namespace tansy
