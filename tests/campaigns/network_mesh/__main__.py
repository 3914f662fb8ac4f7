"""The network campaign: N boards, each in its own network namespace on a simulated internet
(links with delay and jitter through wirefilters), full mesh, every board built from the
shipped binkd and crashmail fragments and driven by the shipped mail-event, all on the
machine's one clock, every event of a round started in the same second.

    round 1        callers ask; random kills of tansy, crashmail and binkd during the events
    round 2        a fifth of the boards cut off (nftables in their namespaces), one other
                   board down (its binkd stopped, its event skipped); callers ask; kills
    round 3        the partition healed, the board back; callers ask; kills
    quiet rounds   events only, until every answer is in, then until nothing is left over

Checked: every query answered by every member exactly once (lost 0, duplicates 0, no reply
to a caller who did not ask), the answers the partition and the board that was down kept
back arrive afterwards, and no file is left over (inbound, spool, outbound, temporaries,
unsent messages) once the network is quiet. Measured: the time from a caller's query to the
last of its answers shown, and the CPU and disk writes of each board's event.

Usage: python3 tests/campaigns/network_mesh --tansy TANSY --tool BOARD_TOOL
           [--boards N | --table [--sizes 10,25,50,100]] [--askers K] [--kills K]
           [--delay MS+JITTER] [--seed S] [--share DIR] [--keep]
Exits 0 when every check held, 1 when one failed, 77 (skipped) when this machine cannot
make network namespaces, saying why. Needs root, iproute2, nftables, vde2, binkd, crashmail.
"""

import argparse
import os
import random
import shutil
import signal
import sys
import tempfile
import time
from dataclasses import dataclass

from board import Board, leftovers
from cleanup import Manifest, clean, start_guard
from events import finish_round, start_round
from faults import plan_kills
from internet import Internet, namespaces_possible
from ledger import Ledger, summary

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


@dataclass
class Programs:
    tansy: str
    tool: str
    binkd: str
    mail_event: str
    share: str


