#!/usr/bin/env python3
"""The web build in a browser, served on 127.0.0.1: its pictures against the same
ray-cast model as on the desktop, real key events, the console lines in the page, a model
the server lacks, the end of the program, the keyboard and assistive technology's way
through the page, and axe-core's accessibility rules in each of its states.
    web_test.py --binary SITE_DIR --axe AXE_MIN_JS [--zip SITE_ZIP] [--engine chromium|firefox|webkit]
Chromium (the default) runs every test; Firefox and WebKit run those of EngineTest."""

import gzip
import hashlib
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

import pytest

import browser
import harness
from harness import KEY_WORDS, REPO, ProgramTest
import scene_model as sm

harness.require("convert")

# The engines this file's tests run in, where a class says none of its own.
engines = ("chromium",)


class BrowserTest(ProgramTest):
    needs_display = False  # Chromium draws off screen
    engine = browser.Browser
    engines = ("chromium",)  # the --engine this class runs in (conftest.py)

    def open(self, site=None, device=None, flags=(), before=None, throttle=None):
        """The page in a browser of its own; throttle, Chromium's network as (bytes a
        second, latency in ms)."""
        server = browser.Server(site or harness.BINARY)
        server.__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        engine = self.engine(device, flags, display=self.server.display if self.server else None)
        engine.__enter__()
        self.addCleanup(engine.__exit__, None, None, None)
        if throttle:
            engine.call("Network.emulateNetworkConditions", offline=False, latency=throttle[1],
                        downloadThroughput=throttle[0], uploadThroughput=throttle[0])
        return browser.Page(engine, server.url).open(before)

    def inject(self, page, path, name):
        """A checker's script, put in through the driver (the page's policy refuses a script
        element of the test's own), and its global name made the page's."""
        if not os.path.isfile(path):
            self.fail("no checker at %s: scripts/test-web.sh installs tests/axe's lock" % path)
        with open(path) as f:
            page.browser.evaluate("(function () { %s\n; window.%s = %s; }).call(window); true" % (f.read(), name, name))

    def assert_accessible(self, page, state):
        """Three checkers find nothing in the page: axe-core (every rule it runs by default),
        HTML_CodeSniffer as pa11y runs it (WCAG 2 AA, its errors) and IBM's Equal Access
        engine (WCAG 2.2, its violations), but for the false alarms of CHECKER_ALLOWED."""
        if not harness.OPTIONS.axe:
            self.fail("no --axe given: scripts/test-web.sh installs the checkers")
        modules = os.path.join(os.path.dirname(harness.OPTIONS.axe), "..")
        self.inject(page, harness.OPTIONS.axe, "axe")
        self.inject(page, os.path.join(modules, "@pa11y", "html_codesniffer", "build", "HTMLCS.js"), "HTMLCS")
        self.inject(page, os.path.join(modules, "accessibility-checker-engine", "ace.js"), "ace")
        page.browser.evaluate(
            "window.pageFindings = null; axe.run(document).then(function (results) {"
            " var found = results.violations.map(function (v) {"
            "  return 'axe-core ' + v.id + ': ' + v.nodes.map(function (n) { return n.target.join(' '); }).join(', '); });"
            " HTMLCS.process('WCAG2AA', document, function () {"
            "  found = found.concat(HTMLCS.getMessages().filter(function (m) { return m.type === HTMLCS.ERROR; })"
            "   .map(function (m) { return 'HTML_CodeSniffer ' + m.code + ' at ' + (m.element.id || m.element.tagName); }));"
            "  new ace.Checker().check(document, ['WCAG_2_2']).then(function (report) {"
            "   pageFindings = found.concat(report.results.filter(function (r) {"
            "    return r.value[0] === 'VIOLATION' && r.value[1] === 'FAIL'; }).map(function (r) {"
            "    return 'Equal Access ' + r.ruleId + ' at ' + r.path.dom; })); }); }); }); true")
        findings = harness.wait_until("the checkers' verdicts on the page %s" % state,
                                      lambda: page.browser.evaluate("window.pageFindings"),
                                      lambda found: found is not None, 120)
        real = [f for f in findings if not any(allowed in f for allowed in CHECKER_ALLOWED)]
        self.assertEqual([], real, "the checkers' findings on the page %s" % state)

    def record_keys(self, page):
        """From now on, the key events that reach the program's GLFW (on window, before
        any element), as [type, keyCode]; page.keys_seen() returns them and starts again."""
        page.browser.evaluate("window.keysSeen = []; ['keydown', 'keyup'].forEach(function (type) {"
                              " addEventListener(type, function (e) { keysSeen.push([type, e.keyCode]); }, true); }); true")

    def copied_site(self):
        site = os.path.join(self.tmp.name, "site")
        shutil.copytree(harness.BINARY, site)
        return site

    def console(self, page):
        return page.console()

    def assert_no_covered_tab_stop(self, page, state, stops=14):
        """Tab, then Shift+Tab, as far as there are stops: none is an element another covers
        (where its middle is, elementFromPoint finds it or what it holds)."""
        for key in ("Tab", "Shift+Tab"):
            for _ in range(stops):
                page.shift_tab() if key == "Shift+Tab" else page.keys("Tab")
                covered = page.browser.evaluate(
                    "(function (e) { if (!e || e === document.body) return null;"
                    " var r = e.getBoundingClientRect(); if (!r.width || !r.height) return null;"
                    " var x = r.left + r.width / 2, y = r.top + r.height / 2;"
                    " if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return null;"
                    " var top = document.elementFromPoint(x, y);"
                    " return top && top !== e && !e.contains(top) ? (e.id || e.tagName) : null; })(document.activeElement)")
                self.assertIsNone(covered, "%s: %s takes the focus under another element" % (state, covered))

    def assert_ring_seen(self, page, near=8):
        """The scene focused by the keyboard (Tab, then Shift+Tab), then its focus taken
        away: on each side of the canvas, within near px of its edge inside or out, the
        page's pixels change at 3:1 or more over at least 2 px across the edge, at nine
        points in ten along it (WCAG 2.4.7, measured as 2.4.13 measures a change of focus).
        A ring that the scene's own colours hide changes nothing."""
        page.keys("Tab")
        page.shift_tab()
        self.assertEqual("canvas", page.focused())
        x, y, width, height = (round(v) for v in page.rect("#canvas"))
        box = (x - near, y - near, width + 2 * near, height + 2 * near)
        focused = harness.picture_from_png(page.browser.screenshot(*box))
        page.browser.evaluate("document.activeElement.blur(), true")
        self.assertNotEqual("canvas", page.focused())
        unfocused = harness.picture_from_png(page.browser.screenshot(*box))
        inner = 2 * near  # each side's length less the corners, and its depth across the edge
        sides = {"top": [[(along, across) for across in range(inner)] for along in range(inner, width)],
                 "bottom": [[(along, height + across) for across in range(inner)] for along in range(inner, width)],
                 "left": [[(across, along) for across in range(inner)] for along in range(inner, height)],
                 "right": [[(width + across, along) for across in range(inner)] for along in range(inner, height)]}
        for side, lines in sides.items():
            seen = [sum(contrast(focused.at(*p), unfocused.at(*p)) >= 3 for p in line) >= 2 for line in lines]
            where = lines[seen.index(False) if False in seen else 0][near]
            self.assertGreaterEqual(sum(seen), 0.9 * len(seen), "the ring is not seen on the %s side: it changes %d of"
                                    " %d points at 3:1; at (%d, %d) of the canvas, %s focused and %s not"
                                    % (side, sum(seen), len(seen), where[0] - near, where[1] - near,
                                       focused.at(*where), unfocused.at(*where)))

    def scene_in_the_tree(self, page):
        """Whether the scene is offered: in the Tab order or the accessibility tree."""
        return page.browser.evaluate("(function (c) { return !(c.inert || c.getAttribute('aria-hidden') === 'true')"
                                     " || c.tabIndex >= 0; })(document.getElementById('canvas'))")

    def record_happenings(self, page):
        """From now on, each sentence the live region is given; page.browser.evaluate of
        'told' returns them."""
        page.browser.evaluate("window.told = []; new MutationObserver(function (changes) { changes.forEach("
                              "function (c) { [].forEach.call(c.addedNodes, function (n) {"
                              " told.push(n.textContent.trim()); }); }); })"
                              ".observe(document.getElementById('happenings'), {childList: true}); true")


def happenings(page):
    """What the live region has told of the scene's happenings, without the sentence that
    says what the scene is (told when it has the focus)."""
    return [told for told in page.browser.evaluate("told") if not told.startswith("Kestrola's scene")]


def keys_seen(page):
    seen = page.browser.evaluate("(function (seen) { window.keysSeen = []; return seen; })(window.keysSeen)")
    return [tuple(event) for event in seen]


def tap(key_code):
    return [("keydown", key_code), ("keyup", key_code)]


# The controls in their order on the page: each one's key, and the key code it sends.
LABELLED_KEYS = [(row["key"], row["dom"]) for row in harness.CONTROLS]
CONTROL_KEYS = [code for _, code in LABELLED_KEYS]

# Every key the program takes, by its place (code), and the US key code the program must
# read for it: the controls' keys. Then, for AZERTY and German QWERTZ, what each place
# types there: key, key code and text, where it is not the US keyboard's.
PLACES = [("Key" + label if len(label) == 1 else label, key_code) for label, key_code in LABELLED_KEYS]
LAYOUTS = {"AZERTY": {"KeyA": ("q", 81, "q"), "KeyW": ("z", 90, "z"), "KeyZ": ("w", 87, "w")},
           "QWERTZ": {"KeyZ": ("y", 89, "y")}}
US_TYPED = {"Space": (" ", 32, " "), "Escape": ("Escape", 27, "")}


def labelled(page, label):
    """The selector of the control whose label is label."""
    keys = page.browser.evaluate("[].map.call(document.querySelectorAll('#controls button'), function (b) {"
                                 " var k = b.querySelector('kbd'); return [k ? k.textContent : '', b.dataset.key]; })")
    found = [key_code for shown, key_code in keys if shown == label]
    assert len(found) == 1, "%d controls are labelled %s" % (len(found), label)
    return browser.control_sending(int(found[0]))


