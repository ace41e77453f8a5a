#!/usr/bin/env python3
"""cmake --install into a temporary prefix, then the launcher started from / under Xvfb:
its options, its help and manual against what the program does, each exit status, the
metainfo; and scripts/run.sh with its build tree elsewhere."""

import glob
import gzip
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import harness
from harness import REPO, ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)

# What the help and the manual call each key: the table's phrase.
PHRASES = {row["key"]: row["phrase"] for row in harness.CONTROLS}


def split_pairs(keys, phrase):
    """"A / D", "orbit left / right" as [("A", "orbit left"), ("D", "orbit right")]."""
    keys = [k.strip() for k in keys.split("/")]
    words = [w.strip() for w in phrase.split(" / ")]
    if len(keys) == 1:
        return [(keys[0], phrase)]
    stem = words[0].rsplit(" ", 1)[0]
    return [(keys[0], words[0]), (keys[1], stem + " " + words[1])]


def help_controls(text):
    lines = text.split("Controls:\n", 1)[1].split("\n\n", 1)[0].splitlines()
    pairs = []
    for line in lines:
        keys, phrase = re.split(r"\s{2,}", line.strip(), maxsplit=1)
        pairs += split_pairs(keys, phrase)
    return pairs


def man_sections(prefix):
    with gzip.open(os.path.join(prefix, "share", "man", "man6", "kestrola.6.gz"), "rt") as f:
        text = f.read()
    return {m.group(1): m.group(2) for m in re.finditer(r"^\.SH ([A-Z ]+)\n(.*?)(?=^\.SH |\Z)", text, re.M | re.S)}


def named_paths(text, prefix):
    """Every path under prefix that a text names (a manual's roff with its font changes
    undone, or the help), as it names it: a folder with its slash, a pattern with its *."""
    text = re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")
    return sorted({path.rstrip(".,;:)") for path in re.findall(re.escape(prefix) + r"/[\w./*+-]*", text)})


def missing_paths(test, text, prefix, root=None):
    """The paths under prefix that text names and that are not there, where the files
    under prefix are in root (prefix itself by default). There must be some."""
    named = named_paths(text, prefix)
    test.assertTrue(named, "names no path under %s" % prefix)
    return [path for path in named
            if not glob.glob((root or prefix) + path[len(prefix):].rstrip("/"))
            or (path.endswith("/") and not os.path.isdir((root or prefix) + path[len(prefix):]))]


def man_entries(section):
    """A section's .TP entries: the tag line's words, and the text below it."""
    entries = []
    for entry in section.split(".TP\n")[1:]:
        tag, _, body = entry.partition("\n")
        words = re.sub(r'^\.B[RI]? |"', " ", tag).split()
        body = re.sub(r"^\.[A-Z]+ ?", "", body.split("\n.PP")[0], flags=re.M)
        entries.append((words, " ".join(body.split()).replace("\\-", "-")))
    return entries


def man_controls(section):
    pairs = []
    for words, body in man_entries(section):
        phrase = re.split(r"[,.;]", body, maxsplit=1)[0].lower()
        pairs += split_pairs(" ".join(words), phrase)
    return pairs



def configured_prefix(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.*)$", f.read(), re.M).group(1)


