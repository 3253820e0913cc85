#!/usr/bin/env bash
# Makes the README's pictures: runs the built door on a scratch copy of the example BBS
# directory as a remote ANSI caller over a pseudo-terminal, types the keys a caller would, and
# renders what the caller's screen shows with ansilove into docs/menu.png, docs/wall.png,
# docs/colour.png and docs/preview.png. The messages on the wall are posted through the door
# itself first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
command -v ansilove >/dev/null || {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ansilove
}
cmake -S . -B build/pictures -G Ninja -DQW_TESTS=OFF -DQW_BENCH=OFF >/dev/null
cmake --build build/pictures -j "$(nproc)" --target quipwall
scratch=$(mktemp -d /tmp/quipwall-pictures.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -r examples/bbs/. "$scratch"/
mkdir -p docs

python3 - "$PWD/build/pictures/quipwall" "$scratch" "$PWD/docs" <<'PY'
import os, pty, select, subprocess, sys, time

door, bbs, docs = sys.argv[1:4]

# --- the caller's terminal: an 80 x 25 BBS-style ANSI screen of CP437 cells ---------------
ROWS, COLS = 25, 80
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

class Screen:
    def __init__(self):
        self.attr = 7
        self.clear()
        self.saved = (1, 1)
        self.state, self.params = 'text', ''

    def clear(self):
        self.cells = [[(32, self.attr) for _ in range(COLS)] for _ in range(ROWS)]
        self.row, self.col = 1, 1

    def scroll(self):
        self.cells.pop(0)
        self.cells.append([(32, self.attr) for _ in range(COLS)])

    def line_feed(self):
        if self.row == ROWS:
            self.scroll()
        else:
            self.row += 1

    def put(self, b):
        self.cells[self.row - 1][self.col - 1] = (b, self.attr)
        self.col += 1
        if self.col > COLS:  # BBS terminals wrap at once
            self.col = 1
            self.line_feed()

    def sgr(self, params):
        for p in (params.split(';') if params else ['0']):
            n = int(p) if p.isdigit() else 0
            a = self.attr
            if n == 0: a = 7
            elif n == 1: a |= 8
            elif n == 5: a |= 0x80
            elif n == 22: a &= ~8
            elif n == 25: a &= ~0x80
            elif 30 <= n <= 37: a = (a & ~7) | PC_OF_ANSI[n - 30]
            elif 40 <= n <= 47: a = (a & ~0x70) | PC_OF_ANSI[n - 40] << 4
            self.attr = a

    def csi(self, final, params):
        private = params[:1] in ('?', '=', '<', '>')
        nums = [int(x) if x.isdigit() else 0 for x in params.lstrip('?=<>').split(';')] if params else []
        arg = lambda i, d: nums[i] if len(nums) > i and nums[i] > 0 else d
        clamp = lambda v, hi: max(1, min(hi, v))
        if private or final == '!':
            return
        if final in 'Hf':
            self.row, self.col = clamp(arg(0, 1), ROWS), clamp(arg(1, 1), COLS)
        elif final == 'A': self.row = clamp(self.row - arg(0, 1), ROWS)
        elif final == 'B': self.row = clamp(self.row + arg(0, 1), ROWS)
        elif final == 'C': self.col = clamp(self.col + arg(0, 1), COLS)
        elif final == 'D': self.col = clamp(self.col - arg(0, 1), COLS)
        elif final == 'J':
            mode = nums[0] if nums else 0
            if mode == 2:
                self.clear()
            else:
                cells = [(r, c) for r in range(ROWS) for c in range(COLS)]
                here = (self.row - 1) * COLS + self.col - 1
                for i, (r, c) in enumerate(cells):
                    if (mode == 0 and i >= here) or (mode == 1 and i <= here):
                        self.cells[r][c] = (32, self.attr)
        elif final == 'K':
            mode = nums[0] if nums else 0
            span = {0: range(self.col - 1, COLS), 1: range(0, self.col), 2: range(COLS)}[mode]
            for c in span:
                self.cells[self.row - 1][c] = (32, self.attr)
        elif final == 'm': self.sgr(params)
        elif final == 's': self.saved = (self.row, self.col)
        elif final == 'u': self.row, self.col = self.saved

    def feed(self, data):
        for b in data:
            if self.state == 'esc':
                self.state = 'csi' if b == 0x5B else 'text'
                self.params = ''
                continue
            if self.state == 'csi':
                if 0x30 <= b <= 0x3F:
                    self.params += chr(b)
                    continue
                if b == 0x21 or 0x40 <= b <= 0x7E:  # "!" ends the RIP query
                    self.csi(chr(b), self.params)
                    self.state = 'text'
                    continue
                self.state = 'text'
            if b == 0x1B: self.state = 'esc'
            elif b == 0x0D: self.col = 1
            elif b == 0x0A: self.line_feed()
            elif b == 0x08: self.col = max(1, self.col - 1)
            elif b == 0x0C: self.clear()
            elif b in (0x00, 0x07): pass
            elif b == 0x09: self.col = min(COLS, (self.col - 1) // 8 * 8 + 9)
            else: self.put(b)

    def to_ans(self):
        out, cur = bytearray(b'\x1b[0m'), None
        for r in range(ROWS):
            out += b'\x1b[%d;1H' % (r + 1)
            for ch, a in self.cells[r][:COLS - 1]:
                if a != cur:
                    parts = ['0'] + (['5'] if a & 0x80 else []) + (['1'] if a & 8 else [])
                    parts += [str(30 + PC_OF_ANSI[a & 7]), str(40 + PC_OF_ANSI[(a >> 4) & 7])]
                    out += ('\x1b[' + ';'.join(parts) + 'm').encode()
                    cur = a
                out.append(ch)
        return bytes(out + b'\x1b[0m')

# --- the door on a pseudo-terminal ---------------------------------------------------------
class Caller:
    def __init__(self, drop):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen([door, drop], cwd=bbs, stdin=slave, stdout=slave,
                                     stderr=slave, close_fds=True, start_new_session=True)
        os.close(slave)
        self.screen = Screen()

    def settle(self, quiet, limit=20.0):
        """Reads what the door sends until it has been silent for `quiet` seconds."""
        end = time.time() + limit
        while time.time() < end:
            ready, _, _ = select.select([self.master], [], [], quiet)
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.screen.feed(data)

    def keys(self, text, quiet=0.8):
        for ch in text:
            os.write(self.master, ch.encode('latin-1'))
            self.settle(0.15)
        self.settle(quiet)

    def picture(self, name):
        ans = os.path.join(docs, name + '.ans')
        with open(ans, 'wb') as f:
            f.write(self.screen.to_ans())
        subprocess.run(['ansilove', '-q', '-c', '80', '-o', os.path.join(docs, name + '.png'), ans],
                       check=True)
        os.remove(ans)

    def hang_up(self):
        os.close(self.master)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

drop = os.path.join(bbs, 'remote', 'DOOR.SYS')

# Earlier callers leave a few messages, the way any caller does: ESC opens the colour window,
# a number and Enter pick the colour the line goes on in.
ESC = "\x1b"
posts = [
    ("Rain on the tin roof again. " + ESC + "11\rThe modem hums along.",
     "Who else is up at this hour?", "2"),
    (ESC + "14\rFinally beat level 9 " + ESC + "7\rof the door game. Sysop, add more levels!",
     "", "3"),
    ("A quip a day keeps the sysop away.", ESC + "3\rOr so they say.", "1"),
    (ESC + "10\rGreen screens forever", ESC + "2\rand amber ones on Sundays", "2"),
]
for line1, line2, ident in posts:
    c = Caller(drop)
    c.settle(3.0)                       # the RIP query's two quiet seconds, then the menu
    c.keys("A")
    c.keys(line1 + "\r")
    c.keys(line2 + "\r")
    c.keys(ident)
    c.keys("Y")
    c.keys(" ")                         # the window that says the message is posted
    c.keys("Q")
    c.hang_up()

# One session for each picture; each caller hangs up once the picture is taken.
sessions = [
    ('menu', []),                                       # the menu window over QMENU
    ('wall', ["V"]),                                    # the first page, then the page prompt
    ('colour', ["A", "Hello from the " + ESC]),         # the colour window while typing
    ('preview', ["A", "Hello from the " + ESC + "12\rQuipWall\r",
                 ESC + "5\rsee you all tomorrow\r", "3"]),  # the preview in the wall's frame
]
for name, keys in sessions:
    c = Caller(drop)
    c.settle(3.0)
    for k in keys:
        c.keys(k)
    c.picture(name)
    c.hang_up()
PY
echo "Pictures: docs/menu.png docs/wall.png docs/colour.png docs/preview.png"
