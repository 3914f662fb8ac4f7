/*
 * Decides, in one pass over the queries in their order, how many replies each gets now. A running
 * total per board carries from one query to the next; the per-query limit is applied first, and
 * the board's allowance is checked against that cut figure.
 */
#include "netproc/reply_limits.h"

#include <map>

namespace tansy {
namespace {

// What a board has been given so far this run.
struct BoardUse {
    std::int64_t replies = 0;
    bool waiting = false;  // one of its queries waits: so do the later ones
};

}  // namespace

std::vector<Allotment> AllotReplies(std::span<const Asking> queries, int maxPerQuery,
                                    int maxPerBoard) {
    std::map<Address, BoardUse> boards;
    std::vector<Allotment> allotments;
    allotments.reserve(queries.size());
    for (const Asking& query : queries) {
        BoardUse& use = boards[query.board];
        Allotment allotment{
            .kind = Allotted::kEveryMatch, .replies = query.matches, .boardHad = use.replies};
        if (maxPerQuery > 0 && query.matches > maxPerQuery) {
            allotment = {.kind = Allotted::kCutToQueryLimit,
                         .replies = maxPerQuery,
                         .boardHad = use.replies};
        }
        if (use.waiting) {
            allotment = {.kind = Allotted::kWaits, .replies = 0, .boardHad = use.replies};
        } else if (maxPerBoard > 0 && use.replies + allotment.replies > maxPerBoard) {
            // With maxPerQuery 50 and maxPerBoard 100, a board's queries with 80, 40, 30 and 5
            // matches get 50 and 40, then two waits: 90 + 30 passes 100, and the last waits though
            // it would fit. Earlier queries without matches leave the total at 0, so the cut still
            // applies after them.
            if (use.replies == 0) {
                allotment = {
                    .kind = Allotted::kCutToBoardLimit, .replies = maxPerBoard, .boardHad = 0};
            } else {
                allotment = {.kind = Allotted::kWaits, .replies = 0, .boardHad = use.replies};
                use.waiting = true;
            }
        }
        use.replies += allotment.replies;
        allotments.push_back(allotment);
    }
    return allotments;
}

}  // namespace tansy
