#!/usr/bin/env python3
"""Measures a real door session from the outside, with the caller on a pty and the sysop's
console on another (TERM=xterm-256color, 80 x 25, drawn by ncursesw):

  start    time from starting salvia to the disclaimer on the caller's screen, for a caller
           whose terminal answers the ANSI probe and for one that does not (the door's own
           2-second notice is part of both)
  idle     CPU time the door uses while it waits at the main menu for 20 seconds
  echo     time from a key sent on the caller's line to its echo coming back, through the
           door's input loop, its output and the console view: median and 99th percentile

Usage: bench/door/session_bench.py BUILD_DIR [--idle SECONDS] [--keys N]
Only the Python standard library is used.
"""

import argparse
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def door_sys(port):
    lines = [""] * 52
    lines[0], lines[1], lines[3], lines[4], lines[5] = port, "38400", "1", "38400", "Y"
    lines[9], lines[14], lines[15], lines[18], lines[19] = "BENCH CALLER", "10", "1", "60", "GR"
    lines[32], lines[33] = "/bbs", "/bbs/gen"
    return "".join(line + "\r\n" for line in lines)


class Line:
    """The test's end of a pty; a thread keeps reading it."""

    def __init__(self, fd, answer_probe=False):
        self.fd = fd
        self.data = bytearray()
        self.lock = threading.Condition()
        self.answer_probe = answer_probe
        self.alive = True
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while self.alive:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            with self.lock:
                self.data += chunk
                if self.answer_probe and b"\x1b[6n" in chunk:
                    os.write(self.fd, b"\x1b[1;1R")
                self.lock.notify_all()
        with self.lock:
            self.alive = False
            self.lock.notify_all()

    def wait_for(self, needle, start=0, timeout=15.0):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                at = self.data.find(needle, start)
                if at >= 0:
                    return at + len(needle)
                left = deadline - time.monotonic()
                if left <= 0 or not self.alive:
                    raise TimeoutError(f"no {needle!r} after {timeout} s")
                self.lock.wait(left)

    def size(self):
        with self.lock:
            return len(self.data)

    def send(self, data):
        os.write(self.fd, data)


def raw_pty():
    master, slave = pty.openpty()
    tty.setraw(slave)
    return master, slave


def start_door(build, directory, answer_probe):
    caller_master, caller_slave = raw_pty()
    caller_name = os.ttyname(caller_slave)
    with open(os.path.join(directory, "door.cfg"), "w", newline="") as cfg:
        cfg.write(f"DOOR.SYS\r\nBench Board\r\nJane\r\nDoe\r\n1\r\n1\r\nCOM1={caller_name}\r\n")
    with open(os.path.join(directory, "DOOR.SYS"), "w", newline="") as drop:
        drop.write(door_sys("COM1:"))
    console_master, console_slave = pty.openpty()
    termios.tcsetwinsize(console_slave, (25, 80))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    began = time.monotonic()
    process = subprocess.Popen([os.path.join(build, "src/door/salvia"), "door.cfg"], cwd=directory,
                               stdin=console_slave, stdout=console_slave, stderr=console_slave,
                               env=env, start_new_session=True)
    os.close(console_slave)
    console = Line(console_master)
    caller = Line(caller_master, answer_probe)
    return process, caller, console, caller_slave, began


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--idle", type=float, default=20.0)
    parser.add_argument("--keys", type=int, default=500)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    for answer in (True, False):
        with tempfile.TemporaryDirectory() as directory:
            shutil.copytree(os.path.join(TOP, "demo"), directory, dirs_exist_ok=True)
            shutil.copy(os.path.join(build, "demo", "salvia.dat"), directory)
            process, caller, console, caller_slave, began = start_door(build, directory, answer)
            caller.wait_for(b"ENTERTAINMENT PURPOSES ONLY")
            kind = "answers" if answer else "does not answer"
            print(f"start: {time.monotonic() - began:.3f} s to the disclaimer (terminal {kind} the probe)")
            if not answer:
                process.kill()
                process.wait()
                os.close(caller_slave)
                continue

            at = caller.wait_for(b"Press (")
            caller.send(b"\r")
            at = caller.wait_for(b"Press (", at)
            caller.send(b"\r")
            at = caller.wait_for(b"Your choice:", at)
            time.sleep(1.0)
            before = cpu_seconds(process.pid)
            time.sleep(args.idle)
            used = cpu_seconds(process.pid) - before
            print(f"idle: {used:.3f} s of CPU in {args.idle:.0f} s at the main menu")

            caller.send(b"d")
            at = caller.wait_for(b"Name  : ")
            time.sleep(0.2)
            latencies = []
            for i in range(args.keys):
                mark = caller.size()
                sent = time.perf_counter()
                caller.send(b"k")
                caller.wait_for(b"k\x1b[0m", mark)
                latencies.append(time.perf_counter() - sent)
                mark = caller.size()
                caller.send(b"\x08")
                caller.wait_for(b"\x08 \x08", mark)
            latencies.sort()
            p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
            print(f"echo: median {statistics.median(latencies) * 1000:.3f} ms, "
                  f"p99 {p99 * 1000:.3f} ms over {len(latencies)} keys")
            process.kill()
            process.wait()
            os.close(caller_slave)


if __name__ == "__main__":
    sys.exit(main())
