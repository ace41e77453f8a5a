"""A site served on 127.0.0.1 and headless Chromium driven over its DevTools protocol:
a desktop's viewport or a phone's, real key, touch and mouse events, and screenshots
of the page."""

import base64
import functools
import http.server
import json
import math
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket  # Debian's python3-websocket

import harness
import scene_model as sm

# The framebuffer's long side stops here, however dense the screen.
FRAMEBUFFER_LONG_SIDE = 2048


def framebuffer_for(width, height, ratio):
    """The framebuffer a canvas shown at width x height CSS pixels must have at the pixel
    ratio: its shown size in device pixels, rounded, the long side capped."""
    ratio = min(ratio, FRAMEBUFFER_LONG_SIDE / max(width, height))
    return math.floor(width * ratio + 0.5), math.floor(height * ratio + 0.5)

# key, code, DOM key code (windowsVirtualKeyCode, which GLFW in the browser reads) and the
# text a keyboard's key-down brings: without it Chromium types nothing, so Space could not
# scroll and a button could not be pressed.
KEYS = {"space": (" ", "Space", 32, " "), "Escape": ("Escape", "Escape", 27, ""),
        "Return": ("Enter", "Enter", 13, "\r")}
for letter in "abcdefghijklmnopqrstuvwxyz":
    KEYS[letter] = (letter, "Key" + letter.upper(), ord(letter.upper()), letter)


class Server:
    """The folder over HTTP on a free port of 127.0.0.1 only."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


def chromium_binary():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        if shutil.which(name):
            return shutil.which(name)
    raise AssertionError("chromium is not installed: run scripts/install-deps.sh --web")


class Browser:
    """Headless Chromium with WebGL 2 on SwiftShader, and one page driven over the protocol."""

    # A phone held upright: CSS pixels, pixel ratio 3, touch.
    PHONE = dict(width=390, height=844, deviceScaleFactor=3, mobile=True,
                 screenOrientation=dict(type="portraitPrimary", angle=0))
    # Desktop windows, where the canvas takes the height with the controls beside it: a
    # common one, and a short one.
    DESKTOP = dict(width=1024, height=768, deviceScaleFactor=1, mobile=False)
    WIDE = dict(width=1280, height=600, deviceScaleFactor=1, mobile=False)
    PHONE_SIDEWAYS = dict(PHONE, width=844, height=390, screenOrientation=dict(type="landscapePrimary", angle=90))

    def __init__(self, device=None, flags=()):
        self.device = device or self.DESKTOP
        self.flags = list(flags)
        self.profile = tempfile.mkdtemp(prefix="kestrola-chromium-")
        self.process = None
        self.socket = None
        self.next_id = 0
        self.events = []

    def __enter__(self):
        self.process = subprocess.Popen(
            [chromium_binary(), "--headless=new", "--no-sandbox", "--use-angle=swiftshader",
             "--enable-unsafe-swiftshader", "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-background-networking", "--disable-component-update", "--mute-audio",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             "--user-data-dir=" + self.profile, "--window-size=640,480"] + self.flags + ["about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended with %s" % self.process.returncode)
            with open(port_file) as f:
                return int(f.readline())

        number = harness.wait_until("chromium's DevTools port", lambda: self.probe(port), bool, 60)
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % number, timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.emulate(self.device)
        # The page is taller than the canvas; its scroll bar would cover the canvas's edge.
        self.call("Emulation.setScrollbarsHidden", hidden=True)
        return self

    def emulate(self, device):
        """The page's viewport, pixel ratio and input as on device, without a reload: a
        phone turned, say."""
        self.device = device
        self.call("Emulation.setDeviceMetricsOverride", **device)
        self.call("Emulation.setTouchEmulationEnabled", enabled=device["mobile"], maxTouchPoints=5)

    def troubles(self):
        """The exceptions no script caught and the dialogs opened, so far."""
        return [event for event in self.events
                if event.get("method") in ("Runtime.exceptionThrown", "Page.javascriptDialogOpening")]

    @staticmethod
    def probe(read):
        try:
            return read()
        except (OSError, ValueError):
            return None

    def __exit__(self, *exc):
        if self.socket:
            self.socket.close()
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise AssertionError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")


def control(name):
    """The page's control for the key named as in KEYS."""
    return '#controls button[data-key="%d"]' % KEYS[name][2]


