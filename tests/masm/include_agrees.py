#!/usr/bin/env python3
"""con32.inc says what con32.h says: the same operations with as many arguments, each pushed as
one 32-bit word where con32.h's fits in one; the same records with the same fields at the same
offsets and sizes; the same constants with the same values. Names in both directions: what one
file has and the other lacks fails too.

The facts come from the tools, not from reading the files by eye: clang's syntax tree names what
con32.h declares, the Windows compiler lays out its records and values in an object, the
assembler does the same for con32.inc in another; only the operations' parameters and the
names con32.inc declares are read from its text (one declaration a line, as the file is kept).

Afterwards the check is run on copies of the two files with one fault each, every one of which it
must report, so that a check that passes everything cannot pass for one that works.

usage: include_agrees.py INCLUDE-DIR WORK-DIR  (CLANGXX, CXX, OBJCOPY and ASMC name the tools)
"""
import json
import os
import re
import shutil
import subprocess
import sys

REGISTERS = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp", "eip", "efl"}
SIZES = {"BYTE": 1, "SBYTE": 1, "WORD": 2, "SWORD": 2, "DWORD": 4, "SDWORD": 4,
         "FWORD": 6, "QWORD": 8}


class ToolFailed(Exception):
    pass


def tool(variable, name):
    """The tool the environment names (CMake's NAME-NOTFOUND where it found none), or name."""
    value = os.environ.get(variable, "")
    return name if not value or value.endswith("NOTFOUND") else value


def run(args, **kw):
    try:
        done = subprocess.run(args, capture_output=True, text=True, errors="replace", **kw)
    except FileNotFoundError:
        raise ToolFailed(f"{args[0]} is not installed (scripts/setup.sh installs it)")
    if done.returncode != 0:
        raise ToolFailed(f"{' '.join(args)} failed (status {done.returncode}):\n"
                         f"{done.stdout}{done.stderr}")
    return done.stdout


# --- con32.h ----------------------------------------------------------------------------------
def header_declarations(include):
    """Operations (name -> parameter count), records (name -> field names) and constants (names)
    that con32.h declares, from clang's syntax tree and the header's own object-like macros."""
    clang = tool("CLANGXX", "clang++")
    header = os.path.join(include, "con32.h")
    base = [clang, "-x", "c++", "-std=c++17", "-m32", "-DCON32_LIBRARY"]
    tree = json.loads(run(base + ["-fsyntax-only", "-Xclang", "-ast-dump=json", header]))
    operations, records, constants = {}, {}, set()
    current = None
    for node in tree["inner"]:
        current = node_file(node, current)
        if os.path.basename(current or "") != "con32.h":
            continue
        for decl in node.get("inner", []) if node["kind"] == "LinkageSpecDecl" else [node]:
            kind, name = decl["kind"], decl.get("name")
            if decl.get("isImplicit") or not name:
                continue
            if kind == "FunctionDecl":
                operations[name] = sum(1 for p in decl.get("inner", []) if p["kind"] == "ParmVarDecl")
            elif kind == "CXXRecordDecl" and decl.get("completeDefinition"):
                records[name] = [f["name"] for f in decl.get("inner", []) if f["kind"] == "FieldDecl"]
            elif kind == "VarDecl" and decl.get("constexpr"):
                constants.add(name)
    # Constants that are macros (InvalidFileHandle): the object-like ones defined in con32.h
    # itself, less its own machinery (CON32_...). Line markers say which file a line is from.
    current = None
    for line in run(base + ["-E", "-dD", header]).splitlines():
        marker = re.match(r'^# \d+ "([^"]*)"', line)
        if marker:
            current = marker.group(1)
            continue
        macro = re.match(r"^#define (\w+)(?: |$)", line)
        in_header = os.path.basename(current or "") == "con32.h"
        if macro and in_header and not macro.group(1).startswith("CON32_"):
            constants.add(macro.group(1))
    return operations, records, constants


def node_file(node, current):
    """The file a top-level node stands in: the JSON tree names a file only where it changes."""
    for key in ("loc", "range"):
        value = node.get(key, {})
        for loc in (value.get("begin", value), value.get("end", {})):
            for part in (loc.get("spellingLoc", {}), loc.get("expansionLoc", {}), loc):
                if "file" in part:
                    current = part["file"]
    return current


