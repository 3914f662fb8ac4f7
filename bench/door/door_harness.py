"""What the door benchmarks share: a door directory made from demo/, a caller's line on a pty,
the real salvia started on it with the sysop's console on another pty (or headless), and the
CPU a process has used, read in nanoseconds from /proc/PID/schedstat.

Only the Python standard library is used.
"""

import os
import pty
import selectors
import shutil
import subprocess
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


def door_directory(build, directory):
    """Fills directory with the demo door: screens, libraries and the built record file."""
    shutil.copytree(os.path.join(TOP, "demo"), directory, dirs_exist_ok=True)
    shutil.copy(os.path.join(build, "demo", "salvia.dat"), directory)


class Line:
    """The bench's end of a pty or socket, read by a thread of its own (or by a LineGroup's),
    which notes when each read arrived."""

    def __init__(self, fd, answer_probe=False, socket=None, group=None):
        self.fd = fd
        self.socket = socket
        self.data = bytearray()
        self.arrivals = []  # (offset after the read, time.perf_counter() of the read)
        self.lock = threading.Condition() if group is None else group.lock
        self.answer_probe = answer_probe
        self.probe_from = 0
        self.alive = True
        self.bytes_per_second = 0  # nonzero: read no faster than this, as a modem would
        self.allowance = 0.0
        self.paced_at = 0.0
        self.group = group
        if group is None:
            threading.Thread(target=self._read, daemon=True).start()
        else:
            group.add(self)

    def pace(self, bytes_per_second):
        """Reads no faster than bytes_per_second from now on, as a modem's line would carry
        them; 0 reads as fast as bytes come."""
        with self.lock:
            self.bytes_per_second = bytes_per_second
            self.allowance = 0.0
            self.paced_at = time.perf_counter()

    def _read(self):
        while self.alive:
            try:
                count = 65536
                rate = self.bytes_per_second
                if rate:
                    # A line carries rate bytes a second and banks none while it is idle: at
                    # most 20 ms of them are taken at once.
                    time.sleep(0.005)
                    now = time.perf_counter()
                    self.allowance = min(max(1.0, rate * 0.02),
                                         self.allowance + (now - self.paced_at) * rate)
                    self.paced_at = now
                    count = int(self.allowance)
                    if count < 1:
                        continue
                chunk = self._take(count)
                if rate:
                    self.allowance -= len(chunk)
                    self.paced_at = time.perf_counter()
            except OSError:
                break
            if not chunk:
                break
            with self.lock:
                self._deliver(chunk)
        self._ended()

    def _deliver(self, chunk):
        """Takes what a read brought; the caller holds the lock."""
        self.data += chunk
        self.arrivals.append((len(self.data), time.perf_counter()))
        # The door's ANSI probe, answered as a terminal would, however the reads split it.
        while self.answer_probe:
            at = self.data.find(b"\x1b[6n", self.probe_from)
            if at < 0:
                self.probe_from = max(self.probe_from, len(self.data) - 3)
                break
            self.probe_from = at + 4
            self.send(b"\x1b[1;1R")
        self.lock.notify_all()

    def _ended(self):
        with self.lock:
            self.alive = False
            self.lock.notify_all()

    def _take(self, count):
        if self.socket is not None:
            return self.socket.recv(count)
        return os.read(self.fd, count)

    def wait_for(self, needle, start=0, timeout=15.0):
        """Waits until needle arrives at or after start; returns the offset just after it."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                at = self.data.find(needle, start)
                if at >= 0:
                    return at + len(needle)
                # Next time only what came since can hold it: each wait costs what arrived.
                start = max(start, len(self.data) - len(needle) + 1)
                left = deadline - time.monotonic()
                if left <= 0 or not self.alive:
                    raise TimeoutError(f"no {needle!r} after {timeout} s")
                self.lock.wait(left)

    def wait_for_size(self, size, timeout=15.0):
        deadline = time.monotonic() + timeout
        with self.lock:
            while len(self.data) < size:
                left = deadline - time.monotonic()
                if left <= 0 or not self.alive:
                    raise TimeoutError(f"only {len(self.data)} of {size} bytes after {timeout} s")
                self.lock.wait(left)

    def arrival_of(self, offset):
        """When the byte at offset arrived."""
        with self.lock:
            for end, when in self.arrivals:
                if end > offset:
                    return when
        raise ValueError(f"byte {offset} has not arrived")

    def close(self):
        """Ends the reading (the far end is gone or going) and closes the bench's end."""
        self.alive = False
        if self.group is not None:
            self.group.remove(self)
        if self.socket is not None:
            self.socket.close()
        else:
            os.close(self.fd)

    def size(self):
        with self.lock:
            return len(self.data)

    def send(self, data):
        if self.socket is not None:
            self.socket.sendall(data)
        else:
            os.write(self.fd, data)


