#!/usr/bin/env python3
"""The words that state the OpenGL floor say the floor the build has: the README's
opening paragraph, which a reader meets first, and the package's description; and the
README's keys and the program's are the table of keys.
    readme_test.py --floor MAJOR.MINOR"""

import glob
import os
import re
import subprocess
import sys
import unittest

import harness
import scene_model as sm

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The README and the documents it links.
DOCS = ["README.md"] + sorted("docs/" + doc for doc in os.listdir(os.path.join(REPO, "docs")) if doc.endswith(".md"))


def floors(text):
    """Every version the text gives as a floor: "OpenGL 3.1 and later", "or later", "or newer"."""
    return re.findall(r"OpenGL\s+([0-9]+\.[0-9]+)\s+(?:and|or)\s+(?:later|newer)", text)


def source_files():
    """The sources' text files, as paths from the top, the documents and the models left out."""
    found = []
    for top in ("", "bench", "packaging", "scripts", "tests", "toolchains", "tools"):
        for folder, dirs, names in os.walk(os.path.join(REPO, top)):
            if not top:
                dirs[:] = []
            dirs[:] = [d for d in dirs if d not in ("node_modules", "corpus", "crashes")]
            found += [os.path.relpath(os.path.join(folder, name), REPO) for name in names
                      if not name.endswith((".md", ".png", ".obj")) and not name.startswith(".")]
    return sorted(found)


def read_text(path):
    with open(os.path.join(REPO, path), errors="replace") as f:
        return f.read()


