"""What the runner shows while a batch runs: each pair's verdict once it is done, and how far
the batch has got. On a terminal a status line under the verdicts is redrawn in place (done of
all runs, passed and failed, the time so far and the time left); where the output is not a
terminal the same status comes as a plain line now and then; quiet shows neither."""

import shutil
import sys
import threading
import time
from typing import List, TextIO

PLAIN_EVERY = 30.0  # seconds between status lines where the output is no terminal


def show_duration(seconds: float) -> str:
    seconds = int(seconds + 0.5)
    if seconds < 60:
        return f"{seconds}s"
    if seconds < 3600:
        return f"{seconds // 60}m{seconds % 60:02d}s"
    return f"{seconds // 3600}h{seconds // 60 % 60:02d}m"


class Progress:
    def __init__(self, stream: TextIO = sys.stdout, quiet: bool = False):
        self.stream, self.quiet = stream, quiet
        self.terminal = not quiet and hasattr(stream, "isatty") and stream.isatty()
        self.lock = threading.Lock()
        self.total = self.done = self.passed = self.failed = 0
        self.started = time.monotonic()
        self.counted_from = 0  # runs done before this runner started (a resumed batch)
        self.last_plain = self.started
        self.shown = False

    def begin(self, total: int, done: int) -> None:
        """A batch of total runs, done of them done already."""
        with self.lock:
            self.total, self.done, self.counted_from = total, done, done
            self.started = self.last_plain = time.monotonic()
            self.draw()

    def status(self) -> str:
        elapsed = time.monotonic() - self.started
        line = f"[{self.done}/{self.total} runs] {self.passed} passed, {self.failed} failed, {show_duration(elapsed)}"
        new = self.done - self.counted_from
        if 0 < new and self.done < self.total:
            line += f", about {show_duration(elapsed / new * (self.total - self.done))} left"
        return line

    def draw(self) -> None:
        if self.terminal and self.total:
            width = shutil.get_terminal_size((80, 24)).columns - 1
            self.stream.write("\r\x1b[K" + self.status()[:width])
            self.stream.flush()
            self.shown = True

    def clear(self) -> None:
        if self.shown:
            self.stream.write("\r\x1b[K")
            self.shown = False

    def fewer(self, runs: int) -> None:
        """The batch has runs fewer runs than it seemed (a submission that did not build)."""
        with self.lock:
            self.total -= runs

    def run_finished(self) -> None:
        """A run is over (from any thread)."""
        with self.lock:
            self.done += 1
            self.draw()
            if not self.terminal and not self.quiet and time.monotonic() - self.last_plain >= PLAIN_EVERY \
                    and self.done < self.total:
                self.last_plain = time.monotonic()
                self.stream.write(self.status() + "\n")
                self.stream.flush()

    def pair_done(self, passed: bool, lines: List[str]) -> None:
        """A pair's verdict, its lines printed above the status line."""
        with self.lock:
            self.passed += passed
            self.failed += not passed
            self.write(lines)

    def say(self, lines: List[str]) -> None:
        """Lines of the runner's own (a build's verdict), above the status line."""
        with self.lock:
            self.write(lines)

    def write(self, lines: List[str]) -> None:
        if self.quiet or not lines:
            return
        self.clear()
        self.stream.write("".join(line + "\n" for line in lines))
        self.draw()
        self.stream.flush()

    def end(self) -> None:
        with self.lock:
            self.clear()
            self.stream.flush()
