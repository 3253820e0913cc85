#!/usr/bin/env python3
"""Checks the set-up guides' entries as a sysop would type them in.

Every fenced block of docs/setup-*.md is read: the ENiGMA½ menu entries (hjson) for the keys
abracadabra needs and a submit line that leads to a real entry, the Magicka doors.ini sections
(ini) for their keys and the script each one runs and its menu lines (mnu) for the section
they name, the Envy doors.toml entries (toml) for their four keys and the script each one
runs, QUIPWALL.CFG lines (cfg) for keywords the door knows. Then each entry's command is run
against the built door as the BBS would start it, in a scratch copy of the example directory:
on pipes for standard I/O, through a loopback listener for the connect-back start, on an
inherited telnet socket for Magicka's socket mode, in a directory laid out as Envy's for Envy.

    scripts/check-guides.py BUILD_DIR     # the directory holding the built quipwall
"""
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOOR_DIR = "/bbs/doors/quipwall"      # the door's directory every guide installs to
DOOR_CMD = "/usr/bin/quipwall"        # the installed door
MAGICKA_DIR = "/home/magicka/MagickaBBS"
ENVY_KEYS = {"key", "name", "script", "category"}  # all that an Envy doors.toml entry has
ENVY_DROP_FILES = ("door.sys", "door32.sys", "dorinfo1.def", "chain.txt")  # side by side, lower case
PROMPTS = (b"Your choice: ", b"Choose Your Destiny: ")
QUIT = 10  # the door's errorlevel for Quit To BBS

problems = []


def problem(guide, what):
    problems.append(f"{os.path.basename(guide)}: {what}")


# --- the guides' fenced blocks --------------------------------------------------------------

def fenced_blocks(path):
    """(language, words after it, text) of every ``` block."""
    blocks, lang, info, lines = [], None, None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.lstrip().startswith("```"):  # a block inside a list item is indented
                if lang is None:
                    words = line.lstrip()[3:].split()
                    lang, info, lines = (words[0] if words else ""), words[1:], []
                else:
                    blocks.append((lang, info, "".join(lines)))
                    lang = None
            elif lang is not None:
                lines.append(line)
    if lang is not None:
        raise ValueError(f"{path}: a ``` block is not closed")
    return blocks


class Hjson:
    """The part of hjson that menu files use: objects, arrays, quoted and bare strings."""

    def __init__(self, text):
        self.s, self.i = text, 0

    def fail(self, what):
        line = self.s.count("\n", 0, self.i) + 1
        raise ValueError(f"hjson line {line}: {what}")

    def skip(self, commas=True):
        while self.i < len(self.s) and (self.s[self.i] in " \t\r\n" or (commas and self.s[self.i] == ",")):
            self.i += 1

    def root(self):
        obj = self.members(None)
        self.skip()
        if self.i != len(self.s):
            self.fail("text after the last member")
        return obj

    def members(self, closing):
        obj = {}
        while True:
            self.skip()
            if self.i >= len(self.s):
                if closing:
                    self.fail("an object is not closed")
                return obj
            if self.s[self.i] == closing:
                self.i += 1
                return obj
            m = re.compile(r"[A-Za-z_$][\w$]*").match(self.s, self.i)
            if not m:
                self.fail("a key was expected")
            self.i = m.end()
            self.skip(commas=False)
            if self.s[self.i:self.i + 1] != ":":
                self.fail(f"':' after {m.group()}")
            self.i += 1
            if m.group() in obj:
                self.fail(f"{m.group()} given twice")
            obj[m.group()] = self.value(in_array=False)

    def value(self, in_array):
        while self.s[self.i] in " \t":
            self.i += 1
        c = self.s[self.i]
        if c == "{":
            self.i += 1
            return self.members("}")
        if c == "[":
            self.i += 1
            items = []
            while True:
                self.skip()
                if self.s[self.i] == "]":
                    self.i += 1
                    return items
                items.append(self.value(in_array=True))
        if c == '"':
            end = self.s.find('"', self.i + 1)
            if end < 0:
                self.fail("a string is not closed")
            text, self.i = self.s[self.i + 1:end], end + 1
            return text
        if in_array:
            self.fail("an unquoted string in an array runs to the end of the line: quote it")
        end = self.s.find("\n", self.i)
        end = len(self.s) if end < 0 else end
        text, self.i = self.s[self.i:end].strip(), end
        return text


# --- what the BBS packages require ------------------------------------------------------------

