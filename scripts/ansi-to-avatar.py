#!/usr/bin/env python3
"""Makes the AVATAR form (.AVT) of an ANSI display file (.ANS) of the example BBS directory.

Draws the ANSI file on an 80 x 25 screen of PC cells, then writes the same picture in AVATAR
codes: a cursor move to the start of each row's drawn part (where the cursor is not there
already), an attribute byte whenever it changes, a repeat code for runs of four or more. A file
that clears the screen (ESC[2J) starts with grey and the AVATAR clear. Understands what the example files use: cursor positions, colours, clear.

    scripts/ansi-to-avatar.py examples/bbs/QMENU.ANS examples/bbs/QMENU.AVT
    scripts/ansi-to-avatar.py --check examples/bbs      (each .AVT is the script's output)
"""
import re
import sys

ROWS, COLS = 25, 80
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
AVATAR_CODES = {0x0C, 0x16, 0x19}  # bytes that would start a command: sent through a repeat


def draw(data):
    cells = [[(32, 7)] * COLS for _ in range(ROWS)]
    row, col, attr, cleared = 1, 1, 7, False
    for m in re.finditer(rb'\x1b\[([0-9;]*)([A-Za-z])|([\s\S])', data):
        if m.group(3) is not None:
            b = m.group(3)[0]
            if b == 0x0D: col = 1
            elif b == 0x0A: row = min(ROWS, row + 1)
            elif b == 0x1A: break
            else:
                if col <= COLS: cells[row - 1][col - 1] = (b, attr)
                col += 1
            continue
        params, final = m.group(1).decode(), m.group(2).decode()
        nums = [int(p) if p else 0 for p in params.split(';')] if params else []
        if final == 'H':
            row = max(1, nums[0]) if nums else 1
            col = max(1, nums[1]) if len(nums) > 1 else 1
        elif final == 'J' and nums[:1] == [2]:
            cells = [[(32, attr)] * COLS for _ in range(ROWS)]
            cleared = True
        elif final == 'm':
            for n in nums or [0]:
                if n == 0: attr = 7
                elif n == 1: attr |= 8
                elif n == 5: attr |= 0x80
                elif 30 <= n <= 37: attr = (attr & ~7) | PC_OF_ANSI[n - 30]
                elif 40 <= n <= 47: attr = (attr & ~0x70) | PC_OF_ANSI[n - 40] << 4
        else:
            sys.exit('%s: ESC[%s%s is not understood' % (sys.argv[1], params, final))
    return cells, cleared


def blank(cell):
    ch, attr = cell
    return ch == 32 and attr & 0x70 == 0


def avatar(cells, cleared):
    # A clear takes the colour in force for its blanks: grey first, then the clear, which
    # leaves the cursor at home (no move is sent to where it already is).
    out = bytearray(b'\x16\x01\x07\x0c' if cleared else b'')
    attr = 7 if cleared else None
    at = (1, 1) if cleared else None
    for r, line in enumerate(cells, start=1):
        c = 0
        while c < COLS:
            if blank(line[c]):
                c += 1
                continue
            # A stretch of drawn cells: up to the next run of more than three blanks.
            end = c
            while end < COLS:
                gap = end
                while gap < COLS and blank(line[gap]): gap += 1
                if gap > end and (gap == COLS or gap - end > 3): break
                end = max(gap, end + 1)
            if at != (r, c + 1):
                out += bytes([0x16, 0x08, r, c + 1])
            at = (r, end + 1) if end < COLS else None
            while c < end:
                ch, a = line[c]
                n = 1
                while c + n < end and line[c + n] == (ch, a) and n < 255: n += 1
                if a != attr:
                    out += bytes([0x16, 0x01, a])
                    attr = a
                if n >= 4 or ch in AVATAR_CODES:
                    out += bytes([0x19, ch, n])
                else:
                    out += bytes([ch]) * n
                c += n
    out += bytes([0x16, 0x01, 7])
    return bytes(out)


def check(folder):
    """Every .AVT beside an .ANS in folder is what this script makes of it (the test command
    runs this, so that a hand-mended example and the script cannot drift apart)."""
    import pathlib
    differ = [a.name for a in sorted(pathlib.Path(folder).glob('*.ANS'))
              if a.with_suffix('.AVT').exists()
              and avatar(*draw(a.read_bytes())) != a.with_suffix('.AVT').read_bytes()]
    for name in differ:
        print('%s: the .AVT beside it is not what the script makes of it' % name)
    return 1 if differ else 0


if sys.argv[1:2] == ['--check']:
    sys.exit(check(sys.argv[2]))
cells, cleared = draw(open(sys.argv[1], 'rb').read())
with open(sys.argv[2], 'wb') as f:
    f.write(avatar(cells, cleared))
