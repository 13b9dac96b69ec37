"""Recording a scenario (--record): the keys a terminal's bytes spell, which keys make a line and
which a key of their own, the text each input step waits on, and the scenario file written,
which the runner reads back as a scenario that expects what the program did."""
import datetime
import unittest
from types import SimpleNamespace

from tests.scratch import scratch
from con32run.errors import RunnerError
from con32run.keys import key_for_tmux
from con32run.record import (Look, Refused, Script, check_record_options, decode, is_echo, scenario_lines,
                             timeout_word, wait_text, write_recording)
from con32run.results import Run
from con32run.scenario import parse_scenario
from con32run.update import rewrite


class Decoding(unittest.TestCase):
    def test_bytes_as_keys(self):
        cases = [  # (bytes typed, keys)
            (b"Ada\r", ["A", "d", "a", "Enter"]),
            (b"x\x7f\x08\t \n", ["x", "Backspace", "Backspace", "Tab", " ", "Enter"]),
            (b"\x03\x04\x1a\x1c", ["Ctrl+C", "Ctrl+D", "Ctrl+Z", "Ctrl+\\"]),
            (b"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[H\x1b[F\x1bOH",
             ["Up", "Down", "Right", "Left", "Up", "Home", "End", "Home"]),
            (b"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~", ["Insert", "Delete", "PageUp", "PageDown", "Home", "End"]),
            (b"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~", ["F1", "F4", "F5", "F10", "F12"]),
            (b"\x1b[1;5A\x1b[1;2D\x1b[3;5~\x1b[15;3~\x1b[Z",
             ["Ctrl+Up", "Shift+Left", "Ctrl+Delete", "Alt+F5", "Shift+Tab"]),
            (b"\x1bx\x1bX\x1b\r\x1b\x03", ["Alt+x", "Alt+X", "Alt+Enter", "Ctrl+Alt+C"]),
            (b"\x1b\x1b[A", ["Escape", "Up"]),
            ("é€".encode(), ["é", "€"]),
            (b"\x1d", ["Ctrl+]"]),  # the key that stops a recording
        ]
        for typed, keys in cases:
            with self.subTest(typed):
                self.assertEqual(decode(typed, final=True), (keys, b""))
                for key in keys:
                    if key != "Ctrl+]":
                        key_for_tmux(key, "test")  # each is a key a scenario names

    def test_refused(self):
        cases = [  # (bytes typed, keys, the refused bytes)
            (b"a\x00b", ["a", "b"], b"\x00"),
            (b"\x1e", [], b"\x1e"),
            (b"\x1b[200~x", ["x"], b"\x1b[200~"),  # a sequence of no key
            (b"\x1b[M", [], b"\x1b[M"),
            (b"\xff", [], b"\xff"),
        ]
        for typed, keys, refused in cases:
            with self.subTest(typed):
                got, rest = decode(typed, final=True)
                self.assertEqual(([k for k in got if isinstance(k, str)], rest), (keys, b""))
                self.assertEqual([k.typed for k in got if isinstance(k, Refused)], [refused])

    def test_a_key_cut_in_two_waits_for_the_rest(self):
        cases = [  # (first bytes, keys of those, what waits, the rest, keys of all)
            (b"a\x1b", ["a"], b"\x1b", b"[A", ["Up"]),
            (b"\x1b[1;", [], b"\x1b[1;", b"5C", ["Ctrl+Right"]),
            (b"b\xc3", ["b"], b"\xc3", b"\xa9", ["\xe9"]),
        ]
        for first, keys, waiting, rest, then in cases:
            with self.subTest(first):
                self.assertEqual(decode(first), (keys, waiting))
                self.assertEqual(decode(waiting + rest), (then, b""))
        self.assertEqual(decode(b"\x1b", final=True), (["Escape"], b""))  # nothing followed it


def look(*rows, cursor=None):
    rows = list(rows)
    if cursor is None:
        cursor = (len(rows[-1]), len(rows) - 1) if rows else (0, 0)
    return Look(rows, cursor)