ABRACADABRA_KEYS = {"name", "dropFileType", "cmd", "args", "cwd", "io"}
ABRACADABRA_OPTIONAL = {"encoding", "nodeMax", "tooManyArt"}
DROP_TYPES = {"DOOR": "DOOR.SYS", "DOOR32": "DOOR32.SYS", "DORINFO": "DORINFO1.DEF"}


def check_enigma_entry(guide, key, entry):
    cfg = entry.get("config")
    if not isinstance(cfg, dict):
        return problem(guide, f"{key}: no config")
    for k in sorted(ABRACADABRA_KEYS - cfg.keys()):
        problem(guide, f"{key}: config has no {k} (abracadabra requires it)")
    for k in sorted(cfg.keys() - ABRACADABRA_KEYS - ABRACADABRA_OPTIONAL):
        problem(guide, f"{key}: config key {k} is not one abracadabra takes")
    if not ABRACADABRA_KEYS <= cfg.keys():
        return
    if cfg["dropFileType"] not in DROP_TYPES:
        problem(guide, f"{key}: dropFileType {cfg['dropFileType']} is none of {', '.join(DROP_TYPES)}")
    if cfg["cmd"] != DOOR_CMD or cfg["cwd"] != DOOR_DIR:
        problem(guide, f"{key}: cmd and cwd are not {DOOR_CMD} and {DOOR_DIR}, where the guide installs")
    args = cfg["args"]
    if not isinstance(args, list) or not args or args[0] not in ("{dropFilePath}", "{dropFileDir}"):
        return problem(guide, f"{key}: args does not start with the drop file's path")
    connect = [a for a in args if a.upper().startswith("CONNECT=")]
    if cfg["io"] == "socket":
        if len(connect) != 1 or not connect[0].endswith(":{srvPort}"):
            problem(guide, f"{key}: io: socket needs CONNECT=ADDRESS:{{srvPort}} in args")
    elif cfg["io"] == "stdio":
        if connect:
            problem(guide, f"{key}: CONNECT= with io: stdio: there is nothing to connect to")
    else:
        problem(guide, f"{key}: io {cfg['io']} is neither stdio nor socket")
    # ENiGMA½ converts a CP437 door for a UTF-8 caller badly: both go together or neither.
    utf8_word = any(a.upper() == "UTF8" for a in args)
    if utf8_word != (cfg.get("encoding") == "utf8"):
        problem(guide, f"{key}: the UTF8 word and encoding: utf8 go together")


def check_enigma(guide, blocks):
    """The door entries, as (key, entry), one per block: a guide may give one key in two forms."""
    entries, menus = [], {}
    for lang, _, text in blocks:
        if lang != "hjson":
            continue
        try:
            root = Hjson(text).root()
        except ValueError as e:
            problem(guide, str(e))
            continue
        for key, value in root.items():
            if not isinstance(value, dict):
                problem(guide, f"{key} is not a menu entry")
            elif value.get("module") == "abracadabra":
                check_enigma_entry(guide, key, value)
                entries.append((key, value))
            elif "submit" in value:
                menus[key] = value
            else:
                problem(guide, f"{key} is neither a door entry nor a menu with submit lines")
    reached = set()
    for key, menu in menus.items():
        for item in menu["submit"]:
            command = item.get("value", {}).get("command") if isinstance(item, dict) else None
            action = item.get("action", "") if isinstance(item, dict) else ""
            if not command:
                problem(guide, f"{key}: a submit line without value: {{ command: ... }}")
            target = action[len("@menu:"):] if action.startswith("@menu:") else None
            if target not in {k for k, _ in entries}:
                problem(guide, f"{key}: submit action {action!r} leads to no entry of the guide")
            reached.add(target)
    if entries and not reached:
        problem(guide, "no submit line leads to a door entry")
    return entries


