# Boards on loopback for the network tests, each set up by the recipe that ships: the
# fragments of share/salvia/network filled with `fill` and `peer` exactly as man tansy's
# NETWORK SETUP writes them, a binkd server running beside as Debian's binkd service would,
# and every mail event the shipped mail-event. Sourced by two_boards.sh and ten_boards.sh.
#
# Before sourcing: ROOT (the folder that holds the boards), TANSY, TOOL (network_board_tool),
# PASSWORD. Board NAME is 2:250/NODE with its door directory in $ROOT/NAME/door, its mail
# folder in $ROOT/NAME/mail and its event's configuration in $ROOT/etc/NAME.conf; its peers
# are given as "NODE:PORT" words. Every peer link is
# direct: file-attach netmail travels straight to the board it is for.
# shellcheck shell=bash

NETWORK=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../share/salvia/network" && pwd)
BINKD=$(command -v binkd || true)
[[ -z $BINKD && -x /usr/sbin/binkd ]] && BINKD=/usr/sbin/binkd
CRASHMAIL=$(command -v crashmail || true)
if [[ -z $BINKD || -z $CRASHMAIL ]]; then
    echo "binkd and crashmail are needed (apt-get install binkd crashmail)" >&2
    exit 77
fi

SERVER_PIDS=()
stop_servers() {
    local pid
    for pid in "${SERVER_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    SERVER_PIDS=()
}

fail() {
    echo "FAIL: $*" >&2
    for log in "$ROOT"/*/mail/mail-event.log "$ROOT"/*/mail/binkd.log; do
        [[ -f $log ]] && { echo "--- $log" >&2; tail -n 25 "$log" >&2; }
    done
    exit 1
}

# --- The recipe's own two helpers, as man tansy gives them. ---
# recipe:fill
fill() { printf 's|@%s@|%s|g\n' ADDRESS "$ADDRESS" ZONE "$ZONE" NET "$NET" \
  NODE "$NODE" POINT "$POINT" BOARD "$BOARD" SYSOP "$SYSOP" FOLDER "$FOLDER" \
  LISTEN "$LISTEN" DOOR_DIR "$DOOR_DIR" PEER_ADDRESS "$PEER_ADDRESS" \
  PEER_HOST "$PEER_HOST" PASSWORD "$PASSWORD" | sed -f - "$@"; }
peer() { PEER_ADDRESS=$1 PEER_HOST=$2
  IFS= read -rsp "Password of $1: " PASSWORD; [[ -t 0 ]] && echo >&2
  fill "$NETWORK/binkd-node.conf" >> "$FOLDER/binkd.conf"
  fill "$NETWORK/crashmail-node.prefs" >> "$FOLDER/crashmail.prefs"
  PASSWORD=""; IFS=:/ read -r z n f <<< "$1"
  printf '%s\r\n' "$z" "$n" "$f" 0 >> "$DOOR_DIR/node.dat"; }
# recipe:end

