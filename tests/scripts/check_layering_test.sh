#!/bin/bash
# scripts/check-layering on a small tree with one header in each library: each case adds one
# file with one include and says whether the check lets it pass, and, when it does not, a
# word of the reason it must give.
#
# Usage: check_layering_test.sh CHECK_LAYERING
set -euo pipefail
check=$1
root=$(mktemp -d /tmp/check-layering-XXXXXX)
trap 'rm -rf "$root"' EXIT

make_tree() {
    rm -rf "$root/src" "$root/cmake"
    mkdir -p "$root"/src/{text,platform/internal,formats,dropfiles,framework,door,netproc,tools/db}
    mkdir -p "$root/cmake"
    local header
    for header in text/t.h platform/p.h platform/internal/i.h formats/f.h dropfiles/d.h \
        framework/w.h door/o.h netproc/n.h tools/db/report.h; do
        echo '#pragma once' >"$root/src/$header"
    done
    : >"$root/cmake/made.h.in"
}

# file|the include line|pass or fail|a word of the reason
cases=(
    'framework/x.cpp|#include "dropfiles/d.h"|pass|'
    'door/x.cpp|#include "framework/w.h"|pass|'
    'netproc/x.cpp|#include "formats/f.h"|pass|'
    'netproc/x.cpp|#include "framework/w.h"|pass|'
    'tools/db/x.cpp|#include "netproc/n.h"|pass|'
    'tools/db/x.cpp|#include "tools/db/report.h"|pass|'
    'platform/x.cpp|#include "platform/internal/i.h"|pass|'
    'platform/x.cpp|#include "p.h"|pass|'
    'door/x.h|#include <framework/w.h>|pass|'
    'door/x.cpp|#include "made.h"|pass|'
    'formats/x.cpp|#include <vector>|pass|'
    'text/x.cpp|#include "platform/p.h"|fail|above it'
    'text/x.cpp|  #  include "platform/p.h"|fail|above it'
    'formats/x.cpp|#include "dropfiles/d.h"|fail|above it'
    'dropfiles/x.cpp|#include "framework/w.h"|fail|above it'
    'formats/x.h|#include <framework/w.h>|fail|above it'
    'framework/x.cpp|#include "door/o.h"|fail|above it'
    'platform/x.cpp|#include "platform/../framework/w.h"|fail|above it'
    'platform/x.cpp|#include "../framework/w.h"|fail|above it'
    'door/x.cpp|#include "netproc/n.h"|fail|never include each other'
    'netproc/x.cpp|#include "door/o.h"|fail|never include each other'
    'tools/db/x.cpp|#include "door/o.h"|fail|never include the door'
    'framework/x.cpp|#include "platform/internal/i.h"|fail|internal'
    'door/x.cpp|#include "framework/nothere.h"|fail|no header of src/'
    'door/x.cpp|#include "../../outside.h"|fail|no header of src/'
    'misc/x.cpp|#include "text/t.h"|fail|not in a library'
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r file include expected reason <<<"$entry"
    make_tree
    : >"$root/outside.h"
    mkdir -p "$(dirname "$root/src/$file")"
    printf '// a case\n%s\n' "$include" >"$root/src/$file"
    status=0
    output=$("$check" "$root" 2>&1) || status=$?
    if [[ $expected == pass && $status != 0 ]]; then
        echo "FAIL: $file with [$include] was refused: $output"
        failures=$((failures + 1))
    elif [[ $expected == fail && $status != 1 ]]; then
        echo "FAIL: $file with [$include] passed (status $status): $output"
        failures=$((failures + 1))
    elif [[ $expected == fail && $output != *"src/$file"*"$reason"* ]]; then
        echo "FAIL: $file with [$include]: the report does not name the file and \"$reason\": $output"
        failures=$((failures + 1))
    fi
done

# A tree with nothing to look at is a mistake, not a pass.
rm -rf "$root/src"
mkdir -p "$root/src"
status=0
"$check" "$root" >/dev/null 2>&1 || status=$?
if [[ $status == 0 ]]; then
    echo "FAIL: an empty src/ passed"
    failures=$((failures + 1))
fi

[[ $failures == 0 ]] || exit 1
echo "check-layering: ${#cases[@]} cases and an empty tree as expected"
