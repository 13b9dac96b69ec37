"""The guard: what it ends when the runner that started it ends, also by SIGKILL; and a later
runner's sweep of what a killed runner and its guard left."""
import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

from tests.scratch import scratch
from con32run import guard

PACKAGE_PARENT = str(Path(guard.__file__).resolve().parent.parent)

# A runner in short: starts a guard, makes a folder it holds and a process with the batch's mark
# (which leaves the runner's process group, as a tmux server does), says both, and waits.
RUNNER = f"""
import os, subprocess, sys, tempfile, time
sys.path.insert(0, {PACKAGE_PARENT!r})
from pathlib import Path
from con32run import guard
guard.start({PACKAGE_PARENT!r})
folder = guard.own(Path(tempfile.mkdtemp(prefix=guard.FOLDER_PREFIX, dir=sys.argv[1])))
child = subprocess.Popen(["sleep", "300"], env=dict(os.environ, **guard.environment()), start_new_session=True)
print(folder, child.pid, flush=True)
if sys.argv[2] == "end":
    guard.stop()
else:
    time.sleep(300)
"""


def alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Guard(unittest.TestCase):
    def test_what_the_runner_held_ends_with_it_however_it_ends(self):
        for how in ("end", "SIGKILL", "SIGTERM"):
            with self.subTest(how):
                place = scratch("guard-")
                runner = subprocess.Popen([sys.executable, "-c", RUNNER, str(place), how], stdout=subprocess.PIPE,
                                          text=True)
                folder, pid = runner.stdout.readline().split()
                if how != "end":
                    runner.send_signal(getattr(signal, how))
                runner.wait(timeout=30)
                runner.stdout.close()
                deadline = time.monotonic() + 5
                while (Path(folder).exists() or alive(int(pid))) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(Path(folder).exists())
                self.assertFalse(alive(int(pid)))


class GradersTurn(unittest.TestCase):
    def test_the_users_processes_are_ended_only_while_no_other_runner_has_the_turn(self):
        import fcntl
        from unittest import mock
        lock = scratch() / "lock"
        lock.write_text("")
        other = os.open(lock, os.O_RDWR)
        self.addCleanup(os.close, other)
        fcntl.flock(other, fcntl.LOCK_EX)  # the next runner, grading now
        with mock.patch("con32run.grader.end_processes") as end:
            guard.end_user(1234, 1234, {str(lock)})
            end.assert_not_called()
            fcntl.flock(other, fcntl.LOCK_UN)  # no runner grading
            guard.end_user(1234, 1234, {str(lock)})
            end.assert_called_once_with((1234, 1234))
            guard.end_user(1234, 1234, {str(lock.with_name("none"))})  # no lock ever made
            self.assertEqual(end.call_count, 2)
        # The guard let the lock go again.
        fcntl.flock(other, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(other, fcntl.LOCK_UN)
        # A runner gives its turn back at its end, before its guard ends what is left.
        from con32run import grader
        with mock.patch.object(grader, "HOME", lock.parent):
            grader.take_turn(print)
            with self.assertRaises(BlockingIOError):
                fcntl.flock(other, fcntl.LOCK_EX | fcntl.LOCK_NB)
            grader.leave_turn()
            fcntl.flock(other, fcntl.LOCK_EX | fcntl.LOCK_NB)


class Sweep(unittest.TestCase):
    def left(self, place: Path, mark: str) -> Path:
        folder = place / f"{guard.FOLDER_PREFIX}x{len(list(place.iterdir()))}"
        folder.mkdir()
        (folder / "inside").write_text("a run's file")
        if mark:
            (folder / guard.OWNER_FILE).write_text(mark)
        return folder

    def test_only_what_carries_the_mark_of_an_owner_that_is_gone_goes(self):
        place = scratch("sweep-")
        ended = subprocess.run([sys.executable, "-c", "import os; print(os.getpid())"], capture_output=True,
                               text=True).stdout.strip()
        me, ns = os.getpid(), guard.pid_namespace()
        gone = self.left(place, f"{ended} 12345 - {ns}\n")
        kept = [self.left(place, f"{me} {guard.start_time(me)} - {ns}\n"),     # its owner runs
                self.left(place, f"{ended} 12345 - pid:[1]\n"),                 # another container's
                self.left(place, ""),                                           # no mark: not ours
                self.left(place, "garbage\n")]
        other = place / "someone-elses"
        other.mkdir()
        (other / guard.OWNER_FILE).write_text(f"{ended} 12345 - {ns}\n")
        self.assertEqual(guard.sweep([place], []), (1, 0))
        self.assertFalse(gone.exists())
        for folder in kept + [other]:
            self.assertTrue(folder.exists(), folder)


if __name__ == "__main__":
    unittest.main()
