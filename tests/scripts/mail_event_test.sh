#!/usr/bin/env bash
# The shipped mail event (share/salvia/network/mail-event) on fake crashmail, tansy and binkd
# programs that record each call: the order of its steps, two events of one board started
# at once (one waits, they never overlap), a lock held too long, a failing or hanging step
# that stops the rest, and configurations a sysop gets wrong, each told what to write.
# Usage: mail_event_test.sh MAIL-EVENT
set -euo pipefail
event=$1
work=$(mktemp -d)
# Board names of this run only: the default lock lies in the machine's /run/lock.
id=${work##*.}
board=board-$id held=held-$id quiet=quiet-$id mend=mend-$id poll=poll-$id
default_lock() {
    if [[ -d /run/lock && -w /run/lock ]]; then echo "/run/lock/mail-event-$1.lock"; else echo "$work/$1.lock"; fi
}
trap 'rm -rf "$work"; for name in "$board" "$held" "$quiet" "$mend" "$poll"; do rm -f "$(default_lock "$name")"; done' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Fakes: every call appends "PROGRAM ARGUMENT start" and "... end" to $RECORD and counts
# itself in $COUNTER; call number $FAIL_AT ends with status 3, call number $HANG_AT sleeps
# long, call number $KILL_AT is killed (SIGKILL), and every call takes $PAUSE seconds
# (default none).
mkdir -p "$work/bin"
for program in crashmail tansy binkd; do
    cat >"$work/bin/$program" <<'EOF'
#!/usr/bin/env bash
what="$(basename "$0") ${3:-${1:-}}"
[[ $what == tansy* ]] && what="tansy $PWD"
calls=$(($(cat "$COUNTER" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$COUNTER"
echo "$what start" >>"$RECORD"
sleep "${PAUSE:-0}"
[[ $calls == "${HANG_AT:-}" ]] && sleep 30
[[ $calls == "${KILL_AT:-}" ]] && kill -KILL $$
echo "$what end" >>"$RECORD"
[[ $calls != "${FAIL_AT:-}" ]] || exit 3
EOF
    chmod +x "$work/bin/$program"
done
door="$work/door with a blank"
mkdir -p "$door"
: >"$door/MAIL.CFG"
: >"$work/crashmail.prefs"
: >"$work/binkd.conf"

# write_config FILE CHANGE...: a board's CONFIG, the good lines changed: -NAME leaves NAME
# out, NAME=value takes the place of NAME's line (or comes last), +LINE comes last as it is.
write_config() {
    local file=$1 change name
    shift
    local lines=("# a board" "DOOR_DIR=\"$door\"" "CRASHMAIL_PREFS=$work/crashmail.prefs"
        "BINKD_CONF=$work/binkd.conf" "LOG=$work/event.log" "TANSY=$work/bin/tansy"
        "CRASHMAIL=$work/bin/crashmail" "BINKD=$work/bin/binkd")
    local extra=()
    for change in "$@"; do
        case $change in
            -*) lines=("${lines[@]/#${change#-}=*/}") ;;
            +*) extra+=("${change#+}") ;;
            *=*)
                name=${change%%=*}
                # Not grep -q: leaving early, it can kill printf with SIGPIPE, which pipefail
                # reads as no match.
                if printf '%s\n' "${lines[@]}" | grep "^$name=" >/dev/null; then
                    lines=("${lines[@]/#$name=*/$change}")
                else
                    extra+=("$change")
                fi
                ;;
            *) extra+=("$change") ;;
        esac
    done
    printf '%s\n' "${lines[@]}" "${extra[@]}" | sed '/^$/d' >"$file"
}
fresh() { rm -f "$work/record" "$work/counter" "$work/event.log"; }
run_event() {
    RECORD=$work/record COUNTER=$work/counter "$event" "$@"
}

order=("crashmail TOSS" "tansy $door" "crashmail SCAN" "binkd -p" "crashmail TOSS"
    "tansy $door" "crashmail SCAN")
calls_of() { printf '%s\n' "$@" | sed 's/.*/& start\n& end/'; }

# --- --help and a wrong command line. ---
"$event" --help | grep '^Usage: mail-event CONFIG' >/dev/null || fail "--help prints no usage"
status=0
"$event" >/dev/null 2>&1 || status=$?
[[ $status == 64 ]] || fail "no CONFIG: status $status, not 64"
status=0
"$event" a b >/dev/null 2>&1 || status=$?
[[ $status == 64 ]] || fail "two CONFIGs: status $status, not 64"

