"""The console: one pane of a private tmux server, of a scenario's size."""

import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path
from typing import Dict, List, Tuple

from . import guard

# The terminal type tmux gives its panes, and the box its programs.
TERM = "screen"
CURSOR = "#{cursor_x} #{cursor_y}"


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
            self.tmux("resize-window", "-t", "run", "-x", str(self.columns), "-y", str(self.rows))
            self.pane_pid = int(self.tmux("display-message", "-p", "-t", "run", "#{pane_pid}"))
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

    def screen(self, colours: bool = False) -> List[str]:
        """The rows, trailing blanks and blank rows at the bottom removed; with colours, each
        with the escape sequences that select its colours, as the terminal would draw it."""
        return trimmed(self.tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "run").split("\n"))

    def cursor(self) -> Tuple[int, int]:
        x, y = self.tmux("display-message", "-p", "-t", "run", CURSOR).split()
        return int(x), int(y)

    def look(self) -> Tuple[List[str], Tuple[int, int]]:
        """The screen and the cursor, at one moment and in one call of tmux: a runner that
        waits for a program to settle looks many times a second."""
        *rows, where = self.tmux("capture-pane", "-p", "-t", "run", ";",
                                 "display-message", "-p", "-t", "run", CURSOR).rstrip("\n").split("\n")
        x, y = where.split()
        return trimmed(rows), (int(x), int(y))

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
        if self.pane_pid:
            try:
                os.killpg(self.pane_pid, signal.SIGKILL)
            except OSError:
                pass
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=getattr(self, "environment", None),
                       stdin=subprocess.DEVNULL, capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)
        guard.disown(Path(self.folder))
