#!/usr/bin/env python3
"""The web build in headless Chromium, served on 127.0.0.1: its pictures against the same
ray-cast model as on the desktop, real key events, the console lines in the page, a model
the server lacks, and the end of the program.
    web_test.py --binary SITE_DIR"""

import os
import shutil

import browser
import harness
from harness import ProgramTest
import scene_model as sm


class WebTest(ProgramTest):
    needs_display = False  # the browser draws off screen

    def open(self, site=None):
        server = browser.Server(site or harness.BINARY)
        server.__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        chromium = browser.Browser()
        chromium.__enter__()
        self.addCleanup(chromium.__exit__, None, None, None)
        return browser.Page(chromium, server.url).open()

    def console(self, page):
        return page.text("console").splitlines()

    def test_pictures_keys_and_console(self):
        page = self.open()
        self.assert_picture(page.first_frame(), sm.View(640, 480), sm.START_PROBES)
        self.assertStartUpLines(self.console(page), version=r"OpenGL ES 3\.0 \(WebGL 2\.0")

        page.keys("a")  # a keyDown and a keyUp: two steps of 2 degrees
        self.await_picture(page, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)), timeout=60)
        page.keys("p")
        self.await_picture(page, sm.View(640, 480, cab=True), sm.CAB_PROBES, timeout=60)
        page.keys("o", "d")
        self.await_picture(page, sm.View(640, 480), sm.START_PROBES, timeout=60)

    def test_space_runs_the_train_to_the_end_without_scrolling(self):
        page = self.open()
        page.first_frame()
        self.assertGreater(page.browser.evaluate("document.documentElement.scrollHeight - innerHeight"), 100,
                           "the page is too short to scroll, so the test could not see Space scroll it")
        page.keys("space")
        self.await_picture(page, sm.View(640, 480, train_z=-8.9), timeout=60)
        self.assertEqual(0, page.browser.evaluate("window.scrollY"), "Space scrolled the page")

    def test_escape_ends_the_program_and_the_page_offers_a_new_start(self):
        page = self.open()
        page.first_frame()
        page.keys("Escape")
        harness.wait_until("the page to say the program has ended", page.ended, bool, 30)
        self.assertIn("Kestrola has ended (exit code 0)", page.text("ended-text"))
        self.assertIn("reloading the page", page.text("ended-text"))
        # The panel covers the canvas, which would be left black.
        picture = page.picture()
        self.assertNotIn((0, 0, 0), {picture.at(x, y) for x in range(0, 640, 16) for y in range(0, 480, 16)})
        # The button has the focus, and Space on it presses it, as on any page.
        self.assertEqual("again", page.browser.evaluate("document.activeElement.id"))
        page.keys("space")
        harness.wait_until("the page to load again", lambda: not page.ended(), bool, 60)
        self.await_picture(page, sm.View(640, 480), sm.START_PROBES, timeout=120)
        self.assertFalse(page.ended())

    def test_model_the_server_lacks_is_reported_and_the_rest_drawn(self):
        site = os.path.join(self.tmp.name, "site")
        shutil.copytree(harness.BINARY, site)
        os.remove(os.path.join(site, "models", "cube.obj"))
        page = self.open(site)
        # Standard input is at its end: no prompt, and start-up goes on at once.
        self.await_picture(page, sm.View(640, 480, missing=("cube",)), timeout=120)
        self.assertEqual(["Loading OBJ file ../models/cube.obj...",
                          "Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details",
                          "Loading OBJ file ../models/cone.obj..."], self.console(page)[3:6])


if __name__ == "__main__":
    harness.main(tools=("convert",))
