#!/usr/bin/env python3
"""The manual pages, made from the text that already says it all:
  con32(3)      from include/con32.h: its opening comment, the records, and the operations by
                group, each with its comment;
  con32-keys(1) from the opening comment of tools/keys.cpp;
  con32-run(1)  from the runner itself: its usage and options (the parser), and its reference
                (the topics that --help TOPIC prints).
manpages.py OUTDIR VERSION writes con32.3, con32-keys.1 and con32-run.1 into OUTDIR."""
import re
import sys
from itertools import takewhile
from pathlib import Path
from typing import List, Tuple

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "runner"))

from con32run import __doc__ as runner_doc  # noqa: E402
from con32run import cli  # noqa: E402
from con32run.reference import TOPICS, cells  # noqa: E402

SOURCE = "con32"
# Where con32-run(1) sends a teacher for what the options do not say: the runner's manual.
README = ("The teacher's manual, README.md of con32-run: what a grading machine needs, what a graded "
          "program can and cannot do in the box or as the grader's user, large batches, grading what "
          "students hand in, Gradescope and GitHub Classroom. It is runner/README.md in con32's source, "
          "and /usr/share/doc/con32-run/README.md.gz where the Debian package is installed.")


def escaped(text: str) -> str:
    """Plain text for roff: backslashes and hyphens as glyphs, no line that reads as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def inline(text: str) -> str:
    """Markdown's inline code as bold; the rest plain."""
    parts = re.split(r"`([^`]*)`", text.replace("\\|", "|"))
    return "".join(f"\\fB{escaped(p)}\\fR" if i % 2 else escaped(p) for i, p in enumerate(parts))


def header(name: str, section: int, version: str, title: str, summary: str) -> List[str]:
    return [f'.TH {name.upper()} {section} "" "{SOURCE} {version}" "{title}"',
            ".SH NAME", f"{escaped(name)} \\- {escaped(summary)}"]


def markdown(text: str) -> List[str]:
    """The reference's Markdown (paragraphs, examples in fences, tables) as roff."""
    out: List[str] = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        lines = block.split("\n")
        if lines[0].startswith("```"):
            out += [".PP", ".nf", ".RS 4", *(escaped(line) for line in lines[1:-1]), ".RE", ".fi"]
        elif lines[0].startswith("|"):
            for row in lines[2:]:
                first, *rest = cells(row)
                out += [".TP", inline(first), inline(" ".join(rest))]
        elif lines[0].startswith("<!--"):
            continue
        else:
            out += [".PP", inline(" ".join(lines))]
    return out


def con32_run(version: str) -> str:
    doc = runner_doc.strip("\n").split("\n\n")
    summary = " ".join(doc[0].split()).split(":", 1)[1].strip().rstrip(".")
    out = header("con32-run", 1, version, "User Commands", summary)
    out += [".SH SYNOPSIS"]
    for line in doc[1].split("\n"):  # each form of the command, what it does beside it
        command, _, what = line.strip().partition("  ")
        if command.startswith("con32-run"):
            out += [".TP", f"\\fB{escaped(command)}\\fR", escaped(what.strip())]
        else:
            out[-1] += " " + escaped(line.strip())
    out += [".SH DESCRIPTION"]
    for paragraph in doc[2:]:
        out += [".PP", escaped(" ".join(paragraph.split()))]
    out += [".SH OPTIONS"]
    for action in cli.parser()._actions:
        if not action.option_strings or not action.help:
            continue
        metavar = action.metavar or (action.dest.upper() if action.nargs != 0 else "")
        if action.nargs == 0 or action.const is not None or type(action).__name__.endswith(("Version", "StoreTrue")):
            metavar = ""
        names = ", ".join(f"\\fB{escaped(o)}\\fR" for o in action.option_strings)
        out += [".TP", names + (f" \\fI{escaped(str(metavar))}\\fR" if metavar else ""),
                escaped(action.help.replace("%%", "%"))]
    for topic, text in TOPICS.items():
        out += [f".SH {topic.upper()}", f".PP\n(\\fBcon32\\-run \\-\\-help {topic}\\fR prints this section.)"]
        out += markdown(text)
    out += [".SH EXIT STATUS", ".PP", "0 when every run passed, 1 when some failed, 2 when the runner could "
            "not start or could not write what it was asked to.", ".SH SEE ALSO", ".BR con32 (3)",
            ".PP", escaped(README)]
    return "\n".join(out) + "\n"


def comment_paragraphs(lines: List[str]) -> List[List[str]]:
    """A block of // comment lines as paragraphs of their text; indented lines kept as they are."""
    paragraphs: List[List[str]] = [[]]
    for line in lines:
        text = line[3:] if line.startswith("// ") else line[2:]
        if not text.strip():
            paragraphs.append([])
        else:
            paragraphs[-1].append(text)
    return [p for p in paragraphs if p]