class LineGroup:
    """One thread that reads many lines (a fleet of nodes), so that a bench of hundreds of
    callers does not run hundreds of threads."""

    def __init__(self):
        self.lock = threading.Condition()
        self.selector = selectors.DefaultSelector()
        self.wake_read, self.wake_write = os.pipe()
        self.selector.register(self.wake_read, selectors.EVENT_READ, None)
        threading.Thread(target=self._run, daemon=True).start()

    def add(self, line):
        with self.lock:
            self.selector.register(line.fd, selectors.EVENT_READ, line)
        os.write(self.wake_write, b"x")

    def remove(self, line):
        with self.lock:
            if line.fd in self.selector.get_map():
                self.selector.unregister(line.fd)

    def _run(self):
        while True:
            for key, _ in self.selector.select():
                line = key.data
                if line is None:
                    os.read(self.wake_read, 4096)
                    continue
                try:
                    chunk = line._take(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    self.remove(line)
                    line._ended()
                    continue
                with self.lock:
                    line._deliver(chunk)


def raw_pty(speed=None):
    master, slave = pty.openpty()
    tty.setraw(slave)
    if speed is not None:
        attributes = termios.tcgetattr(slave)
        attributes[4] = attributes[5] = getattr(termios, f"B{speed}")
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
    return master, slave


def write_config(directory, settings, config="door.cfg"):
    """The configuration file config and its drop file, DOOR.SYS beside it (door.cfg) or
    in a folder named after it (node7.cfg: NODE7/DOOR.SYS), so nodes can share a door."""
    drop_folder = "" if config == "door.cfg" else os.path.splitext(config)[0].upper()
    drop_path = os.path.join(drop_folder, "DOOR.SYS")
    os.makedirs(os.path.join(directory, drop_folder), exist_ok=True)
    with open(os.path.join(directory, config), "w", newline="") as cfg:
        cfg.write(f"{drop_path}\r\nBench Board\r\nJane\r\nDoe\r\n1\r\n1\r\n")
        for name, value in settings.items():
            cfg.write(f"{name}={value}\r\n")
    with open(os.path.join(directory, drop_path), "w", newline="") as drop:
        drop.write(door_sys("COM1:"))


class Door:
    """The real salvia for one caller. line: "pty" (a raw pty named by COM1), or a connected
    socket handed over as descriptor 3 (/FD). console: True for the sysop's console on a pty
    (TERM=xterm-256color, 80 x 25), False for a headless door."""

    def __init__(self, build, directory, answer_probe=True, console=True, speed=None,
                 socket_pair=None, settings=None, config="door.cfg", group=None):
        settings = dict(settings or {})
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        arguments = [os.path.join(build, "src/door/salvia"), config]
        passed = ()
        self.caller_slave = None
        if socket_pair is not None:
            door_end, bench_end = socket_pair
            settings["FOSSIL_FD"] = str(door_end.fileno())
            arguments.append("/FD")
            passed = (door_end.fileno(),)
        else:
            master, self.caller_slave = raw_pty(speed)
            settings["COM1"] = os.ttyname(self.caller_slave)
        write_config(directory, settings, config)

        if console:
            console_master, console_slave = pty.openpty()
            termios.tcsetwinsize(console_slave, (25, 80))
            streams = dict(stdin=console_slave, stdout=console_slave, stderr=console_slave)
        else:
            console_master = None
            null = os.open(os.devnull, os.O_RDWR)
            streams = dict(stdin=null, stdout=null, stderr=null)
        self.began = time.monotonic()
        self.process = subprocess.Popen(arguments, cwd=directory, env=env, start_new_session=True,
                                        pass_fds=passed, **streams)
        os.close(streams["stdin"])
        if socket_pair is not None:
            door_end.close()
            self.caller = Line(bench_end.fileno(), answer_probe, socket=bench_end, group=group)
        else:
            self.caller = Line(master, answer_probe, group=group)
        self.console = Line(console_master, group=group) if console_master is not None else None

    def to_main_menu(self, menu_marker=b"Your choice:"):
        """Answers the disclaimer and the title screen; returns the offset after the menu."""
        at = self.caller.wait_for(b"Press (")
        self.caller.send(b"\r")
        at = self.caller.wait_for(b"Press (", at)
        self.caller.send(b"\r")
        return self.caller.wait_for(menu_marker, at)

    def cpu_ns(self):
        return cpu_ns(self.process.pid)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if self.caller_slave is not None:
            os.close(self.caller_slave)
        for line in (self.caller, self.console):
            if line is not None:
                line.close()


def cpu_ns(pid):
    """CPU time the process has used, user and system, in nanoseconds (schedstat's first
    field), rather than /proc/PID/stat's 10 ms ticks."""
    with open(f"/proc/{pid}/schedstat") as schedstat:
        return int(schedstat.read().split()[0])
