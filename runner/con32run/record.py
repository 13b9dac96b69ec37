"""Recording a scenario: the teacher uses the program once, in a pane of the scenario's size drawn
on their own terminal, and what they typed becomes the scenario's steps, each after a wait on
the text the program had just shown; what the program did by its end becomes what the scenario
expects, as the update mode writes it.

What is typed is decoded into the keys a scenario names (decode). Printable characters are held
as a line while the program takes them as one: while its terminal edits lines (canonical mode,
as a program that reads a line with the C library or the shell's read), or, where the program
reads keys itself (raw mode: Wine's console, a game), while the only change to its screen is
the character echoed at the cursor. Enter then ends the line (`line TEXT`), and Backspace edits
it. Any other key, and a printable one that the program answered otherwise than with its echo
(or not at all, in raw mode), is a key of its own (`key NAME`); a line in progress before it is
written as typed (`type TEXT`)."""

import codecs
import datetime
import math
import os
import re
import select
import shlex
import signal
import sys
import termios
import time
import tty
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional, Tuple, Union

from .errors import RunnerError, ScenarioError
from .keys import key_for_tmux

# The key that stops a recording without writing anything (it never reaches the program).
STOP_KEY = "Ctrl+]"
POLL = 0.05  # seconds between looks at the keyboard and the pane
ANSWER = 3.0  # seconds a program in raw mode has to answer a character before it counts as a key

# The keys of escape sequences, by their final byte (ESC [ or ESC O, then the byte) and by their
# number (ESC [ N ~), and the modifiers of a second number (ESC [ 1 ; 5 A is Ctrl+Up).
FINAL_KEYS = {"A": "Up", "B": "Down", "C": "Right", "D": "Left", "H": "Home", "F": "End",
              "P": "F1", "Q": "F2", "R": "F3", "S": "F4"}
NUMBERED_KEYS = {1: "Home", 2: "Insert", 3: "Delete", 4: "End", 5: "PageUp", 6: "PageDown", 7: "Home", 8: "End",
                 11: "F1", 12: "F2", 13: "F3", 14: "F4", 15: "F5", 17: "F6", 18: "F7", 19: "F8", 20: "F9",
                 21: "F10", 23: "F11", 24: "F12"}
MODIFIER_NUMBERS = {2: "Shift+", 3: "Alt+", 4: "Shift+Alt+", 5: "Ctrl+", 6: "Ctrl+Shift+", 7: "Ctrl+Alt+",
                    8: "Ctrl+Shift+Alt+"}
CONTROL_KEYS = {0x0D: "Enter", 0x0A: "Enter", 0x09: "Tab", 0x7F: "Backspace", 0x08: "Backspace",
                0x1C: "Ctrl+\\", 0x1D: STOP_KEY}
SEQUENCE = re.compile(rb"\x1b([\[O])([0-9;]*)([\x40-\x7e])")
UNFINISHED_SEQUENCE = re.compile(rb"\x1b(?:[\[O][0-9;]*)?\Z")


@dataclass
class Refused:
    """Typed bytes that no scenario key names."""
    typed: bytes

    def __str__(self) -> str:
        return "".join(chr(b) if 0x20 < b < 0x7F else f"\\x{b:02x}" for b in self.typed)


Key = Union[str, Refused]  # a key as a scenario names it ("a", "Enter", "Ctrl+C", "Alt+F4")


def sequence_key(intro: bytes, numbers: bytes, final: bytes) -> Optional[str]:
    """The key of an escape sequence (ESC, intro, numbers, final), or None."""
    parts = [int(n) for n in numbers.decode().split(";") if n] if numbers else []
    final_text = final.decode()
    if intro == b"[" and final_text == "Z" and not parts:
        return "Shift+Tab"
    if final_text == "~" and intro == b"[" and parts:
        base = NUMBERED_KEYS.get(parts[0])
        modifier = parts[1] if len(parts) > 1 else 1
    elif final_text in FINAL_KEYS and len(parts) <= 2:
        base = FINAL_KEYS[final_text]
        modifier = parts[-1] if parts else 1
    else:
        return None
    if base is None or (modifier != 1 and modifier not in MODIFIER_NUMBERS):
        return None
    return MODIFIER_NUMBERS.get(modifier, "") + base


