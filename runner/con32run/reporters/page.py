"""The HTML report: one page that needs nothing but itself (its style inline, no script, no
outside file): the program-by-scenario table with points, then for each failure the expected
and the actual screen drawn as the console showed them, the cells that differ marked, the
cursor shown, and the output and exit code. A row is drawn as stretches of cells that look the
same, one element each: a screen is some 2000 cells, and a page of forty failures must still
open at once. Everything a program wrote is escaped: a graded program is untrusted, and its
screen must stay text on the teacher's page."""

import html
import re
from typing import Dict, Optional, Tuple

from ..cells import Grid, Style
from ..results import Result, Results
from ..text import lines_of, show_bytes
from .common import show_points, write_text
from .screens import Stretch, drawing, stretches
from .reporter import Reporter

DEFAULT_FG, DEFAULT_BG = "#c0c0c0", "#000000"

# A stretch that differs is marked without hiding its text or its colours: a dark red ground where
# the program set none (a background it set stays), and under it a red line edged in white, which
# shows on any background.
STYLE = """
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 0; } h3 { font-size: 1em; }
table.results { border-collapse: collapse; margin: 1em 0; }
table.results th, table.results td {
  border: 1px solid #bbb; padding: 0.3em 0.6em; text-align: left; vertical-align: top;
}
table.results thead th { background: #eee; }
table.results td.pass { background: #dcf5dc; }
table.results td.fail { background: #fadcdc; }
table.results td.none { color: #888; }
table.results .why { font-size: 0.85em; color: #444; }
table.results .total { font-weight: bold; white-space: nowrap; }
section.failure { border-top: 2px solid #c33; margin-top: 2em; padding-top: 0.8em; }
.reasons { font-weight: bold; color: #a00; }
.screens { display: flex; flex-wrap: wrap; gap: 1.5em; align-items: flex-start; }
figure { margin: 0; } figcaption { font-weight: bold; margin-bottom: 0.3em; }
.screen { font-family: "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace; font-size: 14px;
  line-height: 1.25; white-space: pre; color: #c0c0c0; background: #000; padding: 4px;
  border: 1px solid #666; display: inline-block; }
.screen .r { display: block; height: 1.25em; }
.screen .n { color: #777; background: #1a1a1a; padding-right: 0.5ch; user-select: none; }
.screen .r.changed .n { color: #fff; background: #c33; }
.legend { font-size: 0.85em; color: #444; }
.legend .d, .legend .cur { font-family: monospace; padding: 0 0.3em; color: #c0c0c0; background-color: #000; }
.screen .d, .legend .d { background-color: #5c1c1c; box-shadow: inset 0 -2px 0 #ff4040, inset 0 -3px 0 #fff; }
.screen .cur, .legend .cur { box-shadow: inset 0 -3px 0 #3f3; }
.screen .d.cur { box-shadow: inset 0 -3px 0 #3f3, inset 0 -5px 0 #ff4040, inset 0 -6px 0 #fff; }
dl.facts { display: grid; grid-template-columns: max-content auto; gap: 0.2em 1em; }
dl.facts dt { font-weight: bold; } dl.facts dd { margin: 0; }
pre.text { background: #f4f4f4; border: 1px solid #ddd; padding: 0.5em; overflow-x: auto; }
"""


# Characters a page cannot show as text: a program may have put them on its screen.
CONTROL = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]")


def e(text: object) -> str:
    """Text for the page, escaped: whatever a program wrote stays text."""
    return html.escape(CONTROL.sub("\ufffd", str(text)), quote=True)


def cell_style(style: Style) -> str:
    fg, bg = style.fg, style.bg
    if style.reverse:
        fg, bg = bg or DEFAULT_BG, fg or DEFAULT_FG
    if style.hidden:
        fg = bg or DEFAULT_BG
    rules = []
    if fg:
        rules.append(f"color:{fg}")
    if bg:
        rules.append(f"background-color:{bg}")
    if style.bold:
        rules.append("font-weight:bold")
    if style.italic:
        rules.append("font-style:italic")
    decorations = [d for d, on in (("underline", style.underline), ("line-through", style.strike)) if on]
    if decorations:
        rules.append(f"text-decoration:{' '.join(decorations)}")
    return ";".join(rules)


def draw(g: Grid, differing, cursor: Optional[Tuple[int, int]], label: str) -> str:
    """A grid as rows of stretches, each row numbered from 0 as the scenario counts them."""
    width = len(str(max(len(g) - 1, 0)))
    out = [f'<div class="screen" role="img" aria-label="{e(label)}">']
    for y, row in enumerate(g):
        changed = any((y, x) in differing for x in range(len(row)))
        out.append(f'<span class="r{" changed" if changed else ""}"><span class="n">{y:>{width}}</span>')
        out += [draw_stretch(s) for s in stretches(row, y, differing, cursor)]
        out.append("</span>")
    out.append("</div>")
    return "".join(out)


def draw_stretch(s: Stretch) -> str:
    classes = "c" + (" d" if s.differs else "") + (" cur" if s.cursor else "")
    style = cell_style(s.style)
    return f'<span class="{classes}"{f" style={chr(34)}{style}{chr(34)}" if style else ""}>{e(s.text)}</span>'