# make_board NAME NODE PORT PEER... with each PEER as NODE:PORT: the recipe for one board,
# then one peer line each.
make_board() {
    local name=$1 port=$3
    local ZONE=2 NET=250 NODE=$2 POINT=0
    local ADDRESS=$ZONE:$NET/$NODE BOARD="Board $name" SYSOP="Sysop $name"
    local DOOR_DIR=$ROOT/$name/door FOLDER=$ROOT/$name/mail LISTEN=127.0.0.1:$port
    # peer reads the link's password from its input, as the sysop types it, and forgets it.
    local PEER_ADDRESS="" PEER_HOST="" secret=$PASSWORD PASSWORD="" z n f
    shift 3
    mkdir -p "$DOOR_DIR" "$FOLDER"/{netmail,inbound,insecure,outbound,packets} \
        "$FOLDER"/{temp,tempin,create,bad}
    (
        umask 077
        fill "$NETWORK/binkd.conf" >"$FOLDER/binkd.conf"
        fill "$NETWORK/crashmail.prefs" >"$FOLDER/crashmail.prefs"
        mkdir -p "$ROOT/etc"
        fill "$NETWORK/mail-event.conf" >"$ROOT/etc/$name.conf"
    )
    printf '%s\r\n' "Salvia network" "$ZONE" "$NET" "$NODE" "$POINT" "$DOOR_DIR" \
        "$FOLDER/netmail" "$FOLDER/inbound" >"$DOOR_DIR/MAIL.CFG"
    : >"$DOOR_DIR/node.dat"
    local word
    for word in "$@"; do
        peer "$ZONE:$NET/${word%%:*}" "127.0.0.1:${word##*:}" <<<"$secret"
    done
    # The programs of this build, a step limit that ends a stuck test sooner, and a lock of
    # this test's own (the default one in /run/lock is the machine's).
    printf '%s\n' "TANSY=$TANSY" "CRASHMAIL=$CRASHMAIL" "BINKD=$BINKD" "TIMEOUT=60" \
        "LOCK=$ROOT/etc/$name.lock" \
        >>"$ROOT/etc/$name.conf"
    ! grep -n '@[A-Z_]*@' "$FOLDER/binkd.conf" "$FOLDER/crashmail.prefs" "$ROOT/etc/$name.conf" ||
        fail "a placeholder was left unfilled on board $name"
}

# serve BOARD PORT: the board's binkd server, started as the recipe's binkd service starts it.
serve() {
    "$BINKD" -s -q -C "$ROOT/$1/mail/binkd.conf" >/dev/null 2>&1 &
    SERVER_PIDS+=($!)
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null && return
        sleep 0.1
    done
    fail "binkd on board $1 does not answer on port $2"
}

# event BOARD...: one shipped mail event on each board, all started in the same second (the
# start of a fresh one), as boards on one clock with one timer schedule run them; each must
# end with status 0.
event() {
    local board pids=() status failed=()
    sleep "$(date +%N | awk '{ printf "%.3f", 1 - $1 / 1e9 }')"
    for board in "$@"; do
        "$NETWORK/mail-event" "$ROOT/etc/$board.conf" 2>/dev/null &
        pids+=($!)
    done
    local i
    for i in "${!pids[@]}"; do
        status=0
        wait "${pids[$i]}" || status=$?
        [[ $status == 0 ]] || failed+=("${*:i+1:1} ($status)")
    done
    [[ ${#failed[@]} == 0 ]] || fail "mail events failed: ${failed[*]}"
}

# tansy_ran BOARD: every tansy run of the board's events ended with its success line.
tansy_ran() {
    local log=$ROOT/$1/mail/mail-event.log
    ! grep -q "tansy failed" "$log" || fail "tansy failed on board $1"
    grep -q '^DONE! No Errors Detected' "$log" || fail "tansy on board $1 showed no success line"
}

# mark BOARD...: remember where each board's event log ends; sent_since BOARD: what the
# board's events wrote or took in since (tansy's "Writing NetMsg" and "Moved" lines).
declare -A LOG_MARK
mark() {
    local board
    for board in "$@"; do LOG_MARK[$board]=$(wc -l <"$ROOT/$board/mail/mail-event.log"); done
}
sent_since() {
    tail -n +$((LOG_MARK[$1] + 1)) "$ROOT/$1/mail/mail-event.log" |
        grep -E '^(Writing NetMsg|Moved) ' || true
}

count() { find "$@" -maxdepth 1 -type f | wc -l; }
# The files waiting in a spool folder to be sent (the folder also holds tansy's journal).
spooled() { find "$1" -maxdepth 1 -type f \( -iname '*.SLV' -o -iname '*.REP' \) | wc -l; }
# Mail waiting to be sent: outbound files and the copies the tosser made for binkd.
waiting() { find "$ROOT/$1/mail/outbound" "$ROOT/$1/mail/packets" -type f ! -name '*.bsy' | wc -l; }
