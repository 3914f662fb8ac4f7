"""A round of mail events: every board's shipped mail-event started in the same second, as
the boards' timers start them, each in its board's namespace, and its cost measured once it
has ended and its children are reaped:

  - CPU: user + system time of the event and every descendant it waited for (wait4's figures
    for the reaped event, which take in its reaped children);
  - disk: the bytes the event and its reaped children caused to be written to the disk
    (write_bytes of /proc/PID/io, read by the measuring shell after the event is reaped),
    and the bytes they handed to write() (wchar).
"""

import os
import subprocess
import time

# Waits for the start (the campaign closes the FIFO $4: every waiting event reads its end at
# once), notes the moment, runs the event, then records the I/O figures of this shell, which
# take in those of the event and its descendants once they are reaped. The figures are read
# by the shell itself: a child reading them would not be reaped yet, and is not counted.
MEASURE = r''': >"$3.ready"
read -r _ <"$4" || true
echo "started $EPOCHREALTIME" >"$3"
"$1" "$2"
status=$?
while read -r name value; do echo "$name $value"; done </proc/$$/io >>"$3"
exit $status
'''


class Event:
    def __init__(self, board, process, started, io_path):
        self.board = board
        self.process = process
        self.started = started
        self.io_path = io_path
        self.status = None
        self.cpu = 0.0
        self.disk = 0
        self.written = 0

    def finish(self):
        _, status, usage = os.wait4(self.process.pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.status = self.process.returncode
        self.cpu = usage.ru_utime + usage.ru_stime
        figures = {}
        try:
            with open(self.io_path) as file:
                for line in file:
                    name, _, value = line.partition(" ")
                    figures[name.rstrip(":")] = float(value) if name == "started" else int(value)
        except (OSError, ValueError):
            pass
        self.started = figures.get("started", self.started)
        self.disk = figures.get("write_bytes", 0)
        self.written = figures.get("wchar", 0)
        return self


def next_second():
    """Sleeps to the start of the next whole second of the machine's clock."""
    now = time.time()
    time.sleep(1 - (now - int(now)))


def start_round(boards, programs, round_number, manifest, folder):
    """Starts the events of boards at the start of one second, as the boards' timers do:
    each waits on a FIFO that is closed at that moment. Returns the events."""
    measure = os.path.join(folder, "measure-event.sh")
    if not os.path.exists(measure):
        with open(measure, "w") as file:
            file.write(MEASURE)
    start = os.path.join(folder, f"start-{round_number}")
    os.mkfifo(start, 0o600)
    # Held open for writing (and reading, so that opening does not wait) until the start.
    holder = os.open(start, os.O_RDWR)
    events = []
    for board in boards:
        io_path = os.path.join(board.home, f"event-{round_number}.io")
        log = open(os.path.join(board.home, "event.out"), "ab")
        process = subprocess.Popen(
            ["ip", "netns", "exec", board.namespace, "bash", measure, programs.mail_event,
             board.event_conf, io_path, start],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
        log.close()
        manifest.add_pid(process.pid, "bash")
        events.append(Event(board, process, time.time(), io_path))
    # Every event waits at the FIFO before the start is given.
    waiting_deadline = time.monotonic() + 60
    while waiting(events) < len(events) and time.monotonic() < waiting_deadline:
        time.sleep(0.05)
    next_second()
    os.close(holder)
    os.unlink(start)
    for event in events:
        os.unlink(event.io_path + ".ready")
    return events


def waiting(events):
    """How many of the events' shells have come to the start FIFO."""
    return sum(os.path.exists(event.io_path + ".ready") for event in events)


def finish_round(events):
    """Waits for every event; returns them and the spread of their start times in seconds."""
    finished = [event.finish() for event in events]
    starts = [event.started for event in finished]
    return finished, max(starts) - min(starts)