def decode(data: bytes, final: bool = False) -> Tuple[List[Key], bytes]:
    """The keys that the bytes a terminal sends spell, and the bytes at the end that begin a key
    not yet complete (an escape sequence, a UTF-8 character), which wait for what follows; with
    final, nothing follows (a lone ESC is Escape)."""
    keys: List[Key] = []
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            if UNFINISHED_SEQUENCE.match(data, i) and not final:
                return keys, data[i:]
            m = SEQUENCE.match(data, i)
            if m:
                name = sequence_key(*m.groups())
                keys.append(name if name else Refused(m.group(0)))
                i = m.end()
                continue
            if i + 1 == len(data) or data[i + 1] == 0x1B:
                keys.append("Escape")
                i += 1
                continue
            end = i + 1 + utf8_length(data[i + 1])
            if end > len(data) and not final:
                return keys, data[i:]
            inner, rest = decode(data[i + 1:end], final=True)
            if rest or len(inner) != 1 or isinstance(inner[0], Refused) or inner[0] == STOP_KEY:
                keys.append(Refused(data[i:end]))
            else:
                keys.append("Ctrl+Alt+" + inner[0][5:] if inner[0].startswith("Ctrl+") else "Alt+" + inner[0])
            i = end
            continue
        if b in CONTROL_KEYS:
            keys.append(CONTROL_KEYS[b])
            i += 1
        elif 0x01 <= b <= 0x1A:
            keys.append("Ctrl+" + chr(b + 0x40))
            i += 1
        elif b < 0x20:
            keys.append(Refused(data[i:i + 1]))
            i += 1
        elif b < 0x80:
            keys.append(chr(b))
            i += 1
        else:
            length = utf8_length(b)
            if i + length > len(data) and not final:
                return keys, data[i:]
            try:
                keys.append(codecs.decode(data[i:i + length], "utf-8"))
            except UnicodeDecodeError:
                keys.append(Refused(data[i:i + 1]))
                length = 1
            i += length
    return keys, b""


def utf8_length(first: int) -> int:
    """How many bytes the UTF-8 character that begins with the byte first has (1 for others)."""
    return 2 if 0xC0 <= first < 0xE0 else 3 if 0xE0 <= first < 0xF0 else 4 if 0xF0 <= first < 0xF8 else 1


def printable(key: Key) -> bool:
    return isinstance(key, str) and len(key) == 1 and key.isprintable()


# --- What the screen showed -----------------------------------------------------------------------

@dataclass
class Look:
    """The screen as the teacher saw it before a key: its rows and the cursor (column, row)."""
    rows: List[str]
    cursor: Tuple[int, int] = (0, 0)


SHORTEST_WAIT = 4  # characters: a shorter piece of a row grows by a word, where the row has more


def wait_text(before: List[str], now: Look, typed: str = "") -> Optional[str]:
    """A short piece of the newest text on the screen that was nowhere on it before (nor is the
    echo of what was typed last): the last words before the cursor on its row, else the last
    words of a row above it (the nearest first), else of a row below. None when nothing new
    shows."""
    column, row = now.cursor
    rows = list(now.rows)
    candidates = []
    if row < len(rows):
        candidates.append(rows[row][:column])
        candidates.append(rows[row])
    candidates += [rows[r] for r in range(min(row, len(rows)) - 1, -1, -1)]
    candidates += rows[row + 1:]

    # A row of before with what was typed last echoed after it is not new either.
    seen = list(before) + [r + gap + typed for r in before for gap in ("", " ")] if typed else list(before)

    def new(piece: str) -> bool:
        return not any(piece in r for r in seen) and piece not in typed

    for text in candidates:
        text = text.rstrip()
        starts = [m.start() for m in re.finditer(r"\S+", text)]
        for start in reversed(starts):
            piece = text[start:]
            if len(piece) < SHORTEST_WAIT and start != starts[0]:
                continue
            if new(piece):
                return piece
    return None


def is_echo(before: Look, after: Look, char: str, columns: int) -> bool:
    """Whether the only change from before to after is char drawn at the cursor, the cursor one
    column on (or at the start of the next row, where the row was full)."""
    column, row = before.cursor
    if after.cursor not in ((column + 1, row), (0, row + 1)) or (after.cursor[1] != row and column + 1 < columns):
        return False
    height = max(len(before.rows), len(after.rows), row + 1)
    old = [r.ljust(columns) for r in before.rows + [""] * (height - len(before.rows))]
    new = [r.ljust(columns) for r in after.rows + [""] * (height - len(after.rows))]
    old[row] = old[row][:column] + char + old[row][column + 1:]
    return old == new


