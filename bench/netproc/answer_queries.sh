#!/bin/bash
# One tansy run answering QUERIES arrived queries against a record file of RECORDS records
# (each query matching MATCHES records, so the run also writes QUERIES x MATCHES replies and
# messages), next to the same number of scans of the record file by grep.
#
# Usage: answer_queries.sh TANSY MAKE_BENCH_BOARD [ROUNDS] [RECORDS QUERIES MATCHES]
# BENCH_DIR names the folder to build the board in (default: a new one under /tmp); put it
# on a tmpfs (/dev/shm) to leave out the disk's flushes. Prints the median of ROUNDS rounds.
set -euo pipefail

TANSY=$(realpath "$1")
MAKER=$2
ROUNDS=${3:-5}
RECORDS=${4:-10000}
QUERIES=${5:-100}
MATCHES=${6:-5}
DIR=$(mktemp -d "${BENCH_DIR:-/tmp}/tansy-bench-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
"$MAKER" "$DIR" "$RECORDS" "$QUERIES" "$MATCHES"

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

tansy_times=()
for _ in $(seq "$ROUNDS"); do
    rm -rf "$DIR"/netmail/* "$DIR"/door/tansy.out
    cp "$DIR"/queries/* "$DIR"/inbound/
    start=$(milliseconds)
    (cd "$DIR/door" && "$TANSY" >/dev/null)
    tansy_times+=($(( $(milliseconds) - start )))
done
replies=$(find "$DIR/door/tansy.out" -type f | wc -l)
messages=$(find "$DIR/netmail" -type f | wc -l)

grep_times=()
for _ in $(seq "$ROUNDS"); do
    start=$(milliseconds)
    while read -r word; do
        LC_ALL=C grep -F -i -c "$word" "$DIR/door/salvia.dat" >/dev/null || true
    done <"$DIR/words"
    grep_times+=($(( $(milliseconds) - start )))
done

size=$(stat -c %s "$DIR/door/salvia.dat")
echo "record file: $RECORDS records ($size bytes) on $(df --output=fstype "$DIR" | tail -n 1)"
echo "tansy, one run, $QUERIES queries: $(printf '%s\n' "${tansy_times[@]}" | median) ms" \
     "(median of $ROUNDS; $replies replies and $messages messages written)"
echo "grep -F -i, $QUERIES scans of the file: $(printf '%s\n' "${grep_times[@]}" | median) ms" \
     "(median of $ROUNDS)"
