"""Kills during the events: SIGKILL for a chosen board's tansy, crashmail or polling binkd
at a random moment of its run, as a crash or the out-of-memory killer would. Each kill
watches its board's event (the tree of its descendants) for the first process of its kind
(tansy: working in the board's door directory; crashmail: reading the board's prefs; binkd:
polling with the board's configuration), waits a random few milliseconds, and kills it by
its pid. One that never sees its process (the event ended first) is counted as missed.
"""

import os
import signal
import threading
import time

KINDS = ("tansy", "crashmail", "binkd")


def descendants(pid):
    """The processes below pid, from the kernel's lists of each task's children."""
    found = []
    waiting = [pid]
    while waiting:
        parent = waiting.pop()
        try:
            tasks = os.listdir(f"/proc/{parent}/task")
        except OSError:
            continue
        for task in tasks:
            for child in read(f"/proc/{parent}/task/{task}/children").split():
                found.append(int(child))
                waiting.append(int(child))
    return found


def read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError:
        return b""


def belongs(pid, kind, board):
    if read(f"/proc/{pid}/comm").strip() != kind.encode():
        return False
    arguments = read(f"/proc/{pid}/cmdline").split(b"\0")
    if kind == "tansy":
        try:
            return os.readlink(f"/proc/{pid}/cwd") == board.door
        except OSError:
            return False
    if kind == "crashmail":
        return board.crashmail_prefs.encode() in arguments
    return b"-p" in arguments and board.binkd_conf.encode() in arguments


class Kill(threading.Thread):
    def __init__(self, board, kind, event, rng):
        super().__init__(daemon=True)
        self.board = board
        self.kind = kind
        self.event = event
        # tansy and crashmail run for some milliseconds, a poll for a second or more.
        self.pause = rng.uniform(0, 0.005 if kind != "binkd" else 0.5)
        self.done = False

    def run(self):
        while self.event_running():
            for pid in descendants(self.event.process.pid):
                if read(f"/proc/{pid}/comm").strip() != self.kind.encode():
                    continue
                if belongs(pid, self.kind, self.board):
                    time.sleep(self.pause)
                    if read(f"/proc/{pid}/comm").strip() == self.kind.encode():
                        try:
                            os.kill(pid, signal.SIGKILL)
                            self.done = True
                            return
                        except ProcessLookupError:
                            pass
            time.sleep(0.001)

    def event_running(self):
        # The event is a child of the campaign and not reaped until the round ends, so its
        # /proc entry shows whether it still runs (a zombie is state Z).
        stat = read(f"/proc/{self.event.process.pid}/stat")
        return bool(stat) and stat.rsplit(b")", 1)[-1].split()[0] != b"Z"


def plan_kills(events, count, rng):
    """count kills on boards chosen at random among events, kinds taken in turn."""
    chosen = rng.sample(events, min(count, len(events)))
    kills = [Kill(event.board, KINDS[n % len(KINDS)], event, rng)
             for n, event in enumerate(chosen)]
    for kill in kills:
        kill.start()
    return kills