# --- The steps ---------------------------------------------------------------------------------------

def quoted(text: str) -> str:
    """A text as a scenario writes it in double quotes."""
    out = []
    for c in text:
        if c in '"\\':
            out.append("\\" + c)
        elif c in "\r\n\t\x1b":
            out.append({"\r": "\\r", "\n": "\\n", "\t": "\\t", "\x1b": "\\e"}[c])
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append(f"\\x{ord(c):02X}")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def key_word(key: str) -> str:
    """A key as a key step writes it: a character (quoted where it must be), or its name."""
    if key == " ":
        return "Space"
    if len(key) == 1 and (not key.isprintable() or key in '"#\\'):
        return quoted(key)
    return key


@dataclass
class Held:
    """A line being typed: the screen before its first character, and its text so far."""
    before: Look
    text: str = ""


@dataclass
class Script:
    """The steps of a recording, as the keys come: each input step after a wait on the new text
    that the screen showed before it (wait_text)."""
    steps: List[str] = field(default_factory=list)
    before: List[str] = field(default_factory=list)  # the screen before the last input step
    typed: str = ""  # the text of the last input step
    line: Optional[Held] = None

    def add(self, step: str, before: Look, typed: str = "") -> None:
        wait = wait_text(self.before, before, self.typed)
        if wait is not None:
            self.steps.append("wait " + quoted(wait.replace("{", "{{")))
        self.steps.append(step)
        self.before, self.typed = list(before.rows), typed

    def character(self, char: str, before: Look, held: bool) -> None:
        """A printable character, held as part of a line or taken by the program as a key."""
        if held:
            if self.line is None:
                self.line = Held(before)
            self.line.text += char
            return
        self.flush()
        self.add(f"key {key_word(char)}", before, char)

    def key(self, name: str, before: Look, canonical: bool) -> None:
        """Any other key: Backspace edits a line being typed, and Enter ends it (or, where the
        terminal edits lines, ends an empty one); any other is a key step of its own."""
        if name == "Backspace" and self.line and self.line.text:
            self.line.text = self.line.text[:-1]
            return
        if name == "Enter" and (self.line or canonical):
            held = self.line or Held(before)
            self.line = None
            self.add(f"line {quoted(held.text)}", held.before, held.text)
            return
        self.flush()
        self.add(f"key {key_word(name)}", before)

    def flush(self) -> None:
        """A line being typed that did not end with Enter: its keys as typed."""
        if self.line and self.line.text:
            held, self.line = self.line, None
            self.add(f"type {quoted(held.text)}", held.before, held.text)
        self.line = None


def timeout_word(seconds: float) -> str:
    """The time limit of a recording that took seconds: twice that, at least 10 s, rounded up
    to 10 s, or to a minute above one."""
    limit = max(10.0, 2 * seconds)
    if limit <= 60:
        return f"{math.ceil(limit / 10) * 10}s"
    return f"{math.ceil(limit / 60)}m"


def scenario_lines(program: str, size: Tuple[int, int], seconds: float, steps: List[str],
                   when: datetime.datetime) -> List[str]:
    """The scenario up to its expectations."""
    return [f"# Recorded with con32-run --record from {program} on {when:%Y-%m-%d %H:%M}.",
            f"size {size[0]}x{size[1]}", f"timeout {timeout_word(seconds)}", *steps]


# --- The recording ---------------------------------------------------------------------------------

class Stopped(Exception):
    """The recording was stopped (Ctrl+], or a signal): nothing is written."""


def stop_recording(signum, frame) -> None:
    raise Stopped()


class Terminal:
    """The teacher's terminal, raw, on its alternate screen, while the recording goes; given back
    as it was however the recording ends."""

    def __init__(self, fd_in: int, fd_out: int):
        self.fd_in, self.fd_out = fd_in, fd_out

    def __enter__(self) -> "Terminal":
        self.saved = termios.tcgetattr(self.fd_in)
        tty.setraw(self.fd_in, termios.TCSANOW)  # keys typed already are kept
        self.write("\x1b[?1049h\x1b[H\x1b[2J")
        return self

    def __exit__(self, *exc) -> None:
        try:
            self.write("\x1b[0m\x1b[?1049l")
        finally:
            termios.tcsetattr(self.fd_in, termios.TCSADRAIN, self.saved)

    def write(self, text: str) -> None:
        data = text.encode("utf-8", errors="replace")
        while data:
            data = data[os.write(self.fd_out, data):]