class InstallTest(ProgramTest):
    def install(self):
        prefix = os.path.join(self.tmp.name, "prefix")
        subprocess.run(["cmake", "--install", harness.OPTIONS.build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        return prefix

    def test_installed_launcher_runs_from_anywhere(self):
        prefix = self.install()
        launcher = os.path.join(prefix, "bin", "kestrola")
        self.assertTrue(os.access(launcher, os.X_OK))
        env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", ""))
        program = self.program(command=["kestrola"], cwd="/", env=env)
        program.first_frame()
        self.await_picture(program, sm.View(640, 480))
        self.assertExitCode(0, program, self.end(program))
        out = program.stdout()
        self.assertEqual(len(harness.MODELS), out.count("Model loaded"), out)
        self.assertNotIn("Impossible to open", out)

    def test_the_launcher_through_a_link_in_another_directory(self):
        # As /usr/games or a user's ~/bin holds one: an absolute link and a relative one.
        prefix = self.install()
        launcher = os.path.join(prefix, "bin", "kestrola")
        for kind, target in (("absolute", launcher), ("relative", None)):
            with self.subTest(kind):
                links = os.path.join(self.tmp.name, "links-" + kind, "bin")
                os.makedirs(links)
                link = os.path.join(links, "kestrola")
                os.symlink(target or os.path.relpath(launcher, links), link)
                shown = subprocess.run([link, "--help"], stdout=subprocess.PIPE, timeout=30, cwd="/")
                self.assertIn(prefix + "/lib/kestrola/Kestrola", shown.stdout.decode())
                program = self.program(name="link-" + kind, command=[link], cwd="/")
                self.assert_picture(program.first_frame(), sm.View(640, 480), sm.START_PROBES)
                self.assertExitCode(0, program, self.end(program))
                self.assertNotIn("Impossible to open", program.stdout())

    def test_the_desktop_entry_as_a_desktop_reads_it(self):
        prefix = self.install()
        entry = read_desktop_entry(os.path.join(prefix, "share", "applications", "kestrola.desktop"))
        self.assertEqual("Application", entry["Type"])
        self.assertEqual("Kestrola", entry["Name"])
        self.assertEqual("false", entry["Terminal"])
        # Exec's program is found on the PATH the install gives, with no field codes to fill.
        words = shlex.split(entry["Exec"])
        self.assertEqual([], [w for w in words if w.startswith("%")])
        self.assertTrue(os.access(os.path.join(prefix, "bin", words[0]), os.X_OK), entry["Exec"])
        # The icon by its name in the hicolor theme, at each size it claims.
        for size in (48, 64, 128, 256):
            icon = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                                entry["Icon"] + ".png")
            self.assertEqual((size, size), png_size(icon), icon)
        # One of the freedesktop main categories, in the list form a desktop splits.
        self.assertTrue(entry["Categories"].endswith(";"))
        self.assertIn("Game", entry["Categories"].split(";"))
        # The window a desktop matches to the entry: GLFW 3.3 names its X11 class after its title.
        self.assertEqual(harness.TITLE, entry["StartupWMClass"])

    def test_launcher_options(self):
        prefix = self.install()
        check_launcher_options(self, os.path.join(prefix, "bin", "kestrola"), prefix)

    def test_the_help_and_the_manual_name_each_key_for_what_it_does(self):
        prefix = self.install()
        launcher = os.path.join(prefix, "bin", "kestrola")
        shown = subprocess.run([launcher, "--help"], stdout=subprocess.PIPE, timeout=30, check=True).stdout.decode()
        table = [(key, PHRASES[key]) for key, _ in harness.EVERY_KEY]
        self.assertEqual(table, help_controls(shown))
        self.assertEqual(table, man_controls(man_sections(prefix)["CONTROLS"]))
        # And each key, as both name it, does that in the program.
        program = self.program(command=[launcher], cwd="/")
        program.first_frame()
        self.press_every_key(program)

    def test_each_exit_status_the_manual_gives(self):
        prefix = self.install()
        launcher = os.path.join(prefix, "bin", "kestrola")
        statuses = {body: int(words[0]) for words, body in man_entries(man_sections(prefix)["EXIT STATUS"])}
        moved = os.path.join(prefix, "share", "kestrola-moved")

        def escape(env):
            program = self.program(name="escape", command=[launcher], cwd="/", env=env)
            program.first_frame()
            program.keys("Escape")
            return program.wait()

        def without_data(env):
            os.rename(os.path.join(prefix, "share", "kestrola"), moved)
            try:
                return run(env)
            finally:
                os.rename(moved, os.path.join(prefix, "share", "kestrola"))

        def run(env, *args):
            return subprocess.run([launcher, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=60, cwd="/", env=env).returncode

        display = self.server.env(dict(os.environ))
        # Each case, and the words of the manual's entry that name it.
        for case, named, started in (
                ("a normal end", "Escape pressed", lambda: escape(display)),
                ("--help", "--help", lambda: run(display, "--help")),
                ("an unknown option", "An unknown option", lambda: run(display, "--bogus")),
                ("no display", "No window could be opened", lambda: run(dict(display, DISPLAY=""))),
                ("an old driver", "less than OpenGL",
                 lambda: run(dict(display, MESA_GL_VERSION_OVERRIDE="3.0", MESA_GLSL_VERSION_OVERRIDE="130"))),
                ("the shaders and models missing", "shaders and models are not", lambda: without_data(display))):
            with self.subTest(case):
                entries = [code for body, code in statuses.items() if named in body]
                self.assertEqual(1, len(entries), "the manual's EXIT STATUS names %r once: %s" % (named, statuses))
                self.assertEqual(entries[0], started())

    def test_the_launcher_becomes_the_program(self):
        # A desktop's or a terminal's signal to what it started must reach the program.
        prefix = self.install()
        program = self.program(command=[os.path.join(prefix, "bin", "kestrola")], cwd="/")
        program.first_frame()
        pid = program.process.pid
        executable = os.path.realpath(os.path.join(prefix, "lib", "kestrola", "Kestrola"))
        self.assertEqual(executable, os.readlink("/proc/%d/exe" % pid))
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(-signal.SIGTERM, program.wait())
        self.assertEqual([], harness.processes("exe", executable))

    def test_run_sh_with_a_build_tree_outside_the_checkout(self):
        # The tree has no shaders and models above it: the program must still find them.
        env = dict(os.environ, BUILD_DIR=os.path.join(self.tmp.name, "elsewhere", "tree"))
        program = self.program(command=[os.path.join(REPO, "scripts", "run.sh")], cwd="/", env=env)
        self.assert_picture(program.first_frame(timeout=900), sm.View(640, 480), sm.START_PROBES)
        self.assertExitCode(0, program, self.end(program))
        self.assertNotIn("Impossible to open", program.stdout())

    def test_the_manual_names_only_what_is_installed(self):
        """Each file and folder the manual names, where the install put it (under the
        prefix this tree was configured for)."""
        prefix = self.install()
        with gzip.open(os.path.join(prefix, "share", "man", "man6", "kestrola.6.gz"), "rt") as f:
            text = f.read()
        configured = configured_prefix(harness.OPTIONS.build_dir)
        self.assertEqual([], missing_paths(self, text, configured, prefix), "the manual names what is not installed")
        self.assertEqual(list(harness.MODELS), re.findall(r"(\w+)\.obj\b", man_sections(prefix)["FILES"]),
                         "the manual's models are not the program's")

    def test_every_release_in_the_changelog_and_the_metainfo(self):
        """The changelog installed as it is written, and the metainfo listing each of its
        releases, newest first, with its date."""
        prefix = self.install()
        with gzip.open(os.path.join(prefix, "share", "doc", "kestrola", "changelog.gz"), "rb") as f, \
                open(os.path.join(REPO, "packaging", "linux", "changelog"), "rb") as source:
            self.assertEqual(source.read(), f.read())
        component = ET.parse(os.path.join(prefix, "share", "metainfo", "org.kestrola.kestrola.metainfo.xml")).getroot()
        self.assertEqual(harness.RELEASES, [(r.get("version"), r.get("date")) for r in component.findall("releases/release")])

    def test_the_metainfo_names_what_is_installed(self):
        prefix = self.install()
        component = ET.parse(os.path.join(prefix, "share", "metainfo", "org.kestrola.kestrola.metainfo.xml")).getroot()
        launchable = component.find("launchable")
        self.assertEqual("desktop-id", launchable.get("type"))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "applications", launchable.text)), launchable.text)
        for binary in component.findall("provides/binary"):
            self.assertTrue(os.access(os.path.join(prefix, "bin", binary.text), os.X_OK), binary.text)
        # 1.0.0 was published as org.kestrola.Kestrola: what software centres hold for it carries over.
        self.assertIn("org.kestrola.Kestrola", [r.text for r in component.findall("replaces/id")])
        self.assertTrue(shutil.which("appstreamcli"), "appstreamcli is not installed: run scripts/install-deps.sh --test")
        path = os.path.join(prefix, "share", "metainfo", "org.kestrola.kestrola.metainfo.xml")
        self.assertEqual([], appstream_findings(path, "--pedantic"))