def documented_repeat():
    """A held control's delay before it repeats and its rate, as the README and the platform
    notes each say them: [(delay in seconds, repeats a second)] for each."""
    said = []
    for name in ("README.md", os.path.join("docs", "platforms.md")):
        with open(os.path.join(REPO, name)) as f:
            text = " ".join(f.read().split())
        found = re.search(r"after (half a second|([0-9.]+) s), about ([0-9]+) a second", text)
        assert found, "%s does not say how a held control repeats" % name
        said.append((0.5 if found.group(1) == "half a second" else float(found.group(2)), int(found.group(3))))
    return said

# What each of the program's keys does (KEY_WORDS), and the key code a browser gives for its
# place on a US keyboard: what its control must say and send, and what the scene's
# description must say of it.
KEY_CODES = {"A": 65, "D": 68, "W": 87, "S": 83, "X": 88, "Z": 90, "P": 80, "O": 79, "Space": 32, "Escape": 27}

# The page's words at the program's end, and where it could not start.
ENDED = "Kestrola has ended. Start it again with the button below, or reload the page."
KEYS_HINT = "The keys go to the scene while it has the focus: click or tap it, or Tab to it."
LOADING_HINT = "Kestrola is still loading: its keys act once it runs."

# How each engine is started without WebGL.
WITHOUT_WEBGL = {"chromium": [["--disable-webgl2"], ["--disable-webgl"]],
                 "firefox": [{"webgl.disabled": True}.items()],
                 "webkit": [["--enable-webgl=false"]]}

NO_WEBGL2 = ("Kestrola needs WebGL 2, which this browser does not offer. Try a current browser (Chrome, Edge or "
             "Firefox, or Safari 16 and later), and check that hardware acceleration is turned on in its settings.")


# What the other checkers report that is no fault here, each with its reason. Never
# grown to hide a real finding.
CHECKER_ALLOWED = {
}


def contrast(a, b):
    """WCAG's contrast ratio of two sRGB colours given as 0-255 triples."""
    def luminance(colour):
        linear = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4 for c in colour]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


class EngineTest(BrowserTest):
    """What every engine must do: the tour by keyboard with the console's lines, no trap
    for the keyboard, every control by keyboard and by a click alone, a focus to see, the
    end, the page without WebGL, and no uncaught error, failed request or accessibility
    violation on the way."""

    def assert_focus_ring(self, page, what):
        """The focused element draws an outline the keyboard user can see: at least 2 px,
        3:1 against the white page. Only where the browser's window can be the active one."""
        if not self.engine.active_window:
            return
        style = page.browser.evaluate("(function (s) { return [s.outlineStyle, s.outlineWidth, s.outlineColor]; })"
                                      "(getComputedStyle(document.activeElement))")
        colour = tuple(int(c) for c in re.findall(r"[0-9]+", style[2])[:3])
        self.assertEqual("solid", style[0], "%s shows no focus" % what)
        self.assertGreaterEqual(float(style[1][:-2]), 2, "%s's focus is too thin to see" % what)
        self.assertGreaterEqual(contrast(colour, (255, 255, 255)), 3, "%s's focus is too faint" % what)

    def test_the_tour_by_keyboard_with_no_error_on_the_way(self):
        page = self.open()
        self.assert_accessible(page, "at its start")
        page.first_frame()
        self.assert_accessible(page, "while the program runs")
        self.take_the_tour(page, page.view)
        self.assertStartUpLines(self.console(page), version=r"OpenGL ES 3\.0 \(WebGL 2\.0")
        page.wait()
        self.assert_accessible(page, "after the end")
        self.assertEqual([], page.browser.troubles())

    def test_no_trap_and_every_control_by_keyboard(self):
        page = self.open()
        page.first_frame()
        self.record_keys(page)
        self.assertEqual("canvas", page.focused())
        # Tab runs through the controls in order, then the console's fold, and Shift+Tab back.
        order = CONTROL_KEYS[:-1] + (["fullscreen"] if page.shown("#fullscreen") else []) + [27, "console-toggle"]
        for expected in order:
            page.keys("Tab")
            self.assertEqual(expected, page.focused(), "Tab did not move on to %s" % expected)
            self.assert_focus_ring(page, "control %s" % expected)
        for expected in reversed(["canvas"] + order[:-1]):
            page.shift_tab()
            self.assertEqual(expected, page.focused(), "Shift+Tab did not move back to %s" % expected)
        self.assert_focus_ring(page, "the canvas")
        self.assertEqual([], [event for event in keys_seen(page) if event[1] == 9], "Tab reached the program")
        # Enter on P gives the cab view; Space on O the orbit view, and does not start the train.
        for _ in range(CONTROL_KEYS.index(80) + 1):
            page.keys("Tab")
        page.keys("Return")
        self.await_picture(page, page.view(cab=True), sm.CAB_PROBES, timeout=60)
        self.assertEqual(tap(80), keys_seen(page))
        page.keys("Tab")
        self.assertEqual(79, page.focused())
        page.keys("space")
        self.await_picture(page, page.view(), sm.START_PROBES, timeout=60)
        self.assertEqual(tap(79), keys_seen(page))
        page.after(0.5, frames=10)  # a train started would have moved by now
        self.assert_picture(page.steady_picture(), page.view(), sm.START_PROBES)
        # The program's keys act only while the scene has the focus: from a control or the
        # console's fold they do nothing, and the program hears nothing of them; but beside
        # the scene the page says how to give it the keys.
        for where in (79, "console-toggle"):
            for _ in range(len(order)):
                if page.focused() == where:
                    break
                page.keys("Tab")
            self.assertEqual(where, page.focused())
            page.browser.evaluate("document.getElementById('keys-hint').textContent = ''")
            page.keys("a")
            page.keys("p")
            self.assertEqual([], keys_seen(page), "letters from %s reached the program" % where)
            self.assertEqual(KEYS_HINT, page.text("keys-hint"), "a key from %s was lost in silence" % where)
            self.assertTrue(page.shown("#keys-hint"))
            page.shift_tab()
        for _ in range(len(order) + 1):
            if page.focused() == "canvas":
                break
            page.shift_tab()
        self.assertEqual("canvas", page.focused())
        self.assert_picture(page.steady_picture(), page.view(), sm.START_PROBES)
        page.keys("a")
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)
        self.assertEqual(tap(65), keys_seen(page))
        self.assertEqual("", page.text("keys-hint"), "the hint stays once the scene has the keys")

    def test_every_control_by_a_click_alone_then_the_end(self):
        page = self.open()
        page.first_frame()
        self.record_keys(page)
        # A pointer's click after its press and release counts once.
        page.click(browser.control("a"))
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)
        self.assertEqual(tap(65), keys_seen(page))
        # What a screen reader, switch access or voice control sends: click() alone, a tap.
        for key_code in CONTROL_KEYS:
            page.browser.evaluate("document.querySelector(%s).click(); true" % json.dumps(browser.control_sending(key_code)))
            self.assertEqual(tap(key_code), keys_seen(page), "control %d" % key_code)
        # Escape's has ended the program: the controls are disabled and look it, and the
        # start-again button has the focus.
        self.assertEqual(0, page.wait())
        self.assertEqual("again", page.focused())
        live = page.browser.evaluate("getComputedStyle(document.getElementById('again')).color")
        for key_code in CONTROL_KEYS:
            selector = browser.control_sending(key_code)
            self.assertTrue(page.browser.evaluate("document.querySelector(%s).disabled" % json.dumps(selector)))
            self.assertNotEqual(live, page.browser.evaluate("getComputedStyle(document.querySelector(%s)).color"
                                                            % json.dumps(selector)), "control %d looks live" % key_code)
            page.browser.evaluate("document.querySelector(%s).click(); true" % json.dumps(selector))
        page.click(browser.control("a"))
        self.assertEqual([], keys_seen(page), "a control sent a key after the end")
        self.assert_accessible(page, "after the end")
        self.assertFalse(self.scene_in_the_tree(page), "the covered scene is still offered")
        self.assert_no_covered_tab_stop(page, "after the end")

    def test_what_happens_is_told_once_as_it_happens(self):
        """The live region's sentences, learnt from the program: the views, a start and a
        stop by Space, and a stop at each end, which the train makes by itself."""
        page = self.open()
        page.first_frame()
        self.record_happenings(page)
        said = []
        for keys, sentence, view in (
                (("p",), "The view from the cab.", page.view(cab=True)),
                (("o",), "The orbit view.", page.view()),
                (("space",), "The train runs towards the blocks.", None),
                ((), "The train stops at the end of the track, by the blocks.", page.view(train_z=-8.9)),
                # Stopped by Space on the longest run, 3.2 s from end to end: time enough
                # on a loaded machine for the sentence to come before the far end.
                (("space",), "The train runs away from the blocks.", None),
                (("space",), "The train stops.", None),
                (("space",), "The train runs away from the blocks.", None),
                ((), "The train stops at the far end of the track, away from the blocks.", page.view(train_z=8.9))):
            page.keys(*keys)
            said.append(sentence)
            harness.wait_until("the live region to say %r" % sentence, lambda: happenings(page),
                               lambda told: len(told) >= len(said), 60)
            if view:
                self.await_picture(page, view, timeout=60)
        self.assertEqual(said, happenings(page), "each happening told once, in order")
        self.assertEqual("polite", page.browser.evaluate("document.getElementById('happenings')"
                                                         ".getAttribute('aria-live')"))

    def test_the_console_adds_each_line_as_a_node_of_its_own(self):
        watch = ("window.consoleChanges = {added: 0, removed: 0}; addEventListener('DOMContentLoaded', function () {"
                 " new MutationObserver(function (changes) { changes.forEach(function (c) {"
                 " consoleChanges.added += c.addedNodes.length; consoleChanges.removed += c.removedNodes.length; });"
                 " }).observe(document.getElementById('console'), {childList: true, characterData: true,"
                 " subtree: true}); });")
        page = self.open(before=watch)
        page.first_frame()
        lines = self.console(page)
        self.assertStartUpLines(lines, version=r"OpenGL ES 3\.0 \(WebGL 2\.0")
        self.assertEqual(len(lines), page.browser.evaluate("document.getElementById('console').childNodes.length"))
        changes = page.browser.evaluate("window.consoleChanges")
        if changes is not None:  # WebKit's driver comes in after the load
            self.assertEqual(0, changes["removed"], "the console rewrote its text")

    def test_without_webgl_the_page_says_so_and_starts_nothing(self):
        for flags in WITHOUT_WEBGL[self.engine.name]:
            with self.subTest(flags=list(flags)):
                page = self.open(flags=flags)
                harness.wait_until("the page to say WebGL 2 is missing", page.ended, bool, 60)
                self.assertEqual(NO_WEBGL2, page.text("ended-text"))
                self.assertFalse(page.shown("#again"), "a new start is offered, which cannot help")
                self.assertFalse(page.shown("#controls"), "controls are offered for a program that cannot run")
                self.assertFalse(page.browser.evaluate("!!document.querySelector('script[src=\"Kestrola.js\"]')"),
                                 "the program was loaded")
                self.assertEqual([], self.console(page))
                self.assertEqual([], page.browser.troubles())
                self.assert_accessible(page, "without WebGL 2")
                self.assertFalse(self.scene_in_the_tree(page), "a scene is offered that was never drawn")
                self.assertTrue(page.browser.evaluate("document.getElementById('scene-description').hidden"))
                self.assert_no_covered_tab_stop(page, "without WebGL 2")


