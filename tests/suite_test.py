#!/usr/bin/env python3
"""The suite cannot shrink without a sound: every test source in tests/ is run by a test
this build registers, or is named where it runs instead (another platform's build, a
script of its own); and no registered test runs a filtered part of itself, by its command
line or by its environment.
    suite_test.py --build-dir BUILD"""

import glob
import json
import os
import subprocess
import sys
import unittest

import harness

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Sources this build does not register, and where each is run: a file, and the words in
# it that run the source.
ELSEWHERE = {
    "program_windows_test.py": ("tests/CMakeLists.txt", "program_test(windows "),
    "program_wayland_test.py": ("tests/CMakeLists.txt", "program_test(wayland "),
    "web_test.py": ("packaging/web/web.cmake", "tests/web_test.py"),
    "screen_reader_test.py": ("packaging/web/web.cmake", "tests/screen_reader_test.py"),
    "serve_test.py": ("packaging/web/web.cmake", "tests/serve_test.py"),
    "package_test.py": ("scripts/test-package.sh", "tests/package_test.py"),
    "fresh_run_test.py": ("scripts/test-fresh.sh", "tests/fresh_run_test.py"),
    # Not beside the sanitizers, which it cannot run with.
    "program_valgrind_test.py": ("tests/CMakeLists.txt", "program_test(valgrind "),
    # Where configure runs as root, which chroot and mount need.
    "roots_test.py": ("tests/CMakeLists.txt", "${dir}/roots_test.py"),
    # Compiled into objloader_test where there is POSIX.
    "posix_files_test.cpp": ("tests/CMakeLists.txt", "posix_files_test.cpp"),
}


def registered_tests(environment=False):
    """Each registered test's name and command, and with environment its variables."""
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=harness.OPTIONS.build_dir, stdout=subprocess.PIPE, check=True,
                         timeout=60).stdout
    tests = json.loads(out)["tests"]
    if not environment:
        return [(test["name"], test.get("command", [])) for test in tests]
    return [(test["name"], [v for p in test.get("properties", []) if p["name"].startswith("ENVIRONMENT")
                            for v in p["value"]]) for test in tests]


def narrowing(variable):
    """Whether NAME=value (or a modification, NAME=op:value) narrows what a test runs."""
    name, _, value = variable.partition("=")
    words = value.replace(":", " ").split()
    return (name in ("GTEST_FILTER", "PYTEST_ADDOPTS") or "::" in value or
            any(w in ("-k", "-m", "--deselect") or w.startswith(("-k", "--deselect=", "--gtest_filter")) for w in words))


def registered_commands():
    return [command for _, command in registered_tests()]


def one_discovered_case(name, word):
    """A GoogleTest case that gtest_discover_tests made a test of its own, NAME.Suite.Case,
    runs with its own exact name as the filter: a case, not a part of a file."""
    case = word[len("--gtest_filter="):]
    return name.endswith("." + case) and not set("*?:-") & set(case)


class SuiteTest(unittest.TestCase):
    def test_every_test_source_runs_somewhere(self):
        commands = registered_commands()
        run_files = {os.path.basename(word) for command in commands for word in command}
        sources = [os.path.basename(p) for p in glob.glob(os.path.join(REPO, "tests", "*_test.py")) +
                   glob.glob(os.path.join(REPO, "tests", "*_test.cpp"))]
        self.assertGreater(len(sources), 10)
        for source in sorted(sources):
            with self.subTest(source):
                # A C++ test runs as the program of its name.
                ran = source if source.endswith(".py") else source[:-len(".cpp")]
                if ran in run_files or ran + ".exe" in run_files:
                    continue
                self.assertIn(source, ELSEWHERE, "%s is run by no test of this build, and is named nowhere else"
                              % source)
                where, words = ELSEWHERE[source]
                with open(os.path.join(REPO, where)) as f:
                    self.assertIn(words, f.read(), "%s is said to run %s, but does not" % (where, source))

    def test_no_test_runs_part_of_its_program(self):
        """A GoogleTest program runs whole or a case at a time. (A Python file's -k, -m or
        a test's id is refused by conftest.py when the file runs.)"""
        for name, command in registered_tests():
            with self.subTest(name):
                self.assertFalse("--gtest_filter" in command or
                                 any(w.startswith("--gtest_filter=") and not one_discovered_case(name, w)
                                     for w in command), command)

    def test_no_test_is_narrowed_through_its_environment(self):
        for name, variables in registered_tests(environment=True):
            with self.subTest(name):
                self.assertEqual([], [v for v in variables if narrowing(v)])

    def test_a_filter_is_told_in_any_variable(self):
        for variable, narrows in (("GTEST_FILTER=Vectors.*", True), ("PYTEST_ADDOPTS=-x", True),
                                  ("KESTROLA_ARGS=-k tour", True), ("EXTRA=-kfirst", True),
                                  ("X=set:--deselect=a.py::T", True), ("ARGS=tests/web_test.py::WebTest", True),
                                  ("PYTHONPATH=/a:/b", False), ("KESTROLA_WEB_ENGINES=firefox", False),
                                  ("MESA_GL_VERSION_OVERRIDE=3.3", False), ("LANG=C.UTF-8", False)):
            self.assertEqual(narrows, narrowing(variable), variable)

    def test_a_discovered_case_is_told_from_a_filter(self):
        for name, word, whole in (("vmath.Vectors.Dot", "--gtest_filter=Vectors.Dot", True),
                                  ("vmath.Vectors.Dot", "--gtest_filter=Vectors.*", False),
                                  ("vmath.Vectors.Dot", "--gtest_filter=Vectors.Dot:Vectors.Cross", False),
                                  ("vmath", "--gtest_filter=Vectors.Dot", False)):
            self.assertEqual(whole, one_discovered_case(name, word), (name, word))


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
