"""What con32-run writes for the teachers' platforms, read as files: the set-up installs what each
recipe needs and nothing it does not, the zip and the template carry the files grading needs
(the scenarios' input files too), the workflow has a step a scenario, and nothing is written
over. Running them is the end-to-end tests' (tests/runner/test_platforms.py, and in a bare
Debian root test_autograder_bare.py)."""
import unittest
import zipfile
from unittest import mock

from tests.scratch import scratch
from tests.test_build import sdk_of
from con32run import autograder
from con32run.autograder import AutograderError, classroom_template, gradescope_autograder, install_lines
from con32run.build import Builder
from con32run.recipes import RECIPES, BuildCommand
from con32run.launchers import Bare
from con32run.scenario import parse_scenario
from con32run.sdk import IMPORT_FOLDER


def scenarios(**texts):
    folder = scratch("scenarios-")
    for name, text in texts.items():
        (folder / f"{name}.scenario").write_text(text)
    return folder, [parse_scenario(folder / f"{name}.scenario") for name in texts]


def masm_sdk():
    sdk = sdk_of("windows")
    for name in ("include/con32.inc", "lib/con32.lib", f"{IMPORT_FOLDER}/kernel32.lib", f"{IMPORT_FOLDER}/user32.lib"):
        (sdk.root / name).parent.mkdir(parents=True, exist_ok=True)
        (sdk.root / name).write_text(name)
    return sdk


class SetUp(unittest.TestCase):
    def test_each_recipe_installs_its_tools_and_wine_only_for_windows_programs(self):
        cases = [  # (recipe, packages installed, i386 added, asmc carried)
            ("nasm-win32", "python3 tmux bubblewrap nasm gcc-mingw-w64-i686 wine wine64 wine32:i386", True, False),
            ("masm-win32", "python3 tmux bubblewrap lld wine wine64 wine32:i386", True, True),
            ("cpp-win32", "python3 tmux bubblewrap g++-mingw-w64-i686 wine wine64 wine32:i386", True, False),
            ("nasm-linux", "python3 tmux bubblewrap nasm gcc-multilib", False, False),
            ("cpp-linux", "python3 tmux bubblewrap g++-multilib", False, False),
        ]
        for name, packages, i386, asmc in cases:
            with self.subTest(name):
                lines = [line for line in install_lines(RECIPES[name], "", "/x") if not line.startswith("#")]
                self.assertIn(f"apt-get install -y --no-install-recommends {packages}", lines)
                self.assertEqual("dpkg --add-architecture i386" in lines, i386)
                self.assertEqual(any(line.endswith("/x/asmc-linux_*.deb") for line in lines), asmc)

    def test_a_teachers_command_leaves_its_packages_to_the_teacher_and_keeps_wine(self):
        lines = install_lines(BuildCommand("make"), "sudo ", "./tools/packages", boxed=False)
        self.assertIn("sudo apt-get install -y --no-install-recommends python3 tmux wine wine64 wine32:i386", lines)
        self.assertTrue(any("Add the packages your build command needs" in line or
                            "add the packages your build command needs" in line for line in lines))


class Gradescope(unittest.TestCase):
    def test_the_zip_carries_the_scripts_the_runner_the_con32_files_and_the_scenarios(self):
        folder, found = scenarios(greeting="points 2\nstdin file names.txt\nexit 0\n", piped="exit 0\n")
        (folder / "names.txt").write_text("Ada\n")
        deb = scratch() / "asmc-linux_1.0_amd64.deb"
        deb.write_text("deb")
        cases = [  # (recipe, SDK, files besides the scripts, the runner and the scenarios)
            ("nasm-win32", sdk_of("windows"), ["con32/include/con32.h", "con32/lib/libcon32.a"]),
            ("masm-win32", masm_sdk(), ["con32/include/con32.inc", "con32/lib/con32.lib",
                                        "con32/lib/import/kernel32.lib", "con32/lib/import/user32.lib",
                                        "packages/asmc-linux_1.0_amd64.deb"]),
        ]
        for name, sdk, carried in cases:
            with self.subTest(name):
                if name == "nasm-win32":
                    (sdk.root / "include" / "con32.h").write_text("h")
                target = scratch() / "autograder.zip"
                with mock.patch.object(autograder, "asmc_package", return_value=deb):
                    gradescope_autograder(str(target), Builder(RECIPES[name], sdk, Bare(), None), found,
                                          say=lambda _: None)
                with zipfile.ZipFile(target) as z:
                    names = sorted(z.namelist())
                    run = z.read("run_autograder").decode()
                self.assertEqual(names, sorted(["setup.sh", "run_autograder", "con32-run",
                                                "scenarios/greeting.scenario", "scenarios/names.txt",
                                                "scenarios/piped.scenario", *carried]))
                self.assertIn(f'--build {name} --sdk "$source_dir/con32" --program "$root/submission"', run)

    def test_an_input_file_outside_the_scenarios_folder_is_refused(self):
        folder, found = scenarios(greeting="stdin file ../names.txt\nexit 0\n")
        (folder.parent / "names.txt").write_text("Ada\n")
        with self.assertRaises(AutograderError) as refused:
            gradescope_autograder(str(scratch() / "a.zip"), Builder(RECIPES["nasm-linux"], None, Bare(), None),
                                  found, say=lambda _: None)
        self.assertIn("is outside its folder", str(refused.exception))


class Classroom(unittest.TestCase):
    def test_a_step_a_scenario_with_an_id_a_workflow_may_hold(self):
        _, found = scenarios(**{"1-greeting": "points 2\nexit 0\n", "Piped input": "points 0.5\nexit 0\n"})
        workflow = autograder.classroom_workflow(Builder(RECIPES["nasm-linux"], sdk_of("linux"), Bare(), None), found)
        self.assertIn("        id: s_1_greeting\n", workflow)
        self.assertIn("        id: piped_input\n", workflow)
        self.assertIn("          max-score: 0.5\n", workflow)
        self.assertIn("command: python3 tools/con32-run --no-sandbox --build nasm-linux --sdk tools/con32 "
                      "--program . 'tests/Piped input.scenario'", workflow)
        self.assertIn("          runners: s_1_greeting,piped_input\n", workflow)
        self.assertNotIn("wine", workflow)

    def test_a_folder_that_holds_anything_is_not_written_into(self):
        target = scratch()
        (target / "README.md").write_text("the teacher's")
        _, found = scenarios(greeting="exit 0\n")
        with self.assertRaises(AutograderError) as refused:
            classroom_template(str(target), Builder(RECIPES["nasm-linux"], sdk_of("linux"), Bare(), None), found,
                               say=lambda _: None)
        self.assertIn("give a new or empty folder", str(refused.exception))
        self.assertEqual([p.name for p in target.iterdir()], ["README.md"])


if __name__ == "__main__":
    unittest.main()