def check_magicka(guide, blocks):
    scripts = {info[0]: text for lang, info, text in blocks if lang == "sh" and info}
    sections, names = [], set()
    for lang, _, text in blocks:
        if lang != "ini":
            continue
        name, keys = None, {}
        for line in text.splitlines():
            line = line.strip()
            if not line or line.startswith(";"):
                continue
            if m := re.fullmatch(r"\[([^\]]+)\]", line):
                if name:
                    problem(guide, "one section to a block")
                name = m.group(1)
            elif m := re.fullmatch(r"([\w ]+?)\s*=\s*(.*)", line):
                keys[m.group(1)] = m.group(2)
            else:
                problem(guide, f"not an ini line: {line}")
        if not name:
            problem(guide, "an ini block without a [section]")
            continue
        if name in names:
            problem(guide, f"two sections named [{name}]: a sysop using both would have to rename one")
        names.add(name)
        for k in ("command", "stdio"):
            if k not in keys:
                problem(guide, f"[{name}] has no {k}")
        if keys.get("stdio") not in ("true", "false"):
            problem(guide, f"[{name}]: stdio is true or false")
            continue
        script = scripts.get(keys.get("command"))
        if script is None:
            problem(guide, f"[{name}]: its command {keys.get('command')} is no script of the guide")
            continue
        if not keys["command"].startswith(DOOR_DIR + "/"):
            problem(guide, f"[{name}]: the script is not in the door's directory {DOOR_DIR}")
        drop = re.search(r'"\$NODEDIR/([\w.]+)"', script)
        drop = drop.group(1) if drop else None
        wanted = ("door.sys", "dorinfo1.def") if keys["stdio"] == "true" else ("door32.sys",)
        if drop not in wanted:
            problem(guide, f"[{name}]: stdio = {keys['stdio']} takes {' or '.join(wanted)}, the script gives {drop}")
            continue
        sections.append((name, keys, script))
    check_magicka_menus(guide, blocks, names)
    return sections


def check_magicka_menus(guide, blocks, section_names):
    """Each menus/*.mnu item: a key, Magicka's door command and the section it runs."""
    for lang, _, text in blocks:
        if lang != "mnu":
            continue
        keys = {}
        for line in text.splitlines():
            if not line.strip():
                continue
            word, _, value = line.strip().partition(" ")
            if word in keys:
                problem(guide, f"menu item: {word} given twice")
            keys[word] = value.strip()
        if set(keys) != {"HOTKEY", "COMMAND", "DATA"}:
            problem(guide, f"menu item {sorted(keys)}: HOTKEY, COMMAND and DATA are what a door's item takes")
            continue
        if len(keys["HOTKEY"]) != 1:
            problem(guide, f"menu item: HOTKEY {keys['HOTKEY']!r} is not one key")
        if keys["COMMAND"] != "RUNDOOR":
            problem(guide, f"menu item: COMMAND {keys['COMMAND']} is not RUNDOOR")
        if keys["DATA"] not in section_names:
            problem(guide, f"menu item: DATA {keys['DATA']} names no [section] of the guide")


def envy_entries(value):
    """The tables of a doors.toml that are door entries (those with a script), at any depth."""
    if isinstance(value, list):
        for item in value:
            yield from envy_entries(item)
    elif isinstance(value, dict):
        if "script" in value:
            yield value
        else:
            for item in value.values():
                yield from envy_entries(item)


def check_envy(guide, blocks):
    scripts = {info[0]: text for lang, info, text in blocks if lang == "sh" and info}
    entries = []
    for lang, _, text in blocks:
        if lang != "toml":
            continue
        try:
            found = list(envy_entries(tomllib.loads(text)))
        except tomllib.TOMLDecodeError as e:
            problem(guide, f"toml: {e}")
            continue
        if not found:
            problem(guide, "a toml block without a door entry (a table with a script)")
        for entry in found:
            name = entry.get("name", "?")
            if set(entry) != ENVY_KEYS:
                problem(guide, f"Envy entry {name}: keys {sorted(entry)}, not {sorted(ENVY_KEYS)}")
                continue
            if not all(isinstance(v, str) and v for v in entry.values()):
                problem(guide, f"Envy entry {name}: every value is a string")
                continue
            script = scripts.get(entry["script"])
            if script is None:
                problem(guide, f"Envy entry {name}: its script {entry['script']} is no script of the guide")
                continue
            if not entry["script"].startswith(DOOR_DIR + "/"):
                problem(guide, f"Envy entry {name}: the script is not in the door's directory {DOOR_DIR}")
            entries.append((name, script))
    return entries


def config_keywords():
    with open(os.path.join(ROOT, "kit", "cfg_words.h"), encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("#define OD_CFG_KEYWORDS"):]
    table = table[:table.index("\n\n")]
    return {k.upper() for k in re.findall(r'X\(\w+, "(\w+)"\)', table)} | {"MAXMESSAGES", "NOPOST"}


