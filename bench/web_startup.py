#!/usr/bin/env python3
"""The web page's start: time from navigation to the first presented frame, Kestrola's
next to a program that only clears the same window, each page loaded three times in turn
in a fresh headless Chromium; the medians and their ratio.
    web_startup.py SITE_DIR EMPTY_SITE_DIR"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))
import browser  # noqa: E402
import harness  # noqa: E402


def main():
    site, empty_build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kestrola-web-bench-") as tmp:
        empty = os.path.join(tmp, "empty")
        shutil.copytree(empty_build, empty)
        shutil.copy(os.path.join(site, "index.html"), empty)
        times = {"Kestrola": [], "empty program": []}
        for _ in range(3):
            for name, folder in (("Kestrola", site), ("empty program", empty)):
                with browser.Server(folder) as server, browser.Browser() as chromium:
                    browser.Page(chromium, server.url).open()
                    times[name].append(harness.wait_until("the first frame of the %s" % name,
                                                          lambda: chromium.evaluate("Module.firstFrameAt"),
                                                          lambda t: t is not None, 120))
    kestrola, bare = (sorted(times[name])[1] for name in ("Kestrola", "empty program"))
    print("web: first frame after navigation (median of 3): Kestrola %.0f ms, empty program %.0f ms, ratio %.2f"
          % (kestrola, bare, kestrola / bare))


if __name__ == "__main__":
    main()
