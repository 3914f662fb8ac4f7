"""Undoing a campaign: every process it started and every namespace it made, each listed in
the run's manifest the moment it exists, then the run's folder.

    python3 cleanup.py ROOT [--keep]   a guard: waits until its standard input closes (the
                                       campaign ended, however it ended, even by SIGKILL),
                                       then cleans up ROOT (leaving its folder with --keep)
"""

import os
import shutil
import signal
import subprocess
import sys
import time

MANIFEST = "manifest"


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as file:
            return file.read().strip()
    except OSError:
        return None


class Manifest:
    """The list of what a run has made, one line each: "pid PID NAME" or "netns NAME"."""

    def __init__(self, root):
        self.path = os.path.join(root, MANIFEST)

    def _append(self, line):
        with open(self.path, "a") as file:
            file.write(line + "\n")
            file.flush()
            os.fsync(file.fileno())

    def add_pid(self, pid, name=None):
        """A process by its pid and the name it runs (or will run, once it has exec'd)."""
        self._append(f"pid {pid} {name or process_name(pid) or '?'}")

    def add_namespace(self, name):
        self._append(f"netns {name}")

    def entries(self):
        try:
            with open(self.path) as file:
                return [line.split() for line in file if line.strip()]
        except OSError:
            return []


def kill(pid, name):
    # Only the process recorded: a pid reused by another program keeps its life.
    if process_name(pid) == name:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def namespace_pids(name):
    result = subprocess.run(["ip", "netns", "pids", name], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return [int(word) for word in result.stdout.split() if word.isdigit()]


def clean(root, keep=False):
    entries = Manifest(root).entries()
    namespaces = [entry[1] for entry in entries if entry[0] == "netns"]
    # Everything running inside the run's namespaces is the run's own.
    for _ in range(3):
        running = [pid for name in namespaces for pid in namespace_pids(name)]
        for pid in running:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if not running:
            break
        time.sleep(0.1)
    for entry in entries:
        if entry[0] == "pid" and len(entry) == 3:
            kill(int(entry[1]), entry[2])
    for name in namespaces:
        subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)
    if not keep:
        shutil.rmtree(root, ignore_errors=True)


def start_guard(root, keep=False):
    """A process of its own session that cleans up root once the campaign is gone."""
    return subprocess.Popen([sys.executable, os.path.abspath(__file__), root] +
                            (["--keep"] if keep else []),
                            stdin=subprocess.PIPE, start_new_session=True)


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    sys.stdin.buffer.read()
    clean(sys.argv[1], keep="--keep" in sys.argv[2:])
