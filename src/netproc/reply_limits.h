#pragma once
// What one run gives each arrived query: at most the first maxPerQuery of its matches (line
// 10 of MAIL.CFG, 0 for every match), and to each asking board at most maxPerBoard replies
// in all (line 11, 0 for no limit). A board's queries are taken in order; once one of them
// does not fit in what is left of its board's allowance, it and every later query of that
// board wait in the inbound, untouched, for the next run, so a flood of queries is paced
// and none is lost. A query that alone asks for more than the whole allowance is cut to it
// when it is its board's first of the run, so that it is answered at all.

#include <cstdint>
#include <span>
#include <vector>

#include "netproc/address.h"

namespace tansy {

// One arrived query as the limits see it.
struct Asking {
    Address board;             // the member that asks
    std::int64_t matches = 0;  // the records that hold its word
};

enum class Allotted {
    kEveryMatch,       // one reply per match
    kCutToQueryLimit,  // the first maxPerQuery matches
    kCutToBoardLimit,  // the first maxPerBoard matches: all its board may have in a run
    kWaits,            // left in the inbound for the next run
};

struct Allotment {
    Allotted kind = Allotted::kEveryMatch;
    std::int64_t replies = 0;   // the replies it gets now (0 when it waits)
    std::int64_t boardHad = 0;  // the replies its board had been given before it this run
};

// The allotment of each query, in the order given.
std::vector<Allotment> AllotReplies(std::span<const Asking> queries, int maxPerQuery,
                                    int maxPerBoard);

}  // namespace tansy
