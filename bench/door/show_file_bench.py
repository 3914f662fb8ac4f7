#!/usr/bin/env python3
"""ShowFile through the real door, beside cat of the same bytes to a pty.

  throughput  the main menu's screen file replaced by a 64 KB and a 1 MB ANSI screen; each
              redraw (a key at the menu) is timed from the screen's first byte to its last on
              the caller's pty (or socket pair, handed over with /FD), drained by a reader
              thread as a terminal would; the same bytes written by cat to a line of the same
              kind and read the same way are the reference. Medians over the redraws, and the
              door's rate as a share of cat's.
  abort       a "Q" sent part-way through a 1 MB screen: the screen bytes that still reached
              the caller after it, and the milliseconds until the door's prompt came. On a
              pty and on a socket read at 960 and 11,520 bytes a second, with LINE_SPEED
              naming that speed (the reference: the door paced by a speed it is told) and
              without it (the door learns what it can: a socket's queue, a pty reader's
              catch-ups), and drained at full speed.

The sysop's console is a pty with an 80 x 25 ncursesw view, so the local mirror runs as in a
real session.

Usage: bench/door/show_file_bench.py BUILD_DIR [--redraws N] [--skip-abort]
"""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import door_harness

MENU_END = b"\x1b[22;30HYour choice: "


def ansi_screen(size):
    """A screen of coloured rows placed with CUP, ending with the menu's prompt. Its last byte
    is never sent (ShowFile's rule), so a spare one follows."""
    parts = [b"\x1b[0m\x1b[2J"]
    total = len(parts[0])
    row = 0
    while total < size - len(MENU_END) - 1:
        piece = (b"\x1b[%d;1H\x1b[1;33;44mSalvia \xdb\xb1\xb0 medical door %06d " % (row + 1, total))
        parts.append(piece)
        total += len(piece)
        row = (row + 1) % 21
    body = b"".join(parts)[: size - len(MENU_END) - 1]
    return body + MENU_END + b"!"


def timed_span(line, start, end):
    """Seconds between the arrival of byte start and of byte end - 1 on line."""
    return line.arrival_of(end - 1) - line.arrival_of(start)


def redraw(door, screen):
    """One redraw at the menu: returns (offset of the screen's first byte, offset after its
    last sent byte)."""
    mark = door.caller.size()
    door.caller.send(b"z")
    shown = screen[:-1]
    # The screen's first bytes are looked for, then its length counted, so the reading thread
    # does no more work for the door than for cat.
    start = door.caller.wait_for(shown[:32], mark, timeout=60) - 32
    end = start + len(shown)
    door.caller.wait_for_size(end, timeout=60)
    if door.caller.data[start:end] != shown:
        raise RuntimeError("the screen did not arrive as the file holds it")
    return start, end


def cat_span(path, size, use_socket=False):
    """cat of the screen's bytes to a pty (or one end of a socket pair) read the same way:
    (seconds from the first byte to the last, cat's CPU seconds)."""
    if use_socket:
        cat_end, bench_end = socket.socketpair()
        line = door_harness.Line(bench_end.fileno(), socket=bench_end)
        out = cat_end.fileno()
    else:
        master, out = door_harness.raw_pty()
        line = door_harness.Line(master)
    process = subprocess.Popen(["cat", path], stdout=out)
    line.wait_for_size(size, timeout=60)
    _, _, usage = os.wait4(process.pid, 0)
    process.returncode = 0
    if use_socket:
        cat_end.close()
    else:
        os.close(out)
    span = timed_span(line, 0, size)
    line.close()
    return span, usage.ru_utime + usage.ru_stime


def throughput(build, size, redraws, use_socket=False):
    screen = ansi_screen(size)
    with tempfile.TemporaryDirectory() as directory:
        door_harness.door_directory(build, directory)
        with open(os.path.join(directory, "main.ans"), "wb") as f:
            f.write(screen)
        reference = os.path.join(directory, "reference.ans")
        with open(reference, "wb") as f:
            f.write(screen[:-1])
        door = door_harness.Door(build, directory,
                                 socket_pair=socket.socketpair() if use_socket else None)
        door.to_main_menu(MENU_END)
        door.caller.answer_probe = False  # asked once, at the start
        time.sleep(0.3)
        door_rates, cat_rates, door_cpu, cat_cpu = [], [], [], []
        for _ in range(redraws):
            cpu_before = door.cpu_ns()
            start, end = redraw(door, screen)
            # The door brings its console view up to date once the screen has gone, before it
            # waits at the prompt: its CPU is read once it waits, so the mirror counts whole.
            time.sleep(0.05)
            door_cpu.append((door.cpu_ns() - cpu_before) / 1e9)
            door_rates.append((end - start) / timed_span(door.caller, start, end))
            span, cpu = cat_span(reference, len(screen) - 1, use_socket)
            if span > 0:  # all of it in one read leaves no span to time
                cat_rates.append((len(screen) - 1) / span)
            cat_cpu.append(cpu)
        door.stop()
    door_mb, cat_mb = statistics.median(door_rates) / 1e6, statistics.median(cat_rates) / 1e6
    door_ms, cat_ms = statistics.median(door_cpu) * 1000, statistics.median(cat_cpu) * 1000
    line = "socket" if use_socket else "pty"
    print(f"throughput {size // 1024} KB to a {line}: door {door_mb:.1f} MB/s, cat {cat_mb:.1f} MB/s, "
          f"ratio {door_mb / cat_mb:.2f}; CPU a screen: door {door_ms:.2f} ms (the redraw "
          f"and its local mirror), cat {cat_ms:.2f} ms (medians of {redraws})")