class Live:
    """A recording in progress: the program's pane (a run.Session) drawn on the terminal, what is
    typed sent to it and written down (Script)."""

    def __init__(self, session, terminal: Terminal, title: str):
        self.session, self.console, self.terminal = session, session.console, terminal
        self.title = title
        self.script = Script()
        self.drawn = None
        self.width = os.get_terminal_size(terminal.fd_out).columns
        self.message, self.message_until = "", 0.0
        tty_path = self.console.tmux("display-message", "-p", "-t", "run", "#{pane_tty}").strip()
        self.tty = os.open(tty_path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)

    def close(self) -> None:
        os.close(self.tty)

    def canonical(self) -> bool:
        """Whether the program's terminal edits lines itself (canonical mode)."""
        try:
            return bool(termios.tcgetattr(self.tty)[3] & termios.ICANON)
        except termios.error:
            return False

    def look(self) -> Look:
        return Look(*self.console.look())

    def draw(self) -> None:
        columns, rows = self.console.columns, self.console.rows
        screen = self.console.tmux("capture-pane", "-p", "-e", "-t", "run").split("\n")[:rows]
        cursor = self.console.cursor()
        status = self.message if time.monotonic() < self.message_until else self.title
        state = (screen, cursor, status)
        if state == self.drawn:
            return
        self.drawn = state
        text = ["\x1b[H"]
        for y in range(rows):
            text.append((screen[y] if y < len(screen) else "") + "\x1b[0m\x1b[K\r\n")
        text.append("\x1b[7m" + status[:self.width - 1].ljust(columns) + "\x1b[0m\x1b[K")
        text.append(f"\x1b[{cursor[1] + 1};{cursor[0] + 1}H")
        self.terminal.write("".join(text))

    def say(self, message: str) -> None:
        self.message, self.message_until = message, time.monotonic() + 4

    def after(self, before: Look) -> Look:
        """The screen once the program has answered a key: the first change within ANSWER
        seconds (a program under Wine on a busy machine echoes a key late), then the same on two
        looks."""
        end = time.monotonic() + ANSWER
        now = self.look()
        while now == before and time.monotonic() < end and not self.session.ended():
            time.sleep(POLL)
            now = self.look()
        for _ in range(20):
            time.sleep(0.1)
            again = self.look()
            if again == now:
                break
            now = again
        return now

    def press(self, key: Key) -> None:
        if key == STOP_KEY:
            raise Stopped()
        if isinstance(key, Refused):
            self.say(f"con32-run: the keys typed ({key}) are none a scenario can name: not sent")
            return
        try:
            tmux_key = key_for_tmux(key, "key")
        except ScenarioError:
            self.say(f"con32-run: {key} is no key a scenario can name: not sent")
            return
        before = self.look()
        canonical = self.canonical()
        if printable(key):
            self.console.type(key)
            held = canonical or is_echo(before, self.after(before), key, self.console.columns)
            self.script.character(key, before, held)
        else:
            self.console.keys([tmux_key])
            self.script.key(key, before, canonical)

    def go(self) -> None:
        """Until the program ends: what is typed goes to the pane, and the pane to the terminal."""
        fd = self.terminal.fd_in
        waiting = b""
        while not self.session.ended():
            ready, _, _ = select.select([fd], [], [], POLL)
            if ready:
                data = os.read(fd, 1024)
                if not data:
                    raise Stopped()
                keys, waiting = decode(waiting + data)
            elif waiting:
                keys, waiting = decode(waiting, final=True)
            else:
                keys = []
            for key in keys:
                if self.session.ended():
                    break
                self.press(key)
                self.draw()
            self.draw()
        self.script.flush()


