#!/usr/bin/env python3
"""The scripts off the happy path: the archive among other vendors' apt sources, the
sources copied as they are on disk (uncommitted edits, deleted files, a tarball without
git), install-deps on a system without dpkg or without sudo, the site served to this machine
alone by default, and a build tree that refuses a second
toolchain.
    scripts_test.py"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import harness

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(REPO, "scripts", "lib.sh")


def bash(script, cwd=None, env=None):
    return subprocess.run(["bash", "-c", script], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True, timeout=120)


class Scratch(unittest.TestCase):
    """A folder of the test's own, removed after it, and files written in it."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kestrola-scripts-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def write(self, path, text):
        path = os.path.join(self.tmp, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path


class ScriptsTest(Scratch):

    def archive(self, name, files, codename="bookworm"):
        apt = os.path.join(self.tmp, name)
        for path, text in files.items():
            self.write(os.path.join(name, path), text)
        return bash('. "%s" && archive_uri "%s" %s' % (LIB, apt, codename))

    def test_a_root_is_never_made_where_debootstrap_cannot(self):
        """Refused at once, in one line, never half-way; the kept roots move to a plain path."""
        refused = bash('. "%s" && id() { echo 0; }; make_root bookworm "%s/a root"' % (LIB, self.tmp))
        self.assertNotEqual(0, refused.returncode)
        self.assertIn("no Debian root can be made at '%s/a root'" % self.tmp, refused.stderr)
        self.assertEqual(1, len(refused.stderr.strip().splitlines()), refused.stderr)
        top = os.path.join(self.tmp, "a checkout")
        os.makedirs(os.path.join(top, "scripts"))
        shutil.copy(LIB, os.path.join(top, "scripts"))
        env = dict(os.environ)
        env.pop("KESTROLA_ROOTS", None)
        found = bash('. "%s/scripts/lib.sh" && roots_dir' % top, env=env)
        self.assertEqual(0, found.returncode, found.stderr)
        self.assertRegex(found.stdout.strip(), r"^/var/tmp/kestrola-roots/[0-9a-f]{16}$")

    def test_the_default_tree_without_presets_is_the_default_presets(self):
        """Where CMake is older than the presets, the scripts configure the default tree by
        hand with what the default preset sets; the other presets say they need 3.25."""
        import json
        with open(os.path.join(REPO, "CMakePresets.json")) as f:
            presets = {p["name"]: p for p in json.load(f)["configurePresets"]}
        build = os.path.join(self.tmp, "build")
        out = bash('. "%s" && KESTROLA_NO_PRESETS=1 preset_configure default "%s" -DKESTROLA_TESTS=OFF >/dev/null'
                   % (LIB, build))
        self.assertEqual(0, out.returncode, out.stderr)
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cache = f.read()
        self.assertIn("CMAKE_GENERATOR:INTERNAL=%s" % presets["base"]["generator"], cache)
        self.assertEqual({"KESTROLA_TESTS": "ON"}, presets["base"]["cacheVariables"])
        self.assertNotIn("cacheVariables", presets["default"], "the default preset sets what the scripts do not")
        refused = bash('. "%s" && KESTROLA_NO_PRESETS=1 preset_configure asan "%s"' % (LIB, build))
        self.assertNotEqual(0, refused.returncode)
        self.assertIn("the asan preset needs CMake 3.25 or later", refused.stderr)

    def test_the_archive_is_debians_own_entry(self):
        vendor = ("Types: deb\nURIs: https://dl.example.com/linux/deb\nSuites: stable\nComponents: main\n\n")
        debian = ("Types: deb\nURIs: http://mirror.example.org/debian\nSuites: bookworm bookworm-updates\n"
                  "Components: main contrib\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n"
                  "Types: deb\nURIs: http://mirror.example.org/debian-security\nSuites: bookworm-security\n"
                  "Components: main\n")
        cases = [
            ("a vendor's .sources first", {"sources.list.d/a-vendor.sources": vendor,
                                           "sources.list.d/debian.sources": debian},
             "http://mirror.example.org/debian"),
            ("sources.list with options and a vendor's line",
             {"sources.list": "deb https://dl.example.com/deb stable main\n"
                              "deb [arch=amd64 signed-by=/k.gpg] http://old.example.org/debian bookworm main\n"
                              "deb http://old.example.org/debian-security bookworm-security main\n"},
             "http://old.example.org/debian"),
            ("a deb-src entry only counts as no archive",
             {"sources.list.d/debian.sources": debian.replace("Types: deb\nURIs: http://mirror", "Types: deb-src\nURIs: http://mirror")},
             None),
        ]
        for i, (what, files, expected) in enumerate(cases):
            with self.subTest(what):
                result = self.archive("apt%d" % i, files)
                if expected is None:
                    self.assertNotEqual(0, result.returncode, result.stdout)
                    self.assertIn("no Debian archive for bookworm main", result.stderr)
                else:
                    self.assertEqual(0, result.returncode, result.stderr)
                    self.assertEqual(expected, result.stdout.strip())

    def checkout(self):
        """A checkout of its own with the library, a committed file and a build tree."""
        top = os.path.join(self.tmp, "checkout")
        os.makedirs(os.path.join(top, "scripts"))
        shutil.copy(LIB, os.path.join(top, "scripts", "lib.sh"))
        self.write("checkout/kept.txt", "committed\n")
        self.write("checkout/gone.txt", "committed\n")
        self.write("checkout/build/cache.txt", "a build tree\n")
        # Sources whose paths hold "build" are sources all the same.
        self.write("checkout/scripts/build-windows.sh", "a script\n")
        self.write("checkout/docs/building.md", "a document\n")
        self.write("checkout/.gitignore", "build/\n")
        return top

    def test_the_sources_are_copied_as_they_are_on_disk(self):
        top = self.checkout()
        # Committed, then edited on disk. A checkout needs git; a tarball is copied without it.
        kinds, commit = ["a tarball"], "true"
        if shutil.which("git"):
            git = "git -c user.name=t -c user.email=t@t -c commit.gpgsign=false"
            kinds, commit = ["a checkout"] + kinds, "git init -q && %s add -A && %s commit -qm c" % (git, git)
        result = bash(commit + " && echo edited >kept.txt && rm gone.txt", cwd=top)
        self.assertEqual(0, result.returncode, result.stderr)
        for what in kinds:
            with self.subTest(what):
                if what == "a tarball":
                    shutil.rmtree(os.path.join(top, ".git"), ignore_errors=True)
                dest = os.path.join(self.tmp, "copy-" + what.split()[-1])
                result = bash('. scripts/lib.sh && copy_tree "%s"' % dest, cwd=top)
                self.assertEqual(0, result.returncode, result.stderr)
                with open(os.path.join(dest, "kept.txt")) as f:
                    self.assertEqual("edited\n", f.read(), "the edit on disk was not copied")
                self.assertFalse(os.path.exists(os.path.join(dest, "gone.txt")), "a deleted file came back")
                self.assertFalse(os.path.exists(os.path.join(dest, "build")), "a build tree was copied")
                for kept in ("scripts/build-windows.sh", "docs/building.md"):
                    self.assertTrue(os.path.isfile(os.path.join(dest, kept)), "%s was not copied" % kept)

    def test_versions_are_compared_at_the_floor_itself(self):
        for version, floor, at_least in (("3.25.1", "3.25", True), ("3.25", "3.25", True), ("3.25.0", "3.25", True),
                                         ("3.24.9", "3.25", False), ("3.24", "3.25", False), ("3.100.0", "3.25", True),
                                         ("4.0.1", "3.25", True), ("3", "3.25", False), ("3.20.0", "3.20", True),
                                         ("3.19.8", "3.20", False), ("2.99", "3.20", False)):
            with self.subTest(version=version, floor=floor):
                result = bash('. "%s" && version_at_least "%s" "%s"' % (LIB, version, floor))
                self.assertEqual(0 if at_least else 1, result.returncode, result.stderr)

    def test_install_deps_without_dpkg_says_so_and_goes_on(self):
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        for tool in ("bash", "uname", "id", "cat"):
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        result = subprocess.run([shutil.which("bash"), os.path.join(REPO, "scripts", "install-deps.sh"), "--test"],
                                env={"PATH": bin_dir}, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                universal_newlines=True, timeout=60)
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertIn("No dpkg here, so what is installed could not be checked", result.stderr)
        self.assertIn("GLFW 3.3", result.stderr)

    def test_install_deps_not_root_and_without_sudo_says_what_to_install_and_goes_on(self):
        # Nothing installed, as dpkg sees it, and a user id that is not root.
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        for tool in ("bash", "uname", "grep", "cat"):
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        for tool, body in (("id", "echo 1000"), ("dpkg-query", "exit 1")):
            self.write(os.path.join("bin", tool), "#!%s\n%s\n" % (shutil.which("bash"), body))
            os.chmod(os.path.join(bin_dir, tool), 0o755)
        for option, named in (("--test", ("libglfw3-dev", "libgtest-dev")), ("--web", ("emscripten", "npm"))):
            with self.subTest(option):
                result = subprocess.run([shutil.which("bash"), os.path.join(REPO, "scripts", "install-deps.sh"), option],
                                        env={"PATH": bin_dir}, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        universal_newlines=True, timeout=60)
                self.assertEqual(0, result.returncode, result.stderr)
                said = result.stderr.split("Not root and no sudo, so nothing was installed: as root run  apt-get install")
                self.assertEqual(2, len(said), result.stderr)
                for package in named:
                    self.assertIn(" " + package, said[1].split(";")[0])

    def test_install_deps_run_again_installs_nothing(self):
        """What the suite needs is installed (this run's scripts/test.sh installed it): run
        again, install-deps.sh asks apt-get for nothing, as root or through sudo."""
        log = os.path.join(self.tmp, "apt-get.log")
        bin_dir = self.stub_bin({name: 'echo "%s $*" >>"%s"' % (name, log) for name in ("apt-get", "sudo")})
        result = subprocess.run([shutil.which("bash"), os.path.join(REPO, "scripts", "install-deps.sh"), "--test"],
                                env=dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"]),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
        self.assertEqual(0, result.returncode, result.stderr)
        asked = ""
        if os.path.exists(log):
            with open(log) as f:
                asked = f.read()
        self.assertEqual("", asked + result.stdout, "a second run of install-deps.sh --test did work")

    def test_the_site_is_served_to_this_machine_only_unless_host_says_otherwise(self):
        site = os.path.dirname(self.write("site/index.html", "<!doctype html><title>t</title>\n"))
        for host, expected in ((None, ["127.0.0.1"]), ("0.0.0.0", ["0.0.0.0"])):
            with self.subTest(host=host):
                env = dict(os.environ, PORT="0")  # the server picks a free port itself
                env.pop("HOST", None)
                if host:
                    env["HOST"] = host
                server = subprocess.Popen(["bash", "-c", '. "$0" && serve_site "$1"', LIB, site], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
                try:
                    ports = harness.wait_until("the server's port", lambda: harness.listening_ports(server.pid),
                                               bool, 30)
                    self.assertEqual(expected, listening(ports[0]))
                finally:
                    os.killpg(server.pid, signal.SIGTERM)
                    server.wait(timeout=30)

    def test_ci_runs_only_whole_stage_names(self):
        # A part of a name, or two names in one argument, would run nothing and pass.
        for given in (["arm"], ["arm64", "web-debian"], ["tests werror"], [""], ["Tests"]):
            with self.subTest(given=given):
                result = subprocess.run([os.path.join(REPO, ".ci", "run"), *given], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, universal_newlines=True, timeout=60)
                self.assertEqual(2, result.returncode, result.stderr)
                self.assertEqual("", result.stdout)
                self.assertIn(".ci/run: no stage '%s'" % given[-1], result.stderr)

    def test_the_suite_never_shrinks_in_silence(self):
        """A Python that cannot run first on PATH still leaves Debian's to run the tests; one
        chosen that cannot run leaves them out, configure says so, and the check that
        scripts/test.sh makes refuses the tree, naming the cause."""
        if not shutil.which("cmake"):
            self.skipTest("no cmake")
        broken = self.write("bin/python3", "#!/bin/sh\necho 'pyenv: python3: command not found' >&2\nexit 127\n")
        os.chmod(broken, 0o755)
        env = dict(os.environ, PATH=os.path.dirname(broken) + os.pathsep + os.environ["PATH"])
        env.pop("KESTROLA_PYTHON", None)
        chosen = dict(env, KESTROLA_PYTHON=broken)
        check = '. "%s" && suite_whole "$1" models readme' % LIB
        for what, environment, said, refused in (
                ("a broken python3 first on PATH", env, None, None),
                ("a broken Python chosen", chosen, "No Python 3 that runs with pytest (%s)" % broken,
                 "the Python tests cannot run: %s does not run" % broken)):
            with self.subTest(what):
                tree = os.path.join(self.tmp, what.replace(" ", "-"))
                configured = subprocess.run(["cmake", "-S", REPO, "-B", tree], env=environment, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
                self.assertEqual(0, configured.returncode, configured.stderr)
                result = subprocess.run(["bash", "-c", check, "bash", tree], env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                                        timeout=120)
                if said is None:
                    self.assertNotIn("No Python 3", configured.stderr)
                    self.assertEqual(0, result.returncode, result.stderr)
                else:
                    self.assertIn(said, " ".join(configured.stderr.split()))
                    self.assertNotEqual(0, result.returncode)
                    self.assertIn(refused, result.stderr)
                    # Debian's Python runs, but the tree still lacks what it left out.
                    result = subprocess.run(["bash", "-c", check, "bash", tree], env=env, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
                    self.assertNotEqual(0, result.returncode)
                    self.assertIn("has no models readme test", result.stderr)

    def stub_bin(self, stubs, tools=()):
        """A PATH folder of its own: the named tools as links to this machine's, and stubs
        (name: shell text) as scripts."""
        bin_dir = os.path.join(self.tmp, "stub-bin")
        os.makedirs(bin_dir, exist_ok=True)
        for tool in tools:
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        for name, body in stubs.items():
            path = self.write(os.path.join("stub-bin", name), "#!%s\n%s\n" % (shutil.which("bash"), body))
            os.chmod(path, 0o755)
        return bin_dir

    def test_nothing_of_the_callers_environment_reaches_apt_get(self):
        """Hostile values of the names install-deps.sh sets for itself change nothing that
        apt-get is given: each call's words are as with none of them."""
        log = os.path.join(self.tmp, "apt-get.log")
        bin_dir = self.stub_bin({"id": "echo 0", "dpkg-query": "exit 1", "sudo": 'echo "sudo $*" >>"%s"' % log,
                                 "apt-get": 'printf "%%s|" "$@" >>"%s"; echo >>"%s"' % (log, log)},
                                tools=("bash", "uname", "grep", "cat", "timeout"))
        hostile = {"optional": "cowsay -oDPkg::Pre-Invoke::=touch${IFS}/tmp/owned", "missing": "evil-missing",
                   "pkgs": "evil-pkgs", "sudo": "echo", "apt_options": "-oAPT::Evil=1", "wanted": "evil-wanted",
                   "KESTROLA_NPM": "0"}
        calls = {}
        for what, extra in (("clean", {"KESTROLA_NPM": "0"}), ("hostile", hostile)):
            if os.path.exists(log):
                os.remove(log)
            result = subprocess.run([shutil.which("bash"), os.path.join(REPO, "scripts", "install-deps.sh"), "--web"],
                                    env=dict({"PATH": bin_dir}, **extra), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, universal_newlines=True, timeout=60)
            self.assertEqual(0, result.returncode, result.stderr)
            with open(log) as f:
                calls[what] = f.read()
        self.assertIn("emscripten|", calls["clean"])
        self.assertEqual(calls["clean"], calls["hostile"])
        self.assertNotIn("sudo", calls["hostile"])

    def test_every_program_the_tests_start_is_installed_by_install_deps(self):
        """The programs each test source starts, read from it (a command's first word, what
        it requires or looks up), each from a package that install-deps.sh installs for the
        option its tests are run with, or that every Debian system has. Programs this
        machine lacks are run elsewhere (in a root that installs its own)."""
        log = os.path.join(self.tmp, "apt-get.log")
        bin_dir = self.stub_bin({"id": "echo 0", "dpkg-query": "exit 1",
                                 "apt-get": 'printf "%%s\\n" "$@" >>"%s"' % log},
                                tools=("bash", "uname", "grep", "cat", "timeout"))

        def installed_by(option):
            if os.path.exists(log):
                os.remove(log)
            result = subprocess.run([shutil.which("bash"), os.path.join(REPO, "scripts", "install-deps.sh"), option],
                                    env={"PATH": bin_dir}, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    universal_newlines=True, timeout=60)
            self.assertEqual(0, result.returncode, result.stderr)
            with open(log) as f:
                packages = {word.split(":")[0] for word in f.read().split() if not word.startswith("-")}
            # And what those bring (imagemagick's programs are in a package of their own).
            depends = subprocess.run(["dpkg-query", "-W", "-f", "${Depends}\n", *sorted(packages)],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True).stdout
            return packages | {word.split(":")[0] for word in re.split(r"[,|\s]+", re.sub(r"\([^)]*\)", "", depends))
                               if word}

        def owners(program):
            path = shutil.which(program)
            for candidate in (os.path.realpath(path), path) if path else ():
                owner = subprocess.run(["dpkg-query", "-S", candidate], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, universal_newlines=True)
                if owner.returncode == 0:
                    return {p.strip().split(":")[0] for p in owner.stdout.split(": ", 1)[0].split(",")}
            return set()  # not here, or not from a package (installed by hand or by npm)

        # The option each source's tests are run with (the scripts that run them install it).
        options = {"web_test.py": "--web", "browser.py": "--web", "screen_reader_test.py": "--web",
                   "serve_test.py": "--web", "package_test.py": "--package", "fresh_run_test.py": "--fresh",
                   "program_windows_test.py": "--windows"}
        lists, unlisted, seen = {}, [], set()
        for name in sorted(os.listdir(os.path.join(REPO, "tests"))):
            if not name.endswith(".py"):
                continue
            with open(os.path.join(REPO, "tests", name)) as f:
                text = f.read()
            programs = set(re.findall(r"(?:Popen|run|check_output)\(\s*\[\s*\"([\w.+-]+)\"", text))
            programs.update(re.findall(r"(?:which|require|binary)\(\(?\"([\w.+-]+)\"", text))
            for tools in re.findall(r"_TOOLS = \(([^)]*)\)", text):
                programs.update(re.findall(r"\"([\w.+-]+)\"", tools))
            seen |= programs
            option = options.get(name, "--test")
            if option not in lists:
                lists[option] = installed_by(option)
            # A checkout is tested with git and a tarball without it, so the tests do without.
            for program in sorted(programs - {"git"}):
                packages = owners(program)
                # A package of the program's name is installed only where the program is not.
                if not packages or packages & lists[option] or program in lists[option]:
                    continue
                base = subprocess.run(["dpkg-query", "-W", "-f", "${Priority} ${Essential}\n", *packages],
                                      stdout=subprocess.PIPE, universal_newlines=True).stdout.split()
                if "required" not in base and "yes" not in base:
                    unlisted.append("%s: %s (%s) not in %s" % (name, program, ", ".join(sorted(packages)), option))
        self.assertTrue({"xdotool", "Xvfb", "chromium"} <= seen, "the tests' programs were not found in their sources")
        self.assertEqual([], unlisted, "started by the tests, not installed by scripts/install-deps.sh")

    def test_every_shell_script_passes_shellcheck(self):
        """At warning level, following what each sources; each disable on one line with its reason."""
        if not shutil.which("shellcheck"):
            self.fail("shellcheck is not installed: run scripts/install-deps.sh --test")
        scripts = shell_scripts()
        self.assertIn(os.path.join(REPO, ".ci", "run"), scripts)
        self.assertIn(os.path.join(REPO, "scripts", "lib.sh"), scripts)
        result = subprocess.run(["shellcheck", "-x", "-S", "warning"] + scripts, cwd=REPO, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, universal_newlines=True, timeout=300)
        self.assertEqual(0, result.returncode, result.stdout)
        for path in scripts:
            with open(path) as f:
                for number, line in enumerate(f, 1):
                    if "shellcheck disable=" in line:
                        with self.subTest(path=os.path.relpath(path, REPO), line=number):
                            self.assertRegex(line, r"# shellcheck disable=SC\d+(,SC\d+)* # \S")

    def test_a_registry_that_never_answers_is_waited_for_within_a_bound(self):
        """npm, whom timeout's SIGTERM does not stop, is killed at the bound; the web build
        then goes without the Closure Compiler, saying why in one line, and the release,
        which needs it, fails naming it."""
        self.assertTrue(shutil.which("npm"), "npm is not installed: run scripts/install-deps.sh --test")
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        self.addCleanup(listener.close)
        held = []
        threading.Thread(target=lambda: [held.append(listener.accept()) for _ in iter(int, 1)], daemon=True).start()
        bin_dir = self.stub_bin({"emcc": "echo 3.1.6"})
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                   npm_config_registry="http://127.0.0.1:%d/" % listener.getsockname()[1],
                   npm_config_cache=os.path.join(self.tmp, "npm-cache"))
        env.pop("KESTROLA_NPM", None)
        lock = os.path.join(REPO, "packaging", "web", "closure")
        for what, script, extra, bound in (
                ("npm killed at a bound it ignores the TERM of", '"$0/scripts/npm-locked.sh" "$1" "$2"',
                 {"KESTROLA_NPM_SECONDS": "3"}, 15),
                ("the web build without it", '. "$0/scripts/lib.sh" && closure_options "$2"', {}, 50),
                ("the release refused", '. "$0/scripts/lib.sh" && closure_options "$2"',
                 {"KESTROLA_CLOSURE_REQUIRED": "1"}, 50)):
            with self.subTest(what):
                dest = os.path.join(self.tmp, what.replace(" ", "-"))
                started = time.monotonic()
                result = subprocess.run(["bash", "-c", script, REPO, lock, dest], env=dict(env, **extra),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                                        timeout=120)
                took = time.monotonic() - started
                self.assertLess(took, bound, "still waiting on the registry")
                self.assertFalse(os.path.exists(os.path.join(dest, "node_modules")), "a half-installed folder")
                if "KESTROLA_CLOSURE_REQUIRED" in extra:
                    self.assertNotEqual(0, result.returncode)
                    self.assertIn("no Closure Compiler (npm could not install", result.stderr)
                elif what.startswith("the web"):
                    self.assertEqual(0, result.returncode, result.stderr)
                    self.assertEqual("-DKESTROLA_CLOSURE=OFF", result.stdout.strip())
                    self.assertEqual(1, len(result.stderr.strip().splitlines()), result.stderr)
                    self.assertIn("no Closure Compiler (npm could not install", result.stderr)
                else:
                    self.assertNotEqual(0, result.returncode)
                    self.assertIn("within 3 s", result.stderr)

    def test_a_build_tree_refuses_a_second_toolchain(self):
        tree = os.path.join(self.tmp, "tree")
        first = subprocess.run(["cmake", "-S", REPO, "-B", tree, "-DKESTROLA_TESTS=OFF"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)
        self.assertEqual(0, first.returncode, first.stdout)
        second = subprocess.run(["cmake", "-S", REPO, "-B", tree, "-DCMAKE_TOOLCHAIN_FILE=" +
                                 os.path.join(REPO, "toolchains", "linux-arm64.cmake")],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)
        self.assertNotEqual(0, second.returncode, "the tree took a second toolchain")
        self.assertIn("give this build a tree of its own", " ".join(second.stdout.split()))

    def test_what_a_script_undoes_at_its_end_is_its_own(self):
        """at_exit's commands run last first, with their arguments as given, at the end, on
        a failure and when stopped; a subshell's run at its own end and never its parent's."""
        ended = bash('. "%s" && at_exit echo "parent, one" && at_exit printf "%%s|" "a b" "" && '
                     '(at_exit echo child; echo in the child) && x=$(at_exit echo substituted) && echo "[$x]" && '
                     'false' % LIB)
        self.assertEqual(1, ended.returncode, ended.stderr)
        self.assertEqual("in the child\nchild\n[substituted]\na b||parent, one\n", ended.stdout)

    def test_an_npm_install_is_whole_or_absent(self):
        """npm (a stand-in here) installs beside its place: stopped part-way, killed outright
        or failed, nothing is left that a later run takes as installed, and the npm a
        stopped install started ends with it; only a whole install is kept, and then not
        made again."""
        bin_dir = os.path.join(self.tmp, "bin")
        npm_log = os.path.join(self.tmp, "npm.log")
        self.write("bin/npm", '#!/bin/bash\necho $$ >>"%s"\nmkdir -p node_modules/.bin && touch node_modules/half\n'
                   'case $NPM_STUB in hang) exec sleep 300 ;; fail) exit 1 ;; esac\ntouch node_modules/whole\n'
                   % npm_log)
        os.chmod(os.path.join(bin_dir, "npm"), 0o755)
        lock = os.path.join(REPO, "tests", "axe")
        dest = os.path.join(self.tmp, "dest")

        def npm_runs():
            with open(npm_log) as f:
                return [int(pid) for pid in f.read().split()]

        def install(stub, stop=None):
            runs = len(npm_runs()) if os.path.exists(npm_log) else 0
            env = dict(os.environ, NPM_STUB=stub, PATH=bin_dir + os.pathsep + os.environ["PATH"])
            env.pop("KESTROLA_NPM_SECONDS", None)
            script = subprocess.Popen([os.path.join(REPO, "scripts", "npm-locked.sh"), lock, dest], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
            self.addCleanup(lambda: script.poll() is not None or os.killpg(script.pid, signal.SIGKILL))
            if stop:
                deadline = time.monotonic() + 30
                while not (os.path.exists(npm_log) and len(npm_runs()) > runs) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertGreater(len(npm_runs()), runs, "npm was never started")
                stop(script)
            out = script.communicate(timeout=60)[0].decode()
            return script.returncode, out

        def taken():
            return os.path.isdir(os.path.join(dest, "node_modules"))

        def left_beside():
            return [n for n in os.listdir(self.tmp) if n.startswith("dest.")]

        for what, signal_to in (("the group", lambda p: os.killpg(p.pid, signal.SIGTERM)),
                                ("the script alone", lambda p: os.kill(p.pid, signal.SIGTERM))):
            with self.subTest("stopped: TERM to " + what):
                status, out = install("hang", signal_to)
                self.assertEqual(128 + signal.SIGTERM, status, out)
                self.assertFalse(taken() or left_beside(), "a half-installed folder")
                deadline = time.monotonic() + 10
                while os.path.exists("/proc/%d" % npm_runs()[-1]) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(os.path.exists("/proc/%d" % npm_runs()[-1]), "npm still running")
        with self.subTest("killed outright, then failed twice"):
            status, out = install("hang", lambda p: os.killpg(p.pid, signal.SIGKILL))
            os.kill(npm_runs()[-1], signal.SIGKILL)
            for _ in range(2):
                status, out = install("fail")
                self.assertNotEqual(0, status, "a failed install passed: " + out)
                self.assertFalse(taken() or left_beside(), "a half-installed folder")
        with self.subTest("a folder half-made by an older install, beside the same lock"):
            os.makedirs(os.path.join(dest, "node_modules"))
            shutil.copy(os.path.join(lock, "package-lock.json"), dest)
            status, out = install("ok")
            self.assertEqual(0, status, out)
            self.assertTrue(os.path.exists(os.path.join(dest, "node_modules", "whole")), "the half folder was kept")
        with self.subTest("whole, then kept"):
            status, out = install("ok")
            self.assertEqual(0, status, out)
            self.assertTrue(os.path.exists(os.path.join(dest, "node_modules", "whole")))
            runs = len(npm_runs())
            status, out = install("fail")
            self.assertEqual((0, runs), (status, len(npm_runs())), "a whole install was made again: " + out)


def shell_scripts():
    """Every shell script of the sources: tracked (or, from a tarball, on disk outside the
    build trees), told by its first line or its shellcheck directive."""
    try:
        names = subprocess.run(["git", "ls-files", "-z"], cwd=REPO, stdout=subprocess.PIPE, check=True,
                               stderr=subprocess.DEVNULL).stdout.decode().split("\0")
    except (OSError, subprocess.CalledProcessError):
        names = [os.path.relpath(os.path.join(d, f), REPO) for d, dirs, files in os.walk(REPO)
                 for f in files if not os.path.relpath(d, REPO).startswith(("build", "dist", ".git"))]
    found = []
    for name in filter(None, names):
        path = os.path.join(REPO, name)
        try:
            with open(path, errors="replace") as f:
                head = f.read(200)
        except (OSError, IsADirectoryError):
            continue
        first = head.split("\n", 1)[0]
        if (first.startswith("#!") and first.split("/")[-1].split()[-1] in ("sh", "bash")) or \
                "# shellcheck shell=" in head:
            found.append(path)
    return sorted(found)


def listening(port):
    """The addresses a socket listens on at port, from the kernel's own tables."""
    return [address for address, listened, _ in harness.listening_sockets() if listened == port]


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
