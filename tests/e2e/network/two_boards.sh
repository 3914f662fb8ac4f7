#!/bin/bash
# A query's round trip between two boards on loopback, carried by Debian's tosser (crashmail)
# and mailer (binkd), with tansy on both ends:
#
#   board A (2:250/1): a caller's query -> tansy -> crashmail SCAN -> binkd poll to B
#   board B (2:250/2): crashmail TOSS -> tansy answers from B's record file
#                      -> crashmail SCAN -> binkd poll to A
#   board A:           crashmail TOSS -> tansy moves the replies into the door's directory
#
# then checks the replies the caller gets, and that a second round sends nothing again.
# The door itself plays its part: a caller on board A presses "F" and types a word, and the
# same caller's next session shows the replies (door_caller.py drives both sessions).
#
# Usage: two_boards.sh TANSY BOARD_TOOL SALVIA. Exits 77 (skipped) without binkd and
# crashmail.
# KEEP=1 keeps the boards' folders for a look afterwards.
set -euo pipefail

TANSY=$1
TOOL=$2
SALVIA=$3
CALLER="$(dirname "$0")/door_caller.py"
PASSWORD=tansy-e2e
# shellcheck source=boards.sh
source "$(dirname "$0")/boards.sh"
ROOT=$(mktemp -d /tmp/tansy-e2e-XXXXXX)
cleanup() {
    stop_servers
    if [[ ${KEEP:-0} == 1 ]]; then echo "boards kept in $ROOT"; else rm -rf "$ROOT"; fi
}
trap cleanup EXIT

PORT_A=$("$TOOL" free-port)
PORT_B=$("$TOOL" free-port)
while [[ $PORT_B == "$PORT_A" ]]; do PORT_B=$("$TOOL" free-port); done

make_board a 1 "$PORT_A" "2:$PORT_B"
make_board b 2 "$PORT_B" "1:$PORT_A"
A=$ROOT/a
B=$ROOT/b

# carry FROM TO: the receiving board's binkd serves, the sending one polls once.
carry() {
    local from=$1 to=$2 port
    [[ $to == a ]] && port=$PORT_A || port=$PORT_B
    serve "$to" "$port"
    poll "$from"
    stop_servers
}

# The door's part: a caller's query, and the replies that caller is shown.
# A caller's session: F and a word; the query file's name comes back.
write_query() { python3 "$CALLER" query "$SALVIA" "$ROOT/$1/door" "$2" "$3"; }
# A caller's session: the replies shown before the main menu, as their ILLNESS lines.
check_replies() {
    local board=$1 caller=$2
    shift 2
    local shown
    shown=$(python3 "$CALLER" replies "$SALVIA" "$ROOT/$board/door" "$caller" | sort)
    local expected
    expected=$(printf '%s\n' "$@" | sort)
    [[ $shown == "$expected" ]] || fail "replies for $caller: got [$shown], expected [$expected]"
}

# Board B's illnesses: "fever" is in the name or definition of two; FLU has it only among
# its symptoms, which the search does not look at.
"$TOOL" write-records "$B/door/salvia.dat" \
    "Malaria|A fever carried by mosquitoes|Chills" \
    "Flu|Influenza|Fever" \
    "Scarlet fever|A streptococcal infection|Rash" \
    "Measles|A viral disease|Rash"

# --- The query goes out from A. ---
query=$(write_query a "John Doe" "fever")
[[ $query =~ ^[0-9A-Z]{8}\.SLV$ ]] || fail "query file name $query"
tansy_on a
[[ ! -e $A/door/$query ]] || fail "the query was left in the door's directory"
[[ $(spooled "$A/door/tansy.out") == 1 ]] || fail "the query is not in the spool folder"
[[ -f $A/netmail/2.msg ]] || fail "no message 2.msg on board A"
crashmail_on a SCAN
carry a b
[[ $(find "$B/inbound" -maxdepth 1 -name '*.SLV' | wc -l) == 1 ]] ||
    fail "the query did not arrive on board B"
crashmail_on b TOSS

# --- B answers. ---
tansy_on b
[[ $(find "$B/inbound" -maxdepth 1 -name '*.SLV' | wc -l) == 0 ]] ||
    fail "board B left the answered query in its inbound"
[[ $(spooled "$B/door/tansy.out") == 2 ]] || fail "board B did not write two replies"
grep -q "Processing Search..." "$B/tansy.log" || fail "board B showed no search"
crashmail_on b SCAN
carry b a
[[ $(find "$A/inbound" -maxdepth 1 -name '*.REP' | wc -l) == 2 ]] ||
    fail "the replies did not arrive on board A"
crashmail_on a TOSS

# --- A takes them in; another caller sees nothing, the asking caller sees both. ---
tansy_on a
for reply in "$A"/door/*.REP; do
    first=$(head -n 1 "$reply" | tr -d '\r')
    [[ $first == "From : Tansy @ 2:250/2.0" ]] || fail "$reply begins with [$first]"
    [[ $(sed -n 5p "$reply" | tr -d '\r') == "DEFINITION:" ]] || fail "$reply line 5"
    grep -q $'\r$' "$reply" || fail "$reply has no CR LF line ends"
done
check_replies a "Someone Else"
[[ $(find "$A/door" -maxdepth 1 -name '*.REP' | wc -l) == 2 ]] || fail "another caller's visit took the replies"
check_replies a "John Doe" "ILLNESS: MALARIA" "ILLNESS: SCARLET FEVER"
[[ $(find "$A/door" -maxdepth 1 -name '*.REP' | wc -l) == 0 ]] || fail "the shown replies were not deleted"

# --- A second round sends nothing twice. ---
messages_a=$(count "$A/netmail")
messages_b=$(count "$B/netmail")
tansy_on a
tansy_on b
[[ $(count "$A/netmail") == "$messages_a" ]] || fail "board A wrote messages again"
[[ $(count "$B/netmail") == "$messages_b" ]] || fail "board B wrote messages again"
for board in a b; do
    crashmail_on $board SCAN
    [[ $(count "$ROOT/$board/outbound") == 0 ]] || fail "board $board has mail to send again"
done
carry a b
carry b a
[[ $(count "$A/inbound") == 0 && $(count "$B/inbound") == 0 ]] || fail "files arrived again"
# The sent files have left both spool folders.
[[ $(spooled "$A/door/tansy.out") == 0 ]] || fail "board A kept its sent query"
[[ $(spooled "$B/door/tansy.out") == 0 ]] || fail "board B kept its sent replies"
grep -Eq "^Removed [0-9A-Z]{8}\.SLV from" "$A/tansy.log" ||
    fail "board A did not show the query removed"
check_replies a "John Doe"

echo "two boards: query out, two replies back, nothing sent twice"