class FirefoxTest(EngineTest):
    engine = browser.Firefox
    engines = ("firefox",)
    needs_display = True  # Firefox's WebGL 2 needs an X server, even headless


class WebKitTest(EngineTest):
    engine = browser.WebKit
    engines = ("webkit",)
    needs_display = True


class WebTest(BrowserTest):
    def test_what_assistive_technology_is_told(self):
        """The names, roles and description in Chromium's accessibility tree, as a screen
        reader gets them."""
        page = self.open()
        page.first_frame()
        page.browser.call("Accessibility.enable")
        root = page.browser.call("DOM.getDocument")["root"]["nodeId"]

        def node(selector):
            node_id = page.browser.call("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
            found = page.browser.call("Accessibility.getPartialAXTree", nodeId=node_id, fetchRelatives=False)["nodes"][0]
            return tuple(found.get(field, {}).get("value") for field in ("role", "name", "description"))

        role, name, description = node("#canvas")
        # An application, so that a screen reader passes the letters through to it.
        self.assertEqual("application", role)
        self.assertEqual("Kestrola's scene", name)
        self.assertIn("steam locomotive", description)
        # And the keys it takes, each with what it does.
        described = " ".join(description.split())
        for key, words in KEY_WORDS.items():
            self.assertRegex(described, r"\b%s, %s\b" % (key, words), "the description of key %s" % key)
        self.assertEqual(("group", "Keys"), node("#controls")[:2])
        self.assertEqual(("heading", "Kestrola"), node("h1")[:2])
        self.assertEqual("main", node("main")[0])
        self.assertEqual(("button", "A orbit left"), node(browser.control("a"))[:2])
        # The end is told as it comes, and the covered scene leaves the tree.
        page.keys("Escape")
        page.wait()
        self.assertEqual("status", node("#ended")[0])
        canvas = page.browser.call("DOM.querySelector", nodeId=root, selector="#canvas")["nodeId"]
        found = page.browser.call("Accessibility.getPartialAXTree", nodeId=canvas, fetchRelatives=False)["nodes"][0]
        self.assertTrue(found.get("ignored"), "the covered scene is still in the accessibility tree")
        # The console, once opened: a log whose lines are read as their text.
        page.click("#console-toggle")
        harness.wait_until("the console to open", lambda: page.shown("#console"), bool, 10)
        self.assertEqual(("log", "Kestrola's console"), node("#console")[:2])
        console = page.browser.call("DOM.querySelector", nodeId=root, selector="#console")["nodeId"]
        lines = page.browser.call("Accessibility.queryAXTree", nodeId=console, role="StaticText")["nodes"]
        self.assertEqual(self.console(page), [line["name"]["value"] for line in lines])

    def test_the_tour_and_the_console(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        page.touch("#console-toggle")
        harness.wait_until("the console to open", lambda: page.shown("#console"), bool, 10)
        page.touch("#canvas")
        self.assertEqual("canvas", page.focused(), "a tap on the scene did not give it the keys back")
        # Start-up's lines outgrow the console's box, which shows the newest of them.
        box = page.browser.evaluate("(function (c) { return [c.scrollHeight, c.clientHeight, c.scrollTop]; })"
                                    "(document.getElementById('console'))")
        self.assertGreater(box[0], box[1], "the console's box holds every line, so its scrolling is not tried")
        self.assertGreaterEqual(box[2] + box[1], box[0] - 1, "the console does not show its newest line")
        page.browser.emulate(browser.Browser.DESKTOP)
        page.first_frame()
        self.take_the_tour(page, page.view)
        self.assertStartUpLines(self.console(page), version=r"OpenGL ES 3\.0 \(WebGL 2\.0")

    def test_the_zip_unpacked_is_the_site_and_runs(self):
        if not harness.OPTIONS.zip:
            self.skipTest("no --zip given")
        unpacked = os.path.join(self.tmp.name, "unpacked")
        with zipfile.ZipFile(harness.OPTIONS.zip) as archive:
            archive.extractall(unpacked)

        site, zipped = harness.files_below(harness.BINARY), harness.files_below(unpacked)
        self.assertEqual(sorted(site), sorted(zipped), "the zip and the site hold different files")
        self.assertEqual([], [name for name in site if site[name] != zipped[name]], "files that differ")
        page = self.open(site=unpacked)
        self.assert_picture(page.first_frame(), page.view(), sm.START_PROBES)
        self.assertEqual(len(harness.MODELS), sum(line == "Model loaded" for line in self.console(page)))

    def test_a_program_that_cannot_open_its_window_says_so_in_the_page(self):
        # The page's own check finds WebGL 2; the program's request for it, with the
        # attributes it asks for, is refused, as by a driver that has just failed.
        refuse = ("(function (get) { HTMLCanvasElement.prototype.getContext = function (kind, attributes) {"
                  " return attributes ? null : get.apply(this, arguments); }; })"
                  "(HTMLCanvasElement.prototype.getContext);")
        page = self.open(before=refuse)
        self.assertEqual(1, page.wait(60))
        self.assertIn("ERROR: could not open window with GLFW3", self.console(page))
        self.assertTrue(page.shown("#again"))

    def test_an_update_is_never_taken_from_the_cache(self):
        """After a visit, the site is replaced by another build (the style, the program, its
        WebAssembly and a model each changed); the next visit, in the same browser with the
        host letting it keep files an hour, runs every new file."""
        site = self.copied_site()
        page = self.open(site)
        page.first_frame()
        self.assertStartUpLines(self.console(page), version=r"OpenGL ES 3\.0 \(WebGL 2\.0")
        with open(os.path.join(site, "page.css"), "a") as f:
            f.write("#page { --kestrola-build: 2; }\n")
        with open(os.path.join(site, "Kestrola.js"), "a") as f:
            f.write("\n;window.kestrolaBuild = 2;\n")
        with open(os.path.join(site, "Kestrola.wasm"), "ab") as f:
            f.write(b"\x00\x06\x05build")  # a custom section, which changes no code
        with open(os.path.join(site, "models", "cube.obj"), "a") as f:
            f.write("f 1/1/1 2/2/2 3/3/3\n")  # one face more: three more vertices read
        stamped = subprocess.run([sys.executable, os.path.join(REPO, "packaging", "web", "stamp_site.py"),
                                  os.path.join(REPO, "packaging", "web"), site], stderr=subprocess.PIPE,
                                 universal_newlines=True, timeout=60)
        self.assertEqual(0, stamped.returncode, stamped.stderr)
        page.open()
        page.first_frame()
        self.assertEqual("2", page.browser.evaluate("getComputedStyle(document.getElementById('page'))"
                                                    ".getPropertyValue('--kestrola-build').trim()"), "an old page.css")
        self.assertEqual(2, page.browser.evaluate("window.kestrolaBuild || 0"), "an old Kestrola.js")
        with open(os.path.join(site, "Kestrola.wasm"), "rb") as f:
            wasm = "Kestrola.wasm?v=" + hashlib.sha256(f.read()).hexdigest()[:16]
        fetched = page.browser.evaluate("performance.getEntriesByType('resource').map(function (e) { return e.name; })")
        self.assertIn(wasm, [name.rsplit("/", 1)[-1] for name in fetched], "an old Kestrola.wasm")
        self.assertIn("Vertices read: %d" % (3 * harness.faces("cube") + 3), self.console(page), "an old cube.obj")

    def test_a_damaged_program_stops_with_its_reason_shown(self):
        site = self.copied_site()
        with open(os.path.join(site, "Kestrola.wasm"), "r+b") as f:
            f.seek(8)
            f.write(b"\xff" * 64)  # past the magic number and version: a section that cannot be read
        page = self.open(site)
        harness.wait_until("the page to say the program stopped", page.ended, bool, 60)
        text = page.text("ended-text")
        self.assertRegex(text, r"^Kestrola stopped on an error \(.+\)\. Start it again")
        self.assertTrue(page.shown("#again"))

    def test_what_it_is_at_a_glance(self):
        """A title and a line saying what this is, on the first screen; the console kept but
        folded, opened by one control; the keyboard's notes where there is a keyboard."""
        page = self.open()
        page.first_frame()
        for selector in ("#intro h1", "#intro p"):
            x, y, width, height = page.rect(selector)
            self.assertTrue(width > 0 and y + height <= 768, "%s is not on the first screen" % selector)
        self.assertEqual("Kestrola", page.browser.evaluate("document.querySelector('#intro h1').textContent"))
        self.assertEqual(1, page.browser.evaluate("document.querySelectorAll('h1').length"))
        self.assertRegex(page.browser.evaluate("document.querySelector('#intro p').textContent"), r"locomotive")
        # The console: its lines are there, but shown only once its fold is opened.
        self.assertStartUpLines(self.console(page), version=r"OpenGL ES 3\.0 \(WebGL 2\.0")
        self.assertFalse(page.shown("#console"), "the console is open at the start")
        page.click("#console-toggle")
        harness.wait_until("the console to open", lambda: page.shown("#console"), bool, 10)
        box = page.browser.evaluate("(function (c) { return [c.scrollHeight, c.clientHeight, c.scrollTop]; })"
                                    "(document.getElementById('console'))")
        self.assertGreaterEqual(box[2] + box[1], box[0] - 1, "the console does not show its newest line")
        self.assert_accessible(page, "with the console open")
        self.assertTrue(page.shown(".with-keyboard"), "no keyboard notes on a desktop")
        page.browser.emulate(browser.Browser.PHONE)
        harness.wait_until("the keyboard's notes to go on a phone", lambda: not page.shown(".with-keyboard"), bool, 10)

    def test_a_dark_scheme_around_the_scene(self):
        page = self.open()
        page.first_frame()
        page.browser.call("Emulation.setEmulatedMedia", features=[dict(name="prefers-color-scheme", value="dark")])
        colours = page.browser.evaluate(
            "(function () { function rgb(e, what) { return getComputedStyle(e)[what].match(/[0-9.]+/g).slice(0, 3)"
            ".map(Number); } var b = document.body, c = document.querySelector('#controls button');"
            " return [rgb(b, 'backgroundColor'), rgb(b, 'color'), rgb(c, 'backgroundColor'), rgb(c, 'color'),"
            " rgb(document.querySelector('#intro p'), 'color')]; })()")
        page_bg, text, control_bg, control_text, quiet = [tuple(c) for c in colours]
        self.assertLess(contrast(page_bg, (0, 0, 0)), 1.5, "the page is not dark: %s" % (page_bg,))
        self.assertGreaterEqual(contrast(page_bg, text), 4.5)
        self.assertGreaterEqual(contrast(page_bg, quiet), 4.5)
        self.assertGreaterEqual(contrast(control_bg, control_text), 4.5)
        # The scene keeps the program's own colours.
        self.assert_picture(page.steady_picture(), page.view(), sm.START_PROBES)

    def test_the_loading_state(self):
        """On a slow network (40 KB/s, 400 ms): a panel says it loads, once, with the
        download's progress; the controls do nothing yet and look it; a key says it is still
        loading and Space scrolls nothing; then the scene runs and has the keys."""
        watch = ("window.loadingSaid = []; addEventListener('DOMContentLoaded', function () {"
                 " var said = document.getElementById('loading-text'); loadingSaid.push(said.textContent);"
                 " new MutationObserver(function () { loadingSaid.push(said.textContent); })"
                 ".observe(said, {childList: true, characterData: true, subtree: true}); });")
        page = self.open(before=watch, throttle=(40 * 1024, 400))
        harness.wait_until("the download to be under way", lambda: page.browser.evaluate(
            "(function (p) { return p ? p.value : 0; })(document.getElementById('progress'))"),
            lambda done: 0 < done < 1, 60)
        self.assertTrue(page.shown("#loading"))
        self.assertEqual("status", page.browser.evaluate("document.getElementById('loading').getAttribute('role')"))
        self.assertEqual(["Loading Kestrola…"], page.browser.evaluate("loadingSaid"))
        self.record_keys(page)
        page.browser.evaluate("document.body.style.paddingBottom = '2000px'")
        page.click(browser.control("a"))
        page.keys("space")
        self.assertEqual(0, page.browser.evaluate("scrollY"), "Space scrolled the page while it loads")
        self.assertEqual(LOADING_HINT, page.text("keys-hint"))
        self.assertEqual("dashed", page.browser.evaluate(
            "getComputedStyle(document.querySelector(%s)).borderTopStyle" % json.dumps(browser.control("a"))),
            "the controls look ready before the scene runs")
        # Dimmed, yet still to be read: the checkers hold the loading page too.
        self.assert_accessible(page, "while it loads")
        page.browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                          uploadThroughput=-1)
        self.assert_picture(page.first_frame(), page.view(), sm.START_PROBES)
        self.assertEqual([], keys_seen(page), "keys reached the program before it ran")
        self.assertFalse(page.shown("#loading"))
        self.assertEqual(1, page.browser.evaluate("document.getElementById('progress').value"))
        self.assertEqual(["Loading Kestrola…"], page.browser.evaluate("loadingSaid"), "the loading told again")
        self.assertEqual("canvas", page.focused())
        self.assertEqual("", page.text("keys-hint"))
        page.click(browser.control("a"))
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)
        self.assertEqual([], page.browser.troubles())

    def test_no_key_lost_in_silence(self):
        """A click on the page's text takes the focus from the scene; a control pressed by
        a pointer gives the scene the keys again, and a key pressed where nothing takes it
        says, over the scene, how to give them to it. Space never scrolls the page."""
        page = self.open()
        page.first_frame()
        page.browser.evaluate("document.body.style.paddingBottom = '2000px'")
        self.record_keys(page)
        for where in ("#notes p", "#console"):
            with self.subTest(where):
                if where == "#console":
                    page.click("#console-toggle")
                    harness.wait_until("the console to open", lambda: page.shown("#console"), bool, 10)
                page.click(where)
                self.assertNotEqual("canvas", page.focused())
                scrolled = page.browser.evaluate("scrollY")
                page.keys("space", "a")
                self.assertEqual(scrolled, page.browser.evaluate("scrollY"), "Space scrolled the page from %s" % where)
                self.assertEqual([], keys_seen(page), "keys from %s reached the program" % where)
                self.assertEqual(KEYS_HINT, page.text("keys-hint"))
                x, y, width, height = page.rect("#keys-hint")
                sx, sy, sw, sh = page.rect("#stage")
                self.assertTrue(sx <= x and x + width <= sx + sw + 0.5 and sy <= y and y + height <= sy + sh + 0.5,
                                "the hint is not over the scene")
                page.click(browser.control("p"))
                self.assertEqual("canvas", page.focused(), "a pointer's press left the keys away from the scene")
                self.assertEqual("", page.text("keys-hint"))
                scrolled = page.browser.evaluate("scrollY")
                page.keys("space")
                self.await_picture(page, page.view(cab=True, train_z=-8.9), timeout=60)
                self.assertEqual(scrolled, page.browser.evaluate("scrollY"), "Space scrolled the page")
                page.keys("o")
                self.await_picture(page, page.view(train_z=-8.9), timeout=60)
                page.keys("space")
                self.await_picture(page, page.view(train_z=8.9), timeout=60)
                keys_seen(page)

    def test_full_screen_by_enter_keeps_the_keys_with_the_scene(self):
        page = self.open(device=dict(width=1280, height=720, deviceScaleFactor=1, mobile=False))
        page.first_frame()
        for _ in range(len(CONTROL_KEYS)):
            page.keys("Tab")
            if page.focused() == "fullscreen":
                break
        self.assertEqual("fullscreen", page.focused())
        page.keys("Return")
        harness.wait_until("the stage in full screen",
                           lambda: page.browser.evaluate("document.fullscreenElement && document.fullscreenElement.id"),
                           lambda shown: shown == "stage", 10)
        page.after(0.2)
        self.assertEqual("canvas", page.focused(), "Enter on full screen left the keys away from the scene")
        page.await_framebuffer()
        page.keys("a")
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)
        page.browser.evaluate("document.exitFullscreen().then(function () { return true; })")
        harness.wait_until("full screen to end", lambda: page.browser.evaluate("!document.fullscreenElement"), bool, 10)
        page.after(0.2)
        self.assertEqual("canvas", page.focused(), "leaving full screen left the keys away from the scene")
        page.await_framebuffer()
        page.keys("d")
        self.await_picture(page, page.view(), sm.START_PROBES, timeout=60)

    def test_the_focus_ring_in_forced_colours(self):
        """In forced colours (a high-contrast theme, here as Chromium emulates it) the
        scene's focus ring is still seen."""
        page = self.open()
        page.first_frame()
        page.browser.call("Emulation.setEmulatedMedia", features=[dict(name="forced-colors", value="active")])
        self.assert_ring_seen(page)

    def test_trusted_types_let_only_the_program_in(self):
        """Where the engine has Trusted Types, the page's policy requires them: a script's
        address is refused unless the page's own policy made it, and that policy makes only
        the program's."""
        page = self.open()
        page.first_frame()
        refused = page.browser.evaluate(
            "(function () { var said = []; function tried(what, f) { try { f(); said.push(what + ' let through'); }"
            " catch (error) { said.push(what + ' refused'); } }"
            " tried('a plain address', function () { document.createElement('script').src = 'other.js'; });"
            " tried('a second policy', function () { trustedTypes.createPolicy('other', {}); });"
            " tried('the same policy again', function () { trustedTypes.createPolicy('kestrola', {}); });"
            " return said; })()")
        self.assertEqual(["a plain address refused", "a second policy refused", "the same policy again refused"],
                         refused)
        self.assertTrue(page.browser.evaluate("document.querySelector('script[src^=\"Kestrola.js\"]') !== null"))

    def test_space_runs_the_train_to_the_end_without_scrolling(self):
        page = self.open()
        page.first_frame()
        # A page long enough to scroll, as a host page around the program may be.
        page.browser.evaluate("document.body.style.paddingBottom = '2000px'")
        self.assertGreater(page.browser.evaluate("document.documentElement.scrollHeight - innerHeight"), 100,
                           "the page is too short to scroll, so the test could not see Space scroll it")
        page.keys("space")
        self.await_picture(page, page.view(train_z=-8.9), timeout=60)
        self.assertEqual(0, page.browser.evaluate("window.scrollY"), "Space scrolled the page")

    def test_escape_ends_the_program_and_the_page_offers_a_new_start(self):
        page = self.open()
        page.first_frame()
        page.keys("Escape")
        harness.wait_until("the page to say the program has ended", page.ended, bool, 30)
        self.assertEqual(ENDED, page.text("ended-text"))
        # The panel covers the canvas, which would be left black.
        picture = page.screenshot("#stage")
        self.assertNotIn((0, 0, 0), {picture.at(x, y) for x in range(0, picture.width, 16)
                                     for y in range(0, picture.height, 16)})
        # The button has the focus, and Space on it presses it, as on any page.
        self.assertEqual("again", page.browser.evaluate("document.activeElement.id"))
        page.keys("space")
        harness.wait_until("the page to load again", lambda: not page.ended(), bool, 60)
        self.assert_picture(page.first_frame(), page.view(), sm.START_PROBES)
        self.assertFalse(page.ended())

    def test_model_the_server_lacks_is_reported_and_the_rest_drawn(self):
        site = self.copied_site()
        os.remove(os.path.join(site, "models", "cube.obj"))
        page = self.open(site)
        # Standard input is at its end: no prompt, and start-up goes on at once.
        page.first_frame()
        self.assert_missing_cube(page, lambda: self.console(page), view=page.view)


    def test_every_key_by_its_place_on_french_and_german_keyboards(self):
        for layout, typed in LAYOUTS.items():
            page = self.open()
            page.first_frame()
            self.record_keys(page)
            for code, us_code in PLACES:
                with self.subTest(layout=layout, code=code):
                    letter = code[3:].lower() if code.startswith("Key") else None
                    key, number, text = typed.get(code) or US_TYPED.get(code) or (letter, us_code, letter)
                    page.press(key, code, number, text)
                    self.assertEqual(tap(us_code), keys_seen(page))
            # And the program took them so: Escape's place has ended it.
            self.assertEqual(0, page.wait())

    def test_lost_graphics_are_reported_and_kestrola_starts_again_when_they_return(self):
        page = self.open()
        page.first_frame()
        page.keys("a")
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)
        page.browser.evaluate("window.loseContext = Module.canvas.getContext('webgl2')"
                              ".getExtension('WEBGL_lose_context'); loseContext.loseContext(); true")
        harness.wait_until("the page to say the graphics were taken away", page.ended, bool, 30)
        self.assert_accessible(page, "with the graphics taken away")
        self.assertEqual("The browser has taken the graphics away from Kestrola. "
                         "It starts again by itself when they come back.", page.text("ended-text"))
        self.assertFalse(page.shown("#again"), "a new start is offered while the graphics are away")
        page.browser.evaluate("loseContext.restoreContext(); true")
        harness.wait_until("the page to start Kestrola again", lambda: not page.ended(), bool, 60)
        # From its start picture, and the keys act again.
        self.assert_picture(page.first_frame(), page.view(), sm.START_PROBES)
        self.assertEqual(1, sum(line.startswith("Renderer: ") for line in self.console(page)))
        page.keys("d")
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=41)), timeout=60)
        self.assertEqual([], page.browser.troubles())