def header_facts(include, operations, records, constants, work):
    """The sizes, offsets and values of con32.h as the Windows compiler has them."""
    items, source = [], ['#include <cstddef>', '#include <tuple>', '#include "con32.h"',
                         "template <std::size_t I, typename R, typename... A>",
                         "constexpr uint32_t ParamSize(R (*)(A...)) {",
                         "    return sizeof(std::tuple_element_t<I, std::tuple<A...>>); }",
                         "template <typename R, typename... A>",
                         "constexpr uint32_t ParamCount(R (*)(A...)) { return sizeof...(A); }",
                         'extern "C" __attribute__((section(".facts"), used))',
                         "const uint32_t Facts[] = {", "    FACT_COUNT,"]
    for name, count in sorted(operations.items()):
        items.append(("count", name))
        source.append(f"    ParamCount(&{name}),")
        for i in range(count):
            items.append(("param", name, i))
            source.append(f"    ParamSize<{i}>(&{name}),")
    for name, fields in sorted(records.items()):
        items.append(("sizeof", name))
        source.append(f"    sizeof({name}),")
        for f in fields:
            items += [("offset", name, f), ("fieldsize", name, f)]
            source += [f"    offsetof({name}, {f}),", f"    sizeof({name}::{f}),"]
    for name in sorted(constants):
        items.append(("value", name))
        source.append(f"    static_cast<uint32_t>((uintptr_t)({name})),")
    source.append("};")
    source.insert(0, f"#define FACT_COUNT {len(items)}")

    def compile_facts(src, obj):
        return [tool("CXX", "i686-w64-mingw32-g++"), "-std=c++17", "-I", include, "-c", src, "-o", obj]
    return facts(items, object_words("\n".join(source) + "\n", "facts.cpp", compile_facts, ".facts", work))


def facts(items, words):
    """Each item with its word of the object: the count of the words that follow it comes first,
    and the section may be padded after them."""
    if not words or words[0] != len(items) or len(words) < len(items) + 1:
        raise ToolFailed(f"the object holds no {len(items)} facts: {words[:1]}, {len(words)} words")
    return dict(zip(items, words[1:]))


def object_words(source, name, command, section, work):
    """Builds source into an object with command(source, object) and returns the 32-bit words
    of its section."""
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(source)
    obj, raw = path + ".obj", path + ".bin"
    run(command(path, obj), cwd=work)
    run([tool("OBJCOPY", "objcopy"), "-O", "binary", f"--only-section={section}", obj, raw])
    data = open(raw, "rb").read()
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


