"""What the callers asked and what they were shown, counted on the asking boards' side.

Every query has a caller of its own ("CALLER 007 ROUND 02": board 7's caller of round 2)
and asks the asking board's topic word, which every other board's record file holds once.
A reply is counted for the query named by its caller line and the board named by its
"From" line; so each (query, member) pair must be counted exactly once in the end:
  - lost: a pair never counted;
  - duplicate: a pair counted more than once;
  - stray: a reply whose caller asked nothing on the board it reached, or whose "From"
    line names no member that was asked.
"""

import statistics
from collections import Counter
from dataclasses import dataclass, field

from board import sender_of


@dataclass
class Query:
    caller: str
    asker: int
    round: int
    asked_at: float
    members: frozenset
    # The members the query could not reach when it was asked: across the partition, or
    # the board that was down.
    held: frozenset = field(default_factory=frozenset)


class Ledger:
    def __init__(self):
        self.queries = {}
        self.counts = Counter()
        self.arrivals = {}
        self.strays = []

    def ask(self, board, members, round_number, asked_at, held=frozenset()):
        caller = f"CALLER {board.index:03d} ROUND {round_number:02d}"
        board.write_query(caller)
        self.queries[caller] = Query(caller, board.index, round_number, asked_at,
                                     frozenset(members), frozenset(held))

    def show(self, board, round_number):
        """The replies waiting on board, shown to their callers (and so deleted)."""
        for from_line, caller, arrived in board.take_replies():
            sender = sender_of(from_line)
            query = self.queries.get(caller)
            if query is None or query.asker != board.index or sender not in query.members:
                self.strays.append((board.index, from_line, caller))
                continue
            self.counts[(caller, sender)] += 1
            self.arrivals.setdefault((caller, sender), (arrived, round_number))

    def missing(self):
        return [(query.caller, member) for query in self.queries.values()
                for member in sorted(query.members) if self.counts[(query.caller, member)] == 0]

    def duplicates(self):
        return sum(count - 1 for count in self.counts.values() if count > 1)

    def expected(self):
        return sum(len(query.members) for query in self.queries.values())

    def held_answers(self):
        """(held, arrived after the query's round): the answers a partition or a board
        that was down kept back, and how many of them came once the way was open."""
        held = arrived = 0
        for query in self.queries.values():
            for member in query.held:
                held += 1
                seen = self.arrivals.get((query.caller, member))
                if seen is not None and seen[1] > query.round:
                    arrived += 1
        return held, arrived

    def latencies(self):
        """Seconds from each query to the last of its answers, for the queries answered in
        full."""
        times = []
        for query in self.queries.values():
            arrivals = [self.arrivals.get((query.caller, member)) for member in query.members]
            if arrivals and all(arrivals):
                times.append(max(seen[0] for seen in arrivals) - query.asked_at)
        return times


def summary(values):
    if not values:
        return 0.0, 0.0
    return statistics.median(values), max(values)
