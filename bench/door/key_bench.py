#!/usr/bin/env python3
"""The CPU a keystroke costs the door, headless and with the sysop's console, beside the bare
poll() echo (bench/door/poll_echo), all three measured in the same run.

Three processes run side by side: a headless door (as the nodes of a multi-node host run), a
door whose sysop's console is an 80 x 25 ncursesw view on a pty of its own (TERM=xterm-256color,
read as fast as it is written), and poll_echo on a pty of its own. Each door waits at the search
prompt ("d" at the main menu). The bench types k and Backspace in rounds: in each round every
process in turn gets --keys keys, each key sent and its echo awaited before the next, so all three
see the same machine at nearly the same time. A process's CPU for the round (from
/proc/PID/schedstat, in nanoseconds) over its keys is its CPU a key; each round gives each door a
ratio against poll_echo's figure of the same round, and the median of the rounds is reported.

With --baseline OTHER_BUILD, OTHER_BUILD's doors (an earlier version, say) type in the same
rounds too, so before and after are measured side by side.

Usage: bench/door/key_bench.py BUILD_DIR [--rounds N] [--keys N] [--baseline OTHER_BUILD]
Only the Python standard library is used.
"""

import argparse
import contextlib
import os
import statistics
import sys
import tempfile
import time

import door_harness
import echo_reference


class Typist:
    """Types on one line and reads the CPU of the process behind it."""

    def __init__(self, name, line, cpu_ns, backspace_echo):
        self.name, self.line, self.cpu_ns, self.backspace_echo = name, line, cpu_ns, backspace_echo
        self.per_key = []  # ns a key, one figure a round

    def round(self, keys):
        at = self.line.size()
        before = self.cpu_ns()
        for i in range(keys):
            key, echo = (b"k", b"k") if i % 2 == 0 else (b"\x08", self.backspace_echo)
            self.line.send(key)
            at = self.line.wait_for(echo, at)
        # Let the process settle into its wait before its CPU is read.
        time.sleep(0.002)
        self.per_key.append((self.cpu_ns() - before) / keys)


def door_at_prompt(build, directory, console):
    door_harness.door_directory(build, directory)
    door = door_harness.Door(build, directory, console=console)
    door.to_main_menu()
    at = door.caller.size()
    door.caller.send(b"d")
    door.caller.wait_for(b"Name  : ", at)
    return door


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--keys", type=int, default=400, help="keys a process gets each round")
    parser.add_argument("--baseline", help="another build whose doors type in the same rounds")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    builds = [("", build)]
    if args.baseline:
        builds.append((" (baseline)", os.path.abspath(args.baseline)))

    with contextlib.ExitStack() as stack:
        echo = stack.enter_context(echo_reference.EchoProcess(build))
        typists = [Typist("poll_echo", echo.line, echo.cpu_ns, b"\x08")]
        doors = []
        for label, door_build in builds:
            for name, console in (("door, headless", False), ("door, 1 console", True)):
                directory = stack.enter_context(tempfile.TemporaryDirectory())
                door = door_at_prompt(door_build, directory, console=console)
                doors.append(door)
                typists.append(Typist(name + label, door.caller, door.cpu_ns, b"\x08 \x08"))
        time.sleep(0.5)
        for _ in range(args.rounds):
            for typist in typists:
                typist.round(args.keys)
        for door in doors:
            door.stop()

    reference = typists[0].per_key
    print(f"{args.rounds} rounds of {args.keys} keys; CPU a key, median of the rounds "
          f"(lowest, highest):")
    for typist in typists:
        figures = typist.per_key
        text = (f"  {typist.name}: {statistics.median(figures) / 1000:.1f} us "
                f"({min(figures) / 1000:.1f}, {max(figures) / 1000:.1f})")
        if typist is not typists[0]:
            ratios = [mine / theirs for mine, theirs in zip(figures, reference)]
            text += (f"; {statistics.median(ratios):.2f} x poll_echo "
                     f"({min(ratios):.2f}, {max(ratios):.2f})")
        print(text)


if __name__ == "__main__":
    sys.exit(main())
