#!/usr/bin/env python3
"""Writes the door's four screen files into the demo directory.

    slv.ans   title screen for callers with ANSI graphics
    slv.asc   title screen for callers without ANSI graphics
    main.ans  main menu for callers with ANSI graphics
    main.asc  main menu for callers without ANSI graphics

Usage: make-screens.py [OUTPUT_DIR]   (default: the directory above this one)

Python 3 standard library only; the files are written byte for byte.

How the screens are built:

- Every screen is laid out on an 80 x 23 grid of cells (CP437 character,
  PC foreground 0-15, background 0-7). Rows 24 and 25 belong to the sysop's
  status line, and row 23 is where the door writes its "Press ENTER" prompt
  after the title, so the pictures keep to rows 1-22.
- No row holds more than 79 visible characters, so no terminal ever wraps.
- The .ans files start with ESC[0m ESC[2J ESC[1;1H and place each row with
  ESC[row;colH; colours use single-parameter SGR sequences only (ESC[0m,
  ESC[1m, ESC[3Xm, ESC[4Xm). Nothing relies on CR LF or on scrolling.
- The .asc files are plain 7-bit text with CR LF line ends and no escape
  sequence at all; a caller without ANSI may not have the IBM graphics
  characters either, so they draw with ASCII only.
- The door streams these files without their LAST byte. Each file therefore
  ends with one sacrificial blank after its real content: the title screens
  after their last line, the menus right after the "Your choice: " prompt.
  Only that blank is lost, and the caller's cursor is left just after the
  prompt on a plain terminal.
- Row 1, column 1 is left empty on the ANSI menu: the door positions its
  echo of the caller's key from its own cursor model, which the file display
  does not move, so the key shows up in that corner.
"""

import os
import sys

ROWS, COLS = 23, 80
LAST_ROW = 22  # row 23 is the door's prompt row
ESC = "\x1b"

# PC colour numbers to ANSI colour digits (PC 1 is blue, ANSI 4 is blue ...).
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

SACRIFICE = " "  # the last byte, never sent by the door


