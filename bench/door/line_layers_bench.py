#!/usr/bin/env python3
"""A screen through the line's layers in the real door, beside the bare line and cat.

The main menu's screen file is replaced by a 1 MB ANSI screen (box and block characters in
every row, as ANSI art has them). Four doors run at once, each parked at the main menu on a
line of the same kind: bare, TELNET=on, CHARSET=utf8, and both; headless, as under a Linux
BBS host, unless --console gives each an ncursesw view on a pty. Round after round, each door
redraws the screen in turn (a key at the menu) and cat writes the same bytes to a line of the
same kind; each redraw is timed from the screen's first byte to its last as the caller's end
reads them, and the door's CPU for it is read from /proc/PID/schedstat. The figures are
medians over the rounds: the rate in screen bytes a second (the UTF-8 form carries more
bytes on the line for the same screen), that rate over the bare door's and over cat's of the
same run, and the door's CPU a screen with its ratio to the bare door's. The caller's end
is read by a Python thread, whose pace can be the ceiling of every rate: the CPU figures
show what the layers cost the door.

Usage: bench/door/line_layers_bench.py BUILD_DIR [--rounds N] [--size KB] [--pty]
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
import show_file_bench

CONFIGURATIONS = (
    ("bare", {}),
    ("TELNET=on", {"TELNET": "on"}),
    ("CHARSET=utf8", {"CHARSET": "utf8"}),
    ("TELNET=on CHARSET=utf8", {"TELNET": "on", "CHARSET": "utf8"}),
)


def on_the_line(shown, settings):
    """The bytes the caller receives for shown under settings: UTF-8 for code page 437 from
    0x80 up (ASCII as it is), then 0xFF doubled and a CR that no LF follows padded with NUL."""
    if settings.get("CHARSET") == "utf8":
        shown = b"".join(bytes([b]) if b < 0x80 else bytes([b]).decode("cp437").encode()
                         for b in shown)
    if settings.get("TELNET") == "on":
        shown = shown.replace(b"\xff", b"\xff\xff")
        shown = shown.replace(b"\r\n", b"\x00CRLF\x00").replace(b"\r", b"\r\x00")
        shown = shown.replace(b"\x00CRLF\x00", b"\r\n")
    return shown


def redraw(door, expected):
    """One redraw at the menu: seconds from the screen's first byte to its last."""
    mark = door.caller.size()
    door.caller.send(b"z")
    end = door.caller.wait_for(expected[-48:], mark, timeout=60)
    start = end - len(expected)
    if door.caller.data[start:end] != expected:
        raise RuntimeError("the screen did not arrive as the layers send it")
    return show_file_bench.timed_span(door.caller, start, end)


def cat_span(path, size, use_pty):
    """cat of the screen's bytes to a line of the same kind, read the same way: seconds from
    the first byte to the last."""
    if use_pty:
        master, far = door_harness.raw_pty()
        line = door_harness.Line(master)
    else:
        near, far_end = socket.socketpair()
        far = far_end.fileno()
        line = door_harness.Line(near.fileno(), socket=near)
    process = subprocess.Popen(["cat", path], stdout=far)
    line.wait_for_size(size, timeout=60)
    process.wait()
    if use_pty:
        os.close(far)
    else:
        far_end.close()
    span = show_file_bench.timed_span(line, 0, size)
    line.close()
    return span


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--size", type=int, default=1024, help="the screen's size in KB")
    parser.add_argument("--pty", action="store_true", help="ptys instead of socket pairs")
    parser.add_argument("--console", action="store_true",
                        help="a sysop's console on a pty for each door (default: headless)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    screen = show_file_bench.ansi_screen(args.size * 1024)
    shown = screen[:-1]
    doors, directories = [], []
    try:
        for name, settings in CONFIGURATIONS:
            directory = tempfile.TemporaryDirectory()
            directories.append(directory)
            door_harness.door_directory(build, directory.name)
            with open(os.path.join(directory.name, "main.ans"), "wb") as f:
                f.write(screen)
            pair = None if args.pty else socket.socketpair()
            door = door_harness.Door(build, directory.name, socket_pair=pair,
                                     settings=settings, console=args.console)
            door.to_main_menu(show_file_bench.MENU_END)
            doors.append((name, door, on_the_line(shown, settings)))
        reference = os.path.join(directories[0].name, "reference.ans")
        with open(reference, "wb") as f:
            f.write(shown)
        time.sleep(0.3)
        rates = {name: [] for name, _ in CONFIGURATIONS}
        cpu = {name: [] for name, _ in CONFIGURATIONS}
        cat_rates = []
        for _ in range(args.rounds):
            for name, door, expected in doors:
                before = door.cpu_ns()
                span = redraw(door, expected)
                cpu[name].append((door.cpu_ns() - before) / 1e6)
                rates[name].append(len(shown) / span)
            cat_rates.append(len(shown) / cat_span(reference, len(shown), args.pty))
    finally:
        for _, door, _ in doors:
            door.stop()
        for directory in directories:
            directory.cleanup()
    kind = "pty" if args.pty else "socket pair"
    cat = statistics.median(cat_rates)
    bare = statistics.median(rates["bare"])
    bare_ms = statistics.median(cpu["bare"])
    print(f"{args.size} KB screen on a {kind}, medians of {args.rounds} rounds; "
          f"cat {cat / 1e6:.1f} MB/s")
    for name, _ in CONFIGURATIONS:
        rate = statistics.median(rates[name])
        ms = statistics.median(cpu[name])
        print(f"  {name:24} {rate / 1e6:7.1f} MB/s  {rate / bare:5.2f} x bare  "
              f"{rate / cat:5.2f} x cat  door CPU {ms:6.2f} ms, bare's / this "
              f"{bare_ms / ms:4.2f} x")


if __name__ == "__main__":
    sys.exit(main())
