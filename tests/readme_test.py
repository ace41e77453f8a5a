#!/usr/bin/env python3
"""The words that state the OpenGL floor say the floor the build has: the README's
opening paragraph, which a reader meets first, and the package's description; and the
README's keys and the program's are the table of keys.
    readme_test.py --floor MAJOR.MINOR"""

import os
import re
import sys
import unittest

import harness

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def floors(text):
    """Every version the text gives as a floor: "OpenGL 3.1 and later", "or later", "or newer"."""
    return re.findall(r"OpenGL\s+([0-9]+\.[0-9]+)\s+(?:and|or)\s+(?:later|newer)", text)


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
        for name in ["README.md"] + ["docs/" + doc for doc in os.listdir(os.path.join(REPO, "docs")) if doc.endswith(".md")]:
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
        for name in ["README.md"] + ["docs/" + doc for doc in os.listdir(os.path.join(REPO, "docs")) if doc.endswith(".md")]:
            with open(os.path.join(REPO, name)) as f:
                named = re.findall(r"kestrola_([0-9][^_\s`]*)_(?:amd64|arm64|armhf)\.deb", f.read())
            with self.subTest(name):
                self.assertEqual([], [v for v in named if v != harness.VERSION], "not %s" % harness.VERSION)

    def test_the_finder_reads_each_wording(self):
        for text, expected in (("on OpenGL 3.1 and later.", ["3.1"]), ("OpenGL 3.3 or newer", ["3.3"]),
                               ("OpenGL\n4.1 or later", ["4.1"]), ("asks for an OpenGL 4.1 core context", [])):
            self.assertEqual(expected, floors(text), text)


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