# The program asks for the browser's next frame (requestAnimationFrame) as soon as it has
# drawn one, in the same task, before the browser shows it: the drawing buffer then holds
# the whole frame. When a picture is wanted, it is read there and kept as a PNG.
FRAME_GRABBER = """(function () {
  var ask = window.requestAnimationFrame;
  window.kestrolaFrames = { wanted: false, png: null };
  window.requestAnimationFrame = function (callback) {
    var canvas = window.Module && Module.canvas;
    if (kestrolaFrames.wanted && canvas) {
      kestrolaFrames.wanted = false;
      var gl = canvas.getContext('webgl2'), width = canvas.width, height = canvas.height;
      var pixels = new Uint8Array(width * height * 4), rows = new Uint8ClampedArray(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      for (var y = 0; y < height; y++)  // bottom row first in GL, top first in a picture
        rows.set(pixels.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
      var copy = document.createElement('canvas');
      copy.width = width;
      copy.height = height;
      copy.getContext('2d').putImageData(new ImageData(rows, width, height), 0, 0);
      kestrolaFrames.png = copy.toDataURL('image/png');
    }
    return ask.call(window, callback);
  };
})();"""


class Touched:
    """The page on a phone, where a key is pressed by a touch on its control."""

    def __init__(self, page):
        self.page = page

    def keys(self, *names):
        for name in names:
            self.page.touch(control(name))

    def __getattr__(self, name):
        return getattr(self.page, name)


