#pragma once
// Replies that arrived from other boards go from the inbound folder into the door's
// directory, where the door shows each one to the caller it names. They come from outside:
// one that is not a regular file is left alone, one that cannot be a reply (larger than
// kMaxReplyBytes, or holding control characters other than CR, LF and tab) is shown on the
// console and deleted. A reply keeps its name unless that is no plain 8.3 name or a reply
// still waiting in the door's directory has it; then it gets a free name of the reply rule.

#include <cstddef>

#include "netproc/run_context.h"

namespace tansy {

// A reply holds a few dozen lines of at most 80 characters.
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// Moves every reply of the inbound folder ("*.REP", and "*.REP.<n>" as the mailer names a
// second file of a waiting name) into the door's directory; nothing when the two folders are
// one.
void MoveRepliesIn(RunContext& run);

}  // namespace tansy
