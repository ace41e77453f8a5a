#!/usr/bin/env python3
"""The README's pictures of the page, taken in headless Chromium from the built site:
    /usr/bin/python3 tools/take_web_picture.py [build-web/site] [docs]
docs/web.png, a desktop's window of 1024 x 820 with the controls beside the canvas;
docs/web-phone.png, a phone of 390 x 844 CSS pixels at pixel ratio 3, upright, and
docs/web-phone-sideways.png, the same phone held sideways (844 x 390), each saved at 1 x
once the first frame holds still."""

import base64
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import browser  # noqa: E402
import harness  # noqa: E402


def take(site, device, out, width):
    with browser.Server(site) as server, browser.Browser(device) as chromium:
        page = browser.Page(chromium, server.url).open()
        page.first_frame()
        page.steady_picture()
        png = base64.b64decode(chromium.call("Page.captureScreenshot", format="png")["data"])
    subprocess.run(["convert", "png:-", "-resize", "%dx" % width, "-strip", out], input=png, check=True)
    print(out)


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(harness.REPO, "build-web", "site"))
    docs = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(harness.REPO, "docs"))
    take(site, dict(width=1024, height=820, deviceScaleFactor=1, mobile=False), os.path.join(docs, "web.png"), 1024)
    take(site, browser.Browser.PHONE, os.path.join(docs, "web-phone.png"), 390)
    take(site, browser.Browser.PHONE_SIDEWAYS, os.path.join(docs, "web-phone-sideways.png"), 844)


if __name__ == "__main__":
    main()
