#!/usr/bin/env bash
# cmake --install into a fresh prefix, then: every program in bin and answering --version,
# the demo door directory complete in share/salvia/demo (salvia-dropfile finds nothing wanting
# in a copy of it), the network recipe in share/salvia/network (mail-event executable and
# answering --help, the systemd units also in lib/systemd/system and passing
# systemd-analyze verify where it is installed), every man page of man/ gzipped in share/man/man1, rendering without a
# warning, and the copyright file and Debian changelog in share/doc/salvia.
# Usage: install_layout.sh BUILD-DIR SOURCE-DIR PROGRAM...
set -euo pipefail
build=$1 source=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in "$@"; do
    [ -x "$prefix/bin/$program" ] || { fail "bin/$program is missing"; continue; }
    version=$("$prefix/bin/$program" --version) || fail "$program --version failed"
    [[ $version == "$program "[0-9]* ]] || fail "$program --version printed '$version'"
done

demo=$prefix/share/salvia/demo
for file in salvia.cfg salvia.dat illnesses.txt slv.ans slv.asc main.ans main.asc slv.jnl \
    slvpharm.dat; do
    [ -f "$demo/$file" ] || fail "share/salvia/demo/$file is missing"
done
[ ! -e "$demo/tools" ] || fail "the demo's screen generator was installed"
[ "$(( $(stat -c %s "$demo/salvia.dat") % 2770 ))" -eq 0 ] || fail "salvia.dat is no record file"
# A copy of the installed demo is a door directory the installed check finds complete.
cp -r "$demo" "$prefix/door"
check=$(cd "$prefix/door" && "$prefix/bin/salvia-dropfile" salvia.cfg LOCAL) ||
    fail "salvia-dropfile stops on the installed demo"
if grep -qE '^(warning|error):' <<<"$check"; then
    fail "salvia-dropfile finds the installed demo wanting: $(grep -E '^(warning|error):' <<<"$check")"
fi

network=$prefix/share/salvia/network
for file in binkd.conf binkd-node.conf crashmail.prefs crashmail-node.prefs mail-event.conf \
    salvia-mail-event@.service salvia-mail-event@.timer; do
    cmp -s "$network/$file" "$source/share/salvia/network/$file" ||
        fail "share/salvia/network/$file is missing or not the repository's"
done
[ -x "$network/mail-event" ] || fail "share/salvia/network/mail-event is missing or not executable"
"$network/mail-event" --help | grep -q '^Usage: mail-event CONFIG' ||
    fail "the installed mail-event --help prints no usage"
for unit in salvia-mail-event@.service salvia-mail-event@.timer; do
    cmp -s "$prefix/lib/systemd/system/$unit" "$network/$unit" ||
        fail "lib/systemd/system/$unit is missing or not share/salvia/network's"
done
if command -v systemd-analyze >/dev/null; then
    # The units as the package installs them, the event's path moved to this prefix.
    units=$prefix/units
    mkdir "$units"
    sed "s|/usr/share/salvia/network/mail-event|$network/mail-event|" \
        "$network/salvia-mail-event@.service" >"$units/salvia-mail-event@board.service"
    cp "$network/salvia-mail-event@.timer" "$units/salvia-mail-event@board.timer"
    verify=$(systemd-analyze verify --man=no "$units"/* 2>&1) ||
        fail "systemd-analyze verify refuses the units: $verify"
fi

pages=0
for page in "$source"/man/*.1; do
    name=$(basename "$page")
    installed=$prefix/share/man/man1/$name.gz
    [ -f "$installed" ] || { fail "share/man/man1/$name.gz is missing"; continue; }
    [ ! -e "$prefix/share/man/man1/$name" ] || fail "share/man/man1/$name is not gzipped"
    cmp -s <(gzip -dc "$installed") "$page" || fail "share/man/man1/$name.gz is not man/$name"
    pages=$((pages + 1))
    warnings=$(MANWIDTH=80 man --warnings -l "$installed" 2>&1 >/dev/null) || fail "man -l $name failed"
    [ -z "$warnings" ] || fail "man -l $name warns: $warnings"
    MANWIDTH=80 man -l "$installed" 2>/dev/null | grep -q "^NAME" || fail "$name renders no NAME section"
done
for program in "$@"; do
    [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
done

doc=$prefix/share/doc/salvia
grep -q "^Copyright: " "$doc/copyright" 2>/dev/null || fail "share/doc/salvia/copyright is missing"
# The changelog's first entry is this version (dpkg-parsechangelog reads it as dpkg does).
version=$("$prefix/bin/salvia" --version)
entry=$(gzip -dc "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l- -S Version 2>/dev/null) ||
    fail "share/doc/salvia/changelog.Debian.gz is missing or no Debian changelog"
[[ $entry == "${version#salvia }-"* ]] || fail "the changelog's entry $entry is not $version"

[ "$failures" -eq 0 ] || exit 1
echo "installed $# programs, the demo directory, the network recipe and $pages man pages"
