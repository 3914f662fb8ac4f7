#!/usr/bin/env python3
"""A busy multi-node board: many real doors at once, beside as many bare poll() echo
processes (bench/door/poll_echo), each caller on a pty of its own.

  parked    every node waits at the main menu; the CPU all the doors use together, as a
            share of one core (CPU from /proc/PID/schedstat)
  memory    PSS, private (clean and dirty) and RSS per node from /proc/PID/smaps_rollup, and
            for one node where its resident pages are (the binary, each shared library,
            heap, stack)
  typing    some of the callers type at a name prompt (k, then Backspace, each at a steady
            rate) while the rest stay parked: the share of one core, and the CPU per key
            above the parked share
  hang-up   every caller's line closes at once; the time until the last process has ended

The doors are headless, as the nodes of a multi-node host run: no sysop's terminal each
(--console gives each one, an 80 x 25 pty drawn by ncursesw).

Usage: bench/door/nodes_bench.py BUILD_DIR [--nodes N] [--typing N] [--rate KEYS_PER_S]
       [--seconds S]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import door_harness


class EchoNode:
    """A poll_echo process on a pty of its own: the reference node."""

    def __init__(self, build, group):
        master, self.caller_slave = door_harness.raw_pty()
        self.process = subprocess.Popen(
            [os.path.join(build, "bench/door/poll_echo"), os.ttyname(self.caller_slave)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, start_new_session=True)
        self.caller = door_harness.Line(master, group=group)

    def to_prompt(self):
        pass


class DoorNode:
    def __init__(self, build, directory, number, group, console):
        self.door = door_harness.Door(build, directory, console=console,
                                      config=f"node{number}.cfg", group=group)
        self.process = self.door.process
        self.caller = self.door.caller
        self.caller_slave = self.door.caller_slave

    def to_prompt(self):
        at = self.caller.size()
        self.caller.send(b"d")
        self.caller.wait_for(b"Name  : ", at)


def cpu_share(nodes, seconds, during=None):
    """The CPU all nodes use in seconds, as a share of one core; during() runs meanwhile."""
    before = sum(door_harness.cpu_ns(n.process.pid) for n in nodes)
    began = time.perf_counter()
    if during is not None:
        during(began + seconds)
    else:
        time.sleep(seconds)
    elapsed = time.perf_counter() - began
    used = sum(door_harness.cpu_ns(n.process.pid) for n in nodes) - before
    return used / 1e9 / elapsed, used


def type_keys(typists, rate):
    """Returns a function that makes each typist type k, Backspace, k, ... at rate keys a
    second (all typists together, in turn) until a deadline; it returns the keys typed."""

    def during(deadline):
        typed = 0
        start = time.perf_counter()
        while True:
            due = start + typed / rate
            if due >= deadline:
                return typed
            now = time.perf_counter()
            if due > now:
                time.sleep(due - now)
            turn, typist = divmod(typed, len(typists))
            typists[typist].caller.send(b"k" if turn % 2 == 0 else b"\x08")
            typed += 1

    return during


def memory(nodes):
    """Average PSS, private and RSS per node in kB."""
    totals = {"Pss": [], "Private": [], "Rss": []}
    for node in nodes:
        fields = {}
        with open(f"/proc/{node.process.pid}/smaps_rollup") as rollup:
            for line in rollup:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1])
        totals["Pss"].append(fields["Pss"])
        totals["Private"].append(fields["Private_Clean"] + fields["Private_Dirty"])
        totals["Rss"].append(fields["Rss"])
    return {name: statistics.mean(values) for name, values in totals.items()}


def where_resident(pid):
    """Resident kB per mapping of one process: (name, rss, pss, private)."""
    regions = {}
    name = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            parts = line.split()
            if parts[0].endswith(":"):
                if name is not None and parts[0] in ("Rss:", "Pss:", "Private_Clean:",
                                                     "Private_Dirty:"):
                    region = regions.setdefault(name, [0, 0, 0])
                    value = int(parts[1])
                    if parts[0] == "Rss:":
                        region[0] += value
                    elif parts[0] == "Pss:":
                        region[1] += value
                    else:
                        region[2] += value
            else:
                path = parts[5] if len(parts) > 5 else "[anonymous]"
                name = os.path.basename(path) if path.startswith("/") else path
    ordered = sorted(regions.items(), key=lambda item: -item[1][0])
    return [(name, *values) for name, values in ordered if values[0] > 0]


def hang_up(nodes):
    """Closes every caller's line at once; seconds until the last process has ended."""
    began = time.perf_counter()
    for node in nodes:
        node.caller.close()
        os.close(node.caller_slave)
        console = getattr(getattr(node, "door", None), "console", None)
        if console is not None:
            console.close()
    for node in nodes:
        node.process.wait(timeout=60)
    return time.perf_counter() - began


def run_fleet(name, nodes, args):
    for node in nodes[:args.typing]:
        node.to_prompt()
    time.sleep(2.0)
    parked, _ = cpu_share(nodes, args.seconds)
    mem = memory(nodes)
    typists = nodes[:args.typing]
    keys = [0]

    def during(deadline):
        keys[0] = type_keys(typists, args.rate * len(typists))(deadline)

    busy, used = cpu_share(nodes, args.seconds, during)
    per_key = (busy - parked) * args.seconds / max(1, keys[0]) * 1e9
    residence = where_resident(nodes[0].process.pid)
    down = hang_up(nodes)
    print(f"{name}: parked {parked * 100:.2f} % of a core; typing {busy * 100:.2f} % "
          f"({keys[0]} keys by {len(typists)} callers in {args.seconds:.0f} s, "
          f"{per_key / 1000:.1f} us a key above parked); per node PSS {mem['Pss']:.0f} kB, "
          f"private {mem['Private']:.0f} kB, RSS {mem['Rss']:.0f} kB; all ended "
          f"{down * 1000:.0f} ms after the hang-up")
    return {"parked": parked, "busy": busy, "per_key": per_key, "down": down, **mem,
            "residence": residence}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--nodes", type=int, default=250)
    parser.add_argument("--typing", type=int, default=20)
    parser.add_argument("--rate", type=float, default=10.0, help="keys a second per typist")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--console", action="store_true",
                        help="give each door a sysop's terminal of its own (a pty, ncursesw)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    group = door_harness.LineGroup()
    with tempfile.TemporaryDirectory() as directory:
        door_harness.door_directory(build, directory)
        doors = [DoorNode(build, directory, n, group, args.console)
                 for n in range(1, args.nodes + 1)]
        for node in doors:
            node.door.to_main_menu()
        door = run_fleet(f"{args.nodes} doors", doors, args)
    echoes = [EchoNode(build, group) for _ in range(args.nodes)]
    time.sleep(1.0)
    echo = run_fleet(f"{args.nodes} poll() echoes", echoes, args)

    print("one door's resident pages (kB): " + ", ".join(
        f"{name} {rss} (PSS {pss}, private {private})"
        for name, rss, pss, private in door["residence"]))
    print(f"ratios, door / poll() echo: typing share {door['busy'] / echo['busy']:.2f}, "
          f"CPU a key {door['per_key'] / echo['per_key']:.2f}, "
          f"PSS {door['Pss'] / echo['Pss']:.2f}, private {door['Private'] / echo['Private']:.2f}, "
          f"hang-up {door['down'] / echo['down']:.2f}")


if __name__ == "__main__":
    sys.exit(main())
