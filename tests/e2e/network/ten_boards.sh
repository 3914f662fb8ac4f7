#!/bin/bash
# Ten boards on loopback, each with Debian's tosser (crashmail), mailer (binkd) and tansy,
# every board linked with every other (file-attach netmail goes direct). Every board asks
# one query: board 1's caller through the door itself ("F" and a word), the others by the
# door's query file written the way the door writes it. Then, checked:
#   - every query is answered by the nine other boards, each exactly once;
#   - the replies reach the asking board and are shown to the caller who asked (board 1's
#     through the door, the others by the door's own rule for whom a reply is for);
#   - nothing is sent twice, and a second round sends nothing at all.
# Every board keeps the machine's clock, as boards of a real network keep one time, and the
# boards write their queries and run their events straight after one another, mostly within
# one second. Prints the time the mailers took (the binkd sessions) and the whole test's time.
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
mailer_ms=0

declare -A PORT
for i in $(seq "$BOARDS"); do
    while :; do
        port=$("$TOOL" free-port)
        [[ " ${PORT[*]:-} " != *" $port "* ]] && break
    done
    PORT[$i]=$port
done
for i in $(seq "$BOARDS"); do
    peers=()
    for k in $(seq "$BOARDS"); do
        if [[ $k != "$i" ]]; then peers+=("$k:${PORT[$k]}"); fi
    done
    make_board "b$i" "$i" "${PORT[$i]}" "${peers[@]}"
    # Board i knows one illness about each other board's topic, and one about nothing.
    records=()
    for k in $(seq "$BOARDS"); do
        if [[ $k != "$i" ]]; then
            records+=("$(printf 'TOPIC%02d AT BOARD %02d|About topic%02d|Fever' "$k" "$i" "$k")")
        fi
    done
    "$TOOL" write-records "$ROOT/b$i/door/salvia.dat" "${records[@]}" "Nothing|Plain text|Rash"
done

every() { local i; for i in $(seq "$BOARDS"); do "$@" "b$i"; done; }
scan() { crashmail_on "$1" SCAN; }
toss() { crashmail_on "$1" TOSS; }
# Every board's mailer serves; each calls the boards it has mail for once.
carry_all() {
    local start i
    start=$(milliseconds)
    for i in $(seq "$BOARDS"); do serve "b$i" "${PORT[$i]}"; done
    for i in $(seq "$BOARDS"); do poll "b$i"; done
    stop_servers
    mailer_ms=$(( mailer_ms + $(milliseconds) - start ))
}
arrived() { find "$ROOT/$1/inbound" -maxdepth 1 -name "$2" | wc -l; }

# --- Round one: every board asks. ---
query=$(python3 "$CALLER" query "$SALVIA" "$ROOT/b1/door" "Caller 01" "topic01")
[[ $query =~ ^[0-9A-Z]{8}\.SLV$ ]] || fail "query file name $query"
for i in $(seq 2 "$BOARDS"); do
    "$TOOL" write-query "$ROOT/b$i/door" "$(printf 'Caller %02d' "$i")" \
        "$(printf 'topic%02d' "$i")" >/dev/null
done
every tansy_on
every scan
carry_all
for i in $(seq "$BOARDS"); do
    [[ $(arrived "b$i" '*.SLV*') == $((BOARDS - 1)) ]] ||
        fail "board $i got $(arrived "b$i" '*.SLV*') queries, not $((BOARDS - 1))"
done
every toss

# --- Every board answers the nine others. ---
every tansy_on
for i in $(seq "$BOARDS"); do
    [[ $(spooled "$ROOT/b$i/door/tansy.out") -ge $((BOARDS - 1)) ]] ||
        fail "board $i did not answer every query"
done
every scan
carry_all
every toss
every tansy_on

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
[[ $(find "$ROOT/b1/door" -maxdepth 1 -name '*.REP' | wc -l) == 0 ]] ||
    fail "the replies shown on board 1 were not deleted"

# --- Round two sends nothing (the netmail folders keep the mail that was tossed in). ---
declare -A MESSAGES
for i in $(seq "$BOARDS"); do MESSAGES[$i]=$(count "$ROOT/b$i/netmail"); done
every tansy_on
for i in $(seq "$BOARDS"); do
    [[ $(count "$ROOT/b$i/netmail") == "${MESSAGES[$i]}" ]] || fail "board $i wrote messages again"
done
every scan
for i in $(seq "$BOARDS"); do
    [[ $(count "$ROOT/b$i/outbound") == 0 ]] || fail "board $i has mail to send again"
done
carry_all
for i in $(seq "$BOARDS"); do
    [[ $(count "$ROOT/b$i/inbound") == 0 ]] || fail "files arrived on board $i again"
done
every tansy_on
for i in $(seq "$BOARDS"); do
    [[ $(spooled "$ROOT/b$i/door/tansy.out") == 0 ]] || fail "board $i kept sent files"
done

echo "$BOARDS boards: $BOARDS queries, each answered by the $((BOARDS - 1)) others once;" \
     "nothing sent twice; mailers $mailer_ms ms of $(( $(milliseconds) - started )) ms in all"
