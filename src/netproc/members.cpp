/*
 * Decides whether an address may ask, returning either its entry in the list or a null member with
 * the reason.
 */
#include "netproc/members.h"

#include <algorithm>

namespace tansy {

Membership MemberOf(const std::optional<std::vector<Destination>>& boards, const Address& own,
                    const Address& address) {
    const std::string named = FullText(address);
    // Tested first, so this board is refused even if node.dat lists it.
    if (address == own)
        return {.member = nullptr, .refusal = named + " is this board's own address"};
    if (!boards) {
        return {.member = nullptr,
                .refusal = named +
                           " is no member: there is no node.dat to list the boards that "
                           "may ask"};
    }
    const auto found = std::find_if(boards->begin(), boards->end(), [&](const Destination& board) {
        return board.address == address;
    });
    if (found == boards->end())
        return {.member = nullptr, .refusal = named + " is no board of node.dat"};
    // Points into boards, so that vector must outlive the result unchanged.
    return {.member = &*found, .refusal = {}};
}

}  // namespace tansy
