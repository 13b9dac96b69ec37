#!/usr/bin/env python3
"""Dumps of memory that cannot be read, checked line by line: question marks wherever memory
cannot be read. hostile_dumps.scenario runs hostile_handles.exe (the run, its reads and the
output up to the dumps); the dumps themselves are checked here, as a scenario cannot: where
they start and how long they run follow from where the program's stack ends and which pages it
made unreadable, which the program learns as it runs and notes in hostile_results.txt.

Run by CTest with PYTHON, CON32_RUN (the runner), BIN (where the programs are) and WORK."""
import os
import re
import subprocess
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
work = Path(os.environ["WORK"])
run = subprocess.run([os.environ["PYTHON"], os.environ["CON32_RUN"], "--work", str(work),
                      "--programs", os.environ["BIN"], str(here / "hostile_dumps.scenario")])
if run.returncode != 0:
    sys.exit(1)
folder = work / "hostile_dumps"
out = (folder / "con32-run.stdout").read_bytes().decode("latin-1")
results = (folder / "hostile_results.txt").read_text()
top_readable, parameters = re.search(r"stack top (readable|unreadable), (\d+) parameters", results).groups()
bottom_readable, locals_ = re.search(r"stack bottom (readable|unreadable), (\d+) locals", results).groups()
parameters, locals_ = int(parameters), int(locals_)


def frame(text, pos, header, lines, check):
    """Checks one frame dump at pos; check(index, word, offset, label) says what to expect."""
    assert text.startswith(header + "\r\n\r\n", pos), f"no '{header}' at {pos}: {text[pos:pos+60]!r}"
    pos += len(header) + 4
    for index in range(lines, 0, -1):
        end = text.index("\r\n", pos)
        line = text[pos:end]
        m = re.fullmatch(r"([0-9A-F]{8}|\?{8})  ebp([+-]\d+) \((parameter|return address|saved ebp"
                         r"|local variable|saved register)\)( <--- ebp)?( <--- esp)?", line)
        assert m, f"line {index}: {line!r}"
        check(index, m.group(1), int(m.group(2)), m.group(3))
        assert bool(m.group(5)) == (index == 1), f"line {index}: {line!r}"
        pos = end + 2
        if index == 1:
            assert text.startswith("\r\n", pos), "no empty line after the last line"
            pos += 2
    return pos


try:
    pos = out.index("\r\ndumps") + len("\r\ndumps")
    header = re.compile(r"\r\nDump of offset ([0-9A-F]{8})\r\n" + "-" * 31 + "\r\n")
    m = header.match(out, pos)
    dumps = []
    while m:
        body_end = out.index("\r\n", m.end())
        body = out[m.end():body_end]
        pos = body_end + 2
        if len(body) == 48:  # a full line of bytes: the rest follows on the next line
            body_end = out.index("\r\n", pos)
            body += "|" + out[pos:body_end]
            pos = body_end + 2
        dumps.append((int(m.group(1), 16), body))
        m = header.match(out, pos)
    e = dumps[1][0]  # the end of the readable page
    want = [(0, "????????  " * 4), (e, "?? " * 16 + "|" + "?? " * 4), (e - 3, "0F 00 A5 ?? ?? ?? "),
            (e - 6, "A500 0FFC A500 ???? "), (e - 6, "0FFCA500  ????????  ????????  "),
            (0xFFFFFFF8, "????????  " * 3)]
    assert dumps == want, f"memory dumps {dumps}"
    assert e % 4096 == 0

    # The fenced frame: its base 16 bytes below the end of the readable page.
    def fenced(index, word, offset, label):
        inside = -4080 <= offset <= 12
        assert word == ("A5%06X" % (4080 + offset) if inside else "?" * 8), (offset, word)
        assert offset == 28 - 4 * (1031 - index), (index, offset)
    pos = frame(out, pos, "Stack Frame for Fenced", 1031, fenced)

    def beyond_top(index, word, offset, label):
        if index > parameters - 2 and top_readable == "unreadable":
            assert word == "?" * 8, (index, word)
    pos = frame(out, pos, "Stack Frame ", parameters + 2, beyond_top)

    def below_bottom(index, word, offset, label):
        if index <= 2 and bottom_readable == "unreadable":
            assert word == "?" * 8, (index, word)
    pos = frame(out, pos, "Stack Frame ", locals_ + 2, below_bottom)
    assert pos == len(out), f"more output: {out[pos:pos+80]!r}"
    qm = sum(1 for line in out.split("\r\n") if line.startswith("????????  ebp"))
    print(f"PASS dumps: 6 memory dumps, fenced frame of 1031 lines, {parameters} parameters reaching "
          f"beyond the stack's top ({top_readable} there), {locals_} locals reaching below its "
          f"committed bottom ({bottom_readable} there); {qm} frame lines of question marks")
except (AssertionError, ValueError, IndexError) as problem:
    print(f"FAIL dumps: {problem}")
    sys.exit(1)
