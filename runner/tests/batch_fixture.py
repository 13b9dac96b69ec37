"""A small graded batch for the reporters' tests: three scenarios, and four programs whose runs
are judged by the scenarios' own expectations, as a real run is. right passes everything;
wrong has a wrong greeting, cursor, output and colour; hang never ends; hostile shows markup
and a control character on its screen, writes an output longer than any report shows, and
passes one of three repeated runs of the colours scenario. LargeBatch: a batch of the shape
bench/batch.py runs, with a program that writes without end, for the size of the reports."""

import shutil
from typing import Dict, List

from tests.scratch import scratch
from con32run.results import Result, Results, Run, ScenarioFacts
from con32run.run import judge
from con32run.scenario import Scenario, parse_scenario

SCENARIOS = {
    "greeting": "size 40x4\npoints 2\nwait \"Name?\"\nline \"Ada\"\n"
                "screen\n| Name? Ada\n| Hello, {/[A-Z][a-z]+/}!\ncursor 0 2\nexit 0\n",
    "piped": "stdin pipe \"Ada\\n\"\nstdout captured\noutput\n| Name? Hello, Ada!\\r\\n\nexit 0\n",
    "colours": "size 12x3\npoints 0.5\nrepeat 3\ncolours\n| \\e[93m\\e[44mBlue\n| plain\\e[39m\\e[49m\nexit 0\n",
}
HOSTILE_ROW = '<script>alert("x")</script>&amp;\x01'
LONG_OUTPUT = "Name? " + "x" * 5000 + "\r\n"


def judged(scenario: Scenario, **fields) -> Run:
    """A complete run with the given fields, judged by the scenario as run_scenario judges the
    run of a program that ended, and kept as the journal keeps it."""
    run = Run(complete=True, exit_code=0, seconds=0.25)
    for name, value in fields.items():
        setattr(run, name, value)
    return judge(scenario, run).kept()


class Batch:
    def __init__(self):
        self.folder = scratch("con32-run-reporters-")
        self.scenarios = {}
        for name, text in SCENARIOS.items():
            (self.folder / f"{name}.scenario").write_text(text)
            self.scenarios[name] = parse_scenario(self.folder / f"{name}.scenario")
        g, p, c = (self.scenarios[n] for n in ("greeting", "piped", "colours"))
        blue = ["\x1b[93m\x1b[44mBlue", "plain\x1b[39m\x1b[49m"]
        runs = {
            "right": {
                "greeting": [judged(g, screen=["Name? Ada", "Hello, Ada!"], cursor=(0, 2))],
                "piped": [judged(p, output="Name? Hello, Ada!\r\n")],
                "colours": [judged(c, screen=["Blue", "plain"], colours=blue) for _ in range(3)],
            },
            "wrong": {
                "greeting": [judged(g, screen=["Name? Ada", "Hullo, Ada!"], cursor=(5, 1))],
                "piped": [judged(p, output="Name? Hello, Ada! \r\n")],
                "colours": [judged(c, screen=["Blue", "plain"],
                                   colours=["\x1b[93m\x1b[41mBlue", "plain\x1b[39m\x1b[49m"])
                            for _ in range(3)],
            },
            "hang": {
                "greeting": [self.hung(g, ["Name? Ada"])],
                "piped": [self.hung(p, [])],
                "colours": [self.hung(c, ["Blue"]) for _ in range(3)],
            },
            "hostile": {
                "greeting": [judged(g, screen=["Name? Ada", HOSTILE_ROW], cursor=(3, 1), exit_code=3)],
                "piped": [judged(p, output=LONG_OUTPUT)],
                "colours": [judged(c, screen=["Blue", "plain"], colours=blue),
                            judged(c, screen=["Blue"], colours=["\x1b[93m\x1b[44mBlue"]),
                            judged(c, screen=["Blue", "plain"], colours=blue)],
            },
        }
        self.programs = {name: self.folder / name for name in runs}
        results: List[Result] = []
        for program, by_scenario in runs.items():
            for scenario, scenario_runs in by_scenario.items():
                s = self.scenarios[scenario]
                results.append(Result(len(results), self.programs[program], program, ScenarioFacts.of(s),
                                      scenario_runs, runs_wanted=s.repeat))
        self.results = Results(results)

    @staticmethod
    def hung(scenario: Scenario, screen: List[str]) -> Run:
        run = Run(screen=screen, seconds=10.0)
        run.fail("did not end", "the program did not end within 10 s")
        return judge(scenario, run).kept()

    def result(self, program: str, scenario: str) -> Result:
        return next(r for r in self.results if r.label == program and r.scenario.name == scenario)

    def remove(self) -> None:
        shutil.rmtree(self.folder, ignore_errors=True)


