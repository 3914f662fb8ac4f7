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

The doors and the echoes are all running at once, and their typists take turns key by key
(door, echo, door, echo ...) in every round, so both kinds see the machine as it is at the
same moment: each round gives a ratio, and the median of the rounds is reported with the
lowest and highest. The hang-ups are measured one kind after the other.

The doors are headless, as the nodes of a multi-node host run: no sysop's terminal each
(--console gives each one, an 80 x 25 pty drawn by ncursesw).

Usage: bench/door/nodes_bench.py BUILD_DIR [--nodes N] [--typing N] [--rate KEYS_PER_S]
       [--seconds S] [--rounds N] [--console] [--baseline OTHER_BUILD]

With --baseline, OTHER_BUILD's doors (an earlier version, say) run and type in the same rounds
too, so before and after are measured side by side.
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


def cpu_ns_of(nodes):
    return sum(door_harness.cpu_ns(n.process.pid) for n in nodes)


def cpu_shares(fleets, seconds, during=None):
    """The CPU each fleet uses in seconds, as a share of one core; during() runs meanwhile."""
    before = [cpu_ns_of(nodes) for nodes in fleets]
    began = time.perf_counter()
    if during is not None:
        during(began + seconds)
    else:
        time.sleep(seconds)
    elapsed = time.perf_counter() - began
    return [(cpu_ns_of(nodes) - b) / 1e9 / elapsed for nodes, b in zip(fleets, before)]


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


def spread(values):
    return statistics.median(values), min(values), max(values)


def door_fleet(build, directory, args, group):
    door_harness.door_directory(build, directory)
    doors = [DoorNode(build, directory, n, group, args.console) for n in range(1, args.nodes + 1)]
    for node in doors:
        node.door.to_main_menu()
    return doors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--nodes", type=int, default=250)
    parser.add_argument("--typing", type=int, default=20)
    parser.add_argument("--rate", type=float, default=10.0, help="keys a second per typist")
    # A whole cycle of a parked door's watches: its status refresh comes at seconds 0 and 30
    # of every minute and its time limit's look at second 0, so a window of a minute holds
    # each once, and shorter windows would differ by what they catch.
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--rounds", type=int, default=3, help="typing rounds")
    parser.add_argument("--console", action="store_true",
                        help="give each door a sysop's terminal of its own (a pty, ncursesw)")
    parser.add_argument("--baseline", help="another build whose doors run and type beside")
    args = parser.parse_args()
    builds = [os.path.abspath(args.build)]
    if args.baseline:
        builds.append(os.path.abspath(args.baseline))
    names = [f"{args.nodes} doors"] + ([f"{args.nodes} doors (baseline)"] if args.baseline else [])
    names.append(f"{args.nodes} poll() echoes")

    group = door_harness.LineGroup()
    with tempfile.TemporaryDirectory() as directory:
        fleets = []
        for k, build in enumerate(builds):
            folder = os.path.join(directory, str(k))
            os.makedirs(folder)
            fleets.append(door_fleet(build, folder, args, group))
        fleets.append([EchoNode(builds[0], group) for _ in range(args.nodes)])
        for doors in fleets[:-1]:
            for node in doors[:args.typing]:
                node.to_prompt()
        time.sleep(2.0)
        parked = cpu_shares(fleets, args.seconds)
        mems = [memory(nodes) for nodes in fleets]
        typists = [fleet[i] for i in range(args.typing) for fleet in fleets]
        shares, per_keys = [], []
        for _ in range(args.rounds):
            keys = [0]

            def during(deadline):
                keys[0] = type_keys(typists, args.rate * len(typists))(deadline)

            busy = cpu_shares(fleets, args.seconds, during)
            per_kind = keys[0] / len(fleets)
            per_key = [(b - p) * args.seconds / max(1, per_kind) * 1e9 for b, p in zip(busy, parked)]
            shares.append(busy)
            per_keys.append(per_key)
            print("round: " + "; ".join(
                f"{name} {b * 100:.2f} % of a core, {k / 1000:.1f} us a key above parked"
                for name, b, k in zip(names, busy, per_key)), flush=True)
        residence = where_resident(fleets[0][0].process.pid)
        downs = [hang_up(nodes) for nodes in fleets]

    for k, name in enumerate(names):
        share = spread([busy[k] * 100 for busy in shares])
        key = spread([per_key[k] / 1000 for per_key in per_keys])
        mem = mems[k]
        print(f"{name}: parked {parked[k] * 100:.2f} % of a core; typing {share[0]:.2f} % "
              f"({share[1]:.2f}-{share[2]:.2f}; {args.typing} callers at {args.rate:.0f} keys a "
              f"second, {args.rounds} rounds of {args.seconds:.0f} s), {key[0]:.1f} us a key "
              f"above parked; per node PSS {mem['Pss']:.0f} kB, private {mem['Private']:.0f} kB, "
              f"RSS {mem['Rss']:.0f} kB; all ended {downs[k] * 1000:.0f} ms after the hang-up")
    print("one door's resident pages (kB): " + ", ".join(
        f"{name} {rss} (PSS {pss}, private {private})"
        for name, rss, pss, private in residence))
    echo = len(fleets) - 1
    for k, name in enumerate(names[:-1]):
        share_ratio = spread([busy[k] / busy[echo] for busy in shares])
        key_ratio = spread([per_key[k] / per_key[echo] for per_key in per_keys])
        print(f"ratios, {name} / poll() echo, median of the rounds (lowest, highest): typing "
              f"share {share_ratio[0]:.2f} ({share_ratio[1]:.2f}, {share_ratio[2]:.2f}), CPU a "
              f"key {key_ratio[0]:.2f} ({key_ratio[1]:.2f}, {key_ratio[2]:.2f}), "
              f"PSS {mems[k]['Pss'] / mems[echo]['Pss']:.2f}, "
              f"private {mems[k]['Private'] / mems[echo]['Private']:.2f}, "
              f"hang-up {downs[k] / downs[echo]:.2f}")


if __name__ == "__main__":
    sys.exit(main())
