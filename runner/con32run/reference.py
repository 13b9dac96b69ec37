r"""The runner's own reference, which `con32-run --help TOPIC` prints: the scenario format, the
reports and the builds. It is written once, here, in Markdown: as_terminal_text prints it for a
terminal, packaging/manpages.py makes the manual page's sections of it, and runner/README.md
points to the topics instead of repeating them."""

import re
import textwrap
from typing import List

from .recipes import RECIPES
from .commands import Expectation, Setting, Step, reference_table

SCENARIOS = r"""
One command a line, `#` at the start of a comment line. A text with blanks goes in double
quotes, where `\"`, `\\`, `\n`, `\r`, `\t`, `\e` and `\xNN` are escapes. For example, a
name typed at a prompt and the greeting under it:

```text
# A name typed at the console, and the greeting under it.
size 40x10
timeout 10s
points 2
wait "Name?" 5s
line "Ada"
screen
| Name? Ada
| Hello, Ada!
cursor 0 2
exit 0
```

The run, each at most once (`limit` once a kind):

SETTINGS

The steps, in order:

STEPS

A `type`, `line` or `key` step for a program that has already ended fails the run ("ended
early"): the program was meant to read those keys, and a program that never waits for them
must not pass. Ctrl+C and Ctrl+\ reach the program alone, which ends as they end it (exit 130
after Ctrl+C for a Linux program).

After the steps the program must end within the time limit; then what the scenario expects
must hold, each at most once (`file` once a name):

EXPECTATIONS

A `|` line holds what follows `| `: one row of the screen, or a piece of the output or file. The
pieces follow one another with nothing between them, so each line break the program writes is
written out (`\r\n` or `\n`), as is every byte that is not plain text (`\xNN`); a blank that
ends a piece is written `\x20`. Placeholders, in rows, pieces and waited-for text:

| Placeholder | Stands for |
|---|---|
| `{hex8}`, `{hexN}` | N hexadecimal digits |
| `{hex}` | one or more hexadecimal digits |
| `{int}` | a decimal number, with or without a sign |
| `{any}` | anything up to the end of the row or line |
| `{/REGEX/}` | what the Python regular expression REGEX matches |
| `{...}` | alone on its `\|` line: any number of rows, or any bytes |
| `{{` | a brace |

Recording a scenario: `con32-run --record FILE.scenario --program PROGRAM [--size WxH]` runs
the program as a run would (in the box), in a console of that size (80x25) drawn on your
terminal, for you to use once; Ctrl+] stops it, writing nothing. What you type becomes the
steps, each after a `wait` on a short piece of the newest text the screen showed before it:
the last words before the cursor (the prompt's own), else of the nearest row, that were not
on the screen before the step ahead of it.

Characters are held as a line while the program takes them as one: while its terminal edits
lines (a program that reads a line), or, where the program reads keys itself, while all it does
with each is to echo it at the cursor; Enter then writes `line TEXT`, and Backspace edits the
text. Any other key, and a character that the program answered otherwise or, reading keys, not
at all, is a `key` step of its own (after `type TEXT` for the part of a line typed before it).
A key no scenario names (such as Ctrl+^) is not sent, and your terminal says so. Ctrl+C ends
the program as it would, written as `key Ctrl+C`.

Once the program has ended, FILE is written whole: a comment that says when and from what,
`size`, `timeout` (twice the recording's time, at least 10 s, rounded up), the steps, and what
the program did, as `--update` writes it; an existing FILE is replaced only with `--force`.
con32-run then runs the scenario once against the program, as a check, and ends with that
verdict's status. The name of the first example typed, a typo mended (A, d, x, Backspace, a,
Enter), gives:

```text
# Recorded with con32-run --record from ./greeting on 2025-03-04 09:05.
size 40x10
timeout 30s
wait "Name?"
line "Ada"
screen
| Name? Ada
| Hello, Ada!
cursor 0 2
exit 0
```
"""

