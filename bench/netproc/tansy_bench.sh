#!/bin/bash
# tansy at scale, each figure a ratio against a reference measured in the same run:
#
#   move     REPLIES reply files arrived in the inbound, moved into the door's directory by
#            one run; reference: one `mv` of the same files
#   answer   QUERIES arrived queries against RECORDS records, each matching MATCHES records
#            (so QUERIES x MATCHES replies and as many messages); reference: QUERIES runs of
#            `grep -F -i -c` over the same records split into lines (records.txt), grep's
#            best case
#
# Usage: tansy_bench.sh TANSY MAKE_BENCH_BOARD [ROUNDS]
# Scenarios are set by the environment (defaults in brackets): MOVE_REPLIES [16000],
# ANSWERS ["10000 100 100" and "10000 100 5": RECORDS QUERIES MATCHES, ";"-separated].
# BENCH_DIR names the folder to build the boards in (default /tmp); a tmpfs (/dev/shm)
# leaves out the disk's flushes. Prints the median of ROUNDS rounds (default 5).
set -euo pipefail

TANSY=$(realpath "$1")
MAKER=$(realpath "$2")
ROUNDS=${3:-5}
MOVE_REPLIES=${MOVE_REPLIES:-16000}
ANSWERS=${ANSWERS:-"10000 100 100;10000 100 5"}

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

new_board() {
    local dir
    dir=$(mktemp -d "${BENCH_DIR:-/tmp}/tansy-bench-XXXXXX")
    "$MAKER" "$dir" "$@"
    echo "$dir"
}

run_tansy() { (cd "$1/door" && "$TANSY" >/dev/null) || { echo "tansy failed in $1" >&2; exit 1; }; }

bench_move() {
    local dir tansy=() mv=()
    dir=$(new_board 0 0 0 "$MOVE_REPLIES")
    for _ in $(seq "$ROUNDS"); do
        find "$dir/door" -maxdepth 1 -name '*.REP' -delete
        cp "$dir"/replies/* "$dir/inbound/"
        local start
        start=$(milliseconds)
        run_tansy "$dir"
        tansy+=($(( $(milliseconds) - start )))
        [[ $(find "$dir/door" -maxdepth 1 -name '*.REP' | wc -l) == "$MOVE_REPLIES" ]] ||
            { echo "move: not every reply arrived" >&2; exit 1; }

        find "$dir/door" -maxdepth 1 -name '*.REP' -delete
        cp "$dir"/replies/* "$dir/inbound/"
        start=$(milliseconds)
        (cd "$dir/inbound" && find . -maxdepth 1 -name '*.REP' -print0 |
            xargs -0 mv -n -t "$dir/door")
        mv+=($(( $(milliseconds) - start )))
    done
    local t m
    t=$(printf '%s\n' "${tansy[@]}" | median)
    m=$(printf '%s\n' "${mv[@]}" | median)
    echo "move $MOVE_REPLIES replies: tansy $t ms, mv $m ms, tansy/mv $(ratio "$t" "$m")"
    rm -rf "$dir"
}

bench_answer() {
    local records=$1 queries=$2 matches=$3 dir tansy=() grep=()
    dir=$(new_board "$records" "$queries" "$matches")
    for _ in $(seq "$ROUNDS"); do
        rm -rf "$dir"/netmail/* "$dir"/door/tansy.out
        cp "$dir"/queries/* "$dir"/inbound/
        local start
        start=$(milliseconds)
        run_tansy "$dir"
        tansy+=($(( $(milliseconds) - start )))

        start=$(milliseconds)
        while read -r word; do
            # Into a file: with its output on /dev/null GNU grep stops at the first match.
            LC_ALL=C grep -F -i -c "$word" "$dir/records.txt" >"$dir/grep.out" || true
        done <"$dir/words"
        grep+=($(( $(milliseconds) - start )))
    done
    local replies messages t g
    replies=$(find "$dir/door/tansy.out" -type f -name '*.REP' | wc -l)
    messages=$(find "$dir/netmail" -type f -name '*.msg' | wc -l)
    [[ $replies == $((queries * matches)) && $messages == "$replies" ]] ||
        { echo "answer: $replies replies and $messages messages" >&2; exit 1; }
    t=$(printf '%s\n' "${tansy[@]}" | median)
    g=$(printf '%s\n' "${grep[@]}" | median)
    echo "answer $queries queries x $matches matches, $records records: tansy $t ms," \
         "$queries greps $g ms, tansy/grep $(ratio "$t" "$g")"
    rm -rf "$dir"
}

echo "file system: $(df --output=fstype "${BENCH_DIR:-/tmp}" | tail -n 1); median of $ROUNDS rounds"
[[ $MOVE_REPLIES -gt 0 ]] && bench_move
IFS=';' read -ra scenarios <<<"$ANSWERS"
for scenario in "${scenarios[@]}"; do
    # shellcheck disable=SC2086
    bench_answer $scenario
done
