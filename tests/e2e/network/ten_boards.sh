#!/bin/bash
# Ten boards on loopback, each set up by the recipe that ships (boards.sh) with Debian's
# tosser (crashmail), mailer (binkd) and tansy, every board linked with every other
# (file-attach netmail goes direct), every board's binkd server running beside. Every board
# asks one query: board 1's caller through the door itself ("F" and a word), the others by
# the door's query file written the way the door writes it. Then every board's shipped mail
# event runs, all of them started in the same second on the one clock of the machine, as
# boards kept right by NTP run a timer's event, round after round until every answer is in:
#   - every query is answered by the nine other boards, each exactly once;
#   - the replies reach the asking board and are shown to the caller who asked (board 1's
#     through the door, the others by the door's own rule for whom a reply is for);
#   - nothing is sent twice, another round sends nothing at all, and no file is left over
#     in any inbound, spool folder or outbound.
# Prints the rounds it took and the whole test's time.
#
# Usage: ten_boards.sh TANSY BOARD_TOOL SALVIA [BOARDS]. Exits 77 (skipped) without binkd and
# crashmail. KEEP=1 keeps the boards' folders for a look afterwards.
set -euo pipefail
TANSY=$1
TOOL=$2
SALVIA=$3
BOARDS=${4:-10}
CALLER="$(dirname "$0")/door_caller.py"
PASSWORD=tansy-e2e
ROOT=$(mktemp -d /tmp/tansy-ten-XXXXXX)
# shellcheck source=boards.sh
source "$(dirname "$0")/boards.sh"
cleanup() {
    stop_servers
    if [[ ${KEEP:-0} == 1 ]]; then echo "boards kept in $ROOT"; else rm -rf "$ROOT"; fi
}
trap cleanup EXIT

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
started=$(milliseconds)

declare -A PORT
for i in $(seq "$BOARDS"); do
    while :; do
        port=$("$TOOL" free-port)
        [[ " ${PORT[*]:-} " != *" $port "* ]] && break
    done
    PORT[$i]=$port
done
BOARD_NAMES=()
for i in $(seq "$BOARDS"); do
    peers=()
    for k in $(seq "$BOARDS"); do
        if [[ $k != "$i" ]]; then peers+=("$k:${PORT[$k]}"); fi
    done
    make_board "b$i" "$i" "${PORT[$i]}" "${peers[@]}"
    BOARD_NAMES+=("b$i")
    # Board i knows one illness about each other board's topic, and one about nothing.
    records=()
    for k in $(seq "$BOARDS"); do
        if [[ $k != "$i" ]]; then
            records+=("$(printf 'TOPIC%02d AT BOARD %02d|About topic%02d|Fever' "$k" "$i" "$k")")
        fi
    done
    "$TOOL" write-records "$ROOT/b$i/door/salvia.dat" "${records[@]}" "Nothing|Plain text|Rash"
done
for i in $(seq "$BOARDS"); do serve "b$i" "${PORT[$i]}"; done

# Replies that reached board I's door directory.
arrived() { find "$ROOT/b$1/door" -maxdepth 1 -name '*.REP' | wc -l; }
all_arrived() {
    local i
    for i in $(seq "$BOARDS"); do [[ $(arrived "$i") == $((BOARDS - 1)) ]] || return 1; done
}

# --- Every board asks, in the same second. ---
query=$(python3 "$CALLER" query "$SALVIA" "$ROOT/b1/door" "Caller 01" "topic01")
[[ $query =~ ^[0-9A-Z]{8}\.SLV$ ]] || fail "query file name $query"
for i in $(seq 2 "$BOARDS"); do
    "$TOOL" write-query "$ROOT/b$i/door" "$(printf 'Caller %02d' "$i")" \
        "$(printf 'topic%02d' "$i")" >/dev/null
done

# --- Rounds of every board's event at once, until every reply is in. Mail waits for a later
# round when it arrives after a board's last tansy, and when two boards call each other at
# the same moment: each mailer then finds the other busy and drops the call, as binkd does
# (two to five rounds have been seen). ---
rounds=0
until all_arrived; do
    ((rounds < 10)) || break
    event "${BOARD_NAMES[@]}"
    rounds=$((rounds + 1))
    for i in $(seq "$BOARDS"); do
        [[ $(arrived "$i") -le $((BOARDS - 1)) ]] ||
            fail "board $i got $(arrived "$i") replies, more than $((BOARDS - 1))"
    done
done
for i in $(seq "$BOARDS"); do
    [[ $(arrived "$i") == $((BOARDS - 1)) ]] ||
        fail "board $i got $(arrived "$i") replies, not $((BOARDS - 1)), after $rounds rounds"
    tansy_ran "b$i"
done

# --- The replies reached the askers, one from each other board. ---
for i in $(seq "$BOARDS"); do
    caller=$(printf 'Caller %02d' "$i")
    expected=$(for k in $(seq "$BOARDS"); do
        if [[ $k != "$i" ]]; then printf 'ILLNESS: TOPIC%02d AT BOARD %02d\n' "$i" "$k"; fi
    done | sort)
    if [[ $i == 1 ]]; then
        shown=$(python3 "$CALLER" replies "$SALVIA" "$ROOT/b1/door" "$caller" | sort)
    else
        shown=$("$TOOL" replies "$ROOT/b$i/door" "$caller" | cut -d' ' -f2- | sort)
    fi
    [[ $shown == "$expected" ]] || fail "board $i's caller got [$shown], expected [$expected]"
done
[[ $(arrived 1) == 0 ]] || fail "the replies shown on board 1 were not deleted"

# --- Another round sends nothing and takes nothing in, and leaves no file over anywhere
# the mail passes. ---
mark "${BOARD_NAMES[@]}"
event "${BOARD_NAMES[@]}"
for i in $(seq "$BOARDS"); do
    mail=$ROOT/b$i/mail
    sent=$(sent_since "b$i")
    [[ -z $sent ]] || fail "board $i's last round sent or took in again: $sent"
    [[ $(waiting "b$i") == 0 ]] || fail "board $i has mail to send again"
    [[ $(count "$mail/inbound" "$mail/insecure" "$mail/tempin" "$mail/bad") == 0 ]] ||
        fail "board $i has files left in its inbound: $(ls "$mail/inbound" "$mail/insecure" "$mail/tempin" "$mail/bad")"
    [[ $(spooled "$ROOT/b$i/door/tansy.out") == 0 ]] || fail "board $i kept sent files"
    [[ $(find "$ROOT/b$i/door" -maxdepth 1 -name '*.SLV' | wc -l) == 0 ]] ||
        fail "board $i has a query left in its door directory"
done

echo "$BOARDS boards: $BOARDS queries, each answered by the $((BOARDS - 1)) others once, in" \
     "$rounds rounds of events started in one second; nothing sent twice;" \
     "$(( $(milliseconds) - started )) ms in all"