# The tables' rows are a line each, however long (as_terminal_text breaks them for a terminal).
REPORTS = r"""
Every report is written from the same verdicts once all runs are over, any number at once;
each names each program as the table does, and gives its points and the points possible. A
report that cannot be written ends the runner with status 2 and a line naming the file and the
reason; its folder is checked before the first run, so a batch's results are not lost to a
mistyped path.

| Option | What it writes |
|---|---|
| `--csv FILE` | with `--each`, the table: a row a program, a column a scenario (`pass`, or `fail:` and the reasons), then the scenarios passed and the points (`2/3`) |
| `--junit FILE` | JUnit XML, as CI systems read test results: `testsuites`, a `testsuite` a program (its properties `program`, `points` and `earned`), a `testcase` a scenario (`classname` the program, `time` in seconds), a `failure` with the reasons as its message and the difference as its text, and the screen as `system-out` |
| `--json FILE` | one record a program and scenario, described below |
| `--gradescope DIR` | `DIR/results.json` in Gradescope's format: a test a scenario (named `PROGRAM: SCENARIO` where several programs were graded), its `score` and `max_score` in points, `status` `passed` or `failed`, and as `output` (plain text) the reasons, the difference, the screen, the cursor, the output and the exit code; the top-level `score` is the points earned. `--gradescope-visibility` sets the tests' `visibility` (`visible`) |
| `--html FILE` | one page that needs no other file and no script: the table with points, and for each failure the expected and the actual screen drawn as the console showed them (colours where the scenario checks them), the cells that differ marked, the cursor shown, what differed, the output and the exit code |

The JSON file is one object: `format` (`"con32-run results 1"`), `passed` and `failed` (counts
of records), `points` (possible) and `earned`, and `records`, one a program and scenario in the
order of the table:

| Field | What it holds |
|---|---|
| `program` | the program's name in the table (its path where two programs share a name) |
| `path` | the program's absolute path |
| `scenario`, `scenario_file` | the scenario's name and its file |
| `verdict` | `"pass"` or `"fail"` |
| `reasons` | why it failed, as the table gives them (`"screen"`, `"exit code"`, `"did not end"`...); empty when it passed |
| `details` | the lines printed under the FAIL: what differed, the screen where that tells why; empty when it passed |
| `points`, `earned` | what the scenario is worth, and what the program earned of it (all or nothing) |
| `time` | the seconds its runs took |
| `runs`, `failed_runs`, `run` | how many runs the scenario asked for (`repeat`), how many failed, and which run (from 1) the fields below describe: the first that failed, else the first |
| `screen` | the screen's rows, trailing blanks and blank rows at the bottom left out |
| `colours` | the rows with the escape sequences of their colours, where the scenario checks colours; else null |
| `cursor` | `{"column": C, "row": R}` counted from 0, once the program has ended; else null |
| `output` | the first 4096 bytes of the captured output as UTF-8 text (a byte that is no UTF-8 as U+FFFD), with `stdout captured`; else null |
| `output_size`, `output_cut` | the captured output's size in bytes (null without it), and whether `output` is only its start |
| `exit_code` | the program's exit code, null where it did not end |
"""  # noqa: E501


def wrapped_command(command: str, width: int = 72) -> str:
    """A command on lines of at most width, continued with backslashes."""
    lines, line = [], ""
    for word in command.split(" "):
        if line and len(line) + 1 + len(word) > width - 2:
            lines.append(line + " \\")
            line = "    " + word
        else:
            line = f"{line} {word}" if line else word
    return "\n".join(lines + [line])


def recipes_text() -> str:
    """Each recipe's sources, packages and commands, from the recipes themselves."""
    blocks = []
    for recipe in RECIPES.values():
        packages = ", ".join(f"`{p}`" for p in recipe.packages)
        blocks.append(f"`{recipe.name}`: {recipe.sources_text}. Packages: {packages}{recipe.packages_note}.")
        lines = []
        for when, command in recipe.commands():
            lines += textwrap.wrap(when, 72, initial_indent="# ", subsequent_indent="# ")
            lines.append(wrapped_command(command))
        blocks.append("```text\n" + "\n".join(lines) + "\n```")
    return "\n\n".join(blocks)