# A batch of the shape bench/batch.py runs: its four scenarios (80x25), programs that are right,
# that greet wrong, that write without end and that hang, each run as the batch would judge it.
LARGE_SCENARIOS = {
    "typed": 'timeout 10s\nwait "Name?"\nline "Ada"\nscreen\n| Name? Ada\n| Hello, Ada!\nexit 0\n',
    "piped": 'stdin pipe "Ada\\n"\nstdout captured\ntimeout 10s\noutput\n| Name? Hello, Ada!\\r\\n\nexit 0\n',
    "file": 'stdin text "Bob\\n"\nstdout captured\ntimeout 10s\noutput\n| Name? Hello, Bob!\\r\\n\nexit 0\n',
    "points": 'points 2\nstdin text "Cy\\n"\ntimeout 10s\nscreen\n| Name? Hello, Cy!\nexit 0\n',
}
FLOOD_LINE = "Hello, Ada! and on"
NAMES = {"typed": "Ada", "piped": "Ada", "file": "Bob", "points": "Cy"}


class LargeBatch:
    """programs: each a kind (right, wrong, flood, hang) and how many programs of that kind."""

    def __init__(self, programs: Dict[str, int]):
        self.folder = scratch("con32-run-large-")
        self.scenarios = {}
        for name, text in LARGE_SCENARIOS.items():
            (self.folder / f"{name}.scenario").write_text(text)
            self.scenarios[name] = parse_scenario(self.folder / f"{name}.scenario")
        results: List[Result] = []
        for kind, count in programs.items():
            for k in range(count):
                program = self.folder / (f"{kind}{k:02d}" if count > 1 else kind)
                for name, s in self.scenarios.items():
                    results.append(Result(len(results), program, program.name, ScenarioFacts.of(s),
                                          [getattr(self, kind)(name, s)]))
        self.results = Results(results)

    @staticmethod
    def right(name: str, s: Scenario, greeting: str = "Hello") -> Run:
        said = f"Name? {greeting}, {NAMES[name]}!"
        if name == "typed":
            return judged(s, screen=["Name? Ada", f"{greeting}, Ada!"], cursor=(0, 2))
        if name == "points":
            return judged(s, screen=[said], cursor=(0, 1))
        return judged(s, output=said + "\r\n")

    def wrong(self, name: str, s: Scenario) -> Run:
        return self.right(name, s, "Hullo")

    @staticmethod
    def flood(name: str, s: Scenario) -> Run:
        if name in ("typed", "points"):  # the terminal scrolls on
            run = Run(screen=[FLOOD_LINE] * 25, seconds=10.0)
            run.fail("did not end", "the program did not end within 10 s")
            return judge(s, run).kept()
        # Written into a file, the output stops at the limit of its size: the kernel ends it.
        run = Run(complete=True, exit_code=153, seconds=1.5, output=("Name? " + (FLOOD_LINE + "\n") * 60000)[:1 << 20])
        run.fail("output over 1 MiB", "the program reached a limit of its run: output over 1 MiB")
        return judge(s, run).kept()

    @staticmethod
    def hang(name: str, s: Scenario) -> Run:
        run = Run(seconds=10.0)
        if name == "typed":
            run.fail('never showed "Name?"', '"Name?" did not show on the screen within 10 s (line 2)')
        else:
            run.fail("did not end", "the program did not end within 10 s")
        return judge(s, run).kept()

    def remove(self) -> None:
        shutil.rmtree(self.folder, ignore_errors=True)
