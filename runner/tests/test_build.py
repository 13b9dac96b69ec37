"""Building submissions, without the toolchains: each recipe's commands are the ones its
reference gives; the files handed in are found and copied as a build needs them; a teacher's
command gets its placeholders quoted; a build that fails, hangs or leaves no program says why,
briefly; objects that are no objects read as nothing."""
import os
import struct
import time
import unittest
from pathlib import Path
from unittest import mock

from tests.scratch import scratch
from con32run import build, objects, recipes
from con32run.build import Builder, copy_submission
from con32run.recipes import RECIPES, BuildCommand, BuildFailed, find_sources
from con32run.launchers import Bare
from con32run.sdk import Sdk


def archive(system: str) -> bytes:
    """A static library of one member whose first bytes say what system it was built for."""
    body = b"\x7fELF\x01\x01\x01" + bytes(11) + struct.pack("<H", 3) + bytes(32) if system == "linux" \
        else struct.pack("<H", 0x14C) + bytes(38)
    header = f"{'a.o/':<16}{0:<12}{0:<6}{0:<6}{'644':<8}{len(body):<10}`\n".encode()
    return b"!<arch>\n" + header + body


def sdk_of(system: str) -> Sdk:
    root = scratch("sdk-")
    (root / "include").mkdir()
    (root / "lib").mkdir()
    (root / "lib" / "libcon32.a").write_bytes(archive(system))
    return Sdk(root)


class RecipeCommands(unittest.TestCase):
    def test_each_recipe_runs_the_commands_its_reference_gives(self):
        for recipe in RECIPES.values():
            sdk = sdk_of(recipe.system)
            documented = dict((when, command.replace("{con32}", str(sdk.root))) for when, command in recipe.commands())
            source = "SOURCE.cpp" if "cpp" in recipe.name else "SOURCE.asm"
            with self.subTest(recipe.name):
                argv, obj = recipe.compile(source, sdk)
                self.assertEqual(" ".join(argv), next(c for w, c in documented.items() if w.startswith("each")))
                if recipe.name == "nasm-win32":
                    argv, _ = recipe.compile(source, sdk, prefix=True)
                    self.assertEqual(" ".join(argv), next(c for w, c in documented.items() if w.startswith("again")))
                program = recipe.program_name("PROGRAM")
                names = {"nasm-win32": ("_main", "__start"), "nasm-linux": ("main", "_start"),
                         "masm-win32": ("_main@0", "_start")}.get(recipe.name, ("main", "main"))
                for when, defined, entry in (("main", names[0], None), ("_start", names[1], names[1])):
                    with mock.patch.object(recipes, "defined_names", return_value={defined}), \
                            mock.patch.object(recipes, "requested_entry", return_value=None):
                        argv = recipe.link(["OBJECTS"], sdk.root, sdk, program)
                    shown = " ".join(argv)
                    if recipe.name == "masm-win32":
                        self.assertEqual(shown, documented[next(iter(w for w in documented if "link" in w))] +
                                         (" /entry:main" if when == "main" else " /entry:start"))
                    elif recipe.name.startswith("nasm"):
                        first = recipes.WITH_MAIN if when == "main" else recipes.WITH_START
                        key = next(w for w in documented if w.startswith(first))
                        expected = documented[key].replace("ENTRY", entry or "")
                        for placeholder, path in zip(("CRTI", "CRTBEGIN", "CRTEND", "CRTN"), recipes.start_files()):
                            expected = expected.replace(placeholder, path)
                        self.assertEqual(shown, expected)
                    else:
                        self.assertEqual(shown, documented["the link"])

    def test_a_template_gives_the_argv_and_the_reference_text_from_one_declaration(self):
        template = recipes.Template("the link", "cc {options} -I{con32}/include {objects} -o {program}")
        self.assertEqual(template.argv({"options": [], "con32": "/opt/c 32", "objects": ["a.o", "b.o"],
                                        "program": "p"}),
                         ["cc", "-I/opt/c 32/include", "a.o", "b.o", "-o", "p"])
        self.assertEqual(template.text({"options": "", "con32": "{con32}", "objects": "OBJECTS", "program": "P"}),
                         "cc -I{con32}/include OBJECTS -o P")
        with self.assertRaises(ValueError):  # several words inside one
            recipes.Template("x", "cc -L{objects}").argv({"objects": ["a", "b"]})
        # Every recipe's tools are its commands' first words.
        self.assertEqual({name: r.tools for name, r in RECIPES.items()},
                         {"nasm-win32": ("nasm", "i686-w64-mingw32-gcc"), "masm-win32": ("asmc", "lld-link"),
                          "cpp-win32": ("i686-w64-mingw32-g++",), "nasm-linux": ("nasm", "gcc"),
                          "cpp-linux": ("g++",)})

    def test_objects_without_an_entry_point_do_not_link(self):
        for name in ("nasm-win32", "nasm-linux", "masm-win32"):
            recipe = RECIPES[name]
            with self.subTest(name), mock.patch.object(recipes, "defined_names", return_value={"_helper", "helper"}), \
                    mock.patch.object(recipes, "requested_entry", return_value=None):
                with self.assertRaises(BuildFailed) as failure:
                    recipe.link(["a.obj"], Path("/x"), sdk_of(recipe.system), "p")
                self.assertIn("no entry point", failure.exception.lines[0])