class Screen:
    """An 80 x 23 grid of cells: [character, foreground, background]."""

    def __init__(self):
        self.cells = [[[" ", 7, 0] for _ in range(COLS)] for _ in range(ROWS)]

    def put(self, row, col, text, fg=7, bg=0):
        """Writes text at row, col (both 1-based); characters beyond the
        79th column are refused so that no row can wrap."""
        for i, ch in enumerate(text):
            c = col + i
            if not (1 <= row <= LAST_ROW and 1 <= c <= COLS - 1):
                raise ValueError(f"text outside the picture: {row},{c} {text!r}")
            self.cells[row - 1][c - 1] = [ch, fg, bg]

    def centre(self, row, text, fg=7, bg=0):
        self.put(row, (COLS - len(text)) // 2 + 1, text, fg, bg)

    def pixels(self, top_row, left_col, picture, palette):
        """Draws a picture of half-cell pixels with the half-block characters.
        Each picture line is one pixel row (half a text row); palette maps a
        picture character to a colour, anything else is transparent."""
        height = len(picture) + len(picture) % 2
        picture = picture + [""] * (height - len(picture))
        for y in range(0, height, 2):
            upper, lower = picture[y], picture[y + 1]
            for x in range(max(len(upper), len(lower))):
                top = palette.get(upper[x]) if x < len(upper) else None
                bottom = palette.get(lower[x]) if x < len(lower) else None
                if top is None and bottom is None:
                    continue
                self.put(top_row + y // 2, left_col + x, *half_blocks(top, bottom))

    def box(self, top, left, bottom, right, fg, double=False):
        h, v, corners = ("\u2550", "\u2551", "\u2554\u2557\u255a\u255d") if double else (
            "\u2500", "\u2502", "\u250c\u2510\u2514\u2518")
        self.put(top, left, corners[0] + h * (right - left - 1) + corners[1], fg)
        self.put(bottom, left, corners[2] + h * (right - left - 1) + corners[3], fg)
        for r in range(top + 1, bottom):
            self.put(r, left, v, fg)
            self.put(r, right, v, fg)

    def rule(self, row, left, right, fg):
        """A divider across a single-line box: a T at each end."""
        self.put(row, left, "\u251c" + "\u2500" * (right - left - 1) + "\u2524", fg)


def half_blocks(top, bottom):
    """The character and colours of a cell whose upper and lower halves have
    the given colours (None = black). A background must be 0-7, so a bright
    colour is always drawn as the foreground."""
    if top == bottom:
        return ("\u2588", top, 0) if top >= 8 else (" ", 7, top)
    if top is None:
        return "\u2584", bottom, 0
    if bottom is None:
        return "\u2580", top, 0
    if bottom < 8:
        return "\u2580", top, bottom
    if top < 8:
        return "\u2584", bottom, top
    return "\u2580", top, bottom - 8


def sgr(code):
    return f"{ESC}[{code}m"


def render_ans(screen, tail=""):
    """The screen as ANSI bytes: each row placed absolutely, colours changed
    only where they change, trailing black blanks left out."""
    out = [sgr(0), f"{ESC}[2J", f"{ESC}[1;1H"]
    state = (7, 0)  # after ESC[0m: light grey on black
    for r, row in enumerate(screen.cells, 1):
        used = [i for i, (ch, _, bg) in enumerate(row) if ch != " " or bg != 0]
        if not used:
            continue
        out.append(f"{ESC}[{r};{used[0] + 1}H")
        for ch, fg, bg in row[used[0]:used[-1] + 1]:
            if ch == " " and bg == state[1]:
                out.append(ch)  # a blank only needs the right background
                continue
            out.append(colour_change(state, (fg, bg)))
            state = (fg, bg)
            out.append(ch)
    out.append(sgr(0))
    out.append(tail)
    return ("".join(out) + SACRIFICE).encode("cp437")


def colour_change(old, new):
    """The SGR sequences that turn colours old into new (foreground 0-15,
    background 0-7); bold cannot be switched off alone, so dropping it resets
    everything first."""
    (old_fg, old_bg), (fg, bg) = old, new
    codes = []
    if old_fg >= 8 and fg < 8:
        codes.append(sgr(0))
        old_fg, old_bg = 7, 0
    if fg >= 8 and old_fg < 8:
        codes.append(sgr(1))
    if fg % 8 != old_fg % 8:
        codes.append(sgr(30 + PC_TO_ANSI[fg % 8]))
    if bg != old_bg:
        codes.append(sgr(40 + PC_TO_ANSI[bg]))
    return "".join(codes)


def render_asc(lines, tail=""):
    """Plain text: CR LF after every line, then the tail and the sacrifice."""
    for line in lines:
        if len(line) > COLS - 1 or not line.isascii():
            raise ValueError(f"bad plain line: {line!r}")
    if len(lines) + (1 if tail else 0) > LAST_ROW:
        raise ValueError("plain screen too long")
    text = "".join(line.rstrip() + "\r\n" for line in lines) + tail + SACRIFICE
    return text.encode("ascii")


# The name in large letters: 10 pixel rows, 1 = ink.
FONT = {
    "S": [".######.", "########", "##......", "##......", "#######.",
          ".#######", "......##", "......##", "########", ".######."],
    "A": ["..####..", ".######.", "###..###", "##....##", "##....##",
          "########", "########", "##....##", "##....##", "##....##"],
    "L": ["##......", "##......", "##......", "##......", "##......",
          "##......", "##......", "##......", "########", "########"],
    "V": ["##....##", "##....##", "##....##", "##....##", "##....##",
          "###..###", ".##..##.", ".######.", "..####..", "...##..."],
    "I": ["######", "######", "..##..", "..##..", "..##..",
          "..##..", "..##..", "..##..", "######", "######"],
}

# The emblem: a red cross on a white plate.
EMBLEM = [
    ".WWWWWWWWWW.",
    "WWWWWRRWWWWW",
    "WWWWWRRWWWWW",
    "WWWWWRRWWWWW",
    "WRRRRRRRRRRW",
    "WRRRRRRRRRRW",
    "WWWWWRRWWWWW",
    "WWWWWRRWWWWW",
    "WWWWWRRWWWWW",
    ".WWWWWWWWWW.",
]


def banner(word, gap=2):
    """The word's pixel rows, letters side by side; the upper half of each
    letter is marked H (light green), the lower half h (green)."""
    rows = []
    for y in range(10):
        ink = "H" if y < 5 else "h"
        rows.append((" " * gap).join(FONT[ch][y].replace("#", ink) for ch in word))
    return rows


def plain_banner(word, gap=2):
    """The large letters for a plain terminal: two pixel rows per line."""
    rows = [("." * gap).join(FONT[ch][y] for ch in word) for y in range(10)]
    glyph = {("#", "#"): "#", ("#", "."): '"', (".", "#"): ",", (".", "."): " "}
    return ["".join(glyph[(a, b)] for a, b in zip(rows[y], rows[y + 1]))
            for y in range(0, 10, 2)]


FEATURES_1 = "Diagnosis by two symptoms  \u00fe  Medical database  \u00fe  Search by a word"
FEATURES_2 = "Online medical journal  \u00fe  Online pharmacy  \u00fe  Network query"
CAUTION = "For information only. Always ask your doctor about your own health."
TITLE = "Medical Information Door"
VERSION = "Version 2.0.0"


def title_ans():
    s = Screen()
    s.box(2, 2, 20, 79, fg=3, double=True)
    s.pixels(4, 5, EMBLEM, {"W": 15, "R": 4})
    s.pixels(4, 21, banner("SALVIA"), {"H": 10, "h": 2})
    s.put(10, 5, "\u2500" * 72, 3)
    s.centre(12, TITLE, 14)
    s.centre(13, VERSION, 15)
    s.centre(15, FEATURES_1.replace("\u00fe", "\u2219"), 11)
    s.centre(16, FEATURES_2.replace("\u00fe", "\u2219"), 11)
    s.centre(18, CAUTION, 12)
    return render_ans(s, f"{ESC}[21;1H")


def title_asc():
    width = 78
    edge = " +" + "=" * (width - 2) + "+"
    lines = ["", edge, ""]
    emblem = [" +--------+ ", " |   ##   | ", " | ###### | ", " |   ##   | ", " +--------+ "]
    for left, right in zip(emblem, plain_banner("SALVIA")):
        lines.append("   " + left + "    " + right)
    lines += ["", "   " + "-" * 72, ""]
    for text in (TITLE, VERSION, "", FEATURES_1.replace("\u00fe", "-"),
                 FEATURES_2.replace("\u00fe", "-"), "", CAUTION):
        lines.append(text.center(COLS - 1).rstrip())
    lines += ["", edge]
    return render_asc(lines)


MENU = [
    ("A", "Diagnose an illness by two symptoms"),
    ("B", "Read the database forward"),
    ("C", "Read the database in reverse"),
    ("D", "Search by a word"),
    None,
    ("E", "Online medical journal"),
    ("F", "Network query to other boards"),
    ("G", "Online pharmacy"),
    None,
    ("Q", "Quit"),
]
SYSOP_NOTE = "Sysop: press ! at the local console for the record editor."
PROMPT = "Your choice: "
BOX_LEFT, BOX_RIGHT = 15, 66


def main_ans():
    s = Screen()
    # A header in the style of the door's feature screens.
    s.put(2, 2, "\u2584" * 78, 8)
    s.put(3, 2, "\u2588" * 78, 7)
    s.put(4, 2, "\u2580" * 78, 8)
    heading = "Salvia Main Menu"
    s.put(3, (COLS - len(heading)) // 2 + 1, heading, 4, 7)
    top = 6
    s.box(top, BOX_LEFT, top + len(MENU) + 1, BOX_RIGHT, fg=3)
    for i, item in enumerate(MENU, 1):
        row = top + i
        if item is None:
            s.rule(row, BOX_LEFT, BOX_RIGHT, 3)
            continue
        key, text = item
        s.put(row, BOX_LEFT + 4, "[", 13)
        s.put(row, BOX_LEFT + 5, key, 15)
        s.put(row, BOX_LEFT + 6, "]", 13)
        s.put(row, BOX_LEFT + 9, text, 11)
    s.centre(19, SYSOP_NOTE, 3)
    prompt_col = BOX_LEFT + 4
    return render_ans(s, f"{ESC}[21;{prompt_col}H" + sgr(1) + sgr(33) + PROMPT)


def main_asc():
    inner = BOX_RIGHT - BOX_LEFT - 1
    edge = " " * (BOX_LEFT - 1) + "+" + "-" * inner + "+"
    lines = ["", " " + "=" * 77, "Salvia Main Menu".center(COLS - 1).rstrip(), " " + "=" * 77, "", edge]
    for item in MENU:
        if item is None:
            lines.append(edge)
            continue
        key, text = item
        body = f"   [{key}]  {text}"
        lines.append(" " * (BOX_LEFT - 1) + "|" + body.ljust(inner) + "|")
    lines += [edge, "", SYSOP_NOTE.center(COLS - 1).rstrip(), ""]
    return render_asc(lines, " " * (BOX_LEFT + 3) + PROMPT)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.dirname(here)
    screens = {
        "slv.ans": title_ans(),
        "slv.asc": title_asc(),
        "main.ans": main_ans(),
        "main.asc": main_asc(),
    }
    for name, data in screens.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
