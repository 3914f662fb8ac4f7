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
BINKD=$(command -v binkd || true)
[[ -z $BINKD && -x /usr/sbin/binkd ]] && BINKD=/usr/sbin/binkd
CRASHMAIL=$(command -v crashmail || true)
if [[ -z $BINKD || -z $CRASHMAIL ]]; then
    echo "binkd and crashmail are needed (apt-get install binkd crashmail)" >&2
    exit 77
fi

ROOT=$(mktemp -d /tmp/tansy-e2e-XXXXXX)
SERVER_PID=
cleanup() {
    [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    if [[ ${KEEP:-0} == 1 ]]; then echo "boards kept in $ROOT"; else rm -rf "$ROOT"; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$ROOT"/*/crashmail.log "$ROOT"/*/binkd.log "$ROOT"/*/tansy.log; do
        [[ -f $log ]] && { echo "--- $log" >&2; tail -n 25 "$log" >&2; }
    done
    exit 1
}

PASSWORD=tansy-e2e
PORT_A=$("$TOOL" free-port)
PORT_B=$("$TOOL" free-port)
while [[ $PORT_B == "$PORT_A" ]]; do PORT_B=$("$TOOL" free-port); done

# make_board NAME NODE PEER_NODE PORT PEER_PORT
make_board() {
    local name=$1 node=$2 peer=$3 port=$4 peer_port=$5
    local dir=$ROOT/$name
    mkdir -p "$dir"/{door,netmail,outbound,packets,inbound,insecure,temp,tempin,create,bad}
    printf 'Board %s\r\n2\r\n250\r\n%s\r\n0\r\n%s\r\n%s\r\n%s\r\n' \
        "$name" "$node" "$dir/door" "$dir/netmail" "$dir/inbound" >"$dir/door/MAIL.CFG"
    printf '2\r\n250\r\n%s\r\n0\r\n' "$peer" >"$dir/door/node.dat"
    cat >"$dir/crashmail.prefs" <<EOF
SYSOP "Sysop $name"
LOGFILE "$dir/crashmail.log"
LOGLEVEL 5
STATSFILE "$dir/crashmail.stats"
DUPEFILE "$dir/crashmail.dupes" 200
DEFAULTZONE 2
INBOUND "$dir/inbound"
OUTBOUND "$dir/outbound"
TEMPDIR "$dir/temp"
CREATEPKTDIR "$dir/create"
PACKETDIR "$dir/packets"
FORCEINTL
ALLOWKILLSENT
AKA 2:250/$node.0
DOMAIN "fidonet"
NODE 2:250/$peer.0 "" "$PASSWORD"
ROUTE "2:250/$peer.*" "2:250/$peer.0" 2:250/$node.0
NETMAIL "NETMAIL" 2:250/$node.0 MSG "$dir/netmail"
AREA "BAD" 2:250/$node.0 MSG "$dir/bad"
EOF
    cat >"$dir/binkd.cfg" <<EOF
domain fidonet $dir/outbound 2
address 2:250/$node@fidonet
sysname "Board $name"
sysop "Sysop $name"
location "Loopback"
nodeinfo 115200,TCP,BINKP
log $dir/binkd.log
loglevel 4
conlog 0
inbound $dir/inbound
inbound-nonsecure $dir/insecure
temp-inbound $dir/tempin
listen 127.0.0.1:$port
node 2:250/$peer@fidonet 127.0.0.1:$peer_port $PASSWORD
EOF
}

make_board a 1 2 "$PORT_A" "$PORT_B"
make_board b 2 1 "$PORT_B" "$PORT_A"
A=$ROOT/a
B=$ROOT/b

# tansy_on BOARD: a run in the board's door directory, its console kept in tansy.log.
tansy_on() {
    local status=0
    (cd "$ROOT/$1/door" && "$TANSY") >>"$ROOT/$1/tansy.log" 2>&1 || status=$?
    [[ $status == 0 ]] || fail "tansy on board $1 ended with status $status"
    tail -n 1 "$ROOT/$1/tansy.log" | grep -q '^DONE! No Errors Detected$' ||
        fail "tansy on board $1 did not end with its success line"
}

# crashmail_on BOARD SCAN|TOSS, under timeout: a stale lock would make it wait for ever.
crashmail_on() {
    timeout 60 "$CRASHMAIL" SETTINGS "$ROOT/$1/crashmail.prefs" "$2" >/dev/null ||
        fail "crashmail $2 on board $1"
}

# carry FROM TO: the receiving board's binkd serves, the sending one polls once.
carry() {
    local from=$1 to=$2 port
    [[ $to == a ]] && port=$PORT_A || port=$PORT_B
    "$BINKD" -s "$ROOT/$to/binkd.cfg" >/dev/null 2>&1 &
    SERVER_PID=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
    timeout 60 "$BINKD" -p "$ROOT/$from/binkd.cfg" >/dev/null 2>&1 || fail "binkd poll from $from"
    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=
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

count() { find "$@" -maxdepth 1 -type f | wc -l; }
# The files waiting in a spool folder to be sent (the folder also holds tansy's journal).
spooled() { find "$1" -maxdepth 1 -type f \( -iname '*.SLV' -o -iname '*.REP' \) | wc -l; }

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
[[ -f $A/door/tansy.out/$query ]] || fail "the query is not in the spool folder"
[[ -f $A/netmail/2.msg ]] || fail "no message 2.msg on board A"
crashmail_on a SCAN
carry a b
[[ -f $B/inbound/$query ]] || fail "the query did not arrive on board B"
crashmail_on b TOSS

# --- B answers. ---
tansy_on b
[[ ! -e $B/inbound/$query ]] || fail "board B left the answered query in its inbound"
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
grep -q "Removed $query from" "$A/tansy.log" || fail "board A did not show the query removed"
check_replies a "John Doe"

echo "two boards: query out, two replies back, nothing sent twice"