class ControlsTest(BrowserTest):
    """The page's controls, pressed by touch on a phone and by the mouse on a desktop."""

    def count_key_downs(self, page):
        """From now on, the key-downs that reach window, as the program's GLFW sees them."""
        page.browser.evaluate("window.seenKeyDowns = []; addEventListener('keydown', function (e) {"
                              " seenKeyDowns.push([e.keyCode, performance.now()]); }, true); true")

    def test_phone_page_fits_and_the_tour_by_touch(self):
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

        touched = browser.Touched(page)
        # The tour's keys but Escape, the keyboard's D last: the keyboard still works after the controls.
        for what, keys, view, probes in harness.tour(page.view)[1:]:
            touched.keys(*keys)
            self.await_picture(page, view, probes, timeout=60)
            self.assertEqual("canvas", page.browser.evaluate("document.activeElement.id"),
                             "a control took the keyboard's focus (%s)" % what)
            self.assertEqual(0, page.browser.evaluate("window.scrollY + window.scrollX"),
                             "a touch scrolled the page (%s)" % what)
        page.keys("o", "a")
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49), train_z=-8.9), timeout=60)
        touched.keys("Escape")
        self.assertEqual(0, page.wait())

    def test_each_control_by_its_label_sends_its_key(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        self.record_keys(page)
        shown = page.browser.evaluate("[].map.call(document.querySelectorAll('#controls button kbd'),"
                                      " function (k) { return k.textContent; })")
        self.assertEqual(sorted(KEY_WORDS), sorted(shown), "the page's keys are not those the program takes")
        for key, words in KEY_WORDS.items():
            with self.subTest(key):
                control = labelled(page, key)
                self.assertEqual(key + " " + words, " ".join(page.browser.evaluate(
                    "document.querySelector(%s).textContent" % json.dumps(control)).split()))
                page.touch(control)
                self.assertEqual(tap(KEY_CODES[key]), keys_seen(page))
        self.assertEqual(0, page.wait())

    def test_held_touch_repeats_as_a_held_key_at_the_documented_delay_and_rate(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        self.count_key_downs(page)
        page.touch(browser.control("a"), hold=1.5)
        downs = page.browser.evaluate("seenKeyDowns")
        self.assertEqual({65}, {key_code for key_code, _ in downs})
        times = [at / 1000 for _, at in downs]
        gaps = sorted(b - a for a, b in zip(times[1:], times[2:]))
        self.assertGreater(len(gaps), 10, "too few repeats in a 1.5 s hold")
        for delay, rate in documented_repeat():
            # A timer can be late on a loaded machine, never early.
            self.assertTrue(delay - 0.01 <= times[1] - times[0] <= delay + 0.2,
                            "the first repeat came %.3f s after the press" % (times[1] - times[0]))
            self.assertAlmostEqual(1 / rate, gaps[len(gaps) // 2], delta=0.35 / rate,
                                   msg="repeats %.3f s apart" % gaps[len(gaps) // 2])
        # The press, every repeat and the release: 2 degrees each.
        azimuth = 45 + 2 * (len(downs) + 1)
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=azimuth)), timeout=60)
        # A long press opens no menu and selects nothing.
        self.assertEqual("", page.browser.evaluate("String(getSelection())"))

    def test_a_second_press_on_a_held_control_is_one_press_and_one_release(self):
        """However long the steps take: a hold past half a second adds repeats, marked as a
        held key's are, between the one press and the one release."""
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        page.browser.evaluate("window.heldKeys = []; ['keydown', 'keyup'].forEach(function (type) {"
                              " addEventListener(type, function (e) { heldKeys.push([type, e.keyCode, e.repeat]); },"
                              " true); }); true")

        def seen():
            return [tuple(e) for e in page.browser.evaluate("(function (s) { window.heldKeys = []; return s; })"
                                                             "(window.heldKeys)")]
        x, y = page.centre(browser.control("a"))

        def fingers(kind, *down):
            points = [dict(x=x + 10 * i - 5, y=y, id=i) for i in down]
            return lambda: page.browser.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

        click = "document.querySelector(%s).click(); true" % json.dumps(browser.control("a"))
        for what, steps in (
                ("two fingers, the second lifted first", [fingers("touchStart", 0), fingers("touchStart", 0, 1),
                                                          fingers("touchEnd", 0), fingers("touchEnd")]),
                ("two fingers, the first lifted first", [fingers("touchStart", 0), fingers("touchStart", 0, 1),
                                                         fingers("touchEnd", 1), fingers("touchEnd")]),
                ("a finger, then the mouse", [fingers("touchStart", 0), lambda: page.browser.mouse_click(x, y),
                                              fingers("touchEnd")]),
                ("a finger, then a click() as assistive technology gives it",
                 [fingers("touchStart", 0), lambda: page.browser.evaluate(click), fingers("touchEnd")])):
            with self.subTest(what):
                for step in steps:
                    step()
                    page.after(0.05, frames=0)
                events = seen()
                self.assertEqual(tap(65), [e[:2] for e in events if not e[2]], what)
                self.assertEqual([], [e for e in events[-1:] if e[2]], "a repeat after the release: " + what)
                page.after(0.8)  # a key left held would repeat meanwhile
                self.assertEqual([], seen(), "a key went on repeating once every press had ended")

    def test_no_menu_on_any_control_by_a_right_click_or_a_long_press(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        # Read after the controls' own handlers: whether the menu was prevented.
        page.browser.evaluate("window.menus = []; addEventListener('contextmenu', function (e) {"
                              " var b = e.target.closest && e.target.closest('button');"
                              " menus.push([b ? Number(b.dataset.key) : null, e.defaultPrevented]); }); true")
        for key_code in CONTROL_KEYS:
            selector = browser.control_sending(key_code)
            with self.subTest(key_code=key_code):
                x, y = page.centre(selector)
                for kind, buttons in (("mousePressed", 2), ("mouseReleased", 0)):
                    page.browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="right",
                                      buttons=buttons, clickCount=1)
                # Headless Chromium gives a long press no menu event of its own: the one a
                # phone's long press gives, while the finger is down.
                page.browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[dict(x=x, y=y)])
                page.browser.evaluate("document.querySelector(%s).dispatchEvent(new PointerEvent('contextmenu', {"
                                      " bubbles: true, cancelable: true, pointerType: 'touch' })); true"
                                      % json.dumps(selector))
                page.browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
                menus = harness.wait_until("the menu events", lambda: page.browser.evaluate(
                    "(function (m) { window.menus = []; return m; })(window.menus)"), lambda m: len(m) >= 2, 10)
                self.assertEqual([[key_code, True]] * 2, menus)
                # And what iOS reads instead of an event: no callout, no selection.
                style = page.browser.evaluate("(function (s) { return [s.userSelect || s.webkitUserSelect,"
                                              " s.touchAction]; })(getComputedStyle(document.querySelector(%s)))"
                                              % json.dumps(selector))
                self.assertEqual(["none", "none"], style)

    def test_no_pan_or_pinch_that_starts_on_a_control(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        # A page that can scroll, and zoom as its viewport allows.
        page.browser.evaluate("document.body.style.paddingBottom = '3000px'")
        where = "(function () { return [scrollY, visualViewport.scale]; })()"
        control = page.centre(browser.control("s"))
        page.browser.evaluate("scrollTo(0, 0)")
        # The same pan on the page's text scrolls it: the gesture is one the page obeys.
        text = page.centre("#notes p")
        page.browser.evaluate("scrollTo(0, 0)")
        page.drag([text], [(0, -300)])
        harness.wait_until("the pan on the text to scroll the page", lambda: page.browser.evaluate(where)[0],
                           lambda y: y > 50, 10)
        page.browser.evaluate("scrollTo(0, 0)")
        for what, start, moves in (("a pan", [control], [(0, -300)]),
                                   ("a pinch", [(control[0] - 10, control[1]), (control[0] + 10, control[1])],
                                    [(-120, 0), (120, 0)])):
            with self.subTest(what):
                page.drag(start, moves)
                page.after(0.5)  # a gesture's scroll comes after it, when it comes at all
                self.assertEqual([0, 1], page.browser.evaluate(where), "%s from a control moved the page" % what)
        page.browser.evaluate("document.body.style.paddingBottom = ''")

    def test_mouse_clicks_on_a_desktop_page_and_escape(self):
        page = self.open(device=browser.Browser.WIDE)
        page.first_frame()
        canvas = page.rect("#canvas")
        self.assertLess(canvas[0] + canvas[2], page.rect("#controls")[0] + 1, "the controls are not beside")
        page.click(browser.control("a"))
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)
        self.assertEqual("canvas", page.browser.evaluate("document.activeElement.id"))
        page.keys("d")
        self.await_picture(page, page.view(), sm.START_PROBES, timeout=60)
        page.click(browser.control("Escape"))
        harness.wait_until("the page to say the program has ended", page.ended, bool, 30)
        self.assertEqual(ENDED, page.text("ended-text"))


# The rectangles of the canvas, its stage, every key's control and the full-screen control
# (null where it is not shown), in the viewport, with the viewport's size (as media queries
# see it), the room its scroll bars leave and how far the page reaches past that sideways,
# the framebuffer and the pixel ratio.
GEOMETRY = """(function () {
  function box(element) { var r = element.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }
  var fullscreen = document.getElementById('fullscreen');
  return { canvas: box(document.getElementById('canvas')), stage: box(document.getElementById('stage')),
           controls: [].map.call(document.querySelectorAll('#controls button[data-key]'), box),
           units: [].filter.call(document.getElementById('controls').children, function (unit) {
             return unit.querySelector('[data-key]') || unit.dataset.key; }).map(box),
           stops: [].filter.call(document.querySelectorAll('#controls button'), function (b) {
             return b.getClientRects().length; }).map(box),
           intro: box(document.getElementById('intro')),
           fullscreen: fullscreen.getClientRects().length ? box(fullscreen) : null,
           viewport: [innerWidth, innerHeight], room: [document.documentElement.clientWidth,
           document.documentElement.clientHeight],
           sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
           framebuffer: [Module.canvas.width, Module.canvas.height], ratio: devicePixelRatio };
})()"""

# Viewports in CSS pixels, phones held sideways and upright, tablets, desktop windows short
# and large, with the canvas width each leaves, from where the title's line leaves the
# canvas's top: sideways the canvas is as high as the rest of the viewport less 8 px below,
# unless the controls' column (240 px, at most half the width less the margins), the gap
# and the margins bound its width; upright it takes the width, unless the controls under it
# would then go off the screen. Phones and tablets are touched, the desktop clicked.
def beside_width(width, height, top):
    return min((height - top - 8) * 4 / 3, width - 3 * 8 - min(240, (width - 3 * 8) / 2))


VIEWPORTS = [
    (844, 390, True, lambda top: beside_width(844, 390, top)),  # the height
    (667, 375, True, lambda top: beside_width(667, 375, top)),  # the width
    (390, 844, True, lambda top: 390),
    (1024, 768, True, lambda top: 1024 - 8 - 8 - 240 - 8),
    (768, 1024, True, lambda top: 768),
    (1280, 600, False, lambda top: (600 - top - 8) * 4 / 3),
    (1920, 1080, False, lambda top: (1080 - top - 8) * 4 / 3),
]


class DensityTest(BrowserTest):
    """The framebuffer at the screen's density: the canvas's shown size in device pixels,
    the scene drawn at that size."""

    # The page, its pixel ratio, and the framebuffer it must have: the canvas's CSS size
    # (its layout's, as in VIEWPORTS) times the ratio, rounded, the long side at most 2048.
    PAGES = [
        (dict(width=1024, height=768, mobile=False), 2, (760 * 2, 570 * 2)),
        (dict(browser.Browser.PHONE), 3, (390 * 3, 878)),  # 292.5 x 3 = 877.5
        (dict(width=1280, height=1024, mobile=False), 1, (1016, 762)),  # 1280 - 240 - 3 x 8 wide
        (dict(width=1920, height=1080, mobile=False), 2, (2048, 1536)),  # capped
    ]

    def assert_start_and_a(self, page):
        self.assert_picture(page.steady_picture(), page.view(), sm.START_PROBES)
        page.keys("a")
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)
        page.keys("d")
        self.await_picture(page, page.view(), sm.START_PROBES, timeout=60)


    def test_a_zoom_on_a_running_page(self):
        page = self.open()
        page.first_frame()
        self.assertEqual((760, 570), page.framebuffer())
        page.browser.evaluate("window.notReloaded = true")
        # Zoomed to 200 %: half the CSS pixels across the same screen, each two device pixels.
        page.browser.emulate(dict(width=512, height=384, deviceScaleFactor=2, mobile=False))
        # 512 - 240 of controls - 8 - 2 x 8 of margins = 248 CSS pixels wide.
        self.assertEqual((496, 372), page.await_framebuffer())
        self.assertTrue(page.browser.evaluate("window.notReloaded === true"), "the zoom reloaded the page")
        self.assertEqual(1, sum(line.startswith("Renderer: ") for line in self.console(page)))
        self.assert_start_and_a(page)

    def test_a_ratio_change_alone_is_followed(self):
        """A new pixel ratio with the same CSS size (a window moved to a denser screen)
        comes to the page only through its resolution query; Chromium's emulation fires no
        change there, so the query's own change event is given, as a browser would give it.
        The query the page watches matches the ratio it has, so that its change is the
        ratio's change; after it, the framebuffer follows and the new ratio is watched."""
        watched = ("window.kestrolaWatched = []; (function (match) { window.matchMedia = function (query) {"
                   " var list = match.call(window, query); kestrolaWatched.push(list); return list; }; })"
                   "(window.matchMedia);")
        page = self.open(before=watched)
        page.first_frame()
        self.assertEqual((760, 570), page.framebuffer())
        # Each resolution query made, as [media, matches] (emscripten's own runtime may
        # watch one too, beside the page's).
        resolution = ("kestrolaWatched.filter(function (l) { return /resolution/.test(l.media); })"
                      ".map(function (l) { return [l.media, l.matches]; })")
        self.assertEqual([["(resolution: 1dppx)", True]], [list(w) for w in {tuple(w) for w in
                                                                           page.browser.evaluate(resolution)}])
        page.browser.emulate(dict(width=1024, height=768, deviceScaleFactor=2, mobile=False))
        # The change, on each list it is a change for, as a browser gives it.
        page.browser.evaluate("kestrolaWatched.filter(function (l) { return /1dppx/.test(l.media); })"
                              ".forEach(function (l) { l.dispatchEvent(new Event('change')); }), true")
        self.assertEqual((1520, 1140), page.await_framebuffer())
        watched = {tuple(w) for w in page.browser.evaluate(resolution)}
        self.assertIn(("(resolution: 2dppx)", True), watched, "the new ratio is not watched")
        self.assertNotIn(("(resolution: 1dppx)", True), watched)
        self.assert_start_and_a(page)

    def test_full_screen_shows_the_canvas_alone(self):
        page = self.open(device=dict(width=1280, height=720, deviceScaleFactor=1, mobile=False))
        page.first_frame()
        self.assertTrue(page.shown("#fullscreen"))
        page.click("#fullscreen")
        harness.wait_until("the stage in full screen",
                           lambda: page.browser.evaluate("document.fullscreenElement && document.fullscreenElement.id"),
                           lambda shown: shown == "stage", 10)
        # The whole of the page's 1280 x 720 is the screen's now.
        x, y, width, height = page.rect("#canvas")
        self.assertEqual([1280, 720], page.browser.evaluate("[innerWidth, innerHeight]"))
        self.assertAlmostEqual(720 * 4 / 3, width, delta=1, msg="the canvas is not as large as the screen")
        self.assertAlmostEqual((1280 - width) / 2, x, delta=1, msg="the canvas is not in the middle")
        self.assertEqual("stage", page.browser.evaluate("document.elementFromPoint(1275, 5).id"),
                         "something but the canvas's stage shows beside it")
        self.assertAlmostEqual(width * 3 / 4, height, delta=1)
        page.await_framebuffer()
        self.assert_start_and_a(page)
        page.browser.evaluate("document.exitFullscreen().then(function () { return true; })")
        framebuffer = page.await_framebuffer()
        top = page.rect("#canvas")[1]
        self.assertEqual((int((720 - top - 8) * 4 / 3 + 0.5), int(720 - top - 8 + 0.5)), framebuffer)


