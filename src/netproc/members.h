#pragma once
// Who may ask this board: the boards of node.dat, and only those. A query names the board
// that asks in its lines 1-4, and its replies go to the board of node.dat with that address,
// as node.dat writes it. This board's own address is never a member, and without node.dat
// no board is.
//
// What is checked and what is not. The mailer puts a file in the secure inbound (line 8 of
// MAIL.CFG) only after a session whose password matched, so a query there came from a board
// that holds one of this board's passwords. Lines 1-4 are that board's own claim: nothing
// ties them to the session's address. A member can therefore name another member, whose
// replies it then causes; but no query can have replies sent to a board the sysop did not
// list, to this board itself, or beyond the limits of lines 10 and 11 of MAIL.CFG.

#include <optional>
#include <string>
#include <vector>

#include "netproc/address.h"

namespace tansy {

struct Membership {
    const Destination* member = nullptr;  // the board of node.dat, when address is one
    std::string refusal;                  // why it is none, in the sysop's words
};

// The member boards has at address, compared as numbers (zone, net, node, point); own is this
// board's address, boards node.dat (nothing when there is none).
Membership MemberOf(const std::optional<std::vector<Destination>>& boards, const Address& own,
                    const Address& address);

}  // namespace tansy