class Waits(unittest.TestCase):
    def test_the_text_waited_on(self):
        cases = [  # (the screen before the last step, the text last typed, the screen now, the wait)
            ([], "", look("Name? "), "Name?"),
            ([], "", look("What is your name? "), "name?"),
            ([], "", look("Your age: "), "age:"),  # four characters are enough
            ([], "", look("Enter a number: > "), "number: >"),  # shorter pieces grow
            (["Name? "], "Ada", look("Name? Ada", "Hello, Ada!", "Age? "), "Age?"),
            # The prompt asked again: the newest row that was not there before.
            (["Name? "], "Ada", look("Name? Ada", "No such user", "Name? "), "user"),
            (["Menu? "], "a", look("Menu? ", "added", "Menu? "), "added"),
            # Below the cursor, where nothing is new above it.
            (["Score: 0"], "", Look(["Score: 0", "Game over"], (0, 0)), "over"),
            (["Name? Ada"], "Ada", look("Name? Ada"), None),  # nothing new
            ([], "", Look([], (0, 0)), None),
            (["a"], "wxyz", look("wxyz"), None),  # the echo of what was typed
            ([], "", look("Total {sum}: "), "{sum}:"),
        ]
        for before, typed, now, wait in cases:
            with self.subTest(now.rows):
                self.assertEqual(wait_text(before, now, typed), wait)

    def test_an_echo(self):
        cases = [  # (before, after, character, columns, an echo)
            (look("Name? "), look("Name? A"), "A", 80, True),
            (look("Name? "), look("Name? B"), "A", 80, False),
            (look("Name? "), look("Name? A", "Hi"), "A", 80, False),  # and more
            (look("Name? "), look("Name? "), "A", 80, False),  # taken without an echo
            (look("Menu? "), look("Menu? ", "added", "Menu? "), "a", 80, False),
            (look("0123456789"), Look(["0123456789", "x"], (1, 1)), "x", 10, False),
            (Look(["012345678"], (9, 0)), Look(["012345678x"], (0, 1)), "x", 10, True),  # at the row's end
        ]
        for before, after, char, columns, echo in cases:
            with self.subTest(after.rows):
                self.assertEqual(is_echo(before, after, char, columns), echo)


class Steps(unittest.TestCase):
    def test_lines_and_keys(self):
        prompt, asked = look("Name? "), look("Name? Ada", "Hello, Ada!", "Again? ")
        cases = [  # (events: (key, the screen before it, held or canonical), steps)
            ([("A", prompt, True), ("d", prompt, True), ("x", prompt, True), ("Backspace", prompt, True),
              ("a", prompt, True), ("Enter", prompt, True), ("y", asked, True), ("Enter", asked, True)],
             ['wait "Name?"', 'line "Ada"', 'wait "Again?"', 'line "y"']),
            ([("Enter", prompt, True)], ['wait "Name?"', 'line ""']),  # an empty line
            ([("Enter", prompt, False)], ['wait "Name?"', "key Enter"]),  # a key, to a program of keys
            ([("Backspace", prompt, True)], ['wait "Name?"', "key Backspace"]),  # nothing to edit
            # Keys the program answered at once, or took without an echo.
            ([("a", look("Menu? "), False), ("q", look("Menu? ", "added", "Menu? "), False)],
             ['wait "Menu?"', "key a", 'wait "added"', "key q"]),
            ([(" ", prompt, False), ('"', prompt, False), ("#", prompt, False)],
             ['wait "Name?"', "key Space", 'key "\\""', 'key "#"']),
            # A line in progress when a key of its own comes is typed as it was.
            ([("A", prompt, True), ("d", prompt, True), ("Ctrl+C", look("Name? Ad"), True)],
             ['wait "Name?"', 'type "Ad"', "key Ctrl+C"]),
            ([("Up", prompt, False), ("Down", prompt, False), ("F1", look("Help"), False)],
             ['wait "Name?"', "key Up", "key Down", 'wait "Help"', "key F1"]),
            ([('"', prompt, True), ("\\", prompt, True), ("{", prompt, True), ("Enter", prompt, True)],
             ['wait "Name?"', 'line "\\"\\\\{"']),
            ([("A", look("Sum {n}? "), True), ("Enter", look("Sum {n}? A"), True)], ['wait "{{n}?"', 'line "A"']),
        ]
        for events, steps in cases:
            with self.subTest(steps):
                script = Script()
                for key, before, held in events:
                    if len(key) == 1:
                        script.character(key, before, held)
                    else:
                        script.key(key, before, held)
                script.flush()
                self.assertEqual(script.steps, steps)

    def test_a_line_not_ended_is_typed(self):
        script = Script()
        script.character("y", look("Sure? "), True)
        self.assertEqual(script.steps, [])
        script.flush()
        self.assertEqual(script.steps, ['wait "Sure?"', 'type "y"'])