def check_record_options(args, size: Tuple[int, int]) -> Path:
    """The file to write, after the options that go with --record are checked."""
    if not args.program or args.each or args.scenarios:
        raise RunnerError("--record writes one scenario from one program: give --program PROGRAM and no "
                          "SCENARIO")
    if args.update or args.merge or args.shard or args.resume:
        raise RunnerError("--record goes with --program (and --size, --force), not with a batch's options")
    if args.build or args.build_command:
        raise RunnerError("--record runs a program, not a source: build it first, then give it to --program")
    path = Path(args.record)
    if path.suffix != ".scenario":
        raise RunnerError(f"{path}: a scenario's file ends in .scenario")
    if path.exists() and not args.force:
        raise RunnerError(f"{path}: it exists already: give --force to replace it")
    if not path.parent.is_dir():
        raise RunnerError(f"{path.parent}: no such folder")
    if not Path(args.program).is_file():
        raise RunnerError(f"{args.program}: no such program")
    if not (os.isatty(sys.stdin.fileno()) and os.isatty(sys.stdout.fileno())):
        raise RunnerError("--record shows the program on your terminal and reads what you type there: "
                          "run it in a terminal")
    columns, lines = os.get_terminal_size(sys.stdout.fileno())
    if columns < size[0] or lines < size[1] + 1:
        raise RunnerError(f"the console of {size[0]}x{size[1]} and a status line need a terminal of at least "
                          f"{size[0]}x{size[1] + 1}; this one is {columns}x{lines}")
    return path


def record(args) -> int:
    """--record FILE: runs the program as a run would (the same confinement), on this terminal,
    and writes the scenario of what was typed and what the program did; 0 once it is written."""
    from . import guard
    from .batch import Work
    from .commands.settings import DEFAULT_LIMITS, Size
    from .confine import PACKAGE_PARENT, confined
    from .console import Console
    from .launchers import AsGrader, LaunchError, choose, is_windows_program
    from .pane import STATUS_FILE, pane_command
    from .results import Run
    from .run import Session
    from .scenario import parse_scenario
    from .update import rewrite

    size = Size.parse([args.size], [], "--size").size
    path = check_record_options(args, size)
    program = Path(args.program)
    launcher, line = choose(args.no_sandbox, args.wine_prefix)
    if launcher is None:
        raise RunnerError(line.split(": ", 1)[1])
    guard.start(PACKAGE_PARENT)
    launcher.prepare(is_windows_program(program), say=print)
    work = Work(None, traversable=isinstance(launcher, AsGrader))
    folder = work.fresh(work.root / "record")
    console = Console(*size)
    start = None
    previous = {s: signal.signal(s, stop_recording) for s in (signal.SIGTERM, signal.SIGHUP)}
    begun = time.monotonic()
    when = datetime.datetime.now()
    try:
        start = launcher.launch(program.resolve(), [], folder, console.folder)
        argv = confined(start, DEFAULT_LIMITS["output"] + 1, None, DEFAULT_LIMITS["processes"], console.folder)
        command = pane_command(argv, start.wine_terminal, ("console", ""), ("console", ""), "", "",
                               console.path(STATUS_FILE), 3600)
        console.start(f"cd {shlex.quote(str(folder))} && {command}", start.environment)
        session = Session(console, math.inf)
        title = f" recording {path.name}: {STOP_KEY} stops, writing nothing"
        with Terminal(sys.stdin.fileno(), sys.stdout.fileno()) as terminal:
            live = Live(session, terminal, title)
            try:
                live.go()
            finally:
                live.close()
        seconds = time.monotonic() - begun
        run = Run(complete=True)
        run.screen, run.cursor = session.settled()
        run.exit_code = int(session.exit_text())
    except Stopped:
        print(f"con32-run: the recording was stopped: {path} is not written", file=sys.stderr)
        return 1
    except (OSError, RuntimeError, LaunchError, ValueError) as problem:
        raise RunnerError(f"the recording could not go on: {problem}") from None
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
        console.stop()
        if start:
            start.ended()
        work.finish()
    write_recording(path, scenario_lines(str(program), size, seconds, live.script.steps, when), run,
                    parse_scenario, rewrite)
    print(f"con32-run: recorded {path} ({len(live.script.steps)} steps, exit code {run.exit_code}); "
          "it is run once now, as a check:")
    return 0


def write_recording(path: Path, lines: List[str], run, parse_scenario, rewrite) -> None:
    """Writes the scenario, with what the run did as its expectations, whole or not at all: it is
    written beside its place and then moved there."""
    draft = path.with_name(f".{path.name}.recording")
    made = False
    try:
        with open(draft, "x", encoding="utf-8") as f:
            made = True
            f.write("".join(line + "\n" for line in lines))
        rewrite(parse_scenario(draft), run)
        os.replace(draft, path)
        made = False
    except OSError as problem:
        raise RunnerError(f"{path}: cannot write it: {problem.strerror}") from None
    finally:
        if made:
            draft.unlink()