@pytest.fixture
def density_test():
    with harness.Case(DensityTest) as case:
        yield case


@pytest.mark.parametrize("device, ratio, framebuffer", DensityTest.PAGES,
                         ids=["%dx%d@%d" % (d["width"], d["height"], r) for d, r, _ in DensityTest.PAGES])
def test_the_framebuffer_at_each_density(density_test, device, ratio, framebuffer):
    page = density_test.open(device=dict(device, deviceScaleFactor=ratio))
    page.first_frame()
    density_test.assertEqual(framebuffer, page.framebuffer())
    density_test.assert_start_and_a(page)


class Layout(BrowserTest):
    """The layout's rules, and the page's geometry to hold to them."""

    def geometry(self, page, width, height, mobile, turned=False, ratio=None):
        device = dict(width=width, height=height, deviceScaleFactor=ratio or (3 if mobile else 1), mobile=mobile)
        if turned or mobile:
            device["screenOrientation"] = dict(type="landscapePrimary" if width > height else "portraitPrimary",
                                               angle=90 if width > height else 0)
        page.browser.emulate(device)
        page.browser.evaluate("scrollTo(0, 0)")
        # The canvas fills its stage, and the framebuffer follows, once the page has been
        # laid out again.
        return harness.wait_until("the page laid out at %d x %d" % (width, height),
                                  lambda: page.browser.evaluate(GEOMETRY),
                                  lambda g: g["viewport"] == [width, height] and
                                  all(abs(a - b) < 0.5 for a, b in zip(g["canvas"], g["stage"])) and
                                  g["framebuffer"] == list(browser.framebuffer_for(*g["canvas"][2:], g["ratio"])), 10)

    def assert_layout(self, g):
        """The layout's rules at one viewport: the canvas at 4:3; beside the controls where
        the screen is held sideways and has room for four of them across in a column of
        at most half of it, under them elsewhere; every control at least 44 px and on the
        first screen, but where the screen is too short for the canvas at its least (150 px
        high) and the controls under it, which then follow it; the canvas as large as the
        screen allows, and never narrower than the column beside it; no sideways scroll;
        the Tab order the order shown."""
        width, height = g["viewport"]
        room_width, room_height = g["room"]  # the same, but where a scroll bar takes room
        where = "at %d x %d" % (width, height)
        cx, cy, cw, ch = g["canvas"]
        self.assertLessEqual(g["sideways"], 0, "the page scrolls sideways " + where)
        self.assertAlmostEqual(cw * 3 / 4, ch, delta=1, msg="the canvas is not 4:3 " + where)
        sideways = width > height and ((width >= 406 and height >= 290) or (width >= 568 and height >= 268))
        # Full screen is offered beside the canvas, where the column has room for it.
        self.assertEqual(sideways, g["fullscreen"] is not None, "full screen is %s %s"
                         % ("not offered" if sideways else "offered under the canvas", where))
        controls = [("control %d" % i, r) for i, r in enumerate(g["controls"])]
        if g["fullscreen"]:
            controls.append(("the full-screen control", g["fullscreen"]))
        controls_left = min(x for x, _, _, _ in g["controls"])
        controls_top = min(y for _, y, _, _ in g["controls"])
        controls_right = max(x + w for x, _, w, _ in g["controls"])
        controls_bottom = max(y + h for _, y, _, h in g["controls"])
        least = min(150, width * 3 / 4)
        # Upright, whether the title's line, the canvas at its least and the controls fit.
        fits = sideways or cy + least + (controls_bottom - controls_top) + 2 * 8 <= room_height + 1
        for name, (x, y, w, h) in [("the canvas", g["canvas"])] + controls:
            self.assertTrue(x >= -0.5 and y >= -0.5 and x + w <= room_width + 0.5 and
                            (y + h <= room_height + 0.5 or not fits),
                            "%s (%.0f, %.0f, %.0f x %.0f) is not all on the first screen %s" % (name, x, y, w, h, where))
        for name, (x, y, w, h) in controls:
            # Less half a pixel, which an engine zoomed by a fraction may round a box by.
            self.assertTrue(w >= 43.5 and h >= 43.5, "%s is %.1f x %.1f %s, less than a finger" % (name, w, h, where))
            if sideways:
                self.assertGreaterEqual(x, cx + cw, "%s is not beside the canvas %s" % (name, where))
            else:
                self.assertGreaterEqual(y, cy + ch, "%s is not under the canvas %s" % (name, where))
        if sideways:
            self.assertGreaterEqual(cw + 0.5, controls_right - controls_left,
                                    "the canvas is narrower than the controls' column " + where)
        # As large as the screen allows: one bound holds it.
        if sideways:
            bounds = {"the height": cy + ch - (room_height - 8), "the controls' width": controls_right - (room_width - 8)}
        elif fits:
            bounds = {"the width": cw - room_width, "the controls' height": controls_bottom - (room_height - 8)}
        else:
            bounds = {"its least height": ch - least}
        self.assertTrue(any(abs(gap) < 1 for gap in bounds.values()),
                        "the canvas (%.0f x %.0f) could be larger %s: short of %s" % (cw, ch, where, bounds))
        # Tab goes through the controls in the order they are read: along a row, down a
        # column, and on to the top of the next column to the right.
        for (ax, ay, aw, ah), (bx, by, bw, bh) in zip(g["stops"], g["stops"][1:]):
            along = abs(ay - by) < 1 and bx >= ax + aw - 0.5
            down = by >= ay + ah - 0.5
            on = bx >= ax + aw - 0.5
            self.assertTrue(along or down or on, "Tab goes from the control at (%.0f, %.0f) back to (%.0f, %.0f) %s"
                            % (ax, ay, bx, by, where))

    def unit_columns(self, g):
        """How many units (pairs of keys, or one wide key) the controls lay side by side."""
        return len({round(x) for x, _, _, _ in g["units"]})


