#!/usr/bin/env python3
"""The site's page and script, each naming the files it loads with their content's hash
in the query (page.css?v=1f2e...), so that a browser that keeps an older build's files
fetches each new one: a changed file is a new address. The models and shaders are
fetched revalidated instead (pre.js). The page's controls and the scene's description of
its keys are made from the table of keys (packaging/controls.py).
    stamp_site.py SOURCE SITE [NODE MODULES]
SOURCE holds index.html and page.js as written; SITE the built files they name, and
gets the stamped index.html and page.js. With NODE and MODULES (where packaging/web/minify's
lock is installed), SITE's page.css, page.js and index.html are minified first (the hashes
are those of the files served)."""

import hashlib
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import controls  # noqa: E402


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


def replace_once(text, old, new, where):
    if text.count(old) != 1:
        sys.exit("stamp_site.py: %s names %s %d times, not once" % (where, old, text.count(old)))
    return text.replace(old, new)


def write(path, text):
    with open(path + ".part", "w", newline="\n") as f:
        f.write(text)
    os.replace(path + ".part", path)


def units(rows, buttons):
    """The controls in the units the page lays out: a pair of one-letter keys side by side,
    or a key with a longer name alone."""
    found, i = [], 0
    while i < len(rows):
        if len(rows[i]["key"]) == 1 and i + 1 < len(rows) and len(rows[i + 1]["key"]) == 1:
            found.append('<div class="unit">%s %s</div>' % (buttons[i], buttons[i + 1]))
            i += 2
        else:
            found.append(buttons[i])
            i += 1
    return found


def minify(source, node, modules, *paths):
    # Bounded by timeout(1), not by Python's own polling wait, whose sleep a moved clock
    # (libfaketime, as the reproducibility check runs the release) makes fail.
    if node:
        subprocess.run(["timeout", "-k", "5", "300", node, os.path.join(source, "minify.js")] + list(paths),
                       check=True, env=dict(os.environ, NODE_PATH=modules))


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    source, site = sys.argv[1:3]
    node, modules = sys.argv[3:5] if len(sys.argv) == 5 else (None, None)
    with open(os.path.join(source, "page.js")) as f:
        script = f.read()
    versions = {name: digest(os.path.join(site, name)) for name in ("Kestrola.js", "Kestrola.wasm")}
    write(os.path.join(site, "page.js"),
          replace_once(script, "var VERSIONS = {};", "var VERSIONS = %s;" % json.dumps(versions, sort_keys=True),
                       "page.js"))
    # One run for both: the page names each by the hash of what is served.
    minify(source, node, modules, os.path.join(site, "page.css"), os.path.join(site, "page.js"))
    with open(os.path.join(source, "index.html")) as f:
        page = f.read()
    rows = controls.read()
    apart_keys = ("Escape",)
    together, apart = controls.page_buttons(rows, apart=apart_keys)
    together = units([row for row in rows if row["key"] not in apart_keys], together)
    page = replace_once(page, "@KEY_CONTROLS@", "\n      ".join(together), "index.html")
    page = replace_once(page, "@KEY_CONTROLS_APART@", "\n      ".join(apart), "index.html")
    page = replace_once(page, "@SCENE_KEYS@", controls.scene_keys(rows), "index.html")
    for name in ("page.css", "page.js", "kestrola.png"):
        page = replace_once(page, '"%s"' % name, '"%s?v=%s"' % (name, digest(os.path.join(site, name))),
                            "index.html")
    write(os.path.join(site, "index.html"), page)
    minify(source, node, modules, os.path.join(site, "index.html"))


if __name__ == "__main__":
    main()
