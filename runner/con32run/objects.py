"""What an object file or a library is made of, read from its bytes: the global names an object
defines (which entry point a submission was written with), the entry point a MASM object asks
the linker for (END label), and which system a static library was built for. Objects of 32-bit
Windows (COFF, i386) and of 32-bit Linux (ELF32, i386) are read; anything else reads as empty,
since a submission's build may have written whatever it liked."""

import re
import struct
from typing import Optional, Set, Tuple

COFF_I386 = 0x014C
COFF_EXTERNAL = 2  # the storage class of a global name
ELF_MAGIC = b"\x7fELF"
ELF_I386 = 3
SHT_SYMTAB = 2
STB_GLOBAL, STB_WEAK = 1, 2


def read(path) -> bytes:
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def coff_sections(data: bytes):
    """(name, bytes) of each section of a COFF object."""
    count, optional = struct.unpack_from("<H", data, 2)[0], struct.unpack_from("<H", data, 16)[0]
    first = 20 + optional
    for k in range(count):
        header = data[first + 40 * k : first + 40 * (k + 1)]
        if len(header) < 40:
            return
        name = header[:8].rstrip(b"\0").decode("latin-1")
        size, offset = struct.unpack_from("<II", header, 16)
        yield name, data[offset : offset + size]


def coff_names(data: bytes) -> Tuple[Set[str], Set[str]]:
    """(the global names defined, the global names used and not defined)."""
    table, count = struct.unpack_from("<II", data, 8)
    strings = table + 18 * count
    defined, undefined = set(), set()
    k = 0
    while k < count:
        entry = data[table + 18 * k : table + 18 * (k + 1)]
        if len(entry) < 18:
            break
        value, section, _, storage, aux = struct.unpack_from("<IhHBB", entry, 8)
        if storage == COFF_EXTERNAL and (section > 0 or (section == 0 and value == 0)):
            if entry[:4] == b"\0\0\0\0":
                offset = strings + struct.unpack_from("<I", entry, 4)[0]
                name = data[offset : data.index(b"\0", offset)]
            else:
                name = entry[:8].rstrip(b"\0")
            (defined if section > 0 else undefined).add(name.decode("latin-1"))
        k += 1 + aux
    return defined, undefined


def elf_names(data: bytes) -> Tuple[Set[str], Set[str]]:
    shoff, = struct.unpack_from("<I", data, 32)
    shentsize, shnum = struct.unpack_from("<HH", data, 46)
    sections = [struct.unpack_from("<IIIIIIIIII", data, shoff + shentsize * k) for k in range(shnum)]
    defined, undefined = set(), set()
    for _, kind, _, _, offset, size, link, _, _, entsize in sections:
        if kind != SHT_SYMTAB or not entsize:
            continue
        strings = sections[link][4]
        for k in range(size // entsize):
            name, _, _, info, _, index = struct.unpack_from("<IIIBBH", data, offset + k * entsize)
            if info >> 4 in (STB_GLOBAL, STB_WEAK) and name:
                text = data[strings + name : data.index(b"\0", strings + name)].decode("latin-1")
                (defined if index != 0 else undefined).add(text)
    return defined, undefined


def names(path) -> Tuple[Set[str], Set[str]]:
    """The global names an object defines and those it uses without defining them, as the
    linker sees them (a Windows object's C names with their leading underscore)."""
    data = read(path)
    try:
        if data[:4] == ELF_MAGIC and data[4] == 1 and struct.unpack_from("<H", data, 18)[0] == ELF_I386:
            return elf_names(data)
        if len(data) >= 20 and struct.unpack_from("<H", data, 0)[0] == COFF_I386:
            return coff_names(data)
    except (struct.error, ValueError, IndexError):
        pass
    return set(), set()


def defined_names(path) -> Set[str]:
    """The global names an object defines, as the linker sees them."""
    return names(path)[0]


def archive_names(path) -> Set[str]:
    """The names a static library (ar archive) defines, from its symbol index."""
    data = read(path)
    if not data.startswith(b"!<arch>\n") or len(data) < 68:
        return set()
    try:
        header = data[8:68]
        if header[:16].decode("latin-1").strip() != "/":
            return set()
        size = int(header[48:58].decode("latin-1").strip() or 0)
        body = data[68:68 + size]
        count, = struct.unpack_from(">I", body, 0)
        text = body[4 + 4 * count:]
        return {n.decode("latin-1") for n in text.split(b"\0")[:count] if n}
    except (struct.error, ValueError):
        return set()


def requested_entry(path) -> Optional[str]:
    """The entry point a Windows object asks the linker for (MASM's END label puts -entry:NAME
    among its linker directives), or None."""
    data = read(path)
    try:
        if len(data) < 20 or struct.unpack_from("<H", data, 0)[0] != COFF_I386:
            return None
        for name, body in coff_sections(data):
            if name == ".drectve":
                m = re.search(rb"[-/]entry:(\"[^\"]+\"|\S+)", body, re.I)
                if m:
                    return m.group(1).strip(b'"').decode("latin-1")
    except (struct.error, ValueError):
        pass
    return None


def archive_system(path) -> Optional[str]:
    """"windows" or "linux": what the objects of a static library (ar archive) were built for;
    None when it is neither, or no archive."""
    data = read(path)
    if not data.startswith(b"!<arch>\n"):
        return None
    try:
        return members_system(data)
    except (struct.error, ValueError):
        return None


def members_system(data: bytes) -> Optional[str]:
    k = 8
    while k + 60 <= len(data):
        header = data[k : k + 60]
        name, size = header[:16].decode("latin-1").strip(), int(header[48:58].decode("latin-1").strip() or 0)
        body = data[k + 60 : k + 60 + size]
        k += 60 + size + (size & 1)
        if name in ("/", "//", "/SYM64/", "__.SYMDEF", "__.SYMDEF SORTED"):
            continue  # the index and the long names
        if body[:4] == ELF_MAGIC:
            return "linux" if len(body) > 19 and struct.unpack_from("<H", body, 18)[0] == ELF_I386 else None
        if len(body) >= 2 and struct.unpack_from("<H", body, 0)[0] == COFF_I386:
            return "windows"
        if body[:4] == b"\0\0\xff\xff" and struct.unpack_from("<H", body, 6)[0] == COFF_I386:
            return "windows"  # a short import member
    return None