class LayoutTest(Layout):
    """The page on every screen: the canvas at 4:3 and all ten controls on the first
    screen, with no sideways scroll and no control over the canvas."""

    def test_every_viewport_between_fits(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        # Each message names its viewport; the first one that fails ends the sweep.
        for width in (320, 360, 414, 480, 540, 600, 667, 720, 800, 844, 900, 1024, 1180, 1280):
            for height in (375, 390, 480, 568, 600, 700, 768, 844, 1024):
                self.assert_layout(self.geometry(page, width, height, width < 900))

    def test_text_spacing_clips_no_label(self):
        """WCAG 1.4.12's spacing, set as a reader's own style would set it, at every
        viewport of the table and the boundaries: no control's label is cut, and each is
        still at least 44 x 44."""
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        page.browser.evaluate("[].forEach.call(document.querySelectorAll('*'), function (e) {"
                              " e.style.setProperty('line-height', '1.5', 'important');"
                              " e.style.setProperty('letter-spacing', '0.12em', 'important');"
                              " e.style.setProperty('word-spacing', '0.16em', 'important');"
                              " if (e.tagName === 'P') e.style.setProperty('margin-bottom', '2em', 'important'); }); true")
        viewports = [v[:3] for v in VIEWPORTS] + [(640, 360, False), (320, 568, True), (479, 844, True),
                                                   (480, 844, True), (601, 600, True), (899, 600, False), (900, 600, False)]
        for width, height, mobile in viewports:
            with self.subTest(viewport="%dx%d" % (width, height)):
                self.geometry(page, width, height, mobile)
                clipped = page.browser.evaluate(
                    "[].filter.call(document.querySelectorAll('#controls button'), function (b) {"
                    " if (getComputedStyle(b).display === 'none') return false;"
                    " var r = b.getBoundingClientRect(), range = document.createRange(); range.selectNodeContents(b);"
                    " var t = range.getBoundingClientRect();"
                    " return b.scrollWidth > b.clientWidth + 1 || b.scrollHeight > b.clientHeight + 1 ||"
                    " t.left < r.left - 0.5 || t.right > r.right + 0.5 || t.top < r.top - 0.5 || t.bottom > r.bottom + 0.5 ||"
                    " r.width < 44 || r.height < 44; }).map(function (b) { return b.textContent.trim(); })")
                self.assertEqual([], clipped, "labels cut, or targets under 44 x 44")

    def test_each_layout_rule_on_both_sides_of_its_boundary(self):
        """And with a control more (one more key, alone in its unit, before Space) or a
        pair less: the layout comes from the controls there are."""
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        # Viewport, touched or not, then how many columns of units the controls take, and
        # whether they sit beside the canvas.
        cases = [
            (479, 844, True, 1, False), (480, 844, True, 2, False),  # two units to a row
            (600, 600, True, 2, False), (601, 600, True, 1, True),  # a square is upright
            (405, 320, True, 1, False), (406, 320, True, 2, True),  # four across in half the width
            (500, 289, True, 2, False), (500, 290, True, 2, True),  # two columns of units in the height
            (567, 280, True, 2, False), (568, 280, True, 2, True),  # the title's line one line high
            (800, 267, False, 2, False), (800, 268, False, 2, True),
            (1280, 800, False, 1, True),
        ]
        for change in ("as built", "a control more", "a pair less"):
            if change == "a control more":
                page.browser.evaluate(
                    "(function (space) { var more = document.createElement('button'); more.type = 'button';"
                    " more.dataset.key = '82'; more.appendChild(document.createElement('kbd')).textContent = 'R'; more.append(' reset the orbit');"
                    " space.parentNode.insertBefore(more, space); })"
                    "(document.querySelector(%s)), true" % json.dumps(browser.control("space")))
            elif change == "a pair less":
                page.browser.evaluate("document.querySelector('[data-key=\"82\"]').remove();"
                                      " document.querySelector('[data-key=\"88\"]').parentNode.remove(); true")
            for width, height, mobile, columns, beside in cases:
                with self.subTest(change=change, viewport="%dx%d" % (width, height)):
                    g = self.geometry(page, width, height, mobile)
                    self.assert_layout(g)
                    self.assertEqual(beside, g["controls"][0][0] >= g["canvas"][0] + g["canvas"][2])
                    if change == "as built":
                        self.assertEqual(columns, self.unit_columns(g))
        # The height a phone shows with its address bar (dvh), where the browser knows it.
        # Headless, nothing shows or hides a bar, so dvh and vh are the same height here:
        # only that the rule is in effect can be seen.
        self.assertTrue(page.browser.evaluate("CSS.supports('height', '100dvh')"))
        self.assertEqual("100dvh", page.browser.evaluate(
            "getComputedStyle(document.documentElement).getPropertyValue('--vh').trim()"))

    def test_every_zoom_and_short_screen(self):
        """A 1280 x 800 window at each zoom of a browser's menu, up to 400 % (320 x 200
        CSS pixels, where the canvas goes above the controls, which follow it below the
        first screen), and the short screens of phones held sideways with their address bar."""
        page = self.open(device=browser.Browser.DESKTOP)
        page.first_frame()
        for zoom in (1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4):
            with self.subTest(zoom=zoom):
                g = self.geometry(page, int(1280 / zoom), int(800 / zoom), False, ratio=zoom)
                self.assert_layout(g)
        # Wider than a key's control under it, the canvas is more than a label beside it.
        self.assertGreaterEqual(g["canvas"][2], max(w for _, _, w, _ in g["units"][0:1]) / 2,
                                "at 400 % the canvas is narrower than a key's control")
        self.assertGreaterEqual(g["canvas"][3], 150 - 0.5)
        for width, height in ((640, 360), (800, 304), (844, 340), (568, 270)):
            with self.subTest(viewport="%dx%d" % (width, height)):
                g = self.geometry(page, width, height, True, turned=True)
                self.assert_layout(g)
                self.assertIsNotNone(g["fullscreen"])

    def test_a_turned_phone_lays_the_page_out_again_and_the_program_goes_on(self):
        page = self.open(device=browser.Browser.PHONE)
        page.first_frame()
        page.browser.evaluate("window.notReloaded = true")
        page.touch(browser.control("a"))
        page.touch(browser.control("space"))
        def running():
            return page.view(eye=sm.orbit_eye(azimuth=49), train_z=-8.9)
        self.await_picture(page, running(), timeout=60)
        page.browser.emulate(browser.Browser.PHONE_SIDEWAYS)
        g = self.geometry(page, 844, 390, True, turned=True)
        self.assert_layout(g)
        self.assertTrue(page.browser.evaluate("window.notReloaded === true"), "turning the phone reloaded the page")
        self.assertEqual(1, sum(line.startswith("Renderer: ") for line in self.console(page)),
                         "the program started again")
        self.assert_picture(page.steady_picture(), running())
        # Back the other way, and it still answers.
        page.touch(browser.control("space"))
        self.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49), train_z=8.9), timeout=60)
        page.browser.emulate(browser.Browser.PHONE)
        self.assert_layout(self.geometry(page, 390, 844, True))
        page.touch(browser.control("d"))
        self.await_picture(page, page.view(train_z=8.9), timeout=60)


