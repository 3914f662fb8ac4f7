#!/usr/bin/env python3
"""tansy killed at any point of its run: nothing lost, nothing sent twice.

Each run builds a board (three boards in node.dat, queries the door left, queries and
replies that arrived, a record file; each member asks twice, and line 11 of MAIL.CFG lets
one query's replies through per board and run, so that half the queries wait for a later
run), starts tansy and kills it with SIGKILL, then plays the
mail event on: the tosser may take the messages written so far (as a mail event that goes
on after a failed step does), tansy runs again and must finish or undo what was cut short,
then tosser and tansy take turns until everything is sent. Checked after every run:

  broken messages   every N.msg the tosser saw is whole (a full header, its kludges) and
                    the file it attaches is there
  orphan replies    no reply is left in the spool folder that no message attaches
  lost queries      every query the door left went to every board; every query that arrived
                    was answered, one reply per matching illness
  sent twice        no board got a query, a reply or a moved-in reply twice
  not old-or-new    every reply in the door's directory is one that arrived, whole
  temporaries left  no temporary of tansy's anywhere, no empty file
  recovery ms       the run after the kill: the worst figure is its longest time

Kill points:
  --points [STRIDE]  kill before each STRIDE-th call that changes the file system (counted
                     by the kill_at preload library), every point of the run in turn
  --random N         N kills after a random time within a whole run's length

--cross puts the inbound and the spool folder on /dev/shm, another file system than the
door's directory, so that moves become copies. Prints a table; exits 1 on any failure.

Usage: tansy_crash.py TANSY KILL_AT_SO (--points [STRIDE] | --random N) [--cross] [--seed S]
       [--size small|large]
Only the Python standard library is used.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

RECORD = 2770
BOARDS = [("2", "250", "2", "0"), ("2", "250", "3", "0"), ("1", "100", "7", "0")]
SIZES = {
    # outgoing queries, incoming queries, matches per incoming query, arriving replies
    "small": (2, 2, 2, 3),
    "large": (5, 6, 6, 20),
}


def record(name, definition):
    text = name.ljust(50)[:50] + definition.ljust(960)[:960]
    return (text + " " * (RECORD - len(text))).encode("cp437")


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def query(board, caller, word):
    zone, net, node, point = board
    return crlf([zone, net, node, point, caller, "Salvia Network", "03-05-1995 at 14:05:09", word])


class Board:
    """The expected outcome of one board's setup."""

    def __init__(self, root, size, cross):
        self.root = root
        self.door = os.path.join(root, "door")
        self.netmail = os.path.join(root, "netmail")
        self.packets = os.path.join(root, "packets")
        other = tempfile.mkdtemp(prefix="tansy-crash-", dir="/dev/shm") if cross else root
        self.other = other if cross else None
        self.inbound = os.path.join(other, "inbound")
        self.spool = os.path.join(other, "spool") if cross else os.path.join(self.door, "tansy.out")
        for folder in (self.door, self.netmail, self.packets, self.inbound):
            os.makedirs(folder)
        out, arrived, matches, replies = size
        # Each board of node.dat asks twice, and may have one query's replies a run (line 11):
        # its second query waits for a later run.
        config = ["Crash board", "2", "250", "1", "0", self.door, self.netmail, self.inbound,
                  self.spool if cross else "", "", str(matches)]
        self.write(self.door, "MAIL.CFG", crlf(config))
        self.write(self.door, "node.dat", crlf([part for board in BOARDS for part in board]))
        records = []
        self.answers = {}  # (asker zone:net/node, caller) -> illness names expected
        for q in range(arrived):
            word = "WORD%02d" % q
            names = ["ILLNESS %02d-%02d" % (q, m) for m in range(matches)]
            records += [record(name, "A DEFINITION WITH " + word + " IN IT") for name in names]
            caller = "CALLER %02d" % q
            asker = BOARDS[q // 2 % len(BOARDS)]
            self.write(self.inbound, "Q%07d.SLV" % q, query(asker, caller, word.lower()))
            self.answers[("%s:%s/%s" % asker[:3], caller)] = sorted(names)
        records.append(record("NOTHING TO FIND", "PLAIN TEXT"))
        self.write(self.door, "salvia.dat", b"".join(records))
        self.outgoing = {}  # content -> name
        for q in range(out):
            content = query(("2", "250", "1", "0"), "ASKER %02d" % q, "fever%d" % q)
            name = "0305%02d05.SLV" % q
            self.write(self.door, name, content)
            self.outgoing[content] = name
        self.arriving = {}
        for r in range(replies):
            content = crlf(["From : Tansy @ 2:250/9.0", "Date : 03-05-1995 at 14:05:09",
                            "READER %02d" % r, "ILLNESS: ARRIVED %02d" % r, "DEFINITION:"])
            name = "R%07d.REP" % r if r % 3 else "0305%02d05.REP" % (r % 60)
            self.write(self.inbound, name, content)
            self.arriving[content] = name
        self.sent = []  # (destination, attached file's bytes) for every message taken

    @staticmethod
    def write(folder, name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)
        if self.other:
            shutil.rmtree(self.other, ignore_errors=True)


def parse_message(data):
    """(destination zone:net/node, subject) of a stored message, or None when it is broken."""
    if len(data) < 190:
        return None
    subject = data[72:144].split(b"\0")[0].decode("cp437")
    words = struct.unpack_from("<13H", data, 164)
    text = data[190:]
    if not text.startswith(b"\x01FLAGS KFS") or b"\x01PID: Tansy" not in text or not text.endswith(b"\r\n"):
        return None
    intl = [line for line in text.split(b"\r\n") if line.startswith(b"\x01INTL ")]
    if len(intl) != 1:
        return None
    destination = intl[0].split()[1].decode()
    if words[11] & 0x0100 == 0:
        return None
    return destination, subject


class Failures:
    def __init__(self):
        self.counts = {}

    def add(self, check, count=1):
        self.counts[check] = self.counts.get(check, 0) + count


def tosser(board, failures):
    """What crashmail SCAN does with ALLOWKILLSENT: exports each local, unsent N.msg (N >= 2),
    copies the attached file into its packets and deletes the message."""
    for name in sorted(os.listdir(board.netmail)):
        path = os.path.join(board.netmail, name)
        if not name.endswith(".msg") or not name[:-4].isdigit() or int(name[:-4]) < 2:
            continue
        with open(path, "rb") as f:
            data = f.read()
        parsed = parse_message(data)
        if parsed is None:
            failures.add("broken messages")
            os.unlink(path)
            continue
        destination, subject = parsed
        try:
            with open(subject, "rb") as f:
                attached = f.read()
        except OSError:
            failures.add("broken messages")
            os.unlink(path)
            continue
        board.sent.append((destination, attached))
        os.unlink(path)


def run_tansy(tansy, board, env=None, kill_after=None):
    """Runs tansy in the door's directory; returns (exit status, seconds, console)."""
    start = time.monotonic()
    process = subprocess.Popen([tansy], cwd=board.door, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, env=env)
    if kill_after is not None:
        try:
            out, _ = process.communicate(timeout=kill_after)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGKILL)
            out, _ = process.communicate()
    else:
        out, _ = process.communicate(timeout=60)
    return process.returncode, time.monotonic() - start, out.decode("cp437", "replace")