# --- The steps, in order, each logged with its time; tansy runs in the door's directory. ---
write_config "$work/$board.conf"
fresh
run_event "$work/$board.conf" || fail "a good event ended with status $?"
[[ $(cat "$work/record") == "$(calls_of "${order[@]}")" ]] ||
    fail "the steps ran as [$(cat "$work/record")]"
[[ $(grep -cE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} mail-event\\[$board\\]: step [1-7]: " \
    "$work/event.log") == 7 ]] || fail "not one timestamped log line per step: $(cat "$work/event.log")"
grep -q 'event done$' "$work/event.log" || fail "the log does not say the event is done"
[[ -e $(default_lock "$board") ]] || fail "no lock at $(default_lock "$board")"

# --- Without LOG the event's lines go to the system log (a fake logger here) and to
# standard error. ---
# shellcheck disable=SC2016 # the fake expands them when it runs
printf '%s\n' '#!/usr/bin/env bash' 'echo "$*" >>"$LOGGED"' >"$work/bin/logger"
chmod +x "$work/bin/logger"
write_config "$work/$quiet.conf" -LOG
fresh
PATH=$work/bin:$PATH LOGGED=$work/logged run_event "$work/$quiet.conf" >/dev/null 2>"$work/stderr" ||
    fail "an event without LOG ended with status $?"
[[ $(grep -c "^-t mail-event -- \\[$quiet\\] step [1-7]: " "$work/logged") == 7 ]] ||
    fail "without LOG the steps were not sent to the system log: $(cat "$work/logged")"
[[ $(grep -c "mail-event\\[$quiet\\]: step [1-7]: " "$work/stderr") == 7 ]] ||
    fail "without LOG the steps were not shown on standard error"
[[ ! -e $work/event.log ]] || fail "an event without LOG wrote a log file"

# --- Two events at once: the second waits for the first; the steps never overlap. ---
fresh
PAUSE=0.2 run_event "$work/$board.conf" &
first=$!
PAUSE=0.2 run_event "$work/$board.conf" &
second=$!
wait "$first" || fail "the first of two events ended with status $?"
wait "$second" || fail "the second of two events ended with status $?"
[[ $(cat "$work/record") == "$(calls_of "${order[@]}" "${order[@]}")" ]] ||
    fail "two events overlapped: [$(cat "$work/record")]"
grep -q 'another event holds .*; waiting up to 300 s' "$work/event.log" ||
    fail "the waiting event did not say so"

# --- A lock held longer than TIMEOUT: the event gives up with 75 and says why. ---
write_config "$work/$held.conf" TIMEOUT=1
fresh
flock "$(default_lock "$held")" sleep 4 &
holder=$!
sleep 0.3
status=0
run_event "$work/$held.conf" 2>/dev/null || status=$?
[[ $status == 75 ]] || fail "a held lock: status $status, not 75"
[[ ! -e $work/record ]] || fail "an event ran steps without the lock"
grep -q "still holds .* after 1 s; this one ends without running" "$work/event.log" ||
    fail "the event that gave up did not say so"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

# --- A step that fails, hangs or is killed ends the event: status 10 + its number, nothing
# after it, and the log says which it was. ---
write_config "$work/$board.conf" TIMEOUT=1
for step in 1 2 3 4 5 6 7; do
    for how in FAIL_AT HANG_AT KILL_AT; do
        fresh
        status=0
        env "$how=$step" RECORD="$work/record" COUNTER="$work/counter" \
            "$event" "$work/$board.conf" || status=$?
        [[ $status == $((10 + step)) ]] || fail "$how=$step: status $status, not $((10 + step))"
        ran=$(grep -c ' start$' "$work/record")
        [[ $ran == "$step" ]] || fail "$how=$step: $ran steps ran"
        if [[ $how == FAIL_AT ]]; then
            grep -q "step $step: .* failed with status 3; the event ends$" "$work/event.log" ||
                fail "$how=$step: the log does not name the failed step"
        elif [[ $how == HANG_AT ]]; then
            grep -q "step $step: .* took longer than 1 s and was stopped; the event ends$" \
                "$work/event.log" || fail "$how=$step: the log does not name the stopped step"
        else
            grep -q "step $step: .* was killed by signal 9; the event ends$" "$work/event.log" ||
                fail "$how=$step: the log does not name the killed step"
        fi
    done
done

# --- What a killed crashmail or binkd leaves is put right before the steps, and said: the
# tosser's lock when no crashmail runs on those prefs, binkd's busy flags whose binkd is
# gone, an emptied statistics file. A busy flag of a binkd that runs stays, and so does the
# tosser's lock while a crashmail runs on its prefs. ---
mkdir -p "$work/mend/outbound"
printf 'domain fidonet %s 2\n' "$work/mend/outbound" >"$work/mend/binkd.conf"
printf '%s\n' "STATSFILE \"$work/mend/crashmail.stats\"" \
    "DUPEFILE \"$work/mend/crashmail.dupes\" 200" >"$work/mend/crashmail.prefs"
# Programs named binkd and crashmail that just wait, as running ones would (run by their
# interpreter directly, so that they keep their names).
printf '%s\n' '#!/bin/bash' 'sleep 30' >"$work/mend/binkd"
printf '%s\n' '#!/bin/bash' 'sleep 30' >"$work/mend/crashmail"
chmod +x "$work/mend/binkd" "$work/mend/crashmail"
write_config "$work/$mend.conf" "CRASHMAIL_PREFS=$work/mend/crashmail.prefs" \
    "BINKD_CONF=$work/mend/binkd.conf"
# started PID NAME: waits until PID runs as NAME.
started() {
    local name=""
    for _ in $(seq 100); do
        read -r name 2>/dev/null <"/proc/$1/comm" || true
        [[ $name == "$2" ]] && return 0
        sleep 0.05
    done
    fail "$2 did not start"
}
"$work/mend/binkd" &
live=$!
started "$live" binkd
true &
gone=$!
wait "$gone"
for running in no yes; do
    fresh
    : >"$work/mend/crashmail.prefs.busy"
    printf '%s\n' "$gone" >"$work/mend/outbound/00fa0002.bsy"
    printf '%s\n' "$gone" >"$work/mend/outbound/00fa0003.csy"
    printf '%s\n' "$live" >"$work/mend/outbound/00fa0004.bsy"
    : >"$work/mend/crashmail.stats"
    printf 'dupes\n' >"$work/mend/crashmail.dupes"
    tosser=""
    if [[ $running == yes ]]; then
        "$work/mend/crashmail" SETTINGS "$work/mend/crashmail.prefs" TOSS &
        tosser=$!
        started "$tosser" crashmail
    fi
    run_event "$work/$mend.conf" || fail "crashmail running=$running: status $?"
    [[ $running == yes ]] && { kill "$tosser"; wait "$tosser" 2>/dev/null || true; }
    if [[ $running == no ]]; then
        [[ ! -e $work/mend/crashmail.prefs.busy ]] || fail "a stale crashmail lock stayed"
        grep -q "removed $work/mend/crashmail.prefs.busy, left by a crashmail that no longer runs" \
            "$work/event.log" || fail "the removed crashmail lock was not logged"
    else
        [[ -e $work/mend/crashmail.prefs.busy ]] || fail "the lock of a running crashmail was removed"
    fi
    [[ ! -e $work/mend/outbound/00fa0002.bsy && ! -e $work/mend/outbound/00fa0003.csy ]] ||
        fail "busy flags of a binkd that is gone stayed"
    grep -q "removed $work/mend/outbound/00fa0003.csy, left by a binkd that no longer runs" \
        "$work/event.log" || fail "a removed busy flag was not logged"
    [[ -e $work/mend/outbound/00fa0004.bsy ]] || fail "the busy flag of a running binkd was removed"
    [[ -e $work/mend/crashmail.stats.broken && ! -e $work/mend/crashmail.stats ]] ||
        fail "the emptied stats file was not moved aside"
    grep -q "moved the empty $work/mend/crashmail.stats aside" "$work/event.log" ||
        fail "the stats file moved aside was not logged"
    [[ $(cat "$work/mend/crashmail.dupes") == dupes ]] || fail "a dupe file with content was touched"
    rm -f "$work/mend/crashmail.stats.broken" "$work/mend/outbound"/*
done
kill "$live"
wait "$live" 2>/dev/null || true

# --- The poll is made again after a pause while mail waits in the outbound (peers calling
# each other in the same second refuse each other), at most POLL_TRIES times; with nothing
# waiting, once. A binkd that takes the mail on its Nth call: DELIVER_ON=N. ---
# shellcheck disable=SC2016 # the fake expands them when it runs
printf '%s\n' '#!/usr/bin/env bash' 'echo "binkd -p start" >>"$RECORD"' \
    'calls=$(($(cat "$POLLS" 2>/dev/null || echo 0) + 1))' 'echo "$calls" >"$POLLS"' \
    '[[ $calls == "${DELIVER_ON:-}" ]] && rm -f "$OUTBOUND"/*.flo' 'echo "binkd -p end" >>"$RECORD"' \
    >"$work/mend/delivering-binkd"
chmod +x "$work/mend/delivering-binkd"
cases=(
    "nothing waits|0||1"
    "taken on the second call|1|2|2"
    "never taken, POLL_TRIES=2|1||2"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name waiting deliver polls <<<"$case"
    extra=()
    [[ $name == *POLL_TRIES=2 ]] && extra=(POLL_TRIES=2)
    write_config "$work/$poll.conf" "BINKD_CONF=$work/mend/binkd.conf" \
        "BINKD=$work/mend/delivering-binkd" "${extra[@]}"
    fresh
    rm -f "$work/polls" "$work/mend/outbound"/*
    [[ $waiting == 1 ]] && : >"$work/mend/outbound/00fa0002.flo"
    status=0
    POLLS=$work/polls DELIVER_ON=$deliver OUTBOUND=$work/mend/outbound \
        run_event "$work/$poll.conf" || status=$?
    [[ $status == 0 ]] || fail "$name: status $status"
    [[ $(cat "$work/polls") == "$polls" ]] || fail "$name: $(cat "$work/polls") polls, not $polls"
    [[ $(grep -c ' start$' "$work/record") == $((6 + polls)) ]] ||
        fail "$name: the steps ran as [$(cat "$work/record")]"
    if ((polls > 1)); then
        grep -Eq "step 4: mail still waits \(call 1 of [24]\); calling again in [1-5] s$" \
            "$work/event.log" || fail "$name: the second poll was not logged"
    fi
    stuck=0
    grep -q "step 4: mail still waits after $polls calls" "$work/event.log" && stuck=1
    expected=0
    [[ $waiting == 1 && -z $deliver ]] && expected=1
    [[ $stuck == "$expected" ]] ||
        fail "$name: the mail left waiting after the last call was $( ((stuck)) || echo "not ")told"
done

# --- Configurations a sysop gets wrong: status 78, and the message says what to write.
# Nothing in a value is run. ---
cases=(
    "missing DOOR_DIR|-DOOR_DIR|=DOOR_DIR is missing (write DOOR_DIR="
    "missing BINKD_CONF|-BINKD_CONF|=BINKD_CONF is missing (write BINKD_CONF="
    "unknown name|TANSY_PATH=/usr/bin/tansy|=line 9: unknown name 'TANSY_PATH' (known: DOOR_DIR"
    "no NAME=value|just words|=line 9 is not NAME=value (write e.g. DOOR_DIR="
    "a name given twice|+LOG=$work/other.log|=line 9: LOG is given twice"
    "a door directory that is not|DOOR_DIR=$work/nowhere|=DOOR_DIR: $work/nowhere is no directory"
    "a door directory without MAIL.CFG|DOOR_DIR=$work|=DOOR_DIR: $work holds no MAIL.CFG"
    "a prefs file that is not|CRASHMAIL_PREFS=$work/none.prefs|=CRASHMAIL_PREFS: cannot read $work/none.prefs"
    "a program that is not|BINKD=$work/bin/no-binkd|=BINKD: no program '$work/bin/no-binkd' (install it, or write BINKD="
    "a timeout that is no number|TIMEOUT=5m|=TIMEOUT: '5m' is no number of seconds (write e.g. TIMEOUT=300)"
    "polls that are no number|POLL_TRIES=0|=POLL_TRIES: '0' is no number of polls (write e.g. POLL_TRIES=4)"
    "a log that cannot be written|LOG=$work/nowhere/event.log|=LOG: cannot write $work/nowhere/event.log"
    "a command in a value|DOOR_DIR=\$(touch $work/ran)|CRASHMAIL_PREFS=\`touch $work/ran\`|=DOOR_DIR: \$(touch $work/ran) is no directory"
)
for case in "${cases[@]}"; do
    name=${case%%|*}
    expected=${case##*|=}
    changes=${case#*|}
    IFS='|' read -r -a changes <<<"${changes%|=*}"
    write_config "$work/bad.conf" "${changes[@]}"
    fresh
    status=0
    message=$(run_event "$work/bad.conf" 2>&1 >/dev/null) || status=$?
    [[ $status == 78 ]] || fail "$name: status $status, not 78"
    [[ $message == *"$expected"* ]] || fail "$name: the message [$message] does not say [$expected]"
    [[ ! -e $work/record ]] || fail "$name: steps ran"
done
[[ ! -e $work/ran ]] || fail "a command in CONFIG was run"
status=0
"$event" "$work/no-such.conf" 2>/dev/null || status=$?
[[ $status == 78 ]] || fail "a missing CONFIG: status $status, not 78"

[[ $failures == 0 ]] || exit 1
echo "mail-event: order, locking, failing steps, repairs, polls and bad configurations as expected"
