#!/usr/bin/env python3
"""The web page in one run: what a visitor downloads, file by file, as it is and gzipped
as a web server sends it (gzip -9); and the time from navigation to the first presented
frame, Kestrola's next to a program that only clears the same window, each page loaded
three times in turn in a fresh headless Chromium, with the medians and their ratio; and
the cost of a frame on a phone's page (390 x 844 CSS pixels) at pixel ratios 1, 2 and 3,
whose framebuffers are 390 x 293, 780 x 585 and 1170 x 878, side by side.
    web_bench.py SITE_DIR EMPTY_SITE_DIR"""

import gzip
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))
import browser  # noqa: E402
import harness  # noqa: E402


PAGE = ["index.html", "page.js", "page.css"]
FILES = PAGE + ["Kestrola.js", "Kestrola.wasm", "kestrola.png"]
ASSETS = harness.ASSETS


def download_table(site):
    rows, total = [], [0, 0]
    for name in FILES + ASSETS:
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        size, packed = len(data), len(gzip.compress(data, 9))
        rows.append((name, size, packed))
        total[0] += size
        total[1] += packed
    shaders_and_models = [sum(r[i] for r in rows if r[0] in ASSETS) for i in (1, 2)]
    print("web: download (bytes, gzipped -9)")
    for name, size, packed in rows:
        if name in FILES:
            print("  %-20s %8d %8d" % (name, size, packed))
    print("  %-20s %8d %8d" % ("shaders and models", *shaders_and_models))
    print("  %-20s %8d %8d" % ("all", *total))


# A frame's cost: from the browser's call for a frame, which wakes the program, to the
# program's request for the next one, once the GL work it queued is done (a pixel read
# back waits for it), so that the rasteriser's time for the framebuffer's pixels counts.
FRAME_TIMER = """(function () {
  var ask = window.requestAnimationFrame, started = null;
  window.frameCosts = [];
  window.requestAnimationFrame = function (callback) {
    if (started !== null && window.Module && Module.canvas) {
      var gl = Module.canvas.getContext('webgl2');
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      frameCosts.push(performance.now() - started);
    }
    return ask.call(window, function (time) { started = performance.now(); callback(time); });
  };
})();"""


def frame_costs(site, ratios, frames=200):
    """The median cost of a frame at each pixel ratio, in ms, with the framebuffer's size."""
    costs = {}
    for ratio in ratios:
        device = dict(browser.Browser.PHONE, deviceScaleFactor=ratio)
        with browser.Server(site) as server, browser.Browser(device) as chromium:
            page = browser.Page(chromium, server.url).open(before=FRAME_TIMER)
            page.first_frame()
            chromium.evaluate("frameCosts = []")
            samples = harness.wait_until("%d frames at ratio %d" % (frames, ratio),
                                         lambda: chromium.evaluate("frameCosts"), lambda c: len(c) >= frames, 120)
            costs[ratio] = (sorted(samples)[len(samples) // 2], page.framebuffer())
    return costs


def main():
    site, empty_build = sys.argv[1], sys.argv[2]
    download_table(site)
    with tempfile.TemporaryDirectory(prefix="kestrola-web-bench-") as tmp:
        empty = os.path.join(tmp, "empty")
        shutil.copytree(empty_build, empty)
        for name in PAGE:
            shutil.copy(os.path.join(site, name), empty)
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
    costs = frame_costs(site, (1, 2, 3))
    base = costs[1][0]
    print("web: a frame on a phone's page (median of 200), by pixel ratio")
    for ratio, (cost, size) in costs.items():
        print("  ratio %d, %4d x %-4d  %6.2f ms  %5.2f x ratio 1's" % (ratio, size[0], size[1], cost, cost / base))


if __name__ == "__main__":
    main()
