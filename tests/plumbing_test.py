#!/usr/bin/env python3
"""The suite's own plumbing can fail: each runner, fed a failure, passes it on with its
status, and nothing is left out in silence (every CI stage exists, runs something and is
documented; a test preset runs its tree's whole set).
    plumbing_test.py --build-dir BUILD"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness
import scene_model as sm

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BASH = shutil.which("bash")


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                          timeout=kwargs.pop("timeout", 120), **kwargs)


def ci_stages():
    listed = run([os.path.join(REPO, ".ci", "run"), "--list"])
    assert listed.returncode == 0, listed.stderr
    return listed.stdout.split()


class StubTree:
    """A copy of the scripts and CI where each of scripts/*.sh (but lib.sh) is a stub that
    notes its name and exits with $STUB_STATUS, and a PATH whose cmake, ctest and wine tools
    are stubs too. A script under test is copied back in whole."""

    def __init__(self, tmp, real=()):
        self.top = os.path.join(tmp, "top")
        self.log = os.path.join(tmp, "ran.log")
        self.bin = os.path.join(tmp, "bin")
        for folder in ("scripts", ".ci", "bin"):
            os.makedirs(os.path.join(self.top if folder != "bin" else tmp, folder), exist_ok=True)
        shutil.copy(os.path.join(REPO, ".ci", "run"), os.path.join(self.top, ".ci", "run"))
        shutil.copy(os.path.join(REPO, "scripts", "lib.sh"), os.path.join(self.top, "scripts", "lib.sh"))
        for name in os.listdir(os.path.join(REPO, "scripts")):
            if name.endswith(".sh") and name != "lib.sh":
                if name in real:
                    shutil.copy(os.path.join(REPO, "scripts", name), os.path.join(self.top, "scripts", name))
                else:
                    self.stub(os.path.join(self.top, "scripts", name), name)
        for tool in ("cmake", "ctest", "x86_64-w64-mingw32-objdump"):
            self.stub(os.path.join(self.bin, tool), tool)

    def stub(self, path, name):
        with open(path, "w") as f:
            f.write('#!%s\necho "%s $*" >>"%s"\nexit "${STUB_STATUS:-0}"\n' % (BASH, name, self.log))
        os.chmod(path, 0o755)

    def ran(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def env(self, **extra):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], **extra)
        for name in ("BUILD_DIR", "PRESET", "KESTROLA_NO_PRESETS"):
            env.pop(name, None)
        return env


class PlumbingTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kestrola-plumbing-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def test_with_xvfb_passes_the_status_on(self):
        wrapper = os.path.join(REPO, "tests", "with_xvfb.py")
        for status in (0, 1, 3):
            with self.subTest(status=status):
                # The command sees a display of its own.
                result = run([sys.executable, wrapper, "sh", "-c", 'test -n "$DISPLAY" && exit %d' % status])
                self.assertEqual(status, result.returncode, result.stderr)

    def test_a_test_file_run_as_a_program_passes_its_failure_on(self):
        """harness.run_file, which each test file runs as its main: a failing test fails
        the file, with pytest's status; a passing one passes."""
        for body, status in (("assert False", 1), ("pass", 0)):
            with self.subTest(body):
                path = os.path.join(self.tmp, "one_test.py")
                with open(path, "w") as f:
                    f.write("import sys\nsys.path.insert(0, %r)\nimport harness\n\n\ndef test_one():\n    %s\n\n\n"
                            "if __name__ == '__main__':\n    sys.exit(harness.run_file(__file__))\n"
                            % (os.path.join(REPO, "tests"), body))
                result = run([sys.executable, path, "-p", "no:cacheprovider"], cwd=self.tmp)
                self.assertEqual(status, result.returncode, result.stdout + result.stderr)

    def test_each_ci_stage_runs_its_script_and_passes_its_failure_on(self):
        stages = ci_stages()
        self.assertTrue(stages)
        tree = StubTree(self.tmp)
        for stage in stages:
            with self.subTest(stage=stage):
                for status in (0, 7):
                    if os.path.exists(tree.log):
                        os.remove(tree.log)
                    result = run([os.path.join(tree.top, ".ci", "run"), stage], cwd=tree.top,
                                 env=tree.env(STUB_STATUS=str(status)))
                    self.assertEqual(status, result.returncode, "stage %s: %s" % (stage, result.stderr))
                    self.assertTrue(tree.ran(), "stage %s runs nothing" % stage)
        # With no stage named, every stage runs.
        os.remove(tree.log)
        result = run([os.path.join(tree.top, ".ci", "run")], cwd=tree.top, env=tree.env())
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(stages, re.findall(r"^== (\S+): \d+ s$", result.stdout, re.M))

    def test_the_documented_stages_are_the_stages_ci_runs(self):
        with open(os.path.join(REPO, "docs", "ci.md")) as f:
            documented = re.findall(r"^\| `([^`]+)` \|", f.read(), re.M)
        self.assertEqual(ci_stages(), documented, "docs/ci.md's table of stages and .ci/run's differ")

    def test_the_test_scripts_pass_their_tests_failure_on(self):
        """Each script that runs a preset's tests exits with their status, whatever comes
        after them: the tests stubbed to fail with 8, and to pass."""
        for script in ("test.sh", "test-windows.sh", "test-web.sh"):
            with self.subTest(script=script):
                tmp = os.path.join(self.tmp, script)
                tree = StubTree(tmp, real=(script,))
                # The library's builders and checks stand aside; its preset_test is the tests.
                with open(os.path.join(tree.top, "scripts", "lib.sh"), "a") as f:
                    f.write('preset_build() { :; }\nsuite_whole() { :; }\nnpm_locked() { :; }\n'
                            'preset_test() { echo "preset_test $*" >>"%s"; return "${TESTS_STATUS:-0}"; }\n'
                            % tree.log)
                with open(os.path.join(tree.bin, "x86_64-w64-mingw32-objdump"), "w") as f:
                    f.write("#!%s\nprintf '\\tDLL Name: KERNEL32.dll\\nSubsystem\\t\\t00000003\\t(Windows CUI)\\n'\n"
                            % BASH)
                for status in (0, 8):
                    result = run([BASH, os.path.join(tree.top, "scripts", script)], cwd=tree.top,
                                 env=tree.env(TESTS_STATUS=str(status)), timeout=300)
                    self.assertEqual(status, result.returncode, result.stdout + result.stderr)
                    self.assertTrue(any(line.startswith("preset_test ") for line in tree.ran()),
                                    "%s ran no tests" % script)

    def test_the_steadiness_run_fails_when_a_run_fails(self):
        """scripts/ci-steady.sh, each run a clone whose .ci/run is a stub: a stub that fails
        with 3 fails the script, each run counted as failed; one that passes passes it."""
        if len(os.sched_getaffinity(0)) < 2:
            self.fail("scripts/ci-steady.sh needs two processors; this test has %d" % len(os.sched_getaffinity(0)))
        for status, verdict, code in ((3, "1 of 1 runs failed", 1), (0, "0 of 1 runs failed", 0)):
            with self.subTest(status=status):
                top = os.path.join(self.tmp, "steady-%d" % status)
                os.makedirs(os.path.join(top, ".ci"))
                shutil.copytree(os.path.join(REPO, "scripts"), os.path.join(top, "scripts"))
                with open(os.path.join(top, ".ci", "run"), "w") as f:
                    f.write('#!%s\necho "== ${1:-tests}"\nexit %d\n' % (BASH, status))
                os.chmod(os.path.join(top, ".ci", "run"), 0o755)
                for git in (["init", "-q"], ["add", "-A"],
                            ["-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "stub"]):
                    subprocess.run(["git"] + git, cwd=top, check=True, timeout=60)
                env = dict(os.environ, KESTROLA_STEADY_DIR=os.path.join(self.tmp, "steady-runs-%d" % status))
                result = run([BASH, os.path.join(top, "scripts", "ci-steady.sh"), "1", "1"], cwd=top, env=env)
                said = result.stdout + result.stderr
                self.assertEqual(code, result.returncode, said)
                self.assertIn("windows: " + verdict, said)
                self.assertIn("ci: " + verdict, said)
                if status:
                    self.assertIn("windows run 1 of 1: FAILED", said)
                    self.assertIn("in the stage windows", said)

    def test_the_fuzz_stage_replays_a_saved_crash_of_libfuzzers_naming(self):
        """A crash input kept as libFuzzer names it (crash-SHA1 of its bytes) in
        tests/fuzz/crashes/ is replayed, and a target that still crashes on it fails the
        stage before any fuzzing; without it the stage passes."""
        for planted in (True, False):
            with self.subTest(planted=planted):
                tmp = os.path.join(self.tmp, "fuzz-%s" % planted)
                tree = StubTree(tmp, real=("fuzz.sh",))
                for folder, name, text in (("tests/fuzz/corpus", "seed.obj", "v 0 0 0\n"),
                                           ("models", "cube.obj", "v 1 1 1\n"), ("tests/fuzz/crashes", ".keep", "")):
                    os.makedirs(os.path.join(tree.top, folder), exist_ok=True)
                    with open(os.path.join(tree.top, folder, name), "w") as f:
                        f.write(text)
                crash = b"f 1/2/3 9 9 9\nboom\n"
                name = "crash-" + hashlib.sha1(crash).hexdigest()
                if planted:
                    with open(os.path.join(tree.top, "tests", "fuzz", "crashes", name), "wb") as f:
                        f.write(crash)
                # The target as libFuzzer runs one: each file given is an input, and one that
                # holds "boom" crashes it; folders are corpora, fuzzed without a find.
                build = os.path.join(tmp, "build")
                target = os.path.join(build, "tests", "fuzz", "objloader_fuzz")
                os.makedirs(os.path.dirname(target))
                with open(target, "w") as f:
                    f.write('#!%s\necho "objloader_fuzz $*" >>"%s"\nfor a in "$@"; do\n'
                            '  if [ -f "$a" ] && grep -q boom "$a"; then echo "deadly signal" >&2; exit 77; fi\n'
                            'done\n' % (BASH, tree.log))
                os.chmod(target, 0o755)
                result = run([BASH, os.path.join(tree.top, "scripts", "fuzz.sh"), "1"], cwd=tree.top,
                             env=dict(tree.env(), BUILD_DIR=build))
                replays = [line for line in tree.ran() if line.startswith("objloader_fuzz ") and name in line]
                if planted:
                    self.assertNotEqual(0, result.returncode, result.stdout + result.stderr)
                    self.assertEqual(1, len(replays), tree.ran())
                    self.assertFalse([line for line in tree.ran() if "-max_total_time" in line],
                                     "fuzzed on past a saved crash")
                else:
                    self.assertEqual(0, result.returncode, result.stdout + result.stderr)
                    self.assertTrue([line for line in tree.ran() if "-max_total_time=1" in line], tree.ran())

    def test_a_tree_reused_after_its_inputs_changed_installs_what_a_clean_one_does(self):
        """A model, a shader and the table of keys changed under a built tree (none of them
        a file that configure_file reads, which CMake would watch by itself): rebuilt as it
        is, it installs the same files, byte for byte, as a tree made afresh from them."""
        src = os.path.join(self.tmp, "src")
        copied = run([BASH, "-c", '. scripts/lib.sh && copy_tree "$0"', src], cwd=REPO)
        self.assertEqual(0, copied.returncode, copied.stderr)

        def build(tree, configure=True):
            for step in ([["cmake", "-S", src, "-B", tree, "-G", "Ninja", "-DKESTROLA_TESTS=OFF"]] * configure +
                         [["cmake", "--build", tree], ["cmake", "--install", tree, "--prefix", tree + "-installed"]]):
                result = run(step, timeout=600)
                self.assertEqual(0, result.returncode, result.stdout + result.stderr)

        # The clean tree at the reused one's path, later: the program carries its tree's path.
        tree = os.path.join(self.tmp, "tree")
        build(tree)
        before = harness.files_below(tree + "-installed")
        for path, old, new in (("models/cube.obj", None, "# changed\n"), ("color_mesh.frag", None, "// changed\n"),
                               ("packaging/controls.tsv", "looking ahead along the track", "looking down the track")):
            with open(os.path.join(src, path), encoding="utf-8") as f:
                text = f.read()
            self.assertTrue(old is None or old in text, "%s has no %r" % (path, old))
            with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                f.write(text + new if old is None else text.replace(old, new))
        shutil.rmtree(tree + "-installed")
        build(tree, configure=False)  # as a user rebuilds it: no configure asked for
        after = harness.files_below(tree + "-installed")
        for made in (tree, tree + "-installed"):
            shutil.rmtree(made)
        build(tree)
        fresh = harness.files_below(tree + "-installed")
        self.assertEqual(sorted(fresh), sorted(after))
        self.assertEqual([], [name for name in sorted(fresh) if fresh[name] != after[name]],
                         "the reused tree installs files other than a clean tree's")
        self.assertNotEqual(before, after, "the changes reached nothing installed")

    def test_the_picture_judge_refuses_what_it_must(self):
        """The check every picture test rests on passes the README's pictures for the views
        they show and refuses each for another: the other view, the train half a unit on,
        and every colour a few shades off."""
        judge = harness.ProgramTest()

        def picture(name):
            with open(os.path.join(REPO, "docs", name + ".png"), "rb") as f:
                return harness.picture_from_png(f.read())

        start, cab = picture("start"), picture("cab")
        shifted = harness.Picture(start.width, start.height, bytes(min(255, c + 6) for c in start.rgb))
        for what, shown, view, probes, passes in (
                ("the start", start, sm.View(640, 480), sm.START_PROBES, True),
                ("the cab view", cab, sm.View(640, 480, cab=True), (), True),
                ("the start as the cab view", start, sm.View(640, 480, cab=True), (), False),
                ("the cab view as the start", cab, sm.View(640, 480), (), False),
                ("the train half a unit on", start, sm.View(640, 480, train_z=-0.5), (), False),
                ("every colour six shades off", shifted, sm.View(640, 480), sm.START_PROBES, False)):
            with self.subTest(what):
                try:
                    judge.assert_picture(shown, view, probes)
                    passed = True
                except AssertionError:
                    passed = False
                self.assertEqual(passes, passed, what)

    def default_tree(self):
        """The default tree, given as --build-dir, and a CMake that reads its presets."""
        self.assertTrue(harness.OPTIONS.build_dir, "give the default tree as --build-dir")
        version = re.search(r"(\d+)\.(\d+)", run(["cmake", "--version"]).stdout)
        self.assertGreaterEqual((int(version.group(1)), int(version.group(2))), (3, 25),
                                "this CMake reads no presets (3.25 or later does): the presets cannot be checked")
        return os.path.abspath(harness.OPTIONS.build_dir)

    def listed(self, command, cwd=REPO):
        result = run(command, cwd=cwd, env=dict(os.environ, KESTROLA_NO_PRESETS="0"))
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        return sorted(re.findall(r"^\s*Test\s+#\d+: (\S+)", result.stdout, re.M))

    def test_each_test_preset_lists_the_tests_it_promises(self):
        """Every test preset, on a tree with a test of each label and on the default tree,
        lists what it promises: unit (macOS, Visual Studio) the tests that need no display,
        wayland the Wayland test, every other its tree's whole set. A filter that finds
        nothing, or too much, fails here rather than in the hands of whoever runs it."""
        build = self.default_tree()
        promises = {"unit": "unit", "wayland": "wayland"}  # the label each narrowed preset keeps
        labels = ("unit", "display", "slow", "wine", "emulated", "wayland", "web")
        tiny = os.path.join(self.tmp, "labelled")
        os.makedirs(tiny)
        with open(os.path.join(tiny, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(labelled NONE)\nenable_testing()\n" +
                    "".join("add_test(NAME %s_test COMMAND true)\nset_tests_properties(%s_test PROPERTIES LABELS %s)\n"
                            % (label, label, label) for label in labels) +
                    "add_test(NAME unit_and_slow COMMAND true)\n"
                    "set_tests_properties(unit_and_slow PROPERTIES LABELS \"unit;slow\")\n")
        configured = run(["cmake", "-S", tiny, "-B", os.path.join(tiny, "build")])
        self.assertEqual(0, configured.returncode, configured.stderr)
        with open(os.path.join(REPO, "CMakePresets.json")) as f:
            presets = [p["name"] for p in json.load(f)["testPresets"] if not p.get("hidden")]
        self.assertIn("unit", presets)
        everything = sorted(["%s_test" % label for label in labels] + ["unit_and_slow"])
        for preset in presets:
            with self.subTest(preset=preset):
                kept = promises.get(preset)
                wanted = [t for t in everything if kept is None or t.startswith(kept + "_")]
                self.assertEqual(wanted, self.listed([BASH, "-c", '. scripts/lib.sh && preset_ctest "$1" "$0" -N',
                                                      os.path.join(tiny, "build"), preset]))
        # The default tree: unit is every test labelled so, by the tree's own account, and
        # those are what the docs promise macOS: the math, the OBJ reader, the models, the
        # README's floor and the scripts.
        shown = json.loads(run(["ctest", "--show-only=json-v1"], cwd=build).stdout)["tests"]
        labelled = sorted(t["name"] for t in shown for p in t.get("properties", [])
                          if p["name"] == "LABELS" and "unit" in p["value"])
        unit = self.listed([BASH, "-c", '. scripts/lib.sh && preset_ctest unit "$0" -N', build])
        self.assertEqual(labelled, unit)
        for group in ("vmath.", "objloader.", "models", "readme", "scripts"):
            self.assertTrue([t for t in unit if t == group or t.startswith(group) and group.endswith(".")],
                            "ctest --preset unit runs no %s test" % group.rstrip("."))

    def test_a_preset_runs_its_trees_whole_set(self):
        """The default preset lists every test of its tree (by the tree's own CTest); and
        the library's runner refuses a preset that would leave some out."""
        build = self.default_tree()

        def names(command):
            return self.listed(command)

        # The preset as the library runs it, where no other tree can be taken for this one.
        everything = names(["ctest", "--test-dir", build, "-N"])
        self.assertTrue(everything)
        self.assertEqual(everything, names([BASH, "-c", '. scripts/lib.sh && preset_ctest default "$0" -N', build]))
        # A tree of two tests, one of them slow, and the presets as they are or narrowed.
        tiny = os.path.join(self.tmp, "tiny")
        os.makedirs(tiny)
        with open(os.path.join(tiny, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(tiny NONE)\nenable_testing()\n"
                    "add_test(NAME quick COMMAND true)\nadd_test(NAME long COMMAND true)\n"
                    "set_tests_properties(long PROPERTIES LABELS slow)\n")
        configured = run(["cmake", "-S", tiny, "-B", os.path.join(tiny, "build")])
        self.assertEqual(0, configured.returncode, configured.stderr)
        with open(os.path.join(REPO, "CMakePresets.json")) as f:
            presets = json.load(f)
        for what, narrow in (("as they are", False), ("narrowed", True)):
            with self.subTest(what):
                copy = os.path.join(self.tmp, what)
                shutil.copytree(os.path.join(REPO, "scripts"), os.path.join(copy, "scripts"))
                if narrow:
                    for preset in presets["testPresets"]:
                        if preset["name"] == "tests":
                            preset["filter"] = {"exclude": {"label": "slow"}}
                with open(os.path.join(copy, "CMakePresets.json"), "w") as f:
                    json.dump(presets, f)
                result = run([BASH, "-c", '. scripts/lib.sh && preset_test default "$0"', os.path.join(tiny, "build")],
                             cwd=copy)
                if narrow:
                    self.assertEqual(1, result.returncode, result.stdout + result.stderr)
                    self.assertIn("the default preset leaves out tests of", result.stderr)
                    self.assertIn("long", result.stderr)
                else:
                    self.assertEqual(0, result.returncode, result.stdout + result.stderr)
                    self.assertRegex(result.stdout, r"tests passed, 0 tests failed out of 2\n")

if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