class FloorTest(unittest.TestCase):
    def assert_floor(self, text, where):
        found = floors(text)
        self.assertTrue(found, "%s does not say which OpenGL the program needs" % where)
        floor = harness.OPTIONS.floor
        self.assertTrue(floor, "give the build's OpenGL floor as --floor")
        self.assertEqual({floor}, set(found), "%s gives the floor as %s; the build has %s" % (where, found, floor))

    def test_readme_opening(self):
        with open(os.path.join(REPO, "README.md")) as f:
            opening = f.read().split("\n\n")[1]
        self.assert_floor(opening, "README.md's opening")

    def test_package_description(self):
        with open(os.path.join(REPO, "packaging", "linux", "description.txt")) as f:
            self.assert_floor(f.read(), "packaging/linux/description.txt")

    def test_the_cmake_floor_is_the_builds(self):
        """The README names the CMake that cmake_minimum_required asks for."""
        with open(os.path.join(REPO, "CMakeLists.txt")) as f:
            required = re.search(r"cmake_minimum_required\(VERSION ([0-9]+\.[0-9]+)\)", f.read()).group(1)
        with open(os.path.join(REPO, "README.md")) as f:
            stated = re.findall(r"CMake\s+([0-9]+\.[0-9]+)\s+or\s+later", f.read())
        self.assertTrue(stated, "README.md names no CMake floor")
        self.assertEqual(required, stated[0], "README.md's first CMake floor is not cmake_minimum_required's")
        with open(os.path.join(REPO, "scripts", "install-deps.sh")) as f:
            said = re.findall(r"needs CMake\s+([0-9]+\.[0-9]+)\s+or\s+later", f.read())
        self.assertEqual([required], said, "install-deps.sh names another CMake floor")

    def test_the_readmes_keys_are_the_table_of_keys(self):
        """The README's table of controls, but for its pictures, reads as the table every
        shipped text is made from."""
        with open(os.path.join(REPO, "README.md")) as f:
            section = f.read().split("## Controls\n", 1)[1].split("\n## ", 1)[0]
        rows = [line.rsplit(" |", 2)[0] + " |" for line in section.splitlines()
                if line.startswith("| ") and not line.startswith("| Key |")]
        self.assertEqual(harness.controls.readme_table(harness.CONTROLS), rows)

    def test_the_program_handles_the_keys_of_the_table(self):
        """The program's own key handling names the table's GLFW keys, and no others; each
        key's GLFW name and browser key code are its own (a letter's code is its capital's
        in ASCII)."""
        with open(os.path.join(REPO, "Kestrola.cpp")) as f:
            handled = set(re.findall(r"key == (GLFW_KEY_\w+)", f.read()))
        self.assertEqual({row["glfw"] for row in harness.CONTROLS}, handled)
        for row in harness.CONTROLS:
            with self.subTest(row["key"]):
                self.assertEqual("GLFW_KEY_" + row["key"].upper(), row["glfw"])
                self.assertEqual({"Space": 32, "Escape": 27}.get(row["key"]) or ord(row["key"]), row["dom"])

    def test_every_file_the_docs_name_is_there(self):
        """Each file of the sources that the README and the documents it links name, by a
        link or as a script to run, is in the sources."""
        for name in DOCS:
            with open(os.path.join(REPO, name)) as f:
                text = f.read()
            folder = os.path.dirname(os.path.join(REPO, name))
            linked = [os.path.join(folder, link.split("#")[0]) for link in re.findall(r"\]\(([^)\s]+)\)", text)
                      if "://" not in link and not link.startswith("#")]
            given = [os.path.join(REPO, path) for path in re.findall(r"`((?:scripts|tools|tests|packaging|\.ci)/[\w./-]+)`", text)]
            with self.subTest(name):
                self.assertTrue(linked or given, "names no file")
                self.assertEqual([], [os.path.relpath(p, REPO) for p in linked + given if not os.path.exists(p)])

    def test_the_packages_named_are_the_newest_releases(self):
        """Each .deb the README and the documents name is the newest release's."""
        for name in DOCS:
            with open(os.path.join(REPO, name)) as f:
                named = re.findall(r"kestrola_([0-9][^_\s`]*)_(?:amd64|arm64|armhf)\.deb", f.read())
            with self.subTest(name):
                self.assertEqual([], [v for v in named if v != harness.VERSION], "not %s" % harness.VERSION)

    def test_the_draws_the_docs_count_are_the_scenes(self):
        """Each number of draws the documents and the frame benchmark give (all a frame's,
        or its cube draws) is the scene's: its pieces, laid out as the scene is built."""
        pieces = sm.pieces()
        counts = {"": len(pieces), "cube ": sum(1 for _, mesh, _, _ in pieces if mesh == "cube")}
        for name in DOCS + ["bench/frame_bench.cpp"]:
            with open(os.path.join(REPO, name)) as f:
                text = " ".join(f.read().split())
            with self.subTest(name):
                for number, kind in re.findall(r"\b(\d+) (cube )?draws\b", text):
                    self.assertEqual(counts[kind], int(number), "%s: %s %sdraws" % (name, number, kind))

    def test_the_window_is_named_for_the_desktop_as_the_docs_say(self):
        """The names docs/platforms.md gives the window for the desktop: its Wayland app id
        the desktop entry's own name, its X11 class the title, as StartupWMClass gives it."""
        with open(os.path.join(REPO, "docs", "platforms.md")) as f:
            text = " ".join(f.read().split())
        entry = os.path.join(REPO, "packaging", "linux", "kestrola.desktop")
        with open(entry) as f:
            wm_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
        self.assertEqual([os.path.basename(entry)[:-len(".desktop")]], re.findall(r"Wayland its app id is `(\w+)`", text))
        self.assertIn("on X11 its class is its title, which the entry's `StartupWMClass` gives", text)
        self.assertEqual(harness.TITLE, wm_class)
        with open(os.path.join(REPO, "utils.cpp")) as f:
            self.assertEqual(re.findall(r'GLFW_WAYLAND_APP_ID, "(\w+)"', f.read()),
                             [os.path.basename(entry)[:-len(".desktop")]], "the program's app id")

    def test_the_checklist_of_changes_names_every_place(self):
        """docs/building.md's common changes: each file a change names is in the sources
        and holds each name given with it, and every source file that names all the models
        is in the model's row."""
        with open(os.path.join(REPO, "docs", "building.md")) as f:
            section = f.read().split("## Common changes\n", 1)[1].split("\n## ", 1)[0]
        rows = dict(re.findall(r"^\| ([^|]+?) \| (.+) \|$", section, re.M))
        self.assertEqual(["a key", "a model", "the window's title", "a release"], [c for c in rows if c != "Change"])
        named = {}
        for change, places in rows.items():
            for path, given in re.findall(r"`([\w./-]+\.\w+|[\w./-]+/[\w./-]+)`(?: \(([^)]*)\))?", places):
                with self.subTest(change=change, path=path):
                    found = glob.glob(os.path.join(REPO, path.replace("NAME", "*")))
                    self.assertTrue(found, "%s names %s, which is not in the sources" % (change, path))
                    named.setdefault(change, set()).add(path)
                    with open(found[0], errors="replace") as f:
                        text = f.read()
                    for name in re.findall(r"`([^`]+)`", given):
                        if not os.path.exists(os.path.join(REPO, name)):
                            self.assertIn(name, text, "%s: %s holds no %s" % (change, path, name))
                        else:
                            named[change].add(name)
        # (The planted faults name the sources' texts, not a list of the models.)
        every_model = [path for path in source_files() if path != "tools/plant_faults.py"
                       and all(re.search(r"\b%s\b" % name, read_text(path), re.I) for name in harness.MODELS)]
        self.assertTrue(every_model)
        self.assertEqual([], [path for path in every_model if path not in named["a model"]],
                         "sources that name every model, not in docs/building.md's row for a model")

    def test_the_tests_table_names_every_test_of_the_tree(self):
        """docs/tests.md's table has a row for each test of the tree given (a GoogleTest
        program as NAME.*, whether its cases are tests of their own or, under wine, it is one)."""
        build = harness.OPTIONS.build_dir
        self.assertTrue(build, "give the tree as --build-dir")
        listed = subprocess.run(["ctest", "--test-dir", build, "-N"], stdout=subprocess.PIPE, universal_newlines=True,
                                check=True, timeout=120).stdout
        tests = re.findall(r"^\s*Test\s+#\d+: (\S+)", listed, re.M)
        self.assertTrue(tests, listed)
        with open(os.path.join(REPO, "docs", "tests.md")) as f:
            table = f.read().split("## The tests\n", 1)[1].split("\n## ", 1)[0]
        rows = {name for line in table.splitlines() if line.startswith("| `")
                for name in re.findall(r"`([^`]+)`", line.split(" | ")[0])}
        self.assertEqual([], [name for name in tests if name not in rows and name.split(".")[0] + ".*" not in rows],
                         "tests without a row in docs/tests.md")

    def test_the_finder_reads_each_wording(self):
        for text, expected in (("on OpenGL 3.1 and later.", ["3.1"]), ("OpenGL 3.3 or newer", ["3.3"]),
                               ("OpenGL\n4.1 or later", ["4.1"]), ("asks for an OpenGL 4.1 core context", [])):
            self.assertEqual(expected, floors(text), text)


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