# What appstreamcli may say of the metainfo and why each cannot be met; anything else fails.
ACCEPTED_FINDINGS = {
    ("url-homepage-missing", ""): "Kestrola has no homepage to give",
    ("unknown-tag", "developer"): "AppStream before 1.0 (Debian 12's 0.16) does not know the developer "
                                  "tag that 1.0 (Debian 13's) asks for",
}


def appstream_findings(path, *options):
    """appstreamcli validate's findings on path that ACCEPTED_FINDINGS does not hold, as its
    lines; its exit status is trusted only together with what it printed."""
    checked = subprocess.run(["appstreamcli", "validate", "--no-net", *options, path], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=60)
    out = checked.stdout.decode()
    # "W: org.kestrola.kestrola:22: url-homepage-missing", "I: org.kestrola.kestrola:22: unknown-tag developer"
    findings = re.findall(r"^([EWIP]): \S+?: (\S+)(?: (.*))?$", out, re.M)
    rest = [" ".join(f).strip() for f in findings if (f[1], f[2].strip()) not in ACCEPTED_FINDINGS]
    if checked.returncode != 0 and not findings:
        rest.append("appstreamcli failed (%d) without a finding: %s" % (checked.returncode, out))
    return rest


def read_desktop_entry(path):
    """The [Desktop Entry] group's keys, as the desktop entry specification reads them."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]":
                key, _, value = line.partition("=")
                keys[key.strip()] = value.strip()
    return keys


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    return struct.unpack(">II", header[16:24])


def check_launcher_options(test, launcher, prefix):
    """--help and --version print and exit with 0; anything else is named on standard error
    with the usage line, and exits with 2; none of them opens a window."""
    usage = "usage: kestrola [--help | --version]"
    run = lambda *args: subprocess.run([launcher, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       timeout=30, cwd="/", env=dict(os.environ, DISPLAY=""))
    shown = run("--help")
    test.assertEqual((0, b""), (shown.returncode, shown.stderr))
    text = shown.stdout.decode()
    test.assertEqual(usage, text.splitlines()[0])
    for needed in ("Space", "Escape", "A / D", prefix + "/lib/kestrola/Kestrola",
                   prefix + "/share/kestrola/models/*.obj", prefix + "/share/kestrola/color_mesh.vert"):
        test.assertIn(needed, text)
    test.assertEqual([], missing_paths(test, text, prefix), "the help names what is not installed")
    shown = run("--version")
    test.assertEqual((0, b"Kestrola %s\n" % harness.VERSION.encode(), b""), (shown.returncode, shown.stdout, shown.stderr))
    # Every form the usage line does not give: the first word that does not fit is named.
    for args, named in ((["--bogus"], "unknown option '--bogus'"), (["-h"], "unknown option '-h'"),
                        (["--help=all"], "unknown option '--help=all'"), (["--"], "unknown option '--'"),
                        (["-"], "unknown option '-'"), ([""], "unexpected argument ''"),
                        (["extra"], "unexpected argument 'extra'"),
                        (["extra", "--help"], "unexpected argument 'extra'"),
                        (["--help", "extra"], "unexpected argument 'extra'"),
                        (["--help", "--help"], "unknown option '--help'"),
                        (["--help", "--version"], "unknown option '--version'"),
                        (["--version", "extra"], "unexpected argument 'extra'"),
                        (["--version", "--version"], "unknown option '--version'"),
                        (["--version", "--help"], "unknown option '--help'"),
                        (["--help", "extra", "more"], "unexpected argument 'extra'")):
        with test.subTest(args=args):
            shown = run(*args)
            test.assertEqual(2, shown.returncode)
            test.assertEqual(b"", shown.stdout)
            test.assertEqual(["kestrola: %s; %s" % (named, usage)], shown.stderr.decode().splitlines())


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
