#!/bin/bash
# scripts/run-fuzzers on stand-ins for fuzz targets: one that passes shows only its last two
# lines, one that fails shows its whole report, every target runs, and the script exits with
# the failing target's status; a list with no targets fails.
#
# Usage: run_fuzzers_test.sh RUN_FUZZERS
set -euo pipefail
run=$1
root=$(mktemp -d /tmp/run-fuzzers-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir "$root/seeds"

# stand_in NAME STATUS: prints five numbered lines of report, then exits with STATUS.
stand_in() {
    printf '#!/bin/bash\nfor i in 1 2 3 4 5; do echo "%s report line $i"; done\nexit %s\n' \
        "$1" "$2" >"$root/$1"
    chmod +x "$root/$1"
}
stand_in passes 0
stand_in crashes 77
stand_in after 0
printf '%s\t%s\n' "$root/passes" "$root/seeds" "$root/crashes" "$root/seeds" \
    "$root/after" "$root/seeds" >"$root/fuzzers.txt"

status=0
output=$(FUZZ_SECONDS=1 "$run" "$root/fuzzers.txt" 2>&1) || status=$?
fail() {
    echo "FAIL: $*"
    echo "--- output:"
    echo "$output"
    exit 1
}
[[ $status == 77 ]] || fail "exit status $status, not the failing target's 77"
for i in 1 2 3 4 5; do
    [[ $output == *"crashes report line $i"* ]] || fail "the failing target's line $i is missing"
done
[[ $output != *"passes report line 3"* ]] || fail "a passing target's whole report is shown"
[[ $output == *"passes report line 4"*"passes report line 5"* ]] ||
    fail "a passing target's last two lines are missing"
[[ $output == *"after report line 5"* ]] || fail "the target after the failing one did not run"

: >"$root/empty.txt"
status=0
"$run" "$root/empty.txt" >/dev/null 2>&1 || status=$?
[[ $status != 0 ]] || fail "a list with no targets passed"
echo "run-fuzzers: reports and exit status as expected"
