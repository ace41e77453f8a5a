#!/usr/bin/env python3
"""The README's picture of the page, taken in headless Chromium from the built site:
    /usr/bin/python3 tools/take_web_picture.py [build-web] [docs/web.png]
The page at 660 x 900 once its first frame holds still: the canvas, the console, the keys."""

import base64
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import browser  # noqa: E402
import harness  # noqa: E402


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(harness.REPO, "build-web"))
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(harness.REPO, "docs", "web.png"))
    with browser.Server(site) as server, browser.Browser() as chromium:
        page = browser.Page(chromium, server.url).open()
        page.first_frame()
        chromium.call("Emulation.setDeviceMetricsOverride", width=660, height=900, deviceScaleFactor=1, mobile=False)
        page.steady_picture()
        png = base64.b64decode(chromium.call("Page.captureScreenshot", format="png")["data"])
    subprocess.run(["convert", "png:-", "-strip", out], input=png, check=True)
    print(out)


if __name__ == "__main__":
    main()
