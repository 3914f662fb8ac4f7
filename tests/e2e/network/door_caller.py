#!/usr/bin/env python3
"""A caller at the door, for the two-board test: starts salvia for a DOOR.SYS caller on a
pty (named by the COM1 setting), answers the ANSI probe as a terminal does, and either
sends a network query or looks at the replies shown before the main menu.

  door_caller.py query   SALVIA DOOR_DIR "Caller Name" WORD   prints the query file's name
  door_caller.py replies SALVIA DOOR_DIR "Caller Name"        prints each reply's ILLNESS line

Only the Python standard library is used.
"""

import os
import pty
import re
import shutil
import subprocess
import sys
import threading
import time
import tty

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


class Caller:
    def __init__(self, fd):
        self.fd = fd
        self.data = bytearray()
        self.cond = threading.Condition()
        self.alive = True
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                chunk = b""
            with self.cond:
                if not chunk:
                    self.alive = False
                    self.cond.notify_all()
                    return
                self.data += chunk
                if b"\x1b[6n" in chunk:
                    os.write(self.fd, b"\x1b[1;1R")
                self.cond.notify_all()

    def wait_for(self, needle, start=0, timeout=20.0):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                at = self.data.find(needle, start)
                if at >= 0:
                    return at + len(needle)
                left = deadline - time.monotonic()
                if left <= 0 or not self.alive:
                    sys.exit(f"door_caller: no {needle!r} on the caller's screen; got {bytes(self.data[-400:])!r}")
                self.cond.wait(left)

    def wait_for_any(self, needles, start=0, timeout=20.0):
        """The first of needles to appear from start on: (needle, where it begins)."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                found = [(self.data.find(n, start), n) for n in needles]
                found = [(at, n) for at, n in found if at >= 0]
                if found:
                    at, needle = min(found)
                    return needle, at
                left = deadline - time.monotonic()
                if left <= 0 or not self.alive:
                    sys.exit(f"door_caller: none of {needles!r} on the caller's screen")
                self.cond.wait(left)

    def send(self, data):
        os.write(self.fd, data)


def door_sys(name):
    lines = [""] * 52
    lines[0], lines[1], lines[3], lines[4], lines[5] = "COM1:", "38400", "1", "38400", "Y"
    lines[9], lines[14], lines[15], lines[18], lines[19] = name, "10", "1", "60", "GR"
    lines[32], lines[33] = "/bbs", "/bbs/gen"
    return "".join(line + "\r\n" for line in lines)


def start(salvia, directory, name):
    for screen in ("slv.ans", "slv.asc", "main.ans", "main.asc"):
        if not os.path.exists(os.path.join(directory, screen)):
            shutil.copy(os.path.join(TOP, "demo", screen), directory)
    master, slave = pty.openpty()
    tty.setraw(slave)
    with open(os.path.join(directory, "door.cfg"), "w", newline="") as cfg:
        cfg.write(f"DOOR.SYS\r\nTest Board\r\nJane\r\nDoe\r\n1\r\n1\r\nCOM1={os.ttyname(slave)}\r\n")
    with open(os.path.join(directory, "DOOR.SYS"), "w", newline="") as drop:
        drop.write(door_sys(name))
    door = subprocess.Popen([salvia, "door.cfg"], cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    caller = Caller(master)
    at = caller.wait_for(b"Press (")
    caller.send(b"\r")
    at = caller.wait_for(b"Press (", at)
    caller.send(b"\r")
    return door, caller, at, slave


def finish(door, caller, at, slave):
    caller.send(b"Q")
    caller.wait_for(b"Thank you for using", at)
    if door.wait(timeout=20) != 0:
        sys.exit("door_caller: the door did not end with exit code 0")
    os.close(slave)


def main():
    mode, salvia, directory, name = sys.argv[1:5]
    door, caller, at, slave = start(salvia, directory, name)
    if mode == "query":
        at = caller.wait_for(b"Your choice:", at)
        caller.send(b"F")
        at = caller.wait_for(b"SEARCHWORD > ", at)
        caller.send(sys.argv[5].encode() + b"\r")
        sent = caller.wait_for(b" Sent.", at)
        match = re.search(rb"([0-9A-Z]{8}\.SLV) Sent\.", bytes(caller.data[at:sent]))
        if not match:
            sys.exit("door_caller: no query name on the screen")
        print(match.group(1).decode())
        at = caller.wait_for(b"Press (", sent)
        caller.send(b"\r")
        at = caller.wait_for(b"Your choice:", at)
    else:
        # Every reply shown ends at its pause; the main menu follows the last one.
        while True:
            needle, where = caller.wait_for_any([b"Press (", b"Your choice:"], at)
            if needle == b"Your choice:":
                at = where
                break
            for line in re.findall(rb"ILLNESS: [^\x00\r\n]*", bytes(caller.data[at:where])):
                print(line.decode("cp437").rstrip())
            caller.send(b"\r")
            at = where + len(needle)
    finish(door, caller, at, slave)


if __name__ == "__main__":
    main()
