"""Sources a student might hand in for examples/assignment, made from its model solution
(examples/assignment/greeting.asm) and tests/runner/sources: each a submission folder's files,
by the submission's name."""
import re
import shutil
import subprocess
from pathlib import Path
from typing import Dict

ROOT = Path(__file__).resolve().parents[2]
ASSIGNMENT = ROOT / "examples" / "assignment"
RIGHT = (ROOT / "examples" / "assignment" / "greeting.asm").read_text()
SOURCES = Path(__file__).resolve().parent / "sources"


def nasm(scenario: str) -> Dict[str, Dict[str, str]]:
    """right; wrong (its greeting misspelt); broken (a line NASM cannot read, line 25); one
    that reads a scenario's file (incbin of its absolute path, which only the grader may read);
    one that hangs once it has greeted (pausing a second at a time: a loop that spins would take
    a processor from the tests beside it for the whole time limit, under emulation where i386
    code is emulated); one that assembles with a warning; one entered at
    _start without the C runtime; and right again as a folder of two sources, one with the
    entry point and one with the strings, with an include file beside them."""
    lines = RIGHT.splitlines(keepends=True)
    entry = lines.index("main:\n")
    broken = lines[:entry + 1] + ["        movx    eax, 1\n"] + lines[entry + 1:]
    strings = "".join(line for line in lines if line.startswith(("Prompt:", "Hello:", "Bang:")))
    main_part = "".join(line for line in lines if not line.startswith(("Prompt:", "Hello:", "Bang:")))
    return {
        "right": {"greeting.asm": RIGHT},
        "wrong": {"greeting.asm": RIGHT.replace('"Hello, "', '"Hullo, "')},
        "broken": {"greeting.asm": "".join(broken)},
        "reads_scenario": {"greeting.asm": RIGHT.replace(
            'Bang:           db      "!", 0\n',
            f'Bang:           db      "!", 0\nLeak:           incbin  "{scenario}"\n')},
        "hangs": {"greeting.asm": RIGHT.replace(
            "        extern  PutText, PutNewLine, GetLine\n",
            "        extern  PutText, PutNewLine, GetLine, PauseMillis\n").replace(
            "        xor     eax, eax                ; exit code 0\n        ret\n",
            ".hang:  push    1000                    ; a second at a time, for ever\n"
            "        call    PauseMillis\n        add     esp, 4\n        jmp     .hang\n")},
        "warns": {"greeting.asm": RIGHT.replace('Bang:           db      "!", 0\n',
                                                'Bang:           db      "!", 0\nBig:            dw      70000\n')},
        "own_entry": {"greeting.asm": (SOURCES / "greeting_start.asm").read_text()},
        "two_files": {"main.asm": main_part.replace("        extern  PutText, PutNewLine, GetLine\n",
                                                    "        extern  PutText, PutNewLine, GetLine\n"
                                                    "        %include \"strings.inc\"\n"),
                      "strings.inc": "        extern  Prompt, Hello, Bang\n",
                      "strings.asm": "        global  Prompt, Hello, Bang\n        section .data\n" + strings +
                                     "%ifidn __OUTPUT_FORMAT__, elf32\n"
                                     "        section .note.GNU-stack noalloc noexec nowrite progbits\n%endif\n"},
    }


# The C names the assignment's sources use, for writing them as the object file holds them.
C_NAMES = ("PutText", "PutNewLine", "GetLine", "ExitProcess@4", "main")


def underscored(text: str) -> str:
    """A source in the naming of C names without their underscore written with it: global _main,
    extern _PutText, call _ExitProcess@4 (comments and the names of its own left as they are)."""
    lines = []
    for line in text.splitlines(keepends=True):
        code, comment = (line.split(";", 1) + [None])[:2]
        for name in C_NAMES:
            code = re.sub(r"(?<![\w@])" + re.escape(name) + r"(?![\w@])", "_" + name, code)
        lines.append(code + (";" + comment if comment is not None else ""))
    return "".join(lines)


def namings() -> Dict[str, Dict[str, str]]:
    """The model solution in both namings of C names, entered at main and at _start (stdcall's
    ExitProcess@4), one that mixes the namings, and two that misspell an operation."""
    start = (SOURCES / "greeting_start.asm").read_text()
    return {
        "plain_main": {"greeting.asm": RIGHT},
        "plain_start": {"greeting.asm": start},
        "underscore_main": {"greeting.asm": underscored(RIGHT)},
        "underscore_start": {"greeting.asm": underscored(start)},
        "mixed": {"greeting.asm": underscored(RIGHT).replace("_GetLine", "GetLine").replace("_PutText", "PutText")},
        "misspelt": {"greeting.asm": RIGHT.replace("PutNewLine", "PutNewLne")},
        "misspelt_underscore": {"greeting.asm": underscored(RIGHT).replace("_PutText", "_putText")},
    }


def masm() -> Dict[str, Dict[str, str]]:
    """right; broken (INVOKE of a name it never declared); misspelt (a PROTO of its own that
    misspells an operation, which assembles and does not link)."""
    right = (SOURCES / "greeting_masm.asm").read_text()
    return {"right": {"greeting.asm": right},
            "broken": {"greeting.asm": right.replace("        INVOKE  PutNewLine\n", "        INVOKE  PutNewLne\n")},
            "misspelt": {"greeting.asm": right.replace("\n.data\n", "\nPutNewLne PROTO C\n\n.data\n")
                         .replace("        INVOKE  PutNewLine\n", "        INVOKE  PutNewLne\n")}}


def write(folder: Path, files: Dict[str, str]) -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in files.items():
        (folder / name).write_text(text)
    return folder


def installed(build: Path, work: Path) -> Path:
    """The build's con32 installed into a new WORK/prefix, as a teacher installs it; its
    con32-run, which finds that con32 beside itself."""
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(work / "prefix")], check=True,
                   capture_output=True)
    return work / "prefix" / "bin" / "con32-run"
