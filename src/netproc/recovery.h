#pragma once
// The start of every run: what a run cut short left behind is finished or undone before
// anything new is begun, and said on the console.
//   - a job the journal holds whole (planned) is finished: whatever of its files and messages
//     is not yet in place is put in place, its source removed;
//   - a job the journal does not hold whole had handed nothing on: it is undone (its
//     temporaries removed; its source is still where it was and is handled afresh);
//   - temporaries that no job needs are removed from every folder tansy writes into.
// The journal is empty afterwards.

#include "netproc/run_context.h"

namespace tansy {

void RecoverCutShortRun(RunContext& run);

// The start of a run that only moves replies in, as its netmail folder is missing: of what a
// run cut short left, only the moves of replies are finished. Every other job stays in the
// journal, with its temporaries, for the first run that has the folder.
void RecoverMovesOfReplies(RunContext& run);

}  // namespace tansy