def check_cfg(guide, blocks, keywords):
    with open(os.path.join(ROOT, "examples", "bbs", "QUIPWALL.CFG"), encoding="latin-1") as f:
        example = [l.strip() for l in f]
    for lang, _, text in blocks:
        if lang != "cfg":
            continue
        for line in text.splitlines():
            if not line.strip():
                continue
            word = line.split()[0]
            if word.upper() not in keywords:
                problem(guide, f"QUIPWALL.CFG has no keyword {word}")
            elif ";" + line.strip() not in example:
                problem(guide, f"the example QUIPWALL.CFG has no ';{line.strip()}' to take the ';' from")


# --- running the entries -----------------------------------------------------------------------

def door32_sys(comm_type, handle, node):
    return f"{comm_type}\r\n{handle}\r\n38400\r\nTest BBS\r\n1\r\nHarriet Vole\r\nHarriet\r\n50\r\n45\r\n1\r\n{node}\r\n"


def dorinfo_def():
    return ("TEST BBS\r\nARLO\r\nPENNICK\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nHARRIET\r\nVOLE\r\n"
            "MILLBROOK, VT\r\n1\r\n50\r\n45\r\n-1\r\n")


def write_drop(directory, name, node, comm_type=2, handle=-1):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, name)
    if name.upper() == "DOOR.SYS":
        shutil.copy(os.path.join(ROOT, "examples", "bbs", "remote", "DOOR.SYS"), path)
    elif name.upper() == "DOOR32.SYS":
        with open(path, "w", newline="") as f:
            f.write(door32_sys(comm_type, handle, node))
    else:
        with open(path, "w", newline="") as f:
            f.write(dorinfo_def())
    return path


class Session:
    """The caller's end: reads until the menu's prompt, quits, and reads to the end."""

    def __init__(self, read, write):
        self.read, self.write, self.seen = read, write, b""

    def until_prompt(self, seconds=20):
        end = time.monotonic() + seconds
        while not any(p in self.seen for p in PROMPTS):
            chunk = self.read(end - time.monotonic())
            if not chunk:
                return False
            self.seen += chunk
        return True

    def quit(self):
        try:
            self.write(b"Q")
        except OSError:  # the door has ended already: finish() says how
            return
        end = time.monotonic() + 10
        while (chunk := self.read(end - time.monotonic())):
            self.seen += chunk


def reader(fd):
    def read(timeout):
        if timeout <= 0 or not select.select([fd], [], [], timeout)[0]:
            return b""
        try:
            return os.read(fd, 4096)
        except OSError:
            return b""
    return read


def finish(guide, what, door, session, started_ok):
    try:
        status = door.wait(timeout=15)
    except subprocess.TimeoutExpired:
        door.kill()
        door.wait()
        return problem(guide, f"{what}: the door did not end after Q")
    if not started_ok:
        problem(guide, f"{what}: no menu came; the door said {session.seen[-300:]!r}")
    elif status != QUIT:
        problem(guide, f"{what}: Q ended the door with {status}, not {QUIT}; it said {session.seen[-300:]!r}")


def scratch_door_dir(base):
    door_dir = os.path.join(base, "door")
    shutil.copytree(os.path.join(ROOT, "examples", "bbs"), door_dir)
    return door_dir