# One paragraph's line is as long as the text printed has it.
BUILDS = r"""
`--build RECIPE` builds what a student handed in before its runs, once for all its scenarios:
`--program SUBMISSION`, or `--each SUBMISSION...` for a batch, where a submission is a source
file or a folder of one student's files (`--each submissions/*`; there a folder that holds
`.scenario` files is taken for scenarios). The build runs in the box the programs run in (or
as the grader's user, where they do): it sees the system, the con32 files and a copy of the files handed in, the only folder it writes;
not the scenarios, not another submission, nothing else of the grader's, whatever path a source
names (`%include`, `incbin`, `INCLUDE`, `#include`). It has 60 s (`--build-timeout`), and each
file it writes, its messages included, at most 64 MiB. A submission that does not build fails
every scenario with `did not build` and no points, and the table and every report give the
first lines of the assembler's, compiler's or linker's own messages (`square.asm:12: error:
...`); a warning is no failure. With `--work DIR` the build stays in
`DIR/SUBMISSION/con32-run.build`, its messages beside it in `con32-run.build.log`.

A recipe builds against an installed con32: `--sdk DIR`, the prefix of `make install`
(Windows), of `make install-linux` or of the Linux package, or the unpacked Windows package;
without `--sdk`, the prefix con32-run is installed in (`PREFIX/bin/con32-run`). It takes the
sources nearest the top of the submission (a folder of files, or a repository that keeps them
in `src/`), makes an object of each, and links the objects: with the C runtime where they
define `main`, without it where they define `_start` or `start` (ENTRY below: the entry point
as the object names it). `{con32}` is the con32 folder, PROGRAM the submission's name. The
packages each recipe needs come on top of the runner's own (Python, tmux, bubblewrap, and Wine
for Windows programs).

A submission of several files is built together: every source nearest the top (`main.asm`,
`strings.asm`) is assembled or compiled, the include files beside them found (`%include
"strings.inc"`), and the objects linked into one program. For Windows, NASM sources may name C
functions either way, and `nasm-win32` finds which from the names the sources use: as the
object file holds them, with the underscore of Windows' C names (`global _main`, `extern
_PutText`, stdcall's `extern _ExitProcess@4`), assembled as they are; or without it (`global
main`, `extern PutText`, `extern ExitProcess@4`), assembled with `--gprefix _`, which adds it.
Sources that use both ways in one program are refused with the names of each. Where the link
finds a name nowhere, the message says where the sources use it (`greeting.asm:9, 26`) and asks
`did you mean PutText?` where the name is near one of con32's operations.

RECIPES

`--build-command 'CMD'` builds with a command of your own instead: `sh -c CMD` in the folder of
the files handed in, with `{sources}` (every file handed in), `{program}` (the program to
write there) and `{con32}` (the `--sdk` folder) replaced, each quoted for the shell.

`--gradescope-autograder FILE.zip` writes an autograder for the scenarios given and the recipe:
`setup.sh`, which installs what grading needs on Gradescope's image (Ubuntu 22.04; Debian 12
too), `run_autograder`, con32-run as one file, the scenarios and the con32 files the recipe
builds against. `--classroom-template DIR` writes a GitHub Classroom template repository into
a new folder: `.github/workflows/classroom.yml` (the tools, then one step a scenario worth its
points), the scenarios in `tests/`, con32-run and the con32 files in `tools/`. For
`masm-win32` both carry asmc's package, which Ubuntu 22.04 does not have.
"""  # noqa: E501


def builds() -> str:
    return BUILDS.replace("RECIPES", recipes_text())


def scenarios() -> str:
    """The scenario format, its tables from the commands themselves."""
    return (SCENARIOS.replace("SETTINGS", reference_table(Setting, "Command"))
            .replace("STEPS", reference_table(Step, "Step"))
            .replace("EXPECTATIONS", reference_table(Expectation, "Expectation")))


TOPICS = {"scenarios": scenarios(), "reports": REPORTS, "builds": builds()}

WIDTH = 79


KEEP = "\0"  # a blank inside a code span while the text is wrapped: no line breaks there


def plain(text: str) -> str:
    """Inline Markdown as a terminal shows it: code spans without their backticks."""
    return re.sub(r"`([^`]*)`", lambda m: m.group(1).replace(" ", KEEP), text).replace("\\|", "|")


def wrapped(text: str, indent: str = "") -> List[str]:
    lines = textwrap.wrap(plain(text), WIDTH, initial_indent=indent, subsequent_indent=indent,
                          break_on_hyphens=False)
    return [line.replace(KEEP, " ") for line in lines]


def cells(row: str) -> List[str]:
    return [c.strip() for c in re.split(r"(?<!\\)\|", row.strip())[1:-1]]


def as_terminal_text(markdown: str) -> str:
    """The reference's Markdown for a terminal: paragraphs wrapped, an example indented, and
    each table row as its first cell with the rest indented under it."""
    out: List[str] = []
    blocks = re.split(r"\n\s*\n", markdown.strip("\n"))
    for block in blocks:
        lines = block.split("\n")
        if lines[0].startswith("```"):
            out += ["    " + line for line in lines[1:-1]]
        elif lines[0].startswith("|"):
            for row in lines[2:]:
                first, *rest = cells(row)
                out.append("  " + plain(first).replace(KEEP, " "))
                out += wrapped(" ".join(rest), "      ")
        else:
            out += wrapped(" ".join(lines))
        out.append("")
    return "\n".join(out)
