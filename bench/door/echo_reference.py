"""The reference for the door's per-key figures: the project's poll_echo (a bare poll() loop
echoing on a pty of its own), started from the build directory, with a Line on the pty."""

import os
import subprocess

import door_harness


class EchoProcess:
    def __init__(self, build):
        self.master, self.slave = door_harness.raw_pty()
        self.process = subprocess.Popen(
            [os.path.join(build, "bench/door/poll_echo"), os.ttyname(self.slave)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, start_new_session=True)
        self.line = door_harness.Line(self.master)

    def cpu_ns(self):
        return door_harness.cpu_ns(self.process.pid)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.slave)
        self.line.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
