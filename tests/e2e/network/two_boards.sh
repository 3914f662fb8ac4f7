#!/bin/bash
# A query's round trip between two boards on loopback, each set up by the recipe that ships
# (boards.sh) and carried by Debian's tosser (crashmail) and mailer (binkd), with tansy on
# both ends, every step run by the shipped mail event while both boards' binkd servers run:
#
#   board A's event: tansy sends the caller's query, crashmail SCAN, binkd calls B
#   board B's event: crashmail TOSS, tansy answers from B's record file, crashmail SCAN,
#                    binkd calls A
#   board A's event: crashmail TOSS, tansy moves the replies into the door's directory
#
# then checks the replies the caller gets, and that another round sends nothing again.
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
serve a "$PORT_A"
serve b "$PORT_B"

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
replies_in() { find "$1" -maxdepth 1 -name '*.REP' | wc -l; }

# Board B's illnesses: "fever" is in the name or definition of two; FLU has it only among
# its symptoms, which the search does not look at.
"$TOOL" write-records "$B/door/salvia.dat" \
    "Malaria|A fever carried by mosquitoes|Chills" \
    "Flu|Influenza|Fever" \
    "Scarlet fever|A streptococcal infection|Rash" \
    "Measles|A viral disease|Rash"

# --- A's event sends the query out; B's answers it and sends the replies back. ---
query=$(write_query a "John Doe" "fever")
[[ $query =~ ^[0-9A-Z]{8}\.SLV$ ]] || fail "query file name $query"
event a
[[ ! -e $A/door/$query ]] || fail "the query was left in the door's directory"
[[ $(find "$B/mail/inbound" -maxdepth 1 -name '*.SLV' | wc -l) == 1 ]] ||
    fail "the query did not arrive on board B"
event b
grep -q "Processing Search..." "$B/mail/mail-event.log" || fail "board B showed no search"
[[ $(find "$B/mail/inbound" -maxdepth 1 -name '*.SLV' | wc -l) == 0 ]] ||
    fail "board B left the answered query in its inbound"
[[ $(replies_in "$A/mail/inbound") == 2 ]] || fail "the replies did not arrive on board A"

# --- A's next event takes them in; another caller sees nothing, the asking caller both. ---
event a
tansy_ran a
tansy_ran b
[[ $(replies_in "$A/door") == 2 ]] || fail "the replies did not reach A's door directory"
for reply in "$A"/door/*.REP; do
    first=$(head -n 1 "$reply" | tr -d '\r')
    [[ $first == "From : Tansy @ 2:250/2.0" ]] || fail "$reply begins with [$first]"
    [[ $(sed -n 5p "$reply" | tr -d '\r') == "DEFINITION:" ]] || fail "$reply line 5"
    grep -q $'\r$' "$reply" || fail "$reply has no CR LF line ends"
done
check_replies a "Someone Else"
[[ $(replies_in "$A/door") == 2 ]] || fail "another caller's visit took the replies"
check_replies a "John Doe" "ILLNESS: MALARIA" "ILLNESS: SCARLET FEVER"
[[ $(replies_in "$A/door") == 0 ]] || fail "the shown replies were not deleted"

# --- Another round of both events sends nothing twice, and leaves nothing behind. ---
mark a b
event a b
for board in a b; do
    sent=$(sent_since $board)
    [[ -z $sent ]] || fail "board $board's last round sent or took in again: $sent"
    [[ $(waiting $board) == 0 ]] || fail "board $board has mail to send again"
    [[ $(count "$ROOT/$board/mail/inbound") == 0 ]] || fail "files arrived on board $board again"
    [[ $(spooled "$ROOT/$board/door/tansy.out") == 0 ]] || fail "board $board kept sent files"
done
grep -Eq "^Removed [0-9A-Z]{8}\.SLV from" "$A/mail/mail-event.log" ||
    fail "board A did not show the query removed"
check_replies a "John Doe"

echo "two boards: query out, two replies back, nothing sent twice"
