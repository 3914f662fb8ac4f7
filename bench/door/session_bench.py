#!/usr/bin/env python3
"""Measures a real door session from the outside, with the caller on a pty and the sysop's
console on another (TERM=xterm-256color, 80 x 25, drawn by ncursesw):

  start    time from starting salvia to the disclaimer on the caller's screen, for a caller
           whose terminal answers the ANSI probe and for one that does not (the door's own
           2-second notice is part of both)
  idle     CPU time the door uses while it waits at the main menu (from /proc/PID/schedstat,
           in nanoseconds)
  echo     time from a key sent on the caller's line to its echo coming back, through the
           door's input loop, its output and the console view: median and 99th percentile,
           and the door's CPU per key, beside the same figures for a bare poll() echo
           process on a pty of its own (the reference: the least a key can cost)

Usage: bench/door/session_bench.py BUILD_DIR [--idle SECONDS] [--keys N]
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

import door_harness
import echo_reference


class Echoer:
    """One side of the echo measurement: a line to type on, how it echoes Backspace, and the
    CPU of the process behind it."""

    def __init__(self, line, cpu_ns, backspace_echo):
        self.line, self.cpu_ns, self.backspace_echo = line, cpu_ns, backspace_echo
        self.latencies = []
        self.cpu = 0

    def key(self, key, echo):
        mark = self.line.size()
        sent = time.perf_counter()
        before = self.cpu_ns()
        self.line.send(key)
        self.line.wait_for(echo, mark)
        if key == b"k":
            self.latencies.append(time.perf_counter() - sent)
        # Settle the process back into its wait before its CPU is read.
        time.sleep(0.001)
        self.cpu += self.cpu_ns() - before


def echo_figures(sides, keys):
    """Types k and Backspace keys times on each side in turn, so the door and the reference
    see the same machine; each side's latencies of the k echoes get sorted and its CPU per
    key is set."""
    for _ in range(keys):
        for side in sides:
            side.key(b"k", b"k")
            side.key(b"\x08", side.backspace_echo)
    for side in sides:
        side.latencies.sort()
        side.per_key = side.cpu / (2 * keys)


def report(name, latencies, per_key_ns):
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print(f"echo {name}: median {statistics.median(latencies) * 1000:.3f} ms, "
          f"p99 {p99 * 1000:.3f} ms over {len(latencies)} keys; "
          f"{per_key_ns / 1000:.1f} us of CPU per key")
    return p99


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--idle", type=float, default=20.0)
    parser.add_argument("--keys", type=int, default=500)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    for answer in (True, False):
        with tempfile.TemporaryDirectory() as directory:
            door_harness.door_directory(build, directory)
            door = door_harness.Door(build, directory, answer_probe=answer)
            door.caller.wait_for(b"ENTERTAINMENT PURPOSES ONLY")
            kind = "answers" if answer else "does not answer"
            print(f"start: {time.monotonic() - door.began:.3f} s to the disclaimer "
                  f"(terminal {kind} the probe)")
            if not answer:
                door.stop()
                continue

            door.to_main_menu()
            time.sleep(1.0)
            before = door.cpu_ns()
            time.sleep(args.idle)
            used = door.cpu_ns() - before
            print(f"idle: {used / 1e9:.6f} s of CPU in {args.idle:.0f} s at the main menu")

            door.caller.send(b"d")
            door.caller.wait_for(b"Name  : ")
            time.sleep(0.2)
            with echo_reference.EchoProcess(build) as reference:
                through = Echoer(door.caller, door.cpu_ns, b"\x08 \x08")
                bare = Echoer(reference.line, reference.cpu_ns, b"\x08")
                echo_figures([through, bare], args.keys)
            door.stop()
    door_p99 = report("through the door", through.latencies, through.per_key)
    reference_p99 = report("bare poll() echo", bare.latencies, bare.per_key)
    print(f"ratio: the door's CPU per key is {through.per_key / bare.per_key:.2f}x the poll() "
          f"echo's; its p99 echo {door_p99 / reference_p99:.2f}x")


if __name__ == "__main__":
    sys.exit(main())