class Written(unittest.TestCase):
    def test_the_file_written(self):
        folder = scratch()
        path = folder / "greeting.scenario"
        when = datetime.datetime(2025, 3, 4, 9, 5)
        run = Run(complete=True, exit_code=0, screen=["Name? Ada", "Hello, Ada!"], cursor=(0, 2))
        lines = scenario_lines("./greet", (40, 10), 12.5, ['wait "Name?"', 'line "Ada"'], when)
        write_recording(path, lines, run, parse_scenario, rewrite)
        self.assertEqual(path.read_text(), "# Recorded with con32-run --record from ./greet on 2025-03-04 09:05.\n"
                                           "size 40x10\ntimeout 30s\n"
                                           'wait "Name?"\nline "Ada"\n'
                                           "screen\n| Name? Ada\n| Hello, Ada!\ncursor 0 2\nexit 0\n")
        self.assertEqual([p.name for p in folder.iterdir()], ["greeting.scenario"])
        s = parse_scenario(path)
        self.assertEqual((s.size, s.timeout, [step.kind for step in s.steps]), ((40, 10), 30.0, ["wait", "line"]))
        self.assertEqual([e.check(run) for e in s.expectations], [None, None, None])
        other = Run(complete=True, exit_code=1, screen=["Name? Ada", "Hullo, Ada!"], cursor=(0, 2))
        self.assertEqual([e.check(other) is None for e in s.expectations], [False, True, False])

    def test_a_file_that_cannot_be_written_is_not_written_in_part(self):
        folder = scratch()
        cases = [  # (steps, where the draft would go)
            (["wait"], None),  # a scenario the runner would not read
            ([], ".x.scenario.recording"),  # a folder where the draft goes
        ]
        for steps, taken in cases:
            with self.subTest(steps):
                if taken:
                    (folder / taken).mkdir()
                lines = scenario_lines("p", (80, 25), 1, steps, datetime.datetime(2025, 1, 1))
                with self.assertRaises(RunnerError):
                    write_recording(folder / "x.scenario", lines, Run(complete=True, exit_code=0), parse_scenario,
                                    rewrite)
                self.assertEqual([p.name for p in folder.iterdir()], [taken] if taken else [])

    def test_the_time_limit(self):
        cases = [(0.5, "10s"), (5, "10s"), (12.5, "30s"), (30, "60s"), (31, "2m"), (200, "7m")]
        for seconds, word in cases:
            with self.subTest(seconds):
                self.assertEqual(timeout_word(seconds), word)

    def test_options_refused(self):
        folder = scratch()
        (folder / "old.scenario").write_text("exit 0\n")
        program = folder / "p"
        program.write_text("#!/bin/sh\n")
        base = dict(program=str(program), each=None, scenarios=[], update=False, merge=None, shard=None,
                    resume=False, build=None, build_command=None, force=False)
        cases = [  # (options, what the message says)
            (dict(record=str(folder / "old.scenario")), "give --force"),
            (dict(record=str(folder / "new.txt")), "ends in .scenario"),
            (dict(record=str(folder / "new.scenario"), program=None), "give --program"),
            (dict(record=str(folder / "new.scenario"), scenarios=["a.scenario"]), "no SCENARIO"),
            (dict(record=str(folder / "new.scenario"), build="nasm-linux"), "build it first"),
            (dict(record=str(folder / "no" / "new.scenario")), "no such folder"),
            (dict(record=str(folder / "new.scenario"), program=str(folder / "q")), "no such program"),
        ]
        for options, message in cases:
            with self.subTest(message):
                with self.assertRaises(RunnerError) as caught:
                    check_record_options(SimpleNamespace(**dict(base, **options)), (80, 25))
                self.assertIn(message, str(caught.exception))
        self.assertEqual((folder / "old.scenario").read_text(), "exit 0\n")


if __name__ == "__main__":
    unittest.main()
