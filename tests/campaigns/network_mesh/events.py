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

# Runs the event, then records the I/O figures of this shell, which take in those of the
# event and its descendants once they are reaped. The figures are read by the shell itself:
# a child reading them would not be reaped yet, and is not counted.
MEASURE = r'''"$1" "$2"
status=$?
while read -r name value; do echo "$name $value"; done </proc/$$/io >"$3"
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
                    figures[name.rstrip(":")] = int(value)
        except (OSError, ValueError):
            pass
        self.disk = figures.get("write_bytes", 0)
        self.written = figures.get("wchar", 0)
        return self


def next_second():
    """Sleeps to the start of the next whole second of the machine's clock."""
    now = time.time()
    time.sleep(1 - (now - int(now)))


def start_round(boards, programs, round_number, manifest, folder):
    """Starts the events of boards, all in one second; returns them and the spread of their
    start times in seconds."""
    measure = os.path.join(folder, "measure-event.sh")
    if not os.path.exists(measure):
        with open(measure, "w") as file:
            file.write(MEASURE)
    next_second()
    events = []
    first = time.time()
    for board in boards:
        io_path = os.path.join(board.home, f"event-{round_number}.io")
        log = open(os.path.join(board.home, "event.out"), "ab")
        process = subprocess.Popen(
            ["ip", "netns", "exec", board.namespace, "bash", measure, programs.mail_event,
             board.event_conf, io_path],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
        log.close()
        manifest.add_pid(process.pid, "bash")
        events.append(Event(board, process, time.time(), io_path))
    return events, time.time() - first


def finish_round(events):
    return [event.finish() for event in events]
