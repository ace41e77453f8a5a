#!/usr/bin/env python3
"""Every text that names the program's keys, made from one table (controls.tsv beside
this file): the launcher's help, the manual page, the Windows readme and the page's
controls. The tests read the same table.
    controls.py help|man|windows-readme|readme-table
prints that form; the page's forms are page_buttons and scene_keys."""

import html
import os
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "controls.tsv")
FIELDS = ("key", "glfw", "dom", "label", "phrase", "detail")


def read(path=TABLE):
    """The table's rows as dicts of FIELDS, in order (dom an int, detail "" for -)."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            if len(cells) != len(FIELDS) or any(";" in cell for cell in cells):
                sys.exit("%s:%d: %d tab-separated cells without a ';' are wanted" % (path, number, len(FIELDS)))
            row = dict(zip(FIELDS, cells))
            row["dom"] = int(row["dom"])
            row["detail"] = "" if row["detail"] == "-" else row["detail"]
            rows.append(row)
    return rows


def groups(rows):
    """The keys as the help and the manual pair them: two rows in a row whose phrases
    differ only in their last word are one, "orbit left / right", with the first's
    detail. Each group: its keys, its phrase and its detail."""
    found, i = [], 0
    while i < len(rows):
        row = rows[i]
        following = rows[i + 1] if i + 1 < len(rows) else None
        stem = row["phrase"].rpartition(" ")[0]
        other_stem, _, other_last = following["phrase"].rpartition(" ") if following else ("", "", "")
        if stem and other_stem == stem and not following["detail"]:
            found.append(([row["key"], following["key"]], "%s / %s" % (row["phrase"], other_last), row["detail"]))
            i += 2
        else:
            found.append(([row["key"]], row["phrase"], row["detail"]))
            i += 1
    return found


def described(phrase, detail):
    return phrase + (", " + detail if detail else "")


def help_text(rows):
    return "\n".join("  %-10s%s" % (" / ".join(keys), phrase) for keys, phrase, _ in groups(rows))


def man_text(rows):
    lines = []
    for keys, phrase, detail in groups(rows):
        lines.append(".TP")
        lines.append(".BR %s \" / \" %s" % tuple(keys) if len(keys) == 2 else ".B " + keys[0])
        text = described(phrase, detail)
        lines.append((text[0].upper() + text[1:] + ".").replace("°", "\\(de").replace("-", "\\-"))
    return "\n".join(lines)


def readme_table(rows):
    """The README's table rows as they must read, but for the picture column."""
    return ["| %s | %s |" % (" / ".join(keys), described(phrase, detail)) for keys, phrase, detail in groups(rows)]


def windows_readme(rows):
    return "\n".join("  %-8s%s" % (row["key"], row["label"]) for row in rows)


def page_buttons(rows, apart=()):
    """The page's controls for the keys, each sending its key code; the keys in apart
    make a second list of their own."""
    def button(row):
        wide = len(row["key"]) > 1  # Space and Escape, whose labels take two columns
        classes = " ".join((["wide"] if wide else []) + (["apart"] if row["key"] in apart else []))
        return '<button type="button" data-key="%d"%s><kbd>%s</kbd> %s</button>' % (
            row["dom"], ' class="%s"' % classes if classes else "", html.escape(row["key"]), html.escape(row["label"]))
    return ([button(row) for row in rows if row["key"] not in apart], [button(row) for row in rows if row["key"] in apart])


def scene_keys(rows):
    """The scene's description of the keys it takes, for a screen reader."""
    said = ["%s, %s" % (row["key"], row["label"]) for row in rows]
    return "With the scene focused, it takes the keys %s; and %s." % ("; ".join(said[:-1]), said[-1])


def main():
    forms = {"help": help_text, "man": man_text, "windows-readme": windows_readme,
             "readme-table": lambda rows: "\n".join(readme_table(rows))}
    if len(sys.argv) != 2 or sys.argv[1] not in forms:
        sys.exit("usage: controls.py %s" % "|".join(forms))
    sys.stdout.write(forms[sys.argv[1]](read()) + "\n")


if __name__ == "__main__":
    main()