class Names(unittest.TestCase):
    KNOWN = {"PutText", "PutNewLine", "GetLine", "PutUnsigned", "main"}

    def test_the_naming_of_a_programs_sources_is_found_from_the_names_they_use(self):
        cases = [  # (defined, used, with the underscore, without it)
            ({"_main"}, {"_PutText", "_GetLine"}, ["_GetLine", "_PutText", "_main"], []),
            ({"main"}, {"PutText", "GetLine"}, [], ["GetLine", "PutText", "main"]),
            ({"_start"}, {"_ExitProcess@4", "_PutText"}, ["_ExitProcess@4", "_PutText"], []),
            ({"_start"}, {"ExitProcess@4", "PutText"}, [], ["ExitProcess@4", "PutText"]),
            ({"_start", "Prompt"}, {"printf", "_helper"}, [], []),      # names that tell nothing
            ({"main"}, {"PutText", "_PutNewLine"}, ["_PutNewLine"], ["PutText", "main"]),
        ]
        for defined, used, with_underscore, without in cases:
            with self.subTest(defined=defined, used=used), \
                    mock.patch.object(recipes, "names", return_value=(defined, used)):
                self.assertEqual(recipes.naming(["a.obj"], Path("/x"), self.KNOWN), (with_underscore, without))

    def test_a_name_the_link_finds_nowhere_is_shown_where_the_sources_use_it(self):
        folder = scratch("missing-")
        (folder / "main.asm").write_text("        extern  PutTxt, GetLine\n; PutTxt in a comment\n"
                                         "        call    PutTxt\n        call    PutTxtX\n")
        (folder / "io.inc").write_text("%define SAY PutTxt\n")
        (folder / "notes.txt").write_text("PutTxt\n")
        known = sorted(self.KNOWN - {"main"})
        recipe = RECIPES["nasm-linux"]
        with mock.patch.object(type(recipe), "operations", return_value=set(known)):
            cases = [  # (what the linker said, the lines)
                ("a.o: in function `main':\nmain.asm:(.text+0x6): undefined reference to `PutTxt'\n",
                 ["main.asm:1, 3; io.inc:1: PutTxt is defined nowhere: did you mean PutText?"]),
                ("undefined reference to 'getline'\nundefined reference to 'getline'\n",
                 ["getline is defined nowhere: did you mean GetLine?"]),
                ("lld-link: error: undefined symbol: Frobnicate\n", ["Frobnicate is defined nowhere"]),
                ("collect2: error: ld returned 1 exit status\n", []),
            ]
            for output, lines in cases:
                with self.subTest(output):
                    self.assertEqual(recipes.missing_names(output, recipe.written, folder, recipe, sdk_of("linux")),
                                     lines)

    def test_the_suggestion_keeps_the_sources_spelling(self):
        known = ["GetLine", "PutNewLine", "PutText"]
        cases = [("PutTxt", "PutText"), ("puttext", "PutText"), ("_putText", "_PutText"),
                 ("_PutNewLne", "_PutNewLine"), ("PutText", None), ("Exit", None), ("_start", None)]
        for name, near in cases:
            with self.subTest(name):
                self.assertEqual(recipes.nearest(name, known), near)

    def test_the_linkers_names_as_the_sources_write_them(self):
        cases = [("nasm-win32", "PutTxt", "PutTxt"), ("masm-win32", "_PutNewLne", "PutNewLne"),
                 ("masm-win32", "_ExitProces@4", "ExitProces"), ("cpp-linux", "PutTxt(char const*)", "PutTxt"),
                 ("nasm-linux", "PutTxt", "PutTxt")]
        for recipe, reported, written in cases:
            with self.subTest(recipe=recipe, reported=reported):
                self.assertEqual(RECIPES[recipe].written(reported), written)
        self.assertEqual(RECIPES["nasm-win32"].written_with_underscore("PutTxt"), "_PutTxt")