@pytest.fixture
def layout_test():
    with harness.Case(LayoutTest) as case:
        yield case


@pytest.mark.parametrize("width, height, mobile, canvas_width", VIEWPORTS,
                         ids=["%dx%d" % viewport[:2] for viewport in VIEWPORTS])
def test_the_viewport_fits_and_a_tap_on_a_orbits(layout_test, width, height, mobile, canvas_width):
    page = layout_test.open(device=browser.Browser.PHONE)
    page.first_frame()
    g = layout_test.geometry(page, width, height, mobile)
    layout_test.assert_layout(g)
    layout_test.assertAlmostEqual(canvas_width(g["canvas"][1]), g["canvas"][2], delta=1)
    if width > height:
        layout_test.assertGreaterEqual(g["canvas"][3], 0.7 * height, "the canvas leaves the height unused")
    (page.touch if mobile else page.click)(browser.control("a"))
    # A press and a release, 2 degrees each.
    layout_test.await_picture(page, page.view(eye=sm.orbit_eye(azimuth=49)), timeout=60)


class RealZoom:
    """For a Layout: the page in a browser's own 1280 x 800 window on an X server, zoomed
    in place as its user zooms it, a step of its menu at a time up to 400 %: at each, the
    layout's rules (beside the controls, the scene never narrower than their column; every
    control on the first screen, or the canvas at its least and the controls following
    it), and the scene never smaller than a control."""

    needs_display = True
    WINDOW = dict(width=1280, height=800, deviceScaleFactor=1, mobile=False)
    ZOOMS = ()  # the browser menu's zooms from 100 % to 400 %
    flags = ()

    ratio_follows = True  # devicePixelRatio is the zoom

    def zoomed_geometry(self, page):
        """Ctrl and + once, then the page's geometry once the browser has zoomed in and
        the page has been laid out again."""
        before = page.browser.evaluate("innerWidth")
        page.browser.zoom_in()
        return harness.wait_until(
            "the page zoomed in from %d px wide and laid out again" % before, lambda: page.browser.evaluate(GEOMETRY),
            lambda g: g["viewport"][0] < before and all(abs(a - b) < 0.5 for a, b in zip(g["canvas"], g["stage"])) and
            g["framebuffer"] == list(browser.framebuffer_for(*g["canvas"][2:], g["ratio"])), 20,
            describe=lambda g: "pixel ratio %g, viewport %s, canvas %s, framebuffer %s"
            % (g["ratio"], g["viewport"], g["canvas"], g["framebuffer"]))

    def test_every_zoom_of_the_menu_in_a_real_window(self):
        page = self.open(device=self.WINDOW, flags=self.flags)
        page.first_frame()
        g = page.browser.evaluate(GEOMETRY)
        window = g["viewport"]  # at 100 %, less the toolbars
        for zoom in self.ZOOMS:
            where = "at %d %%" % round(zoom * 100)
            if zoom > 1:
                g = self.zoomed_geometry(page)
            with self.subTest(zoom=zoom):
                # The browser's zoom: the viewport shrunk by the zoom its menu names, and
                # the pixel ratio that zoom.
                for shown, whole in zip(g["viewport"], window):
                    self.assertAlmostEqual(whole / zoom, shown, delta=max(1, 0.03 * shown), msg="the viewport " + where)
                if self.ratio_follows:
                    self.assertAlmostEqual(zoom, g["ratio"], delta=0.03 * zoom, msg="the pixel ratio " + where)
                self.assert_layout(g)
                # Stacked too, the scene takes more room than any control.
                self.assertGreater(g["canvas"][2] * g["canvas"][3], max(w * h for _, _, w, h in g["controls"]),
                                   "the scene is smaller than a control " + where)


