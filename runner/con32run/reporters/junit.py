"""The JUnit XML report, as CI systems read test results: one testsuite a program, one testcase
a scenario; a failure carries the reasons as its message and the difference as its text, and
every testcase the program's screen as its system-out."""

import re
import xml.etree.ElementTree as ET
from typing import List

from ..batch import Pair
from .common import by_program, shown_run, write_text
from .table import show_points

# What XML 1.0 cannot hold even escaped: a program's screen may show such characters.
NOT_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")


def xml_text(text: str) -> str:
    return NOT_XML.sub(lambda m: f"\\x{ord(m.group()):02X}" if ord(m.group()) < 0x100 else "\ufffd", text)


def seconds(value: float) -> str:
    return f"{value:.3f}"


def testcase(suite: ET.Element, name: str, pair: Pair) -> None:
    case = ET.SubElement(suite, "testcase", name=xml_text(pair.scenario.name), classname=xml_text(name),
                         file=xml_text(str(pair.scenario.path)), time=seconds(pair.seconds))
    k, run = shown_run(pair)
    if not pair.passed:
        reasons = pair.reasons or ["did not run"]
        text = []
        if len(pair.runs) > 1:
            text.append(f"run {k + 1} of {len(pair.runs)} ({len(pair.failed_runs)} of "
                        f"{len(pair.runs)} failed)")
        text += run.details if run else []
        failure = ET.SubElement(case, "failure", message=xml_text(", ".join(reasons)),
                                type=xml_text(reasons[0]))
        failure.text = xml_text("\n".join(text))
    if run is not None and run.started:
        ET.SubElement(case, "system-out").text = xml_text("".join(row + "\n" for row in run.screen))


def document(pairs: List[Pair]) -> ET.Element:
    root = ET.Element("testsuites", name="con32-run", tests=str(len(pairs)),
                      failures=str(sum(1 for p in pairs if not p.passed)), errors="0",
                      time=seconds(sum(p.seconds for p in pairs)))
    for name, group in by_program(pairs):
        suite = ET.SubElement(root, "testsuite", name=xml_text(name), tests=str(len(group)),
                              failures=str(sum(1 for p in group if not p.passed)), errors="0",
                              skipped="0", time=seconds(sum(p.seconds for p in group)))
        properties = ET.SubElement(suite, "properties")
        for key, value in (("program", str(group[0].program)),
                           ("points", show_points(sum(p.points for p in group))),
                           ("earned", show_points(sum(p.earned for p in group)))):
            ET.SubElement(properties, "property", name=key, value=xml_text(value))
        for pair in group:
            testcase(suite, name, pair)
    return root


def write(pairs: List[Pair], path: str) -> None:
    root = document(pairs)
    ET.indent(root)
    write_text(path, '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode") + "\n",
               "JUnit report")
