#!/usr/bin/env bash
# The diagnosis and search-word scans next to cat and grep, over generated record files of
# 1,000 and 400,000 records (2.8 MB and 1.1 GB) that hold no match, with the page cache warm.
# Prints MB/s for each and the peak resident memory of the scanning process per file size.
#
# Usage: bench/formats/scan.sh [formats_scan_bench binary] [directory for the files]
# The binary defaults to build/bench/formats/formats_scan_bench (build it with
# -DCMAKE_BUILD_TYPE=RelWithDebInfo or Release); the files go to a temporary directory
# under $TMPDIR (or /tmp) and are deleted at the end. Needs about 2.3 GB of disk and as much
# free memory for the page cache.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bench=${1:-$top/build/bench/formats/formats_scan_bench}
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/salvia-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Texts the generated records never hold (the benchmark program uses the same ones).
absent_symptom='PURPLE TOES'
absent_word='QUICKSILVER'

now() { date +%s%N; }

# MB/s of the fastest of three runs of a command over bytes bytes of input.
rate() {
    local bytes=$1 best=0 start stop
    shift
    for _ in 1 2 3; do
        start=$(now)
        # Into a file: with its output on /dev/null GNU grep stops at the first match.
        "$@" >"$work/out"
        stop=$(now)
        if ((best == 0 || stop - start < best)); then best=$((stop - start)); fi
    done
    awk -v b="$bytes" -v ns="$best" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }'
}

# A small file is passed many times to one process, so that starting the tool does not
# dominate its time.
repeat() {
    local file=$1 times=$2 i
    for ((i = 0; i < times; i++)); do printf '%s\n' "$file"; done
}

printf '%-8s %9s %9s %12s %12s %14s %14s %12s\n' records 'file MB' 'cat MB/s' \
    'grep A MB/s' 'grep D MB/s' 'symptoms MB/s' 'name+def MB/s' 'peak RSS KB'
for records in 1000 400000; do
    dat=$work/$records.dat
    txt=$work/$records.txt
    "$bench" generate "$records" "$dat" "$txt"
    size=$(stat -c %s "$dat")
    times=$(((1000000000 + size - 1) / size))
    mapfile -t dats < <(repeat "$dat" "$times")
    mapfile -t txts < <(repeat "$txt" "$times")
    cat "$dat" "$txt" >/dev/null # page cache warm

    cat_rate=$(rate $((size * times)) cat "${dats[@]}")
    export LC_ALL=C
    grep_a=$(rate $((size * times)) grep -c -F -i -- "$absent_symptom" "${txts[@]}")
    grep_d=$(rate $((size * times)) grep -c -F -i -- "$absent_word" "${txts[@]}")

    report=$("$bench" --file="$dat" --benchmark_format=csv 2>/dev/null)
    scan_rate() {
        awk -F, -v name="\"$1/real_time\"" '$1 == name { printf "%.0f", $6 / 1e6 }' <<<"$report"
    }
    peak=$(sed -n 's/^peak RSS: \([0-9]*\) KB$/\1/p' <<<"$report")
    printf '%-8s %9.1f %9s %12s %12s %14s %14s %12s\n' "$records" \
        "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$cat_rate" "$grep_a" "$grep_d" \
        "$(scan_rate ScanSymptoms)" "$(scan_rate ScanNameAndDefinition)" "$peak"
    rm -f "$dat" "$txt"
done