def check(board, failures):
    """The board once everything has been sent: what the boards got, what is left."""
    sent = {}
    for destination, attached in board.sent:
        sent[(destination, attached)] = sent.get((destination, attached), 0) + 1
    for content in board.outgoing:
        for zone, net, node, _ in BOARDS:
            got = sent.pop(("%s:%s/%s" % (zone, net, node), content), 0)
            if got == 0:
                failures.add("lost queries")
            elif got > 1:
                failures.add("sent twice", got - 1)
    for (asker, caller), names in board.answers.items():
        got = {}
        for (destination, attached), count in list(sent.items()):
            lines = attached.decode("cp437").split("\r\n")
            if destination == asker and len(lines) > 3 and lines[2] == caller:
                name = lines[3][len("ILLNESS: "):].rstrip()
                got[name] = got.get(name, 0) + count
                del sent[(destination, attached)]
        for name in names:
            if got.get(name, 0) == 0:
                failures.add("lost queries")
            elif got[name] > 1:
                failures.add("sent twice", got[name] - 1)
        if sorted(got) != names and any(n not in names for n in got):
            failures.add("not old-or-new")
    if sent:
        failures.add("sent twice", len(sent))
    arrived = {}
    for name in os.listdir(board.door):
        if name.upper().endswith(".REP"):
            with open(os.path.join(board.door, name), "rb") as f:
                content = f.read()
            if content not in board.arriving:
                failures.add("not old-or-new")
            arrived[content] = arrived.get(content, 0) + 1
    for content in board.arriving:
        got = arrived.get(content, 0)
        if got == 0:
            failures.add("lost queries")
        elif got > 1:
            failures.add("sent twice", got - 1)
    if any(n.upper().endswith((".SLV", ".REP")) for n in os.listdir(board.spool)):
        failures.add("orphan replies")
    if os.listdir(board.inbound):
        failures.add("lost queries")
    if any(n.upper().endswith(".SLV") for n in os.listdir(board.door)):
        failures.add("lost queries")
    for folder in {board.door, board.netmail, board.inbound, board.spool}:
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if name.startswith(".tansy-") or (os.path.isfile(path) and os.path.getsize(path) == 0
                                              and name != "tansy.jnl"):
                failures.add("temporaries left")


