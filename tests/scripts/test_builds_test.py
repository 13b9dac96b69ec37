#!/usr/bin/env python3
"""scripts/test-builds.sh, which make test runs, with a stand-in ctest whose output and status
each test sets for each preset: every build's tests run, side by side, whatever another build's
did; what each says comes marked with its build; the last lines count each build's passed and
failed tests, in the order given, and the status is 1 when any test failed or any build's tests
did not run. The name lint runs the linters (a stand-in here) beside the builds: their line comes
with the builds' lines, and what they found fails the run."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "test-builds.sh"

# Prints what the test set for its preset and ends with its status; notes its arguments.
STANDIN = """#!/usr/bin/env python3
import json, os, sys
runs = json.load(open(os.environ["RUNS"]))
preset = sys.argv[sys.argv.index("--preset") + 1]
with open(os.environ["CALLS"], "a") as calls:
    calls.write(" ".join(sys.argv[1:]) + "\\n")
output, status = runs[preset]
BEFORE_OUTPUT
print(output)
sys.exit(status)
"""


# The linters' stand-in: prints what the test set and ends with its status.
LINT = """#!/bin/sh
cat "$LINT_SAYS"
exit "$LINT_STATUS"
"""


def summary(passed, failed, total):
    return f"{passed * 100 // total}% tests passed, {failed} tests failed out of {total}"


class TestBuilds(unittest.TestCase):
    def run_builds(self, runs, *builds, before_output="", logs=None, lint=("", 0)):
        folder = Path(tempfile.mkdtemp(prefix="con32-test-builds-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.logs = str(logs or folder / "logs")
        (folder / "ctest").write_text(STANDIN.replace("BEFORE_OUTPUT", before_output))
        (folder / "ctest").chmod(0o755)
        (folder / "lint").write_text(LINT)
        (folder / "lint").chmod(0o755)
        (folder / "lint-says").write_text(lint[0])
        (folder / "runs.json").write_text(json.dumps(runs))
        env = dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}", TEST_LOGS=self.logs,
                   RUNS=str(folder / "runs.json"), CALLS=str(folder / "calls"), LINT=str(folder / "lint"),
                   LINT_SAYS=str(folder / "lint-says"), LINT_STATUS=str(lint[1]))
        done = subprocess.run(["bash", str(SCRIPT), *builds], env=env, capture_output=True,
                              text=True, timeout=60)
        calls = (folder / "calls").read_text().splitlines() if (folder / "calls").exists() else []
        return done, calls

    def test_all_passing_builds_end_with_a_line_each_and_status_0(self):
        done, calls = self.run_builds({"host": ["host's tests\n" + summary(3, 0, 3), 0],
                                       "linux": [summary(2, 0, 2), 0]}, "host -j 2", "linux")
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stdout.splitlines()[-2:], ["host: 3 passed, 0 failed",
                                                         "linux: 2 passed, 0 failed"])
        self.assertIn("[host] host's tests", done.stdout)  # ctest's own output, marked with its build
        self.assertEqual(sorted(calls), ["--preset host --progress -j 2", "--preset linux --progress"])

    def test_the_builds_after_one_whose_tests_failed_still_run(self):
        done, calls = self.run_builds({"host": [summary(2, 1, 3), 8],
                                       "linux": [summary(4, 0, 4), 0],
                                       "windows": [summary(0, 1, 1), 8]},
                                      "host", "linux", "windows")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(len(calls), 3)
        self.assertEqual(done.stdout.splitlines()[-3:], ["host: 2 passed, 1 failed",
                                                         "linux: 4 passed, 0 failed",
                                                         "windows: 0 passed, 1 failed"])

    def test_each_failed_test_s_output_comes_again_before_the_counts(self):
        host = "\n".join(["    Start 1: quick", "1/3 Test #1: quick ......   Passed    0.1 sec",
                          "    Start 2: broken", "    Start 3: slow",
                          "2/3 Test #2: broken .....***Failed    1.0 sec",
                          *[f"said {n}" for n in range(70)],
                          "    Start 4: late",
                          "3/3 Test #3: slow .......***Timeout   9.0 sec", "slow said this",
                          "", summary(1, 2, 3)])
        done, _ = self.run_builds({"host": [host, 8], "linux": [summary(1, 0, 1), 0]}, "host", "linux")
        end = done.stdout[done.stdout.index("--- host: broken failed"):].splitlines()
        self.assertEqual(end[0], "--- host: broken failed; its output, its last 60 lines:")
        self.assertEqual(end[1:61], [f"said {n}" for n in range(10, 70)])
        self.assertEqual(end[62:64], ["--- host: slow failed; its output:", "slow said this"])
        self.assertEqual(end[-2:], ["host: 1 passed, 2 failed", "linux: 1 passed, 0 failed"])
        self.assertNotIn("Passed", "\n".join(end))

    def test_a_build_whose_tests_did_not_run_fails_and_the_others_run(self):
        done, calls = self.run_builds({"host": ["No tests were found!!!", 8],
                                       "linux": [summary(1, 0, 1), 0]}, "host", "linux")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(len(calls), 2)
        self.assertEqual(done.stdout.splitlines()[-2:],
                         ["host: its tests did not run (ctest ended with status 8)",
                          "linux: 1 passed, 0 failed"])

    def test_the_builds_run_side_by_side(self):
        # Each stand-in waits until the other has started: one after the other, neither ends.
        wait = ("import os, time\n"
                "open(os.environ['CALLS'] + '.' + preset, 'w').close()\n"
                "other = os.environ['CALLS'] + ('.linux' if preset == 'windows' else '.windows')\n"
                "deadline = time.time() + 20\n"
                "while not os.path.exists(other) and time.time() < deadline: time.sleep(0.05)\n"
                "output = output if os.path.exists(other) else 'alone'\n")
        done, calls = self.run_builds({"linux": [summary(1, 0, 1), 0], "windows": [summary(1, 0, 1), 0]},
                                      "linux", "windows", before_output=wait)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertNotIn("alone", done.stdout)

    def test_nice_runs_the_build_given_after_it(self):
        done, calls = self.run_builds({"host": [summary(1, 0, 1), 0]}, "nice host -j 1")
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(calls, ["--preset host --progress -j 1"])
        self.assertEqual(done.stdout.splitlines()[-1], "host: 1 passed, 0 failed")

    def test_the_halves_run_a_build_then_sum_the_builds_up(self):
        runs = {"host": [summary(2, 0, 2), 0], "linux": [summary(1, 1, 2), 8]}
        done, _ = self.run_builds(runs, "--run", "host -j 2")
        self.assertEqual(done.returncode, 0, done.stdout)  # whatever the tests did: the other half says
        self.assertIn("[host] 100% tests passed", done.stdout)
        folder = Path(self.logs)
        done, _ = self.run_builds(runs, "--run", "linux", logs=folder)
        self.assertEqual(done.returncode, 0, done.stdout)
        done, _ = self.run_builds(runs, "--summary", "host", "linux", "windows", logs=folder)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.splitlines()[-3:], ["host: 2 passed, 0 failed", "linux: 1 passed, 1 failed",
                                                         "windows: its tests did not run (its build did not get "
                                                         "that far)"])

    def test_a_failing_status_without_a_failed_test_still_fails(self):
        # Whatever the counts say, a status that is not 0 is not taken for success.
        done, _ = self.run_builds({"windows": [summary(5, 0, 5), 8]}, "windows")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.splitlines()[-1],
                         "windows: 5 passed, 0 failed (ctest ended with status 8)")

    def test_the_linters_run_beside_the_builds_and_their_line_comes_with_theirs(self):
        said = "lint: no findings (clang-format 3 files, flake8 2, shellcheck 1)\n"
        done, calls = self.run_builds({"host": [summary(2, 0, 2), 0]}, "lint", "host -j 2", lint=(said, 0))
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(calls, ["--preset host --progress -j 2"])
        self.assertEqual(done.stdout.splitlines()[-2:], [said.strip(), "host: 2 passed, 0 failed"])

    def test_a_finding_fails_the_run_and_comes_again_before_the_lines(self):
        said = ("a.cpp:3:1: error: code should be clang-formatted [-Wclang-format-violations]\n"
                "b.py:7:80: F401 'os' imported but unused\n"
                "lint: 2 findings (clang-format 1, flake8 1, shellcheck 0), each above with its file and line\n")
        runs = {"host": [summary(2, 0, 2), 0], "linux": [summary(1, 0, 1), 0]}
        done, _ = self.run_builds(runs, "--run", "lint", lint=(said, 1))
        self.assertEqual(done.returncode, 0, done.stdout)  # the other half says
        self.assertIn("[lint] b.py:7:80: F401 'os' imported but unused", done.stdout)
        folder = Path(self.logs)
        for build in ("host", "linux"):
            self.run_builds(runs, "--run", build, logs=folder)
        done, _ = self.run_builds(runs, "--summary", "lint", "host", "linux", logs=folder)
        self.assertEqual(done.returncode, 1)
        end = done.stdout[done.stdout.index("--- lint: its findings:"):].splitlines()
        self.assertEqual(end[1:3], said.splitlines()[:2])
        self.assertEqual(end[-3:], [said.splitlines()[-1], "host: 2 passed, 0 failed", "linux: 1 passed, 0 failed"])

    def test_linters_that_did_not_run_or_ended_unsummed_fail(self):
        done, _ = self.run_builds({"host": [summary(1, 0, 1), 0]}, "--summary", "lint", "host")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.splitlines()[-2], "lint: did not run")
        done, _ = self.run_builds({"host": [summary(1, 0, 1), 0]}, "lint", "host", lint=("flake8: crashed\n", 2))
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.splitlines()[-2:], ["lint: ended with status 2", "host: 1 passed, 0 failed"])


if __name__ == "__main__":
    unittest.main()