class FilesHandedIn(unittest.TestCase):
    def test_the_sources_nearest_the_top_are_taken(self):
        cases = [  # (files handed in, the sources taken)
            (["a.asm", "b.ASM", "notes.txt", "old/c.asm"], ["a.asm", "b.ASM"]),
            (["src/main.asm", "src/util.asm", "src/lib/x.asm", "README.md"], ["src/main.asm", "src/util.asm"]),
            (["__MACOSX/a.asm", ".git/x.asm", ".hidden.asm", "src/a.asm"], ["src/a.asm"]),
            (["a.txt"], []),
        ]
        for files, taken in cases:
            with self.subTest(files):
                folder = scratch()
                for name in files:
                    (folder / name).parent.mkdir(parents=True, exist_ok=True)
                    (folder / name).write_text("")
                self.assertEqual(find_sources(folder, (".asm", ".nasm")), taken)

    def test_the_copy_keeps_links_as_links_skips_what_is_no_file_and_is_writable(self):
        submission, folder = scratch(), scratch()
        (submission / "a.asm").write_text("x")
        (submission / "sub").mkdir()
        (submission / "sub" / "b.inc").write_text("y")
        (submission / "leak.inc").symlink_to("/etc/hostname")
        os.mkfifo(submission / "pipe")
        (submission / "sub").chmod(0o555)
        try:
            copy_submission(submission, folder)
        finally:
            (submission / "sub").chmod(0o755)
        self.assertEqual(os.readlink(folder / "leak.inc"), "/etc/hostname")
        self.assertFalse((folder / "pipe").exists())
        self.assertEqual((folder / "sub" / "b.inc").read_text(), "y")
        self.assertTrue(os.access(folder / "sub", os.W_OK))

    def test_a_submission_too_large_is_refused(self):
        submission = scratch()
        (submission / "big.asm").write_bytes(b"x" * 3000)
        with self.assertRaises(BuildFailed) as failure:
            copy_submission(submission, scratch(), limit=2048)
        self.assertIn("more than 2 KiB", failure.exception.lines[0])

    def test_a_teachers_command_gets_each_value_quoted(self):
        command = BuildCommand("build {sources} -o {program} -I {con32}/include")
        argv = command.expanded(["a b.asm", "$(touch x).asm"], "prog", Sdk(Path("/opt/con 32")))
        self.assertEqual(argv, ["sh", "-c", "build 'a b.asm' '$(touch x).asm' -o prog -I '/opt/con 32'/include"])


class Builds(unittest.TestCase):
    """A teacher's command run bare (the box is the end-to-end tests'): what a build that fails
    reports."""

    def built(self, command: str, files=None, timeout: float = 20):
        submission = scratch()
        # With a program of its own handed in under the name the build writes.
        for name, text in (files or {"a.asm": "", "student": "MZ", "student.exe": "MZ"}).items():
            (submission / name).write_text(text)
        folder, log = scratch() / "build", scratch() / "log"
        folder.mkdir()
        return Builder(BuildCommand(command), None, Bare(), None, timeout).build(submission, folder, log, "student")

    def test_what_a_build_gives(self):
        cases = [  # (command, built, the first line, a line that follows)
            ("cp a.asm {program}", True, None, None),
            ("seq 1 100 >&2; exit 3", False, "sh failed (status 3): sh -c 'seq 1 100 >&2; exit 3'",
             "  ... 80 more lines"),
            ("true", False, "the build ended without writing the program student", None),
            ("test -e student.exe", False, "sh failed (status 1): sh -c 'test -e student.exe'", None),
            ("ln -s /etc/passwd {program}", False, "the build left student, but not as a file", None),
            ("printf 'x%.0s' $(seq 1 400)", False, "the build ended without writing the program student", None),
        ]
        for command, ok, first, follows in cases:
            with self.subTest(command):
                built = self.built(command)
                self.assertEqual(built.ok, ok, built.messages)
                if first:
                    self.assertEqual(built.messages[0], first)
                if follows:
                    self.assertIn(follows, built.messages)
                    self.assertEqual(len(built.messages), 1 + build.MESSAGE_LINES + 1)

    def test_a_build_that_hangs_ends_at_its_time_limit_with_what_it_started(self):
        started = time.monotonic()
        built = self.built("(sleep 120 &) ; echo waiting; sleep 120", timeout=1)
        self.assertLess(time.monotonic() - started, 30)
        self.assertFalse(built.ok)
        self.assertEqual(built.messages[0], "the build did not end within 1 s: sh -c "
                                            "'(sleep 120 &) ; echo waiting; sleep 120'")
        self.assertIn("  waiting", built.messages)


class Objects(unittest.TestCase):
    def test_what_is_no_object_reads_as_nothing(self):
        folder = scratch()
        cases = [b"", b"\x7fELF\x01\x01\x01" + bytes(20), struct.pack("<HHIII", 0x14C, 1, 0, 10, 99) + bytes(2),
                 b"!<arch>\n" + b"x" * 80, os.urandom(4096)]
        for k, data in enumerate(cases):
            with self.subTest(k):
                (folder / "o").write_bytes(data)
                self.assertEqual(objects.defined_names(folder / "o"), set())
                self.assertIsNone(objects.requested_entry(folder / "o"))
                self.assertIsNone(objects.archive_system(folder / "o"))


if __name__ == "__main__":
    unittest.main()