class ChromiumWindowTest(RealZoom, Layout):
    engine = browser.WindowedChromium
    engines = ("chromium",)
    ZOOMS = (1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4)


class FirefoxWindowTest(RealZoom, Layout):
    engine = browser.WindowedFirefox
    engines = ("firefox",)
    # The steps of Firefox ESR's menu up to version 128 (version 153 has a step of 10 %
    # from 100 % to 200 %, and 220 %, 260 % and 280 %): those most of its users know.
    ZOOMS = (1, 1.1, 1.2, 1.33, 1.5, 1.7, 2, 2.4, 3, 4)
    flags = {"toolkit.zoomManager.zoomValues": ".3,.5,.67,.8,.9,1,1.1,1.2,1.33,1.5,1.7,2,2.4,3,4,5"}.items()

    # Firefox's own forced colours (its Colors dialog's "Always": its colours over the
    # page's), in its light colours and as a dark theme has them, whose highlight (the
    # system's focus colour, set through ui.highlight) is white, as the scene's ground is.
    THEMES = {"light": {}, "dark, white highlight": {"browser.display.background_color": "#000000",
                                                     "browser.display.foreground_color": "#ffffff",
                                                     "ui.highlight": "#ffffff"}}

    def test_the_focus_ring_in_forced_colours(self):
        for theme, colours in self.THEMES.items():
            with self.subTest(theme=theme):
                page = self.open(device=self.WINDOW, flags=dict(colours, **{"browser.display.document_color_use": 2}).items())
                page.first_frame()
                self.assertTrue(page.browser.evaluate("matchMedia('(forced-colors: active)').matches"),
                                "Firefox's forced colours are not on")
                self.assert_ring_seen(page)


class WebKitWindowTest(RealZoom, Layout):
    engine = browser.WindowedWebKit
    engines = ("webkit",)
    # MiniBrowser's steps, a fifth more each, to its largest zoom, 300 %; WebKit keeps the
    # pixel ratio at the screen's.
    ZOOMS = (1, 1.2, 1.44, 1.728, 2.0736, 2.48832, 2.985984)
    ratio_follows = False


def test_the_site_holds_only_what_the_build_puts_there():
    """A file an older build left in the site (a model since dropped, a folder of its own)
    is gone after the next build, and the site is the page's files and the program's."""
    site = os.path.abspath(harness.BINARY)
    left = [os.path.join(site, "models", "sphere.obj"), os.path.join(site, "old", "Kestrola.js")]
    for path in left:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("left by an older build\n")
    built = subprocess.run(["cmake", "--build", os.path.dirname(site), "--target", "web_site"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=600)
    assert built.returncode == 0, built.stdout
    found = sorted(os.path.relpath(os.path.join(folder, name), site)
                   for folder, _, names in os.walk(site) for name in names)
    page = ["index.html", "page.js", "page.css", "kestrola.png", "Kestrola.js", "Kestrola.wasm"]
    assert sorted(page + list(harness.ASSETS)) == found
    assert not os.path.exists(os.path.join(site, "old")), "an older build's folder is left"


# The site as the release builds it (the Closure Compiler and the minifiers) has a budget:
# the build gives it, in bytes as a web server sends them (gzip -9), only for that build.
if harness.OPTIONS is not None and harness.OPTIONS.download_budget:
    def test_the_download_stays_within_its_budget():
        sizes = {name: len(gzip.compress(data, 9)) for name, data in harness.files_below(harness.BINARY).items()}
        budget = int(harness.OPTIONS.download_budget)
        assert sum(sizes.values()) <= budget, "%d bytes gzipped, over the budget of %d: %s" % (
            sum(sizes.values()), budget, ", ".join("%s %d" % item for item in sorted(sizes.items())))


def policy(text):
    """A Content-Security-Policy as {directive: [sources]}."""
    parts = [part.split() for part in text.split(";") if part.strip()]
    return {part[0]: part[1:] for part in parts}


def page_policy(path):
    """The policy of the page's meta tag, however its attributes are written."""
    found = []

    class Metas(html.parser.HTMLParser):
        def handle_starttag(self, tag, attributes):
            attributes = dict(attributes)
            if tag == "meta" and attributes.get("http-equiv", "").lower() == "content-security-policy":
                found.append(attributes.get("content", ""))

    with open(path, encoding="utf-8") as f:
        Metas().feed(f.read())
    assert len(found) == 1, "%s has %d Content-Security-Policies, not one" % (path, len(found))
    return policy(found[0])


def test_the_policy_is_the_documented_one():
    """The page's policy, as written and as built, is the one docs/platforms.md gives, and
    that one lets nothing run or load but the page's own files."""
    with open(os.path.join(REPO, "docs", "platforms.md"), encoding="utf-8") as f:
        documented = re.search(r"Its policy, whole:\n\n    (.*)\n", f.read())
    assert documented, "docs/platforms.md gives no policy"
    wanted = policy(documented.group(1))
    for path in (os.path.join(REPO, "packaging", "web", "index.html"), os.path.join(harness.BINARY, "index.html")):
        assert wanted == page_policy(path), path
    assert wanted["default-src"] == ["'none'"]
    assert wanted["require-trusted-types-for"] == ["'script'"]
    widened = [(directive, source) for directive, sources in wanted.items() for source in sources
               if source in ("*", "'unsafe-eval'", "'unsafe-inline'", "data:", "blob:", "http:", "https:")]
    assert widened == [], "the policy lets in more than the page's own files"


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
