#!/usr/bin/env python3
"""What a user reads about the keys, read as the user reads it: the launcher's --help, the
manual page rendered by man, the README's table and the Windows zip's README.txt each
name every key with what it does, in words this test holds from the program's behaviour
(never from the table the texts are made from); the manual shows its signs as signs.
    words_test.py --build-dir LINUX_BUILD     the help, the manual, the README
    words_test.py --zip WINDOWS_ZIP           the zip's README.txt"""

import os
import re
import subprocess
import sys
import unittest
import zipfile

import harness

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What each key does, as its text must say it, and the words of the opposite key, which
# its text must not have. Escape closes the window; O and P choose the orbit and the cab
# view; A adds to the azimuth, D takes away; W adds to the elevation, which is measured
# from straight above, so the camera goes down, S up; X moves the camera out, Z in;
# Space starts and stops the train.
KEYS = {
    "A": (r"\borbit\b.*\bleft\b", r"\bright\b"),
    "D": (r"\borbit\b.*\bright\b", r"\bleft\b"),
    "W": (r"\btilt\b.*\bdown\b", r"\bup\b"),
    "S": (r"\btilt\b.*\bup\b", r"\bdown\b"),
    "X": (r"\bcamera\b.*\bout\b", r"\bin\b"),
    "Z": (r"\bcamera\b.*\bin\b", r"\bout\b"),
    "P": (r"\bcab\b", r"\borbit\b"),
    "O": (r"\borbit view\b", r"\bcab\b"),
    "Space": (r"\bstart\b.*\bstop\b.*\btrain\b|\bstop\b.*\bstart\b.*\btrain\b", None),
    "Escape": (r"\bquit\b|\bend the program\b|\bclose\b", None),
}
KEY = "|".join(sorted(KEYS, key=len, reverse=True))
# Signs a reader of these texts may meet; any other (a dagger where a degree was meant,
# a troff escape left over) is a slip of the markup.
SIGNS = set("°×“”‘’‐–—…")


def phrases(entries):
    """{key: its phrase} from (keys, text) entries as the texts give them: "A / D" with
    "orbit left / right, 2° per key event" is A "orbit left" and D "orbit right"; the
    detail after the first comma or stop belongs to both and is left out."""
    found = {}
    for keys, text in entries:
        phrase = re.split(r"[,.:;]", " ".join(text.split()), 1)[0].strip().lower()
        names = [k.strip() for k in keys.split("/")]
        if len(names) == 1:
            found[names[0]] = phrase
            continue
        first, _, last = phrase.rpartition(" / ")
        stem = first.rpartition(" ")[0]
        found[names[0]], found[names[1]] = first, (stem + " " + last).strip()
    return found


def help_entries(text):
    section = text.split("Controls:\n", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^\s+((?:%s)(?: / (?:%s))?)\s{2,}(\S.*)$" % (KEY, KEY), section, re.M)


def rendered_manual(path):
    """The page as man shows it in a terminal of 80 columns, hyphenated words joined."""
    shown = subprocess.run(["man", "-l", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                           env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="",
                                    MANPAGER="cat", PAGER="cat"))
    if shown.returncode != 0:
        raise AssertionError("man -l %s failed: %s" % (path, shown.stderr.decode()))
    return shown.stdout.decode("utf-8"), shown.stderr.decode("utf-8")


def manual_entries(text):
    """The CONTROLS section's entries: a tag of keys at the left margin of the section's
    text, and the lines indented under it."""
    section = re.split(r"^CONTROLS\n", text, flags=re.M)[1]
    section = re.split(r"^\S", section, maxsplit=1, flags=re.M)[0]
    section = re.sub(r"‐\n\s+", "", section)
    entries = []
    for line in section.splitlines():
        tag = re.match(r"^ {7}((?:%s)(?: / (?:%s))?)(?: +(\S.*))?$" % (KEY, KEY), line)
        if tag:
            entries.append([tag.group(1), tag.group(2) or ""])
        elif entries and re.match(r"^ {8,}\S", line) and not entries[-1][1].endswith("."):
            entries[-1][1] += " " + line.strip()
        elif entries and not line.strip() == "" and not line.startswith(" " * 8):
            break
    return [tuple(e) for e in entries]


def readme_entries(text):
    section = text.split("## Controls\n", 1)[1].split("\n## ", 1)[0]
    return [(cells[0], cells[1]) for cells in (line.strip("|").split("|") for line in section.splitlines()
                                                 if line.startswith("| ")) if cells[0].strip() != "Key"]


def windows_readme_entries(text):
    section = text.split("The keys:", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^\s+(%s)\s+(\S.*)$" % KEY, section, re.M)


class WordsTest(unittest.TestCase):
    def texts(self):
        """Each text a user reads about the keys, as (name, [(keys, text)...], whole text)."""
        build, zipped = harness.OPTIONS.build_dir, harness.OPTIONS.zip
        self.assertTrue(build or zipped, "give a Linux build tree as --build-dir or the Windows zip as --zip")
        texts = []
        if build:
            # The launcher as configured, before the install makes it a program of its own.
            shown = subprocess.run(["sh", os.path.join(build, "kestrola"), "--help"], stdout=subprocess.PIPE, timeout=30,
                                   check=True).stdout.decode("utf-8")
            texts.append(("kestrola --help", help_entries(shown), shown))
            manual, _ = rendered_manual(os.path.join(build, "kestrola.6"))
            texts.append(("the manual", manual_entries(manual), manual))
            with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
                readme = f.read()
            texts.append(("README.md", readme_entries(readme), readme))
        if zipped:
            with zipfile.ZipFile(zipped) as archive:
                readme = archive.read("Kestrola/README.txt").decode("utf-8").replace("\r\n", "\n")
            texts.append(("the Windows README.txt", windows_readme_entries(readme), readme))
        return texts

    def test_each_text_names_each_key_for_what_it_does(self):
        for name, entries, _ in self.texts():
            with self.subTest(name):
                said = phrases(entries)
                self.assertEqual(sorted(KEYS), sorted(said), "%s names these keys: %s" % (name, entries))
                for key, (does, opposite) in KEYS.items():
                    self.assertRegex(said[key], does, "%s on %s" % (name, key))
                    if opposite:
                        self.assertNotRegex(said[key], opposite, "%s on %s says the other way" % (name, key))

    def test_each_text_shows_its_signs_as_signs(self):
        """No sign but those of prose in what each text says of the keys, nor anywhere in
        the rendered manual (a dagger where a degree was meant, a troff escape left over);
        where a text gives the orbit's step, it reads 2°, the program's 2 degrees."""
        for name, entries, whole in self.texts():
            with self.subTest(name):
                shown = whole if name == "the manual" else " ".join(text for _, text in entries)
                odd = sorted({c for c in shown if ord(c) > 126 and c not in SIGNS})
                self.assertEqual([], odd, "%s shows signs it does not mean: %s" % (
                    name, ", ".join("%r (U+%04X)" % (c, ord(c)) for c in odd)))
                self.assertNotRegex(shown, r"\\[(*efs]", "%s shows troff markup" % name)
                for keys, text in entries:
                    if keys.startswith("A") and "key event" in text:
                        self.assertRegex(text, r"\b2° per key event", "%s on the orbit's step" % name)
        self.assertEqual("", rendered_manual(os.path.join(harness.OPTIONS.build_dir, "kestrola.6"))[1]
                         if harness.OPTIONS.build_dir else "", "man's warnings on the manual")


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
