#!/usr/bin/env python3
"""Finding a journal title through the real door, beside grep finding the same title line.

The journal has 100,000 lines: 5,000 titled entries of 20 lines. The caller reads the whole
index (313 pages), selects, and names the last title; the time from the caller's Enter to the
entry's first text line on the caller's pty is the figure. Also timed: the same title named
from the reader's menu ("2"), where no index was read first. The reference is
grep -m1 -x -F for the title line over the same file, started and finished in the same run.
Medians over the runs.

Usage: bench/door/library_bench.py BUILD_DIR [--runs N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import door_harness

TITLES = 5000
LINES_PER_ENTRY = 20


def journal():
    lines = []
    for n in range(1, TITLES + 1):
        lines.append(f"@TITLE {n:05d}")
        lines.extend(f"Text line {i} of entry {n:05d}, as long as a line of an article is."
                     for i in range(1, LINES_PER_ENTRY - 1))
        lines.append("!")
    return "".join(line + "\r\n" for line in lines).encode()


def grep_seconds(path, title):
    began = time.perf_counter()
    found = subprocess.run(["grep", "-m1", "-x", "-F", f"@{title}\r", path],
                           stdout=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - began
    if found != 0:
        raise RuntimeError("grep did not find the title")
    return seconds


def name_title(door, title, at):
    """Types the title at the name prompt; returns seconds from Enter to its first text line."""
    at = door.caller.wait_for(b"to Quit : ", at)
    door.caller.send(title.encode())
    time.sleep(0.1)  # the echo, key by key
    sent = time.perf_counter()
    door.caller.send(b"\r")
    first_line = f"Text line 1 of entry {title[-5:]}".encode()
    end = door.caller.wait_for(first_line, at, timeout=60)
    return door.caller.arrival_of(end - 1) - sent, end


def leave_entry(door, at):
    """Presses Enter through the entry's screens back to the main menu."""
    while True:
        at = door.caller.wait_for(b"Press (", at)
        door.caller.send(b"\r")
        try:
            return door.caller.wait_for(b"Your choice:", at, timeout=0.5)
        except TimeoutError:
            continue


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    title = f"TITLE {TITLES:05d}"
    after_index, from_menu, grep = [], [], []
    with tempfile.TemporaryDirectory() as directory:
        door_harness.door_directory(build, directory)
        path = os.path.join(directory, "slv.jnl")
        with open(path, "wb") as f:
            f.write(journal())
        door = door_harness.Door(build, directory, console=False)
        at = door.to_main_menu()
        for _ in range(args.runs):
            # The whole index, then S and the last title.
            door.caller.send(b"e")
            at = door.caller.wait_for(b"Quit to Main Menu", at)
            door.caller.send(b"1")
            for _ in range((TITLES - 1) // 16):
                at = door.caller.wait_for(b"]uit : ", at, timeout=60)
                door.caller.send(b"m")
            at = door.caller.wait_for(b"]uit : ", at, timeout=60)
            door.caller.send(b"s")
            seconds, at = name_title(door, title, at)
            after_index.append(seconds)
            at = leave_entry(door, at)
            # From the menu, with no index read first.
            door.caller.send(b"e")
            at = door.caller.wait_for(b"Quit to Main Menu", at)
            door.caller.send(b"2")
            seconds, at = name_title(door, title, at)
            from_menu.append(seconds)
            at = leave_entry(door, at)
            grep.append(grep_seconds(path, title))
        door.stop()
    reference = statistics.median(grep)
    for name, figures in (("after the index", after_index), ("from the menu", from_menu)):
        median = statistics.median(figures)
        print(f"title {TITLES} of {TITLES} ({TITLES * LINES_PER_ENTRY} lines), {name}: "
              f"{median * 1000:.2f} ms; grep {reference * 1000:.2f} ms; "
              f"ratio {median / reference:.2f} (medians of {args.runs})")


if __name__ == "__main__":
    sys.exit(main())
