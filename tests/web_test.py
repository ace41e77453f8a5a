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


class BrowserTest(ProgramTest):
    needs_display = False  # the browser draws off screen

    def open(self, site=None, device=None):
        server = browser.Server(site or harness.BINARY)
        server.__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        chromium = browser.Browser(device)
        chromium.__enter__()
        self.addCleanup(chromium.__exit__, None, None, None)
        return browser.Page(chromium, server.url).open()

    def console(self, page):
        return page.text("console").splitlines()


class WebTest(BrowserTest):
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


class ControlsTest(BrowserTest):
    """The page's controls, pressed by touch on a phone and by the mouse on a desktop."""

    def control(self, key_code):
        return '#controls button[data-key="%d"]' % key_code

    def count_key_downs(self, page):
        """From now on, the key-downs that reach window, as the program's GLFW sees them."""
        page.browser.evaluate("window.seenKeyDowns = []; addEventListener('keydown', function (e) {"
                              " seenKeyDowns.push(e.keyCode); }, true); true")

    def test_phone_page_fits_and_touch_works_the_program(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        width, overflow = page.browser.evaluate("[innerWidth, document.documentElement.scrollWidth - innerWidth]")
        self.assertEqual(390, width, "the page is not laid out at the device's width")
        self.assertLessEqual(overflow, 0, "the page scrolls sideways")
        _, _, canvas_width, canvas_height = page.rect("#canvas")
        self.assertAlmostEqual(390, canvas_width, delta=1)
        self.assertAlmostEqual(390 * 3 / 4, canvas_height, delta=1)
        _, controls_top, _, _ = page.rect("#controls")
        self.assertLess(controls_top, 844, "the controls are below the first screen")

        page.touch(self.control(65))  # A: a press and a release, two steps of 2 degrees
        self.await_picture(page, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)), timeout=60)
        page.touch(self.control(80))
        self.await_picture(page, sm.View(640, 480, cab=True), sm.CAB_PROBES, timeout=60)
        page.touch(self.control(79))
        self.await_picture(page, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)), timeout=60)
        self.assertEqual("canvas", page.browser.evaluate("document.activeElement.id"),
                         "a control took the keyboard's focus")
        self.assertEqual(0, page.browser.evaluate("window.scrollY + window.scrollX"), "a touch scrolled the page")
        page.touch(self.control(32))
        self.await_picture(page, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49), train_z=-8.9), timeout=60)
        # The keyboard still works after the controls.
        page.keys("d")
        self.await_picture(page, sm.View(640, 480, train_z=-8.9), timeout=60)

    def test_held_touch_repeats_as_a_held_key(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        self.count_key_downs(page)
        page.touch(self.control(65), hold=1.5)
        downs = page.browser.evaluate("seenKeyDowns")
        self.assertEqual({65}, set(downs))
        repeats = len(downs) - 1
        # About 30 a second after half a second: some 30 in a second of repeating.
        self.assertGreaterEqual(repeats, 15, "too few repeats in a 1.5 s hold")
        self.assertLessEqual(repeats, 40, "repeats faster than a keyboard's")
        # The press, every repeat and the release: 2 degrees each.
        azimuth = 45 + 2 * (len(downs) + 1)
        self.await_picture(page, sm.View(640, 480, eye=sm.orbit_eye(azimuth=azimuth)), timeout=60)
        # A long press opens no menu and selects nothing.
        self.assertEqual("", page.browser.evaluate("String(getSelection())"))

    def test_mouse_clicks_on_a_desktop_page_and_escape(self):
        page = self.open(device=browser.Browser.WIDE)
        page.first_frame()
        self.assertLess(page.rect("#canvas")[0] + 640, page.rect("#controls")[0] + 1, "the controls are not beside")
        page.click(self.control(65))
        self.await_picture(page, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)), timeout=60)
        self.assertEqual("canvas", page.browser.evaluate("document.activeElement.id"))
        page.keys("d")
        self.await_picture(page, sm.View(640, 480), sm.START_PROBES, timeout=60)
        page.click(self.control(27))
        harness.wait_until("the page to say the program has ended", page.ended, bool, 30)
        self.assertIn("Kestrola has ended (exit code 0)", page.text("ended-text"))


if __name__ == "__main__":
    harness.main(tools=("convert",))
