"""The pane's command: the program with its standard handles, then its exit status for the
runner, the pane kept a while for its screen to be read."""

import json
import os
import shlex
from typing import List, Tuple

from .commands.settings import Stdin, Stdout

# The runner's files in the console's folder, out of the program's reach.
STATUS_FILE = "status"  # the program's exit status, once it has ended
BOX_STATUS_FILE = "box-status"  # bwrap's report, which names the program once it has started


def box_started(private: str) -> bool:
    """Whether bwrap got as far as starting the program (its report names the child)."""
    try:
        with open(os.path.join(private, BOX_STATUS_FILE)) as f:
            return any("child-pid" in json.loads(line) for line in f if line.strip().startswith("{"))
    except (OSError, ValueError):
        return False


# The terminal as Wine's console host sets it while a program runs (no echo, no line editing,
# Enter and Ctrl+S as the bytes typed, signals on), set before Wine starts: keys typed before
# the console host has taken the terminal (right after the prompt shows, on a busy machine)
# then reach the program as typed. Left as a shell has it, Enter typed then became Ctrl+J,
# which ends no line, and the program waited for ever.
WINE_TERMINAL = "stty -echo -icanon -iexten -icrnl -ixon 2>/dev/null"


def pane_command(argv: List[str], wine_terminal: bool, stdin: Tuple[str, str], stdout: Tuple[str, str],
                 stdin_file: str, stdout_file: str, status_path: str, linger: int) -> str:
    """The shell command of the pane: the program with its standard handles, then its exit
    status into the status file; the pane then stays, so that its screen can still be read.
    The redirections are made here, outside any box: the program gets the descriptors, not the
    paths."""
    command = " ".join(shlex.quote(a) for a in argv)
    command = Stdout.redirected(Stdin.redirected(command, stdin, stdin_file), stdout, stdout_file)
    # Once the program has ended, keys that still come are not echoed onto its screen.
    quiet = "stty -echo 2>/dev/null"
    start = WINE_TERMINAL if wine_terminal else ""
    # The shell outlives a Ctrl+C or Ctrl+\ typed for the program, which gets the keys' usual
    # actions (a caught signal is the default again in the program), and notes how it ended.
    # The pane stays a while for its screen to be read; a runner killed outright (as by a test
    # driver's time limit) leaves nothing behind for longer than that.
    return (f"trap : INT QUIT; {start + '; ' if start else ''}{command}; status=$?; "
            f"{quiet}; echo $status >{shlex.quote(status_path)}; exec sleep {linger}")
