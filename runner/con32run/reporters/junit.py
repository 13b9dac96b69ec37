"""The JUnit XML report, as CI systems read test results: one testsuite a program, one testcase
a scenario; a failure carries the reasons as its message and the difference as its text, and
every testcase the program's screen as its system-out. A scenario a stopped batch never ran is
a skipped testcase."""

import re
import xml.etree.ElementTree as ET

from ..results import Result, Results
from .common import show_points, write_text
from .reporter import Reporter

# What XML 1.0 cannot hold even escaped: a program's screen may show such characters.
NOT_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")


def xml_text(text: str) -> str:
    return NOT_XML.sub(lambda m: f"\\x{ord(m.group()):02X}" if ord(m.group()) < 0x100 else "\ufffd", text)


def seconds(value: float) -> str:
    return f"{value:.3f}"


def testcase(suite: ET.Element, name: str, result: Result, incomplete: str) -> None:
    case = ET.SubElement(suite, "testcase", name=xml_text(result.scenario.name), classname=xml_text(name),
                         file=xml_text(str(result.scenario.path)), time=seconds(result.seconds))
    if not result.done:
        ET.SubElement(case, "skipped", message=xml_text(f"not run ({incomplete})"))
        return
    k, run = result.shown_run()
    if not result.passed:
        text = []
        if len(result.runs) > 1:
            text.append(f"run {k + 1} of {len(result.runs)} ({len(result.failed_runs)} of "
                        f"{len(result.runs)} failed)")
        text += run.details
        failure = ET.SubElement(case, "failure", message=xml_text(", ".join(result.reasons)),
                                type=xml_text(result.reasons[0]))
        failure.text = xml_text("\n".join(text))
    if run.started:
        ET.SubElement(case, "system-out").text = xml_text("".join(row + "\n" for row in run.screen))


def document(results: Results) -> ET.Element:
    root = ET.Element("testsuites", name="con32-run", tests=str(len(results)), failures=str(results.failed),
                      errors="0", time=seconds(results.seconds))
    for program in results.programs:
        t = program.totals
        suite = ET.SubElement(root, "testsuite", name=xml_text(program.name), tests=str(t.count),
                              failures=str(t.failed), errors="0", skipped=str(t.not_run), time=seconds(t.seconds))
        properties = ET.SubElement(suite, "properties")
        for key, value in (("program", str(program.results[0].program)), ("points", show_points(t.points)),
                           ("earned", show_points(t.earned))):
            ET.SubElement(properties, "property", name=key, value=xml_text(value))
        for result in program.results:
            testcase(suite, program.name, result, results.incomplete() or "")
    return root


def write(results: Results, path: str) -> None:
    root = document(results)
    ET.indent(root)
    write_text(path, '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode") + "\n",
               "JUnit report")


REPORTER = Reporter(20, "--junit", "FILE", "write the verdicts as JUnit XML, as CI systems read them",
                    "JUnit report", lambda results, path, options: write(results, path))
