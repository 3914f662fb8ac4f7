# Boards on loopback for the network tests, each with Debian's tosser (crashmail) and
# mailer (binkd) and tansy: sourced by two_boards.sh and ten_boards.sh.
#
# Before sourcing: ROOT (the folder that holds the boards), TANSY, TOOL (network_board_tool),
# PASSWORD. Board NAME is 2:250/NODE with its folders in $ROOT/NAME; its peers are given as
# "NODE:PORT" words. Every peer link is direct: file-attach netmail travels straight to the
# board it is for (a tosser does not pass attached files on through a hub).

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
    for log in "$ROOT"/*/crashmail.log "$ROOT"/*/binkd.log "$ROOT"/*/tansy.log; do
        [[ -f $log ]] && { echo "--- $log" >&2; tail -n 25 "$log" >&2; }
    done
    exit 1
}

# make_board NAME NODE PORT PEER... with each PEER as NODE:PORT.
make_board() {
    local name=$1 node=$2 port=$3
    shift 3
    local dir=$ROOT/$name peer
    mkdir -p "$dir"/{door,netmail,outbound,packets,inbound,insecure,temp,tempin,create,bad}
    printf 'Board %s\r\n2\r\n250\r\n%s\r\n0\r\n%s\r\n%s\r\n%s\r\n' \
        "$name" "$node" "$dir/door" "$dir/netmail" "$dir/inbound" >"$dir/door/MAIL.CFG"
    : >"$dir/door/node.dat"
    for peer in "$@"; do printf '2\r\n250\r\n%s\r\n0\r\n' "${peer%%:*}" >>"$dir/door/node.dat"; done
    {
        cat <<EOF_PREFS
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
EOF_PREFS
        for peer in "$@"; do
            echo "NODE 2:250/${peer%%:*}.0 \"\" \"$PASSWORD\""
            echo "ROUTE \"2:250/${peer%%:*}.*\" \"2:250/${peer%%:*}.0\" 2:250/$node.0"
        done
        echo "NETMAIL \"NETMAIL\" 2:250/$node.0 MSG \"$dir/netmail\""
        echo "AREA \"BAD\" 2:250/$node.0 MSG \"$dir/bad\""
    } >"$dir/crashmail.prefs"
    {
        cat <<EOF_BINKD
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
EOF_BINKD
        for peer in "$@"; do
            echo "node 2:250/${peer%%:*}@fidonet 127.0.0.1:${peer##*:} $PASSWORD"
        done
    } >"$dir/binkd.cfg"
}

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

# serve BOARD PORT: the board's binkd answers calls until stop_servers.
serve() {
    "$BINKD" -s "$ROOT/$1/binkd.cfg" >/dev/null 2>&1 &
    SERVER_PIDS+=($!)
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null && return
        sleep 0.1
    done
    fail "binkd on board $1 does not answer on port $2"
}

# poll BOARD: the board's binkd calls every board it has mail for, once.
poll() {
    timeout 60 "$BINKD" -p "$ROOT/$1/binkd.cfg" >/dev/null 2>&1 || fail "binkd poll from $1"
}

count() { find "$@" -maxdepth 1 -type f | wc -l; }
# The files waiting in a spool folder to be sent (the folder also holds tansy's journal).
spooled() { find "$1" -maxdepth 1 -type f \( -iname '*.SLV' -o -iname '*.REP' \) | wc -l; }