class Campaign:
    def __init__(self, size, args, programs, rng):
        self.size = size
        self.args = args
        self.programs = programs
        self.rng = rng
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="mesh-", dir=args.folder))
        self.manifest = Manifest(self.root)
        self.ledger = Ledger()
        self.boards = []
        self.events = []
        self.kills = []
        self.spreads = []
        self.failed_events = 0
        self.left = 0
        self.rounds = 0
        self.problems = []

    def log(self, text):
        print(f"[{self.size} boards] {text}", flush=True)

    def build(self):
        self.internet = Internet(self.root, self.manifest, self.args.delay)
        self.internet.start_hub(self.size + 4)
        self.boards = [Board(i, self.root, self.internet, self.programs)
                       for i in range(1, self.size + 1)]
        for board in self.boards:
            self.internet.add_host(board.index)
            board.build(self.programs.share, [b for b in self.boards if b is not board],
                        self.args.timeout)
        for board in self.boards:
            board.serve(self.manifest)
        for board in self.boards:
            board.wait_listening()

    def run_round(self, boards, kills):
        """One round: the events of boards, kills during them, then every caller is shown
        the replies that arrived."""
        self.rounds += 1
        events = start_round(boards, self.programs, self.rounds, self.manifest, self.root)
        killers = plan_kills(events, kills, self.rng)
        events, spread = finish_round(events)
        self.spreads.append(spread)
        for killer in killers:
            killer.join()
        self.events += events
        self.kills += killers
        failed = [event for event in events if event.status != 0]
        self.failed_events += len(failed)
        for board in self.boards:
            self.ledger.show(board, self.rounds)
        for board in boards:
            if not board.server_alive():
                self.problems.append(f"round {self.rounds}: binkd server of board "
                                     f"{board.index} died")
        self.log(f"round {self.rounds}: {len(events)} events started within {spread:.2f} s, "
                 f"{len(failed)} ended non-zero, {sum(k.done for k in killers)} of "
                 f"{len(killers)} kills made; {len(self.ledger.missing())} answers missing")

    def ask(self, candidates, held_of=lambda board, members: frozenset()):
        count = min(self.args.askers or self.size, len(candidates))
        for board in self.rng.sample(candidates, count):
            members = [b.index for b in self.boards if b is not board]
            self.ledger.ask(board, members, self.rounds + 1, time.time(),
                            held_of(board, members))

    def play(self):
        everyone = self.boards
        # Round 1: a healthy network.
        self.ask(everyone)
        self.run_round(everyone, self.args.kills)
        # Round 2: a fifth cut off, one other board down.
        cut = self.rng.sample(everyone, max(1, self.size // 5))
        down = self.rng.choice([b for b in everyone if b not in cut])
        inside = {b.index for b in cut}
        self.internet.partition(sorted(inside))
        down.stop_server()
        self.log(f"boards {sorted(inside)} cut off, board {down.index} down")

        def held(board, members):
            side = board.index in inside
            return frozenset(m for m in members if (m in inside) != side or m == down.index)

        up = [b for b in everyone if b is not down]
        self.ask(up, held)
        self.run_round(up, self.args.kills)
        # Round 3: healed.
        self.internet.heal()
        down.serve(self.manifest)
        down.wait_listening()
        self.ask(everyone)
        self.run_round(everyone, self.args.kills)
        # Quiet rounds: until every answer is in, then until nothing is left over.
        for _ in range(self.args.quiet):
            if not self.ledger.missing():
                break
            self.run_round(everyone, 0)
        left = []
        for _ in range(3):
            self.run_round(everyone, 0)
            left = [path for board in everyone for path in leftovers(board)]
            if not left:
                break
        self.check(left)

    def check(self, left):
        self.left = len(left)
        missing = self.ledger.missing()
        if missing:
            self.problems.append(f"{len(missing)} answers lost, e.g. " + ", ".join(
                f"{caller} from board {member}" for caller, member in missing[:5]))
        if self.ledger.duplicates():
            twice = [pair for pair, count in self.ledger.counts.items() if count > 1]
            self.problems.append(f"{self.ledger.duplicates()} answers shown twice, e.g. " +
                                 ", ".join(f"{caller} from board {member}"
                                           for caller, member in twice[:5]))
        if self.ledger.strays:
            self.problems.append(f"{len(self.ledger.strays)} replies no caller asked for, e.g. "
                                 f"{self.ledger.strays[:3]}")
        held, arrived = self.ledger.held_answers()
        if arrived != held:
            self.problems.append(f"of {held} answers held back, {arrived} came later")
        if left:
            self.problems.append(f"{len(left)} files left over, e.g. {left[:5]}")
        if max(self.spreads) >= 1.0:
            self.problems.append(f"a round's events started {max(self.spreads):.2f} s apart")

    def figures(self):
        held, arrived = self.ledger.held_answers()
        latency = summary(self.ledger.latencies())
        cpu = summary([event.cpu * 1000 for event in self.events])
        disk = summary([event.disk / 1024 for event in self.events])
        return {"boards": self.size, "queries": len(self.ledger.queries),
                "expected": self.ledger.expected(),
                "shown": sum(self.ledger.counts.values()),
                "lost": len(self.ledger.missing()), "duplicates": self.ledger.duplicates(),
                "strays": len(self.ledger.strays), "held": held, "after_heal": arrived,
                "kills": sum(k.done for k in self.kills), "failed_events": self.failed_events,
                "rounds": self.rounds, "latency": latency, "cpu": cpu, "disk": disk,
                "left": self.left, "problems": self.problems}

    def close(self):
        for board in self.boards:
            board.stop_server()
        clean(self.root, keep=self.args.keep)
        if self.args.keep:
            self.log(f"boards kept in {self.root}")


def run_campaign(size, args, programs, rng):
    campaign = Campaign(size, args, programs, rng)
    guard = start_guard(campaign.root, args.keep)
    started = time.monotonic()
    try:
        campaign.build()
        campaign.log(f"built in {time.monotonic() - started:.1f} s")
        campaign.play()
    finally:
        campaign.close()
        guard.stdin.close()
        guard.wait()
    result = campaign.figures()
    result["seconds"] = time.monotonic() - started
    return result


COLUMNS = (("boards", "{boards}"), ("queries", "{queries}"), ("answers", "{expected}"),
           ("shown", "{shown}"), ("lost", "{lost}"), ("dup", "{duplicates}"),
           ("stray", "{strays}"), ("held/later", "{held}/{after_heal}"), ("kills", "{kills}"),
           ("rounds", "{rounds}"), ("query->all s (med/max)", "{latency[0]:.1f}/{latency[1]:.1f}"),
           ("CPU ms/event (med/max)", "{cpu[0]:.0f}/{cpu[1]:.0f}"),
           ("disk KB/event (med/max)", "{disk[0]:.0f}/{disk[1]:.0f}"),
           ("left", "{left}"), ("wall s", "{seconds:.0f}"))


def print_table(results):
    rows = [[title for title, _ in COLUMNS]]
    for result in results:
        rows.append([form.format(**result) for _, form in COLUMNS])
    widths = [max(len(row[c]) for row in rows) for c in range(len(COLUMNS))]
    for row in rows:
        print(" | ".join(cell.rjust(width) for cell, width in zip(row, widths)))


def parse_arguments():
    parser = argparse.ArgumentParser(prog="network_mesh", description=__doc__.split("\n\n")[0])
    parser.add_argument("--tansy", required=True)
    parser.add_argument("--tool", required=True, help="network_board_tool")
    parser.add_argument("--boards", type=int, default=10)
    parser.add_argument("--table", action="store_true", help="run every size of --sizes")
    parser.add_argument("--sizes", default="10,25,50,100")
    parser.add_argument("--askers", type=int, default=0,
                        help="callers asking per round (default: one on every board)")
    parser.add_argument("--kills", type=int, default=3, help="kills per faulty round")
    parser.add_argument("--delay", default="100+50", help="wirefilter delay of each board's link")
    parser.add_argument("--timeout", type=int, default=120, help="the event's TIMEOUT")
    parser.add_argument("--quiet", type=int, default=8, help="most quiet rounds to wait")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--share", default=os.path.join(SOURCE, "share", "salvia", "network"))
    parser.add_argument("--folder", default="/tmp", help="where the boards' folders go")
    parser.add_argument("--keep", action="store_true", help="keep the boards' folders")
    args = parser.parse_args()
    sizes = [int(size) for size in args.sizes.split(",")] if args.table else [args.boards]
    if min(sizes) < 6:
        parser.error("a network of fewer than 6 boards has no fifth to cut off and no other board to stop")
    return args, sizes


def find_programs(args):
    binkd = shutil.which("binkd") or ("/usr/sbin/binkd" if os.path.exists("/usr/sbin/binkd") else None)
    if binkd is None or shutil.which("crashmail") is None:
        return None, "binkd and crashmail are needed (apt-get install binkd crashmail)"
    for name in ("binkd.conf", "binkd-node.conf", "crashmail.prefs", "crashmail-node.prefs",
                 "mail-event", "mail-event.conf"):
        if not os.path.exists(os.path.join(args.share, name)):
            return None, f"{args.share} has no {name}: --share names the shipped network files"
    return Programs(os.path.abspath(args.tansy), os.path.abspath(args.tool), binkd,
                    os.path.join(args.share, "mail-event"), args.share), None


def main():
    args, sizes = parse_arguments()
    reason = namespaces_possible()
    if reason:
        print(f"SKIP: {reason}")
        return 77
    programs, reason = find_programs(args)
    if programs is None:
        print(f"SKIP: {reason}" if "needed" in reason else f"FAIL: {reason}")
        return 77 if "needed" in reason else 1
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    print(f"seed {seed} (--seed {seed} repeats the choices of boards, kills and timings)")
    rng = random.Random(seed)

    def terminate(number, _frame):
        raise SystemExit(128 + number)
    signal.signal(signal.SIGTERM, terminate)
    results = [run_campaign(size, args, programs, rng) for size in sizes]
    print_table(results)
    failed = False
    for result in results:
        for problem in result["problems"]:
            print(f"FAIL [{result['boards']} boards]: {problem}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
