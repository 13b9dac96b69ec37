"""A small graded batch for the reporters' tests: three scenarios, and four programs whose runs
are judged by the scenarios' own expectations, as a real run is. right passes everything;
wrong has a wrong greeting, cursor, output and colour; hang never ends; hostile shows markup
and a control character on its screen, writes an output longer than any report shows, and
passes one of three repeated runs of the colours scenario."""

import shutil
from typing import List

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
