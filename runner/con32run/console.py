"""The console: one pane of a private tmux server, of a scenario's size."""

import os
import shlex
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path
from typing import Callable, Dict, List, Optional, Tuple, TypeVar

from . import guard

# The terminal type tmux gives its panes, and the box its programs.
TERM = "screen"
CURSOR = "#{cursor_x} #{cursor_y}"
# The process number of the pane's pipe (pipe-pane), which reads what the pane's programs write.
PIPE_PID_FILE = "pipe-pid"
Seen = TypeVar("Seen")


def trimmed(rows: List[str]) -> List[str]:
    """A pane's rows, trailing blanks and blank rows at the bottom removed."""
    rows = [row.rstrip() for row in rows]
    while rows and not rows[-1]:
        rows.pop()
    return rows


class Console:
    """One pane of a tmux server of its own, running a shell command; stop() ends everything
    that the command started in the pane. Its folder is the runner's own: the socket, and the
    files the pane command writes for the runner, where the program cannot reach them."""

    def __init__(self, columns: int, rows: int):
        self.folder = tempfile.mkdtemp(prefix=guard.FOLDER_PREFIX)
        guard.own(Path(self.folder))
        self.socket = os.path.join(self.folder, "tmux")
        self.pane_pid = 0
        self.columns, self.rows = columns, rows
        # The pane's pipe, as a folder of /proc held open: it reads no other process's numbers
        # once the pipe has ended. None until the pipe has said its number; then the looks at the
        # pane, by what was read by then (see seen()).
        self.pipe: Optional[int] = None
        self.looks: Dict[str, Tuple[int, object]] = {}

    def start(self, command: str, environment: Dict[str, str]) -> None:
        self.environment = dict(environment, **guard.environment())
        try:
            # The pane keeps to one screen (no alternate screen): what a program left stays there.
            self.tmux("start-server", ";", "set-option", "-g", "status", "off", ";",
                      "set-option", "-g", "default-shell", "/bin/sh", ";",
                      "set-option", "-g", "default-terminal", TERM, ";",
                      "set-option", "-g", "alternate-screen", "off", ";",
                      "new-session", "-d", "-s", "run", "-x", str(self.columns), "-y", str(self.rows),
                      command)
            # A pipe that reads what the pane's programs write and throws it away: how much it has
            # read tells whether the screen can have changed since the last look.
            pipe = f"echo $$ >{shlex.quote(self.path(PIPE_PID_FILE))}; exec cat >/dev/null"
            self.pane_pid = int(self.tmux("resize-window", "-t", "run", "-x", str(self.columns), "-y", str(self.rows),
                                          ";", "pipe-pane", "-O", "-t", "run", pipe,
                                          ";", "display-message", "-p", "-t", "run", "#{pane_pid}"))
        except BaseException:
            self.stop()
            raise

    def path(self, name: str) -> str:
        return os.path.join(self.folder, name)

    def tmux(self, *args: str) -> str:
        result = subprocess.run(["tmux", "-u", "-S", self.socket, "-f", "/dev/null", *args],
                                env=self.environment, stdin=subprocess.DEVNULL,
                                capture_output=True, encoding="utf-8", errors="replace")
        if result.returncode != 0:
            raise RuntimeError(f"tmux {args[0]}: {result.stderr.strip()}")
        return result.stdout

    def written(self) -> Optional[int]:
        """How many bytes the pane's pipe has read of what the pane's programs wrote, or None
        where that cannot be told (the pipe not started yet, or ended, or /proc unreadable)."""
        if self.pipe is None:
            try:
                self.pipe = os.open(f"/proc/{int(Path(self.path(PIPE_PID_FILE)).read_text())}",
                                    os.O_RDONLY | os.O_DIRECTORY)
            except (OSError, ValueError):
                return None
        try:
            # An ended pipe that its parent has not collected yet reads nothing more.
            if self.read_proc("stat").rsplit(")", 1)[1].split()[0] in ("Z", "X"):
                return None
            return int(self.read_proc("io").split("rchar:", 1)[1].split()[0])
        except (OSError, ValueError, IndexError):
            return None

    def read_proc(self, name: str) -> str:
        assert self.pipe is not None
        fd = os.open(name, os.O_RDONLY, dir_fd=self.pipe)
        try:
            return os.read(fd, 4096).decode()
        finally:
            os.close(fd)

    def seen(self, kind: str, capture: Callable[[], Seen]) -> Seen:
        """What capture() gives, or what it gave at the last look of this kind where the pane's
        programs have written nothing since: a screen changes only by what they write, and tmux
        has drawn all that its pipe has read before it answers a later command. A runner that
        waits for a program looks many times a second, and a look costs a tmux client."""
        mark = self.written()  # before the look: what comes after it is counted on the next
        if mark is not None and kind in self.looks and self.looks[kind][0] == mark:
            return self.looks[kind][1]  # type: ignore[return-value]
        value = capture()
        if mark is not None:
            self.looks[kind] = (mark, value)
        return value

    def screen(self, colours: bool = False) -> List[str]:
        """The rows, trailing blanks and blank rows at the bottom removed; with colours, each
        with the escape sequences that select its colours, as the terminal would draw it."""
        options = ["-e"] if colours else []
        return list(self.seen("colours" if colours else "screen", lambda: trimmed(
            self.tmux("capture-pane", "-p", *options, "-t", "run").split("\n"))))

    def cursor(self) -> Tuple[int, int]:
        def capture() -> Tuple[int, int]:
            x, y = self.tmux("display-message", "-p", "-t", "run", CURSOR).split()
            return int(x), int(y)
        return self.seen("cursor", capture)

    def look(self) -> Tuple[List[str], Tuple[int, int]]:
        """The screen and the cursor, at one moment and in one call of tmux."""
        def capture() -> Tuple[List[str], Tuple[int, int]]:
            *rows, where = self.tmux("capture-pane", "-p", "-t", "run", ";",
                                     "display-message", "-p", "-t", "run", CURSOR).rstrip("\n").split("\n")
            x, y = where.split()
            return trimmed(rows), (int(x), int(y))
        rows, where = self.seen("look", capture)
        return list(rows), where

    def type(self, text: str) -> None:
        # An argument that ends in ";" would end tmux's command; a backslash keeps it text.
        self.tmux("send-keys", "-t", "run", "-l", "--", text[:-1] + "\\;" if text.endswith(";") else text)

    def keys(self, keys: List[str]) -> None:
        for key in keys:
            if len(key) == 1:
                self.type(key)
            else:
                self.tmux("send-keys", "-t", "run", key)

    def stop(self) -> None:
        if self.pipe is not None:
            os.close(self.pipe)
            self.pipe = None
        if self.pane_pid:
            try:
                os.killpg(self.pane_pid, signal.SIGKILL)
            except OSError:
                pass
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=getattr(self, "environment", None),
                       stdin=subprocess.DEVNULL, capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)
        guard.disown(Path(self.folder))