class Page(harness.Pictured):
    """The Kestrola page at url in the browser: its pictures, keys and text."""

    def __init__(self, browser, url):
        self.browser = browser
        self.url = url

    def open(self, before=None):
        """The page, loaded; before, a script run in it ahead of the page's own."""
        self.browser.call("Page.addScriptToEvaluateOnNewDocument", source=FRAME_GRABBER)
        if before:
            self.browser.call("Page.addScriptToEvaluateOnNewDocument", source=before)
        self.browser.call("Page.navigate", url=self.url)
        return self

    def rect(self, selector, in_view=False):
        """Where an element is, in CSS pixels: x, y, width, height on the page, or in the
        viewport (where input events are given) once it has been scrolled into view."""
        element = "document.querySelector(%s)" % json.dumps(selector)
        if in_view:
            self.browser.evaluate("%s.scrollIntoView({block: 'nearest'})" % element)
        x, y, width, height, scroll_x, scroll_y = self.browser.evaluate(
            "(function (r) { return [r.left, r.top, r.width, r.height, scrollX, scrollY]; })"
            "(%s.getBoundingClientRect())" % element)
        return (x, y, width, height) if in_view else (x + scroll_x, y + scroll_y, width, height)

    def picture(self, timeout=30):
        """The framebuffer as the program drew it, read right after its next frame (see
        FRAME_GRABBER): its own pixels, whatever size the page shows it at."""
        self.browser.evaluate("kestrolaFrames.png = null; kestrolaFrames.wanted = true")

        def grabbed():
            self.check_running()
            return self.browser.evaluate("kestrolaFrames.png")

        url = harness.wait_until("a frame's pixels", grabbed, bool, timeout, interval=0.02,
                                 describe=lambda _: "no frame")
        return harness.picture_from_png(base64.b64decode(url.split(",", 1)[1]))

    def screenshot(self, selector):
        """What the page shows of the element, in CSS pixels."""
        x, y, width, height = self.rect(selector)
        png = base64.b64decode(self.browser.call("Page.captureScreenshot", format="png", clip=dict(
            x=x, y=y, width=width, height=height, scale=1 / self.browser.evaluate("devicePixelRatio")))["data"])
        return harness.picture_from_png(png)

    def centre(self, selector):
        x, y, width, height = self.rect(selector, in_view=True)
        return x + width / 2, y + height / 2

    def touch(self, selector, hold=0.0):
        """A finger on the element's middle, held for hold seconds, then lifted."""
        x, y = self.centre(selector)
        self.browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[dict(x=x, y=y)])
        time.sleep(hold if hold else 0.05)
        self.browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def drag(self, start, moves, steps=10):
        """Fingers put down at the points start, moved step by step by moves (one (dx, dy)
        each), then lifted: a pan with one, a pinch with two."""
        points = [dict(x=x, y=y, id=i) for i, (x, y) in enumerate(start)]
        self.browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=points)
        for step in range(1, steps + 1):
            moved = [dict(x=x + dx * step / steps, y=y + dy * step / steps, id=i)
                     for i, ((x, y), (dx, dy)) in enumerate(zip(start, moves))]
            self.browser.call("Input.dispatchTouchEvent", type="touchMove", touchPoints=moved)
            time.sleep(0.016)
        self.browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def click(self, selector):
        """The mouse moved onto the element's middle, its left button pressed and let go."""
        x, y = self.centre(selector)
        self.browser.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
            time.sleep(0.05)

    def shown(self, selector):
        """Whether the element takes room on the page: neither it nor a parent is hidden."""
        return self.browser.evaluate("document.querySelector(%s).getClientRects().length > 0" % json.dumps(selector))

    def ended(self):
        return self.browser.evaluate("getComputedStyle(document.getElementById('ended')).display !== 'none'")

    def wait(self, timeout=30):
        """The exit status the page reports once the program has ended."""
        harness.wait_until("the page to say the program has ended", self.ended, bool, timeout)
        found = re.search(r"exit code (-?[0-9]+)", self.text("ended-text"))
        if not found:
            raise AssertionError("the program stopped without an exit code: %s" % self.text("ended-text"))
        return int(found.group(1))

    def stderr(self):
        """What the page's console shows (standard output and error both)."""
        return self.text("console")

    def check_running(self):
        if self.ended():
            raise harness.Ended("the program has ended: %s" % self.text("ended-text"))

    def framebuffer(self):
        return tuple(self.browser.evaluate("[Module.canvas.width, Module.canvas.height]"))

    def shown_framebuffer(self):
        """The framebuffer, and the one the canvas's shown size and the pixel ratio ask for."""
        width, height, ratio = self.browser.evaluate(
            "(function (r) { return [r.width, r.height, devicePixelRatio]; })(Module.canvas.getBoundingClientRect())")
        return self.framebuffer(), framebuffer_for(width, height, ratio)

    def await_framebuffer(self, timeout=20):
        """The framebuffer, once it is the canvas's shown size in device pixels."""
        return harness.wait_until("the framebuffer to take the canvas's shown size", self.shown_framebuffer,
                                  lambda sizes: sizes[0] == sizes[1], timeout)[0]

    def view(self, **kwargs):
        """The model's view at the framebuffer's present size."""
        return sm.View(*self.framebuffer(), **kwargs)

    def first_frame(self, timeout=120):
        """The first frame at the framebuffer's size for the page."""
        harness.wait_until("the program's window", lambda: self.browser.evaluate(
            "typeof Module === 'object' && !!Module.framebufferFitted"), bool, timeout)
        self.await_framebuffer()
        return self.steady_picture(timeout, what="the first frame")

    def text(self, element_id):
        return self.browser.evaluate("document.getElementById(%s).textContent" % json.dumps(element_id))

    def keys(self, *names, delay_ms=40):
        """A keyDown and a keyUp for each, as a US keyboard gives them."""
        for name in names:
            self.press(*KEYS[name], delay_ms=delay_ms)

    def press(self, key, code, number, text, delay_ms=40):
        """A keyDown and a keyUp of the key at code (its place) that types key and has the
        DOM key code number: one key of any layout."""
        for kind in ("keyDown", "keyUp"):
            typed = {"text": text, "unmodifiedText": text} if kind == "keyDown" and text else {}
            self.browser.call("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                              windowsVirtualKeyCode=number, nativeVirtualKeyCode=number, **typed)
            time.sleep(delay_ms / 1000.0)
