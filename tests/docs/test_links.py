#!/usr/bin/env python3
"""Every relative link of the tree's Markdown pages (README.md, docs/, runner/README.md, the
folders' own) leads somewhere: the file or folder it names exists, and where it names a heading
of a Markdown page (page.md#heading), the page has that heading, as GitHub names its anchors.
Links to other sites, and whatever stands in code, are not followed."""
import os
import re
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Iterator, List, Set, Tuple

ROOT = Path(__file__).resolve().parent.parent.parent
SKIPPED = {"build", "node_modules"}  # folders of what builds make, not of the tree

INLINE = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")


def pages() -> List[Path]:
    found = []
    for folder, folders, files in os.walk(ROOT):
        folders[:] = sorted(f for f in folders if not f.startswith(".") and f not in SKIPPED)
        found += [Path(folder) / f for f in sorted(files) if f.endswith(".md")]
    return found


def prose_lines(text: str) -> Iterator[Tuple[int, str]]:
    """(line number, line) of what is not code: no fenced block, no indented block after a
    blank line, and no code span."""
    fenced, previous_blank, indented = False, True, False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced:
            continue
        blank = not line.strip()
        if line.startswith(("    ", "\t")) and (previous_blank or indented) and not blank:
            indented = True
            continue
        if not blank:
            indented = False
        previous_blank = blank
        yield number, re.sub(r"(`+)(.+?)\1", "", line)


def slug(heading: str) -> str:
    """A heading's anchor as GitHub makes it: inline markup as its text, lower case, blanks as
    hyphens, and nothing but letters, digits, hyphens and underscores."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(page: Path) -> Set[str]:
    """The anchors of page's headings; a second heading of the same name gets -1, and so on."""
    named: Set[str] = set()
    times: dict = {}
    for _, line in prose_lines(page.read_text(encoding="utf-8")):
        found = HEADING.match(line)
        if found:
            base = slug(found.group(1))
            times[base] = times.get(base, 0) + 1
            named.add(base if times[base] == 1 else f"{base}-{times[base] - 1}")
    return named


def links(page: Path) -> Iterator[Tuple[int, str]]:
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        for target in INLINE.findall(line):
            yield number, target
        found = DEFINITION.match(line)
        if found:
            yield number, found.group(1)


def broken(page: Path, root: Path = ROOT) -> List[str]:
    """What of page's relative links leads nowhere or out of root, each with its line."""
    problems = []
    root = root.resolve()
    for number, target in links(page):
        if not target or re.match(r"[a-z][a-z0-9+.-]*:", target, re.I) or target.startswith("//"):
            continue  # another site, a mail address; an empty link is no link to a file
        path_part, _, anchor = target.partition("#")
        where = f"{page.relative_to(root)}:{number}: {target}"
        destination = (page.parent / path_part).resolve() if path_part else page
        if path_part.startswith("/") or not destination.exists():
            problems.append(f"{where}: no such file")
        elif anchor and destination.suffix == ".md" and anchor not in anchors(destination):
            problems.append(f"{where}: {destination.name} has no heading with that anchor")
        elif root not in [destination, *destination.parents]:
            problems.append(f"{where}: outside the tree")
    return problems


class MarkdownLinks(unittest.TestCase):
    def test_the_checker_finds_what_leads_nowhere(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder) / "tree"
            (root / "docs").mkdir(parents=True)
            (root / "README.md").write_text("# Top\n\n## Part\n\n## Part\n")
            page = root / "docs" / "page.md"
            page.write_text("# A page\n\n## Its part\n\n[up](../README.md#part-1), [part](#its-part), "
                            "[gone](missing.md), [no part](#elsewhere), [site](https://example.org)\n"
                            "[out](../../outside.md) `[code](absent.md)`\n\n    [indented](absent.md)\n\n"
                            "```text\n[fenced](absent.md)\n```\n[top part](../README.md#part-2)\n"
                            "[defined]: ../LICENSE\n")
            (Path(folder) / "outside.md").write_text("# Outside\n")
            self.assertEqual([p.split(": ", 1)[1] for p in broken(page, root)],
                             ["missing.md: no such file",
                              "#elsewhere: page.md has no heading with that anchor",
                              "../../outside.md: outside the tree",
                              "../README.md#part-2: README.md has no heading with that anchor",
                              "../LICENSE: no such file"])

    def test_headings_as_github_names_them(self):
        self.assertEqual(slug("What a graded program can and cannot do"), "what-a-graded-program-can-and-cannot-do")
        self.assertEqual(slug("The grader's user"), "the-graders-user")
        self.assertEqual(slug("Neither: --no-sandbox"), "neither---no-sandbox")
        self.assertEqual(slug("Project.exe against yardsticks: `bench/demo.sh`"),
                         "projectexe-against-yardsticks-benchdemosh")

    def test_every_relative_link_of_the_tree_leads_somewhere(self):
        found = pages()
        names = [str(p.relative_to(ROOT)) for p in found]
        for name in ("README.md", "runner/README.md", "docs/linux-terminals.md"):
            self.assertIn(name, names)
        self.assertIn("runner/README.md", [target for _, target in links(ROOT / "README.md")])
        problems = [problem for page in found for problem in broken(page)]
        self.assertEqual(problems, [], "\n" + "\n".join(problems))


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=sys.argv[:1])