# --- con32.inc --------------------------------------------------------------------------------
def include_declarations(inc_path):
    """Operations (name -> (language, [(parameter, type)])), records (name -> field names) and
    constants (names) as con32.inc declares them."""
    operations, records, constants = {}, {}, set()
    record = None
    for number, line in enumerate(open(inc_path), 1):
        line = line.split(";", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if record is not None:
            if words[:2] == [record, "ENDS"]:
                record = None
            elif len(words) >= 2 and words[1].upper() in SIZES:
                records[record].append(words[0])
            elif words[0].upper() not in SIZES:
                raise ToolFailed(f"con32.inc:{number}: a line of {record} this check cannot read: "
                                 f"{line}")
        elif len(words) >= 2 and words[1].upper() == "STRUCT":
            record = words[0]
            records[record] = []
        elif len(words) >= 2 and words[1].upper() == "PROTO":
            language = words[2].upper() if len(words) > 2 else ""
            rest = line.split(None, 3)[3] if len(words) > 3 else ""
            params = []
            for p in filter(None, (p.strip() for p in rest.split(","))):
                pname, _, ptype = p.partition(":")
                params.append((pname.strip(), " ".join(ptype.split()).upper()))
            operations[words[0]] = (language, params)
        elif len(words) >= 3 and words[1].upper() == "EQU" and words[0] != "CON32_INC":
            constants.add(words[0])
    return operations, records, constants


def pushed_size(ptype):
    """The bytes INVOKE pushes for a parameter of this type."""
    if ptype.startswith("PTR") or ptype.startswith("NEAR PTR"):
        return 4
    return SIZES.get(ptype)


def include_facts(inc_path, records, constants, work):
    """The sizes, offsets and values of con32.inc as the assembler has them."""
    items, lines = [], [".386", ".model flat, stdcall", f"INCLUDE {inc_path}", ".data",
                        "    DWORD FACT_COUNT"]
    for name, fields in sorted(records.items()):
        items.append(("sizeof", name))
        lines.append(f"    DWORD SIZEOF {name}")
        for f in fields:
            items += [("offset", name, f), ("fieldsize", name, f)]
            lines.append(f"    DWORD {name}.{f}, SIZEOF {name}.{f}")
    for name in sorted(constants):
        items.append(("value", name))
        lines.append(f"    DWORD {name}")
    lines.append("END")
    lines.insert(0, f"FACT_COUNT EQU {len(items)}")
    asmc = tool("ASMC", "asmc")

    def assemble(src, obj):
        return [asmc, "-q", "-coff", f"-Fo{obj}", src]
    return facts(items, object_words("\n".join(lines) + "\n", "facts.asm", assemble, ".data", work))


# --- The comparison ---------------------------------------------------------------------------
def include_field_name(c_name):
    """A field named after a register cannot keep its name in MASM: regEax for eax."""
    return "reg" + c_name.capitalize() if c_name in REGISTERS else c_name


def disagreements(include, inc_path, header, work):
    h_ops, h_records, h_constants, h_facts = header
    i_ops, i_records, i_constants = include_declarations(inc_path)
    problems = []

    def both(kind, h_names, i_names):
        for n in sorted(set(h_names) - set(i_names)):
            problems.append(f"{kind} {n}: in con32.h, missing from con32.inc")
        for n in sorted(set(i_names) - set(h_names)):
            problems.append(f"{kind} {n}: in con32.inc, not in con32.h")
        return sorted(set(h_names) & set(i_names))

    for name in both("operation", h_ops, i_ops):
        language, params = i_ops[name]
        if language != "C":
            problems.append(f"operation {name}: con32.inc declares it PROTO {language or '(no language)'}, "
                            "not PROTO C (cdecl)")
        count = h_facts[("count", name)]
        if len(params) != count:
            problems.append(f"operation {name}: {count} arguments in con32.h, {len(params)} in con32.inc")
            continue
        for i, (pname, ptype) in enumerate(params):
            c_size, pushed = h_facts[("param", name, i)], pushed_size(ptype)
            if c_size > 4:
                problems.append(f"operation {name}: argument {i + 1} takes {c_size} bytes in con32.h, "
                                "more than one pushed word")
            if pushed != 4:
                problems.append(f"operation {name}: argument {i + 1} ({pname or 'unnamed'}:{ptype}) "
                                f"would be pushed as {pushed} bytes, not as one 32-bit word")

    i_facts = include_facts(inc_path, {r: i_records[r] for r in i_records if r in h_records},
                            i_constants & h_constants, work)
    for name in both("record", h_records, i_records):
        wanted = [include_field_name(f) for f in h_records[name]]
        if wanted != i_records[name]:
            problems.append(f"record {name}: fields {', '.join(h_records[name])} in con32.h, "
                            f"{', '.join(i_records[name])} in con32.inc")
            continue
        if h_facts[("sizeof", name)] != i_facts[("sizeof", name)]:
            problems.append(f"record {name}: {h_facts[('sizeof', name)]} bytes in con32.h, "
                            f"{i_facts[('sizeof', name)]} in con32.inc")
        for c_field, i_field in zip(h_records[name], i_records[name]):
            for what in ("offset", "fieldsize"):
                h, i = h_facts[(what, name, c_field)], i_facts[(what, name, i_field)]
                if h != i:
                    label = "offset" if what == "offset" else "size"
                    problems.append(f"record {name}: field {c_field} has {label} {h} in con32.h, "
                                    f"{i} in con32.inc")
    for name in both("constant", h_constants, i_constants):
        h, i = h_facts[("value", name)], i_facts[("value", name)]
        if h != i:
            problems.append(f"constant {name}: {h:#x} in con32.h, {i:#x} in con32.inc")
    return problems


# One fault each, in a copy of con32.inc or con32.h: (file, what, pattern, replacement, a text
# the report must hold).
FAULTS = [
    ("con32.inc", "an operation left out", r"^PutNewLine\s+PROTO C\n", "",
     "operation PutNewLine: in con32.h, missing"),
    ("con32.inc", "an operation too many", r"\Z", "PutTwice PROTO C text:PTR BYTE\n",
     "operation PutTwice: in con32.inc, not in con32.h"),
    ("con32.inc", "an argument left out", r"(MoveCursor\s+PROTO C row:DWORD), column:DWORD", r"\1",
     "operation MoveCursor: 2 arguments in con32.h, 1 in con32.inc"),
    ("con32.inc", "a 16-bit argument", r"(SetTextAttr\s+PROTO C attribute:)DWORD", r"\1WORD",
     "operation SetTextAttr: argument 1 (attribute:WORD) would be pushed as 2 bytes"),
    ("con32.inc", "stdcall for cdecl", r"(PutHex\s+PROTO) C", r"\1 STDCALL",
     "operation PutHex: con32.inc declares it PROTO STDCALL"),
    ("con32.inc", "fields swapped",
     r"(    character\s+BYTE  \?)(.*\n)(    scanCode\s+BYTE  \?)(.*\n)(    virtualKey)", r"\3\2\1\4\5",
     "record KeyStroke: fields character, scanCode"),
    ("con32.inc", "a field too small", r"(    virtualKey\s+)WORD", r"\1BYTE",
     "record KeyStroke: field virtualKey has size 2 in con32.h, 1 in con32.inc"),
    ("con32.inc", "padding left out",
     r"(UnsignedResult STRUCT\n(?:.*\n){2})\s+BYTE\s+3 DUP \(\?\)\n", r"\1",
     "record UnsignedResult: 8 bytes in con32.h, 5 in con32.inc"),
    ("con32.inc", "a constant's value", r"(KeyF12\s+EQU) 86h", r"\1 87h",
     "constant KeyF12: 0x86 in con32.h, 0x87 in con32.inc"),
    ("con32.inc", "a constant left out", r"^DialogNo\s+EQU 7\n", "",
     "constant DialogNo: in con32.h, missing"),
    ("con32.h", "a new operation", r"^(void PutNewLine\(\);)$", r"\1\nvoid PutTab();",
     "operation PutTab: in con32.h, missing"),
    ("con32.h", "a record's new field",
     r"(struct BufferSize \{ uint16_t columns; uint16_t rows;)", r"\1 uint16_t pages;",
     "record BufferSize: fields columns, rows, pages in con32.h"),
    ("con32.h", "a wider argument",
     r"void PauseMillis\(uint32_t ms\);", "void PauseMillis(uint64_t ms);",
     "operation PauseMillis: argument 1 takes 8 bytes in con32.h"),
    ("con32.h", "a new macro constant",
     r"^(#define InvalidFileHandle .*)$", r"\1\n#define NoFileHandle 0",
     "constant NoFileHandle: in con32.h, missing"),
    ("con32.h", "a constant's value", r"ColourYellow = 0xE", "ColourYellow = 0x6",
     "constant ColourYellow: 0x6 in con32.h, 0xe in con32.inc"),
]


def compare(include, work):
    """Each disagreement of the two files in include, as a line."""
    h_ops, h_records, h_constants = header_declarations(include)
    h_facts = header_facts(include, h_ops, h_records, h_constants, work)
    problems = disagreements(include, os.path.join(include, "con32.inc"),
                             (h_ops, h_records, h_constants, h_facts), work)
    return problems, (len(h_ops), len(h_records), len(h_constants))


def main():
    include, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        problems, counts = compare(include, work)
    except ToolFailed as e:
        print(f"FAIL: {e}")
        return 1
    for p in problems:
        print(f"FAIL: {p}")
    if problems:
        return 1
    print("con32.h and con32.inc agree: %d operations, %d records, %d constants" % counts)

    missed = 0
    faulty = os.path.join(work, "faulty")
    for target, what, pattern, replacement, expected in FAULTS:
        shutil.rmtree(faulty, ignore_errors=True)
        shutil.copytree(include, faulty)
        text = open(os.path.join(include, target)).read()
        changed, n = re.subn(pattern, replacement, text, count=1, flags=re.M)
        if n != 1:
            print(f"FAIL: the fault '{what}' found nothing to change in {target}")
            missed += 1
            continue
        with open(os.path.join(faulty, target), "w") as f:
            f.write(changed)
        try:
            found, _ = compare(faulty, work)
        except ToolFailed as e:
            found = [str(e)]
        if not any(expected in p for p in found):
            print(f"FAIL: {target} with {what} was not reported as '{expected}'; reported: {found}")
            missed += 1
    if missed:
        return 1
    print(f"each of {len(FAULTS)} faults put into a copy of con32.inc or con32.h was reported")
    return 0


if __name__ == "__main__":
    sys.exit(main())