def prose(paragraph: List[str]) -> List[str]:
    """A paragraph as roff: filled text, but lines that start with blanks (a list of commands)
    as they are, after the text before them."""
    out, filled = [".PP"], []
    for i, line in enumerate(paragraph):
        if line.startswith(" "):
            if filled:
                out.append(escaped(" ".join(filled)))
                filled = []
            if i == 0 or not paragraph[i - 1].startswith(" "):
                out += [".nf", ".RS 2"]
            out.append(escaped(line[2:] if line.startswith("  ") else line.strip()))
            if i + 1 == len(paragraph) or not paragraph[i + 1].startswith(" "):
                out += [".RE", ".fi"]
        else:
            filled.append(line)
    if filled:
        out.append(escaped(" ".join(filled)))
    return out


def declaration(text: str) -> str:
    """A declaration as a program sees it."""
    text = " ".join(text.split())
    record = re.match(r"CON32_RETURNS_RECORD\((\w+), (\w+), \((.*)\)\);$", text)
    if record:
        return f"{record.group(1)} {record.group(2)}({record.group(3)});"
    return text


def header_items(lines: List[str]) -> List[Tuple[List[str], List[str]]]:
    """The (comment, declaration's lines) pairs of a stretch of con32.h."""
    items, comment, pending = [], [], []
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("//") and not pending:
            comment.append(stripped[3:] if stripped.startswith("// ") else stripped[2:])
        elif not stripped or stripped.startswith("#"):
            comment = []
        else:
            pending.append(line.rstrip())
            text = " ".join(pending)
            if re.search(r";(\s*//.*)?$", stripped) and text.count("{") == text.count("}"):
                if len(pending) == 1 or pending[0].lstrip().startswith("CON32_RETURNS_RECORD"):
                    pending = [declaration(text)]
                items.append((comment, pending))
                comment, pending = [], []
    return items


def con32(version: str) -> str:
    lines = (ROOT / "include" / "con32.h").read_text().split("\n")
    opening = []
    for line in lines:
        if not line.startswith("//"):
            break
        opening.append(line)
    first = comment_paragraphs(opening)
    summary = first[0][0].split(":", 1)[1].strip().rstrip(".")
    out = header("con32", 3, version, "Library Functions Manual", summary)
    out += [".SH SYNOPSIS", ".nf", "\\fB#include <con32.h>\\fR", "", "Link with \\fB\\-lcon32\\fR.", ".fi"]
    out += [".SH DESCRIPTION"]
    for paragraph in first[1:]:
        if paragraph[0].startswith("Building"):
            out += [".SH LINKING"]
        out += prose(paragraph)
    # The records before the first group; then each group of operations under its title.
    body = lines[lines.index('extern "C" {') + 1:]
    end = body.index('}  // extern "C"')
    groups: List[Tuple[str, List[str]]] = [("Records", [])]
    for line in body[:end]:
        title = re.match(r"// --- (.+?) -{3,}$", line)
        if title:
            groups.append((title.group(1), []))
        else:
            groups[-1][1].append(line)
    start = next(i for i, line in enumerate(lines) if line.startswith("// con32's version"))
    note = list(takewhile(lambda line: line.startswith("//"), lines[start:]))
    out += [".SH VERSION", *prose(comment_paragraphs(note)[0])]
    out += [".SH OPERATIONS"]
    for title, stretch in groups:
        out += [f".SS {escaped(title[0].upper() + title[1:])}"]
        for comment, decl in header_items(stretch):
            out += [".PP", ".nf", *(f"\\fB{escaped(line)}\\fR" for line in decl), ".fi"]
            if comment:
                out += [".RS 4", escaped(" ".join(comment)), ".RE"]
    out += [".SH SEE ALSO", ".BR con32-keys (1),", ".BR con32-run (1)"]
    return "\n".join(line for line in out if line != "") + "\n"


def con32_keys(version: str) -> str:
    lines = (ROOT / "tools" / "keys.cpp").read_text().split("\n")
    comment = " ".join(re.sub(r"^// ?", "", line) for line in lines if line.startswith("//"))
    name, text = comment.split(":", 1)
    summary, rest = text.strip().split(": ", 1)
    out = header("con32-keys", 1, version, "User Commands", summary)
    out += [".SH SYNOPSIS", ".B con32-keys", ".SH DESCRIPTION", ".PP",
            escaped(text.strip()[0].upper() + text.strip()[1:])]
    out += [".SH SEE ALSO", ".BR con32 (3)"]
    return "\n".join(out) + "\n"


def main() -> None:
    folder, version = Path(sys.argv[1]), sys.argv[2]
    folder.mkdir(parents=True, exist_ok=True)
    for name, page in (("con32.3", con32), ("con32-keys.1", con32_keys), ("con32-run.1", con32_run)):
        (folder / name).write_text(page(version))


if __name__ == "__main__":
    main()
