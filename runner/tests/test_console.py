"""The console's looks at its pane (a tmux server of its own): a look again while the pane's
programs have written nothing gives what the last look saw without asking tmux, and any output
since shows at the next look; where the pane's pipe cannot say what it read, every look asks."""
import os
import shutil
import signal
import time
import unittest

from tests.scratch import scratch
from con32run.console import PIPE_PID_FILE, Console


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class Looks(unittest.TestCase):
    def setUp(self):
        self.go = scratch("console-") / "go"
        # "one", then, once the test makes the file go, "two" on the next row.
        self.console = Console(20, 4)
        self.console.start(f"printf one; while [ ! -e {self.go} ]; do sleep 0.02; done; printf '\\ntwo'; "
                           "exec sleep 60", dict(os.environ))
        self.addCleanup(self.console.stop)
        self.calls = []
        tmux = self.console.tmux
        self.console.tmux = lambda *args: self.calls.append(args[0]) or tmux(*args)

    def until(self, rows):
        end = time.monotonic() + 10
        while self.console.look()[0] != rows:
            self.assertLess(time.monotonic(), end, f"the pane never showed {rows}: {self.console.look()}")
            time.sleep(0.02)

    def test_a_look_asks_tmux_only_after_output(self):
        self.until(["one"])
        # The pipe has said its number by now (the output came through it).
        self.assertIsNotNone(self.console.written())
        # Once the pipe has read the output (it may read it after a look, on a busy machine),
        # fifteen looks of three kinds ask tmux nothing.
        end = time.monotonic() + 10
        while True:
            asked = len(self.calls)
            for _ in range(5):
                self.assertEqual(self.console.look(), (["one"], (3, 0)))
                self.assertEqual(self.console.screen(), ["one"])
                self.assertEqual(self.console.cursor(), (3, 0))
            if len(self.calls) == asked:
                break
            self.assertLess(time.monotonic(), end, f"every round of looks asked tmux: {self.calls[asked:]}")
            time.sleep(0.05)
        self.go.touch()
        self.until(["one", "two"])
        self.assertEqual(self.console.screen(), ["one", "two"])
        self.assertEqual(self.console.cursor(), (3, 1))

    def test_every_look_asks_tmux_where_the_pipe_has_ended(self):
        self.until(["one"])
        with open(self.console.path(PIPE_PID_FILE)) as f:
            pid = int(f.read())
        os.kill(pid, signal.SIGKILL)
        end = time.monotonic() + 10
        while self.console.written() is not None:
            self.assertLess(time.monotonic(), end, "the pipe's process did not end")
            time.sleep(0.02)
        asked = len(self.calls)
        for _ in range(3):
            self.assertEqual(self.console.look()[0], ["one"])
        self.assertEqual(len(self.calls) - asked, 3)
        self.go.touch()
        self.until(["one", "two"])


if __name__ == "__main__":
    unittest.main()