def abort_latency(build, name, rate=0, line_speed=False, use_socket=False, trials=4,
                  size=1024 * 1024, limit=20.0):
    """Sends Q part-way through the screen trials times, at different points of a chunk;
    prints the screen bytes that came after each Q and how long after it the screen stopped."""
    screen = ansi_screen(size)
    speed = rate * 10 if line_speed else None
    results = []
    with tempfile.TemporaryDirectory() as directory:
        door_harness.door_directory(build, directory)
        with open(os.path.join(directory, "main.ans"), "wb") as f:
            f.write(screen)
        settings = {"LINE_SPEED": str(speed)} if speed else {}
        pair = socket.socketpair() if use_socket else None
        door = door_harness.Door(build, directory, socket_pair=pair, settings=settings)
        line = door.caller
        line.pace(rate)
        at = line.wait_for(b"Press (", timeout=120)
        line.send(b"\r")
        at = line.wait_for(b"Press (", at, timeout=120)
        line.send(b"\r")
        for trial in range(trials):
            start = line.wait_for(screen[:32], at, timeout=120) - 32
            # A second's worth of the screen (64 KB at an unknown speed), and a quarter more
            # each time, so the Q falls at different points of a chunk.
            line.wait_for_size(start + int((rate or 64 * 1024) * (1 + trial / trials)),
                               timeout=120)
            before_q = line.size()
            sent = time.perf_counter()
            line.send(b"Q")
            cut = screen_cut(line, start, screen, limit)
            if cut is None:  # still coming: drain the rest at full speed to count it
                line.pace(0)
                cut = screen_cut(line, start, screen, 60.0)
                offset, _ = cut
                results.append((offset - before_q, None))
                line.pace(rate)
            else:
                offset, arrived = cut
                results.append((offset - before_q, (arrived - sent) * 1000))
            at = offset
            line.send(b"z")  # the menu again
        door.stop()
    figures = []
    for after, ms in results:
        after = max(0, after)
        if ms is not None:
            figures.append(f"{after} B {ms:.1f} ms")
        else:
            figures.append(f"{after} B, more than {limit:.0f} s ({after / rate:.0f} s at the line's pace)")
    worst = max(max(0, after) for after, _ in results)
    print(f"abort {name}: after the Q: " + "; ".join(figures) + f" (worst {worst} B)")


def screen_cut(line, start, screen, limit):
    """Waits until something other than the screen file follows start on line (the prompt
    after a cut screen). The door cuts at a whole 256-byte chunk, so the cut is rounded down
    to one. Returns (offset of the cut, when its byte arrived), or None after limit seconds."""
    deadline = time.monotonic() + limit
    checked = 0
    while time.monotonic() < deadline:
        with line.lock:
            data = bytes(line.data[start:])
        n = min(len(data), len(screen) - 1)
        while checked < n:
            k = min(4096, n - checked)
            if data[checked:checked + k] != screen[checked:checked + k]:
                break
            checked += k
        if checked < n:
            differ = next(j for j in range(checked, n) if data[j] != screen[j])
            cut = start + differ // 256 * 256
            return cut, line.arrival_of(cut)
        if len(data) > n:  # the whole screen went out
            return start + n, line.arrival_of(start + n)
        time.sleep(0.01)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--redraws", type=int, default=30)
    parser.add_argument("--skip-abort", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    throughput(build, 64 * 1024, args.redraws)
    # A socket pair takes 64 KB in one read, which leaves no span to time: 1 MB only.
    for use_socket in (False, True):
        throughput(build, 1024 * 1024, max(5, args.redraws // 3), use_socket)
    if args.skip_abort:
        return
    for use_socket in (False, True):
        line = "socket" if use_socket else "pty"
        for rate in (960, 11520):
            for line_speed in (True, False):
                told = f"LINE_SPEED={rate * 10}" if line_speed else "speed unknown"
                abort_latency(build, f"{line} read at {rate} B/s, {told}", rate=rate,
                              line_speed=line_speed, use_socket=use_socket,
                              trials=4 if line_speed or use_socket else 2)
        abort_latency(build, f"{line} drained, speed unknown", use_socket=use_socket)

if __name__ == "__main__":
    sys.exit(main())