def results_table(results: Results, anchors: Dict[int, str]) -> str:
    scenarios = results.scenarios()
    out = ['<table class="results"><thead><tr><th>program</th>']
    out += [f"<th>{e(name)}<div class=\"why\">{e(show_points(points))} "
            f"point{'' if points == 1 else 's'}</div></th>" for name, points in scenarios.items()]
    out.append("<th>passed</th><th>points</th></tr></thead><tbody>")
    for program in results.programs:
        by_name = {r.scenario.name: r for r in program.results}
        out.append(f"<tr><th>{e(program.name)}</th>")
        for scenario in scenarios:
            result = by_name.get(scenario)
            verdict = result.verdict if result else "not graded"
            if verdict == "fail":
                out.append(f'<td class="fail"><a href="#{anchors[id(result)]}">FAIL</a>'
                           f'<div class="why">{e(", ".join(result.reasons))}</div></td>')
            else:
                out.append(f'<td class="{"pass" if verdict == "pass" else "none"}">{verdict}</td>')
        t = program.totals
        out.append(f'<td class="total">{t.passed}/{t.count}</td>'
                   f'<td class="total">{e(show_points(t.earned))}/{e(show_points(t.points))}</td></tr>')
    out.append("</tbody></table>")
    return "".join(out)


def failure(name: str, result: Result, anchor: str) -> str:
    k, run = result.shown_run()
    title = f"{name}: {result.scenario.name}"
    out = [f'<section class="failure" id="{anchor}"><h2>{e(title)}</h2>',
           f'<p class="reasons">FAIL: {e(", ".join(result.reasons) or "did not run")}</p>']
    if run is None:
        return "".join(out + ["</section>"])
    if not run.started:  # no program to run: why there was none
        out.append(f'<h3>Why</h3><pre class="text">{e(chr(10).join(run.details))}</pre>')
        return "".join(out + ["</section>"])
    if len(result.runs) > 1:
        out.append(f"<p>Run {k + 1} of {len(result.runs)} shown ({len(result.failed_runs)} of "
                   f"{len(result.runs)} failed).</p>")
    d = drawing(result.scenario.size, run)
    expected_cursor = run.expected_cursor
    actual_cursor = run.cursor if run.complete else None
    columns, rows = result.scenario.size
    out.append('<div class="screens">')
    if d.expected is not None:
        out.append(f"<figure><figcaption>expected</figcaption>"
                   f"{draw(d.expected, d.differing, expected_cursor, 'the expected screen')}</figure>")
    out.append(f"<figure><figcaption>actual</figcaption>"
               f"{draw(d.actual, d.differing, actual_cursor, 'the actual screen')}</figure></div>")
    notes = [f"{columns}x{rows}, rows numbered from 0"]
    if d.expected is None:
        notes.append("the scenario does not check the screen")
    elif d.differing:
        notes.append('<span class="d">x</span> cells that differ')
    if expected_cursor or actual_cursor:
        notes.append('<span class="cur">x</span> the cursor')
    out.append(f'<p class="legend">{"; ".join(notes)}</p>')

    facts = [("exit code", "did not end" if run.exit_code is None else str(run.exit_code))]
    if actual_cursor:
        facts.append(("cursor", f"column {actual_cursor[0]} row {actual_cursor[1]}" +
                      (f" (expected column {expected_cursor[0]} row {expected_cursor[1]})"
                       if expected_cursor and expected_cursor != actual_cursor else "")))
    facts.append(("time", f"{result.seconds:.1f} s"))
    out.append('<dl class="facts">' + "".join(f"<dt>{e(a)}</dt><dd>{e(b)}</dd>" for a, b in facts) + "</dl>")
    if run.details:
        out.append(f'<h3>What differed</h3><pre class="text">{e(chr(10).join(run.details))}</pre>')
    if run.output is not None:
        shown = "\n".join(show_bytes(line, True) for line in lines_of(run.output))
        more = f"\n... ({run.output_size} bytes in all)" if run.output_cut else ""
        out.append(f'<h3>The output</h3><p class="legend">as a scenario writes it: line breaks and '
                   f'bytes that are not plain text as escapes</p><pre class="text">{e(shown + more)}</pre>')
    return "".join(out + ["</section>"])


def document(results: Results) -> str:
    anchors: Dict[int, str] = {}
    failures = []
    for i, program in enumerate(results.programs):
        for j, result in enumerate(program.results):
            if result.verdict == "fail":
                anchors[id(result)] = f"failure-{i + 1}-{j + 1}"
                failures.append(failure(program.name, result, anchors[id(result)]))
    summary = (f"{results.passed} passed, {results.failed} failed: {e(show_points(results.earned))} of "
               f"{e(show_points(results.points))} points")
    if not results.complete:
        summary += f" ({e(results.incomplete())})"
    return "".join([
        '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>con32-run: {results.passed} passed, {results.failed} failed</title>",
        f"<style>{STYLE}</style></head><body>",
        "<h1>con32-run results</h1>",
        f'<p class="summary">{summary}</p>',
        results_table(results, anchors),
        *failures,
        "</body></html>\n",
    ])


def write(results: Results, path: str) -> None:
    write_text(path, document(results), "HTML report")


REPORTER = Reporter(50, "--html", "FILE", "write one HTML page: the table with points, and each failure's expected "
                                          "and actual screen with the cells that differ marked", "HTML report",
                    lambda results, path, options: write(results, path))