CHECKS = ["broken messages", "orphan replies", "lost queries", "sent twice", "not old-or-new",
          "temporaries left", "runs failed"]


def one_run(args, template_size, kill_env, kill_after, rng):
    root = tempfile.mkdtemp(prefix="tansy-crash-")
    board = Board(root, template_size, args.cross)
    failures = Failures()
    try:
        status, _, _ = run_tansy(args.tansy, board, env=kill_env, kill_after=kill_after)
        killed = status == -signal.SIGKILL
        if rng.random() < 0.5:
            tosser(board, failures)
        status, recovery, console = run_tansy(args.tansy, board)
        said = "cut short" in console
        if status != 0:
            failures.add("runs failed")
            sys.stderr.write("recovery run failed:\n" + console)
        for _ in range(3):
            tosser(board, failures)
            status, _, console = run_tansy(args.tansy, board)
            if status != 0:
                failures.add("runs failed")
                sys.stderr.write("later run failed:\n" + console)
        check(board, failures)
        return failures.counts, killed, said, recovery
    finally:
        board.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tansy")
    parser.add_argument("kill_at")
    parser.add_argument("--points", nargs="?", const=1, type=int)
    parser.add_argument("--random", type=int)
    parser.add_argument("--cross", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", choices=SIZES, default="small")
    args = parser.parse_args()
    args.tansy = os.path.abspath(args.tansy)
    size = SIZES[args.size]
    rng = random.Random(args.seed)

    # A whole run, counted: its number of points and its length.
    root = tempfile.mkdtemp(prefix="tansy-crash-")
    board = Board(root, size, args.cross)
    count_file = os.path.join(root, "count")
    env = dict(os.environ, LD_PRELOAD=os.path.abspath(args.kill_at), KILL_COUNT=count_file)
    status, whole, console = run_tansy(args.tansy, board, env=env)
    points = int(open(count_file).read())
    board.close()
    if status != 0:
        sys.exit("a whole run failed:\n" + console)

    plans = []
    if args.points:
        for k in range(1, points + 1, args.points):
            plans.append((dict(os.environ, LD_PRELOAD=os.path.abspath(args.kill_at),
                               KILL_AT=str(k)), None))
    for _ in range(args.random or 0):
        plans.append((None, rng.uniform(0, whole)))

    totals = {c: 0 for c in CHECKS}
    worst = {c: 0 for c in CHECKS}
    killed_runs = said_runs = failed_runs = 0
    worst_recovery = 0.0
    for env, after in plans:
        counts, killed, said, recovery = one_run(args, size, env, after, rng)
        killed_runs += killed
        said_runs += said
        worst_recovery = max(worst_recovery, recovery)
        failed_runs += bool(counts)
        for c, n in counts.items():
            totals[c] += 1
            worst[c] = max(worst[c], n)

    kind = ("kill before each of %d points" % points if args.points == 1 else
            "kill before every %d-th of %d points" % (args.points, points)) if args.points else \
        "kill -9 at a random time within %.0f ms" % (whole * 1000)
    out, arrived, matches, replies = size
    print("tansy crash campaign: %d runs, %s%s" % (len(plans), kind,
                                                    ", across file systems" if args.cross else ""))
    print("board: %d boards, %d queries out, %d in (%d replies), %d replies arriving" %
          (len(BOARDS), out, arrived, arrived * matches, replies))
    print("killed before the end: %d; the next run said it finished a run cut short: %d" %
          (killed_runs, said_runs))
    print("%-20s %6s %9s %7s" % ("check", "runs", "failures", "worst"))
    for c in CHECKS:
        print("%-20s %6d %9d %7d" % (c, len(plans), totals[c], worst[c]))
    print("%-20s %6d %9s %7.0f" % ("recovery run ms", len(plans), "-", worst_recovery * 1000))
    print("runs: %d passed, %d failed" % (len(plans) - failed_runs, failed_runs))
    sys.exit(1 if failed_runs else 0)


if __name__ == "__main__":
    main()