def run_enigma_entry(guide, key, entry, door_bin):
    cfg = entry["config"]
    with tempfile.TemporaryDirectory() as base:
        door_dir = scratch_door_dir(base)
        node_dir = os.path.join(base, "node1")
        drop = write_drop(node_dir, DROP_TYPES[cfg["dropFileType"]], 1)
        listener = None
        words = {"{dropFilePath}": drop, "{dropFileDir}": node_dir, "{node}": "1"}
        if cfg["io"] == "socket":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            words["{srvPort}"] = str(listener.getsockname()[1])
        args = []
        for a in cfg["args"]:
            for placeholder, value in words.items():
                a = a.replace(placeholder, value)
            args.append(a)
        door = subprocess.Popen([door_bin] + args, cwd=door_dir, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        what = f"{key} run as ENiGMA½ starts it"
        if listener:
            listener.settimeout(15)
            try:
                line, _ = listener.accept()
            except socket.timeout:
                door.kill()
                door.wait()
                return problem(guide, f"{what}: the door did not connect back")
            session = Session(reader(line.fileno()), line.sendall)
            ok = session.until_prompt()
            session.quit()
            finish(guide, what, door, session, ok)
            if b"\xff" in session.seen:
                problem(guide, f"{what}: telnet commands on a line ENiGMA½ has translated already")
            line.close()
            listener.close()
        else:
            def write(data):
                door.stdin.write(data)
                door.stdin.flush()
            session = Session(reader(door.stdout.fileno()), write)
            ok = session.until_prompt()
            session.quit()
            finish(guide, what, door, session, ok)
        if ok and cfg.get("encoding") == "utf8":
            try:
                text = session.seen.decode("utf-8")
            except UnicodeDecodeError:
                return problem(guide, f"{what}: encoding: utf8, but the door did not send UTF-8")
            if not any(ch >= "\u2500" for ch in text):
                problem(guide, f"{what}: encoding: utf8, but no frame or block character came")


def scratch_script(door_dir, script, door_bin):
    """The guide's script with the guide's paths put in the scratch directory, ready to run."""
    text = script.replace(DOOR_DIR, door_dir).replace(DOOR_CMD, door_bin)
    path = os.path.join(door_dir, "script.sh")
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def run_envy_entry(guide, name, script, door_bin):
    node = 3
    with tempfile.TemporaryDirectory() as base:
        door_dir = scratch_door_dir(base)
        path = scratch_script(door_dir, script, door_bin)
        # Envy's own directory, where it runs the script: the node's drop files in tmp/<node>/.
        envy = os.path.join(base, "envy")
        node_dir = os.path.join(envy, "tmp", str(node))
        for drop in ENVY_DROP_FILES:
            if drop == "chain.txt":
                os.makedirs(node_dir, exist_ok=True)
                shutil.copy(os.path.join(ROOT, "tests", "data", "dropfiles", "chaintxt", "chain.txt"),
                            os.path.join(node_dir, drop))
            else:
                write_drop(node_dir, drop, node)
        door = subprocess.Popen([path, str(node)], cwd=envy, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)

        def write(data):
            door.stdin.write(data)
            door.stdin.flush()
        session = Session(reader(door.stdout.fileno()), write)
        ok = session.until_prompt()
        session.quit()
        finish(guide, f"Envy entry {name} run as Envy starts it", door, session, ok)


def run_magicka_section(guide, name, keys, script, door_bin):
    node = 2
    with tempfile.TemporaryDirectory() as base:
        door_dir = scratch_door_dir(base)
        magicka = os.path.join(base, "magicka")
        path = scratch_script(door_dir, script.replace(MAGICKA_DIR, magicka), door_bin)
        what = f"[{name}] run as Magicka starts it"
        # Magicka's caller: a telnet connection, open in the door with its number in door32.sys.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller = socket.create_connection(listener.getsockname())
        line, _ = listener.accept()
        listener.close()
        fd = line.fileno()
        for drop in ("door.sys", "door32.sys", "dorinfo1.def"):
            write_drop(os.path.join(magicka, f"node{node}"), drop, node, 2, fd)
        if keys["stdio"] == "true":
            door = subprocess.Popen([path, str(node), str(fd)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, pass_fds=(fd,))

            def write(data):
                door.stdin.write(data)
                door.stdin.flush()
            session = Session(reader(door.stdout.fileno()), write)
        else:
            door = subprocess.Popen([path, str(node), str(fd)], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(fd,))
            session = Session(reader(caller.fileno()), caller.sendall)
        line.close()
        ok = session.until_prompt()
        session.quit()
        finish(guide, what, door, session, ok)
        caller.close()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    door_bin = os.path.abspath(os.path.join(sys.argv[1], "quipwall"))
    if not os.access(door_bin, os.X_OK):
        sys.exit(f"no built door at {door_bin}")
    keywords = config_keywords()
    guides = sorted(os.path.join(ROOT, "docs", g) for g in os.listdir(os.path.join(ROOT, "docs"))
                    if g.startswith("setup-") and g.endswith(".md"))
    ran = 0
    for guide in guides:
        blocks = fenced_blocks(guide)
        check_cfg(guide, blocks, keywords)
        entries = check_enigma(guide, blocks)
        sections = check_magicka(guide, blocks)
        envy = check_envy(guide, blocks)
        if problems:
            continue
        for key, entry in entries:
            run_enigma_entry(guide, key, entry, door_bin)
            ran += 1
        for name, keys, script in sections:
            run_magicka_section(guide, name, keys, script, door_bin)
            ran += 1
        for name, script in envy:
            run_envy_entry(guide, name, script, door_bin)
            ran += 1
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"check-guides: every entry of {len(guides)} guides has its keys; {ran} ran and quit with {QUIT}")


if __name__ == "__main__":
    main()
