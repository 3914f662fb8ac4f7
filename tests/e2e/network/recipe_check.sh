#!/usr/bin/env bash
# The network tests build their boards only from the recipe that ships: the helpers that
# fill the fragments (boards.sh, between "# recipe:fill" and "# recipe:end") stand in man
# tansy's NETWORK SETUP word for word, and no test script writes a binkd or crashmail
# setting of its own (no here-document, no echo or printf of a fragment's keyword).
# Usage: recipe_check.sh SOURCE-DIR
set -euo pipefail
source=$1
tests=$source/tests/e2e/network
network=$source/share/salvia/network
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The man page's source with its escapes read as the rendered page shows them.
manual=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\&//g' "$source/man/tansy.1")
helpers=$(sed -n '/^# recipe:fill$/,/^# recipe:end$/p' "$tests/boards.sh" | grep -v '^# recipe:')
[[ $(wc -l <<<"$helpers") -ge 10 ]] || fail "boards.sh holds no recipe helpers between its markers"
[[ $manual == *"$helpers"* ]] || fail "man tansy does not give boards.sh's helpers word for word"

# Every placeholder of the fragments is one the helpers fill.
# fill hands sed one substitution per NAME "$NAME" pair of its list.
for placeholder in $(grep -oh '@[A-Z_]*@' "$network"/*.conf "$network"/*.prefs | sort -u); do
    name=${placeholder//@/}
    grep -qF " $name \"\$$name\"" <<<"$helpers" || fail "the helpers do not fill $placeholder"
done
# No secret is handed to a program as an argument, where the process list shows it.
if grep -qE 'sed [^|]*\$PASSWORD|PASSWORD=\$[0-9]' <<<"$helpers"; then
    fail "the helpers pass the password on a command line"
fi

keywords=$(cat "$network"/binkd*.conf "$network"/crashmail*.prefs |
    grep -Ev '^[[:space:]]*([#;]|$)' | awk '{ print $1 }' | sort -u)
for script in "$tests"/*.sh; do
    name=$(basename "$script")
    [[ $name == recipe_check.sh ]] && continue
    heredoc='(^|[^<])<<[^<]'
    if grep -qE "$heredoc" "$script"; then
        fail "$name writes a here-document: $(grep -nE "$heredoc" "$script" | head -n 1)"
    fi
    # A setting written by a test starts a quoted line of echo or printf.
    while read -r keyword; do
        written="(echo|printf).*[\"'](\\\\n)?$keyword[[:space:]]"
        if grep -qE "$written" "$script"; then
            fail "$name writes the setting $keyword itself: $(grep -nE "$written" "$script" | head -n 1)"
        fi
    done <<<"$keywords"
done

[[ $failures == 0 ]] || exit 1
echo "the network tests use the shipped recipe: $(wc -l <<<"$keywords") settings, none written by a test"
