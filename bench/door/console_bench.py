#!/usr/bin/env python3
"""Measures what attached salvia-console viewers cost a caller, and how far behind they are.

The door runs as under a Linux BBS host, with no console of its own (its standard input
and output are /dev/null); the caller is on a raw pty named by COM1; the viewers run
salvia-console on ptys of their own (80 x 26, TERM=xterm-256color), read as fast as they
write.

  echo     time from a key sent on the caller's line to its echo coming back, at the search
           prompt ("d" at the main menu), with 0, 1 and 4 viewers attached: median and 99th
           percentile, and the p99 as a ratio against the reference
  lag      time from the caller's key to the echoed character arriving on a viewer's
           terminal (with 4 viewers, on the slowest of them for each key)
  reference  a bare poll() echo loop (BUILD_DIR/bench/door/poll_echo) on the same kind of
           pty, measured in the same run by the same code

Usage: bench/door/console_bench.py BUILD_DIR [--keys N] [--viewers 0,1,4]
Only the Python standard library is used.
"""

import argparse
import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import TOP, Line, door_sys, raw_pty  # noqa: E402


class TimedLine(Line):
    """A Line that answers when a needle arrived."""

    def arrival(self, needle, start, timeout=15.0):
        """When the first needle at or after start arrived."""
        return self.arrival_of(self.wait_for(needle, start, timeout) - 1)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))]


def summary(name, values, reference=None):
    p99 = percentile(values, 0.99)
    text = (f"{name}: median {statistics.median(values) * 1000:.3f} ms, "
            f"p99 {p99 * 1000:.3f} ms over {len(values)} keys")
    if reference:
        text += f" ({p99 / reference:.2f} x the reference's p99)"
    print(text, flush=True)
    return p99


def reference_echo(build, keys):
    master, slave = raw_pty()
    process = subprocess.Popen([os.path.join(build, "bench/door/poll_echo"), os.ttyname(slave)])
    line = TimedLine(master)
    time.sleep(0.2)
    latencies = []
    for _ in range(keys):
        mark = line.size()
        sent = time.perf_counter()
        line.send(b"k")
        latencies.append(line.arrival(b"k", mark) - sent)
    process.kill()
    process.wait()
    os.close(slave)
    return latencies


def start_viewer(build, run):
    master, slave = pty.openpty()
    termios.tcsetwinsize(slave, (26, 80))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    process = subprocess.Popen([os.path.join(build, "src/tools/console/salvia-console"),
                                "--run-dir", run, "1"],
                               stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True)
    os.close(slave)
    viewer = TimedLine(master)
    try:
        viewer.wait_for(b"Node 1: ")
    except TimeoutError:
        sys.exit(f"salvia-console did not attach: {bytes(viewer.data[-300:])!r}")
    return process, viewer


def measure(caller, viewers, keys):
    """Echo times on the caller's line, and the lag to the slowest viewer, for each key.

    Each key is typed and taken back. The letters alternate, so that a viewer which draws
    the blank and the next key at once (it draws the state it has, not each step) still
    draws a new letter; none of them occurs in the escape sequences ncurses sends."""
    echoes, lags = [], []
    for i in range(keys):
        key = b"kw"[i % 2:i % 2 + 1]
        mark = caller.size()
        marks = [viewer.size() for viewer in viewers]
        sent = time.perf_counter()
        caller.send(key)
        echoes.append(caller.arrival(key + b"\x1b[0m", mark) - sent)
        if viewers:
            lags.append(max(v.arrival(key, m) for v, m in zip(viewers, marks)) - sent)
        mark = caller.size()
        caller.send(b"\x08")
        caller.wait_for(b"\x08 \x08", mark)
    return echoes, lags


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--keys", type=int, default=1000)
    parser.add_argument("--viewers", default="0,1,4")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    counts = [int(n) for n in args.viewers.split(",")]

    reference = summary("reference, bare poll() echo", reference_echo(build, args.keys))

    with tempfile.TemporaryDirectory() as directory:
        shutil.copytree(os.path.join(TOP, "demo"), directory, dirs_exist_ok=True)
        shutil.copy(os.path.join(build, "demo", "salvia.dat"), directory)
        run = os.path.join(directory, "run")
        caller_master, caller_slave = raw_pty()
        with open(os.path.join(directory, "door.cfg"), "w", newline="") as cfg:
            cfg.write(f"DOOR.SYS\r\nBench Board\r\nJane\r\nDoe\r\n1\r\n1\r\n"
                      f"COM1={os.ttyname(caller_slave)}\r\nRUN_DIR={run}\r\n")
        with open(os.path.join(directory, "DOOR.SYS"), "w", newline="") as drop:
            drop.write(door_sys("COM1:"))
        with open(os.devnull, "r+b") as null:
            door = subprocess.Popen([os.path.join(build, "src/door/salvia"), "door.cfg"],
                                    cwd=directory, stdin=null, stdout=null, stderr=null,
                                    start_new_session=True)
        caller = TimedLine(caller_master, answer_probe=True)
        at = caller.wait_for(b"Press (")
        caller.send(b"\r")
        at = caller.wait_for(b"Press (", at)
        caller.send(b"\r")
        at = caller.wait_for(b"Your choice:", at)
        caller.send(b"d")
        caller.wait_for(b"Name  : ", at)
        time.sleep(0.2)

        for count in counts:
            viewers = [start_viewer(build, run) for _ in range(count)]
            time.sleep(0.2)
            echoes, lags = measure(caller, [v for _, v in viewers], args.keys)
            label = f"{count} viewer" + ("" if count == 1 else "s")
            summary(f"echo, {label}", echoes, reference)
            if lags:
                which = "the viewer" if count == 1 else f"the slowest of {count} viewers"
                summary(f"lag to {which}", lags, reference)
            for process, viewer in viewers:
                process.kill()
                process.wait()
                viewer.alive = False
        door.kill()
        door.wait()
        os.close(caller_slave)


if __name__ == "__main__":
    sys.exit(main())
