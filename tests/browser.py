"""A site served on 127.0.0.1 and a browser that drives one page of it, in each of three
engines: headless Chromium over its DevTools protocol (a desktop's viewport or a phone's,
real key, touch and mouse events, screenshots of the page); Firefox ESR, headless, over
its own WebDriver BiDi; and WebKitGTK's MiniBrowser through WebKitWebDriver (W3C
WebDriver), each with real key and mouse events. Each has the same small interface that
Page uses: navigate, preload, evaluate, key, mouse_click, emulate and troubles. Each
also comes in a window of its own on the test's X server (WindowedChromium,
WindowedFirefox, WindowedWebKit), zoomed by the keys its user zooms it with."""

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
        "Return": ("Enter", "Enter", 13, "\r"), "Tab": ("Tab", "Tab", 9, ""), "Shift": ("Shift", "ShiftLeft", 16, "")}
for letter in "abcdefghijklmnopqrstuvwxyz":
    KEYS[letter] = (letter, "Key" + letter.upper(), ord(letter.upper()), letter)
# The same keys as WebDriver names them: a character, or a code point of its own.
WEBDRIVER_KEYS = {"Escape": "\ue00c", "Enter": "\ue007", "Tab": "\ue004", "Shift": "\ue008"}
SHIFT = 8  # the DevTools protocol's modifier bit


class Server:
    """The folder over HTTP on a free port of 127.0.0.1 only, as static hosts often serve:
    a page revalidated on each visit, and every other file kept by browsers for an hour."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

            def end_headers(self):
                page = self.path.split("?")[0].endswith(("/", ".html"))
                self.send_header("Cache-Control", "no-cache" if page else "max-age=3600")
                super().end_headers()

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


def binary(names, what):
    for name in names:
        if shutil.which(name):
            return shutil.which(name)
    raise AssertionError("%s is not installed: run scripts/install-deps.sh --web" % what)


def chromium_binary():
    return binary(("chromium", "chromium-browser", "google-chrome"), "chromium")


def without_display():
    """The environment with no display named: a DISPLAY left from an ended X session
    would make headless Chromium's graphics fail."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


class OverWebSocket:
    """A browser process driven by commands over one web socket: each command, then its
    answer (failure(answer) says what went wrong, if anything), with the events that came
    before the answer kept in events; socket, process and profile are ended with it."""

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
                failure = self.failure(message)
                if failure:
                    raise AssertionError("%s: %s" % (method, failure))
                return message.get("result", {})
            self.events.append(message)


class Browser(OverWebSocket):
    """Headless Chromium with WebGL 2 on SwiftShader, and one page driven over the protocol."""

    name = "chromium"
    touch = True  # touch events can be given
    # Its window counts as the active one, so the focused element matches :focus. Headless
    # Firefox has no window to make active, nor has MiniBrowser on a bare X server with no
    # window manager: there the focus moves, but no style of focus applies.
    active_window = True

    # A phone held upright: CSS pixels, pixel ratio 3, touch.
    PHONE = dict(width=390, height=844, deviceScaleFactor=3, mobile=True,
                 screenOrientation=dict(type="portraitPrimary", angle=0))
    # Desktop windows, where the canvas takes the height with the controls beside it: a
    # common one, and a short one.
    DESKTOP = dict(width=1024, height=768, deviceScaleFactor=1, mobile=False)
    WIDE = dict(width=1280, height=600, deviceScaleFactor=1, mobile=False)
    PHONE_SIDEWAYS = dict(PHONE, width=844, height=390, screenOrientation=dict(type="landscapePrimary", angle=90))

    def __init__(self, device=None, flags=(), display=None):
        self.device = device or self.DESKTOP
        self.flags = list(flags)
        self.display = display
        self.profile = tempfile.mkdtemp(prefix="kestrola-chromium-")
        self.process = None
        self.socket = None
        self.next_id = 0
        self.events = []

    def __enter__(self):
        self.process = subprocess.Popen(
            [chromium_binary()] + self.HEADLESS + ["--no-sandbox", "--use-angle=swiftshader",
             "--enable-unsafe-swiftshader", "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-background-networking", "--disable-component-update", "--mute-audio",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             "--user-data-dir=" + self.profile, "--window-size=640,480"] + self.flags + ["about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.environment())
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
        self.call("Network.enable")
        self.emulate(self.device)
        return self

    HEADLESS = ["--headless=new"]

    def environment(self):
        return without_display()

    def emulate(self, device):
        """The page's viewport, pixel ratio and input as on device, without a reload: a
        phone turned, say."""
        self.device = device
        self.call("Emulation.setDeviceMetricsOverride", **device)
        self.call("Emulation.setTouchEmulationEnabled", enabled=device["mobile"], maxTouchPoints=5)
        # The page is taller than the canvas; its scroll bar would cover the canvas's edge.
        self.call("Emulation.setScrollbarsHidden", hidden=True)

    def troubles(self):
        """The exceptions and rejections no script caught, the dialogs opened and the
        requests that failed, so far."""
        self.evaluate("0")  # what has come meanwhile
        return self.evaluate("window.kestrolaViolations || []") + [event for event in self.events
                if event.get("method") in ("Runtime.exceptionThrown", "Page.javascriptDialogOpening",
                                           "Network.loadingFailed")
                or (event.get("method") == "Network.responseReceived" and event["params"]["response"]["status"] >= 400)]

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def preload(self, source):
        """A script run in every document the page loads, before the document's own."""
        self.call("Page.addScriptToEvaluateOnNewDocument", source=source)

    def key(self, kind, key, code, number, text, modifiers=0):
        """A key's press ("down") or release ("up")."""
        typed = {"text": text, "unmodifiedText": text} if kind == "down" and text else {}
        self.call("Input.dispatchKeyEvent", type="keyDown" if kind == "down" else "keyUp", key=key, code=code,
                  windowsVirtualKeyCode=number, nativeVirtualKeyCode=number, modifiers=modifiers, **typed)

    def mouse_click(self, x, y):
        self.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
            time.sleep(0.05)

    def screenshot(self, x, y, width, height):
        """A PNG of the page's rectangle, in CSS pixels, one pixel each."""
        return base64.b64decode(self.call("Page.captureScreenshot", format="png", clip=dict(
            x=x, y=y, width=width, height=height, scale=1 / self.evaluate("devicePixelRatio")))["data"])

    @staticmethod
    def probe(read):
        try:
            return read()
        except (OSError, ValueError):
            return None

    @staticmethod
    def failure(answer):
        return answer.get("error")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")


class WebDriverKeys:
    """Keys and the mouse as W3C WebDriver's actions give them, in Firefox and WebKit."""

    def key(self, kind, key, code, number, text, modifiers=0):
        value = WEBDRIVER_KEYS.get(key, key)
        self.actions([{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown" if kind == "down" else "keyUp", "value": value}]}])

    def mouse_click(self, x, y):
        self.actions([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
            {"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
            {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 50},
            {"type": "pointerUp", "button": 0}]}])


class Firefox(OverWebSocket, WebDriverKeys):
    """Firefox ESR, headless on an X server of the test's own (its WebGL 2 needs one, and
    gets it from Mesa's llvmpipe), driven over WebDriver BiDi."""

    name = "firefox"
    touch = False
    active_window = False

    def __init__(self, device=None, flags=(), display=None):
        self.device = device or Browser.DESKTOP
        self.prefs = dict(flags)  # preferences, such as webgl.disabled
        self.display = display
        self.profile = tempfile.mkdtemp(prefix="kestrola-firefox-")
        self.process = None
        self.socket = None
        self.next_id = 0
        self.events = []
        self.context = None

    def __enter__(self):
        prefs = dict({"browser.shell.checkDefaultBrowser": False, "datareporting.policy.dataSubmissionEnabled": False,
                      "toolkit.telemetry.reportingpolicy.firstRun": False, "app.update.disabledForTesting": True,
                      "browser.startup.homepage_override.mstone": "ignore"}, **self.prefs)
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        env = dict(os.environ, DISPLAY=self.display, MOZ_CRASHREPORTER_DISABLE="1")
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(
            [binary(("firefox-esr", "firefox"), "firefox-esr")] + self.HEADLESS + ["--no-remote", "--profile", self.profile,
             "--remote-debugging-port", "0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        url = harness.wait_until("Firefox's WebDriver BiDi address", self.bidi_address, bool, 60)
        self.socket = websocket.create_connection(url + "/session", timeout=60, suppress_origin=True)
        self.call("session.new", capabilities={"alwaysMatch": {"unhandledPromptBehavior": "ignore"}})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
        self.call("session.subscribe", events=["log.entryAdded", "network.responseCompleted", "network.fetchError",
                                               "browsingContext.userPromptOpened"])
        self.emulate(self.device)
        return self

    HEADLESS = ["--headless"]

    def bidi_address(self):
        if self.process.poll() is not None:
            raise harness.Ended("firefox ended with %s" % self.process.returncode)
        found = re.search(rb"WebDriver BiDi listening on (ws://\S+)", self.process.stderr.readline())
        if found:
            # The rest of its output is not read: a thread drains it, so that it never blocks.
            threading.Thread(target=self.process.stderr.read, daemon=True).start()
            return found.group(1).decode()
        return None

    @staticmethod
    def failure(answer):
        return answer.get("type") == "error" and "%s: %s" % (answer.get("error"), answer.get("message"))

    def emulate(self, device):
        self.device = device
        self.call("browsingContext.setViewport", context=self.context,
                  viewport=dict(width=device["width"], height=device["height"]),
                  devicePixelRatio=device.get("deviceScaleFactor", 1))

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def screenshot(self, x, y, width, height):
        """A PNG of the page's rectangle, in CSS pixels, one pixel each at a pixel ratio of 1."""
        return base64.b64decode(self.call("browsingContext.captureScreenshot", context=self.context, origin="document",
                                          clip=dict(type="box", x=x, y=y, width=width, height=height))["data"])

    def preload(self, source):
        self.call("script.addPreloadScript", functionDeclaration="() => { %s }" % source)

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=expression, target=dict(context=self.context),
                           awaitPromise=False, resultOwnership="none",
                           serializationOptions=dict(maxObjectDepth=4))
        if result.get("type") == "exception":
            raise AssertionError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return self.value(result["result"])

    @classmethod
    def value(cls, remote):
        """A BiDi remote value as Python's."""
        kind, value = remote["type"], remote.get("value")
        if kind == "array":
            return [cls.value(item) for item in value]
        if kind == "object":
            return {key if isinstance(key, str) else cls.value(key): cls.value(item) for key, item in value}
        if kind == "number" and isinstance(value, str):
            return {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"), "-Infinity": float("-inf")}[value]
        return None if kind in ("undefined", "null") else value

    def actions(self, actions):
        self.call("input.performActions", context=self.context, actions=actions)

    def troubles(self):
        """Errors the page logged (uncaught exceptions and rejections), failed requests
        and dialogs, so far."""
        return self.evaluate("window.kestrolaViolations || []") + [event for event in self.events
                if (event.get("method") == "log.entryAdded" and event["params"].get("level") == "error")
                or event.get("method") in ("network.fetchError", "browsingContext.userPromptOpened")
                or (event.get("method") == "network.responseCompleted"
                    and event["params"]["response"]["status"] >= 400)]


class OnItsWindow:
    """A browser with its own window on the test's X server, headed, as a desktop's user
    has it. There is no window manager: xdotool sizes the window (its outer size, the
    device's width and height; the viewport is what the toolbars leave) and a click makes
    it the active one, so that the focus shows. zoom_in is the user's own zoom: Ctrl and +
    pressed on the X server's keyboard, the keys of the browser's menu, which
    devicePixelRatio follows (but in WebKit); not an emulated pixel ratio."""

    active_window = True
    HEADLESS = []

    def environment(self):
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def xdotool(self, *args):
        done = subprocess.run(["xdotool"] + list(args), env=self.environment(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, universal_newlines=True, timeout=30)
        if done.returncode != 0:
            raise AssertionError("xdotool %s: %s" % (" ".join(args), done.stderr.strip() or done.returncode))
        return done.stdout.split()

    def window(self):
        """The browser's window: the last of its process's that is mapped."""
        return harness.wait_until("%s's window on %s" % (self.name, self.display), lambda: self.xdotool(
            "search", "--onlyvisible", *self.windows()), bool, 60)[-1]

    def windows(self):
        return ["--pid", str(self.process.pid)]

    def __enter__(self):
        super().__enter__()
        try:
            # A click on the blank page makes the window the active one, as a window
            # manager would: the X server's input focus alone does not.
            window = self.window()
            self.xdotool("windowfocus", "--sync", window)
            self.xdotool("mousemove", "--window", window, str(self.device["width"] // 2),
                         str(self.device["height"] // 2), "click", "1")
            harness.wait_until("%s's window to be the active one" % self.name,
                               lambda: self.evaluate("document.hasFocus()"), bool, 10)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def emulate(self, device):
        self.device = device
        self.xdotool("windowsize", "--sync", self.window(), str(device["width"]), str(device["height"]))

    def zoom_in(self):
        self.xdotool("key", "--clearmodifiers", "ctrl+plus")


class WindowedChromium(OnItsWindow, Browser):
    """Chromium in a window of its own, driven over its DevTools protocol as headless."""


class WindowedFirefox(OnItsWindow, Firefox):
    """Firefox ESR in a window of its own, driven over WebDriver BiDi as headless."""


class WebKit(WebDriverKeys):
    """WebKitGTK's MiniBrowser on an X server of the test's own, driven by WebKitWebDriver
    over W3C WebDriver. Its driver has no scripts run ahead of a page's own and no log: a
    collector of uncaught errors is put in once the page has loaded."""

    name = "webkit"
    touch = False
    active_window = False
    MINIBROWSER = ("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
                   "/usr/libexec/webkit2gtk-4.1/MiniBrowser")

    def __init__(self, device=None, flags=(), display=None):
        self.device = device or Browser.DESKTOP
        self.flags = list(flags)  # MiniBrowser's options, such as --enable-webgl=false
        self.display = display
        self.process = None
        self.base = None
        self.preloads = []

    def __enter__(self):
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("WAYLAND_DISPLAY", None)
        # On port 0 the driver takes a free port itself; the kernel says which.
        self.process = subprocess.Popen([binary(("WebKitWebDriver",), "webkit2gtk-driver"), "--port=0"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)

        def port():
            if self.process.poll() is not None:
                raise harness.Ended("WebKitWebDriver ended with %s" % self.process.returncode)
            return harness.listening_ports(self.process.pid)

        server = "http://127.0.0.1:%d" % harness.wait_until("WebKitWebDriver's port", port, bool, 60)[0]
        harness.wait_until("WebKitWebDriver", lambda: Browser.probe(lambda: self.request("GET", server + "/status")),
                           bool, 60)
        minibrowser = next((path for path in self.MINIBROWSER if os.path.exists(path)), None)
        if minibrowser is None:
            raise AssertionError("MiniBrowser is not installed: run scripts/install-deps.sh --web")
        session = self.request("POST", server + "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": minibrowser, "args": ["--automation"] + self.flags}}}})
        self.base = server + "/session/" + session["sessionId"]
        self.emulate(self.device)
        return self

    def request(self, method, url, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError("%s %s: %s" % (method, url, error.read()[:500]))

    def __exit__(self, *exc):
        if self.base:
            Browser.probe(lambda: self.request("DELETE", self.base))
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def emulate(self, device):
        """The viewport's size: the window is made larger by what its frame takes. The
        pixel ratio is the display's, 1."""
        self.device = device
        self.request("POST", self.base + "/window/rect", {"width": device["width"], "height": device["height"]})
        inner = self.evaluate("[innerWidth, innerHeight]")
        self.request("POST", self.base + "/window/rect", {"width": 2 * device["width"] - inner[0],
                                                          "height": 2 * device["height"] - inner[1]})

    def navigate(self, url):
        self.request("POST", self.base + "/url", {"url": url})
        for source in self.preloads:
            self.evaluate(source)

    def preload(self, source):
        """Run once the page has loaded, not before its own scripts: the driver has no way in
        ahead of them."""
        self.preloads.append(source)

    def evaluate(self, expression):
        # As the script's own body, not through eval, which the page's policy refuses.
        return self.request("POST", self.base + "/execute/sync", {"script": returning(expression), "args": []})

    def actions(self, actions):
        self.request("POST", self.base + "/actions", {"actions": actions})

    def troubles(self):
        """The errors and rejections nothing caught since the page loaded."""
        return self.evaluate("(window.kestrolaTroubles || []).concat(window.kestrolaViolations || [])")


class WindowedWebKit(OnItsWindow, WebKit):
    """MiniBrowser's window, as WebKitWebDriver always shows it, made the active one."""

    def windows(self):
        # Started by the driver: the only MiniBrowser on the test's X server.
        return ["--class", "MiniBrowser"]


def returning(expression):
    """A function body that returns what expression's last statement gives, as eval would:
    "return " put before the last statement at the top level. Strings, template literals,
    comments, regular expressions and brackets are stepped over."""
    depth, i, last, n = 0, 0, 0, len(expression)
    previous = ""  # the last character that was not a space, for telling a regex from a division
    while i < n:
        c = expression[i]
        if c in "'\"`":
            i += 1
            while i < n and expression[i] != c:
                i += 2 if expression[i] == "\\" else 1
        elif expression.startswith("//", i):
            i = expression.find("\n", i)
            i = n if i < 0 else i
            continue
        elif expression.startswith("/*", i):
            i = expression.find("*/", i + 2) + 1
            i = n if i <= 0 else i
        elif c == "/" and (not previous or previous in "(,=:[!&|?{};+-*%<>~^"):
            i += 1
            in_class = False
            while i < n and (expression[i] != "/" or in_class):
                if expression[i] == "\\":
                    i += 1
                elif expression[i] == "[":
                    in_class = True
                elif expression[i] == "]":
                    in_class = False
                i += 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == ";" and depth == 0 and expression[i + 1:].strip():
            last = i + 1
        if not c.isspace():
            previous = c
        i += 1
    return expression[:last] + " return " + expression[last:]


# What the page's Content-Security-Policy refused, in every engine (the drivers' own
# scripts are not held to it). In WebKit it is collected from the load on, not before.
VIOLATION_COLLECTOR = """window.kestrolaViolations = [];
document.addEventListener('securitypolicyviolation', function (event) {
  kestrolaViolations.push('refused by ' + event.violatedDirective + ': ' + (event.blockedURI || event.sample)); });"""

# What WebKit's driver cannot see for itself: uncaught errors and rejections.
TROUBLE_COLLECTOR = """window.kestrolaTroubles = [];
addEventListener('error', function (event) { kestrolaTroubles.push(String(event.message)); });
addEventListener('unhandledrejection', function (event) { kestrolaTroubles.push(String(event.reason)); });"""

ENGINES = {engine.name: engine for engine in (Browser, Firefox, WebKit)}


def control(name):
    """The page's control for the key named as in KEYS."""
    return control_sending(KEYS[name][2])


def control_sending(key_code):
    """The page's control for the key of that DOM key code."""
    return '#controls button[data-key="%d"]' % key_code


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
        if isinstance(self.browser, WebKit):
            self.browser.preload(TROUBLE_COLLECTOR)
        self.browser.preload(VIOLATION_COLLECTOR)
        self.browser.preload(FRAME_GRABBER)
        if before:
            self.browser.preload(before)
        self.browser.navigate(self.url)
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
        return harness.picture_from_png(self.browser.screenshot(*self.rect(selector)))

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
        self.browser.mouse_click(*self.centre(selector))

    def shown(self, selector):
        """Whether the element takes room on the page: neither it nor a parent is hidden, nor
        is it in a closed fold."""
        return self.browser.evaluate("(function (e) { return e.getClientRects().length > 0 &&"
                                     " (!e.checkVisibility || e.checkVisibility()); })(document.querySelector(%s))"
                                     % json.dumps(selector))

    def ended(self):
        """Whether the page has shown its end panel (set by its script: before the page's
        style sheet has come, every panel would count as shown)."""
        return self.browser.evaluate("(function (e) { return !!e && e.style.display === 'flex' &&"
                                     " getComputedStyle(e).display !== 'none'; })(document.getElementById('ended'))")

    def wait(self, timeout=30):
        """The exit status the page reports once the program has ended."""
        harness.wait_until("the page to say the program has ended", self.ended, bool, timeout)
        text = self.text("ended-text")
        if text.startswith("Kestrola has ended. "):
            return 0
        found = re.search(r"\(exit status (-?[0-9]+)\)", text)
        if not found:
            raise AssertionError("the program stopped without saying how: %s" % text)
        return int(found.group(1))

    def after(self, seconds, frames=2, timeout=60):
        """Returns once the page's own clock has passed seconds and then frames more frames
        were drawn: any timer the page set to fire sooner (a held key's repeat) and any
        scroll a gesture brings have had their time, however slow the machine."""
        token = "%d" % (time.monotonic() * 1e6)
        self.browser.evaluate("(function (token, frames) { setTimeout(function next() {"
                              " if (frames-- > 0) return requestAnimationFrame(next); window.kestrolaAfter = token;"
                              " }, %d); })(%s, %d), true" % (seconds * 1000, json.dumps(token), frames))
        harness.wait_until("the page's clock to pass %.1f s" % seconds,
                           lambda: self.browser.evaluate("window.kestrolaAfter || ''"), lambda t: t == token, timeout)

    def console(self):
        """The lines the page's console holds (standard output and error both), folded or not."""
        return self.browser.evaluate("[].map.call(document.getElementById('console').children,"
                                     " function (line) { return line.textContent; })")

    def stderr(self):
        return "\n".join(self.console())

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
            "typeof Module === 'object' && !!Module.framebufferSize"), bool, timeout,
            describe=lambda _: self.program_state())
        self.await_framebuffer()
        return self.steady_picture(timeout, what="the first frame")

    def program_state(self):
        """What the page shows of the program (its console, how it ended) and what went
        wrong in it: what a wait for the program tells when it ends."""
        return "the console %r, the end %r; troubles: %s" % (
            self.console(), self.text("ended-text"), self.browser.troubles() or "none")

    def text(self, element_id):
        return self.browser.evaluate("document.getElementById(%s).textContent" % json.dumps(element_id))

    def keys(self, *names, delay_ms=40):
        """A keyDown and a keyUp for each, as a US keyboard gives them."""
        for name in names:
            self.press(*KEYS[name], delay_ms=delay_ms)

    def press(self, key, code, number, text, delay_ms=40):
        """A keyDown and a keyUp of the key at code (its place) that types key and has the
        DOM key code number: one key of any layout."""
        for kind in ("down", "up"):
            self.browser.key(kind, key, code, number, text)
            time.sleep(delay_ms / 1000.0)

    def shift_tab(self):
        """Shift+Tab: the focus back to the element before."""
        self.browser.key("down", *KEYS["Shift"], modifiers=SHIFT)
        self.browser.key("down", *KEYS["Tab"], modifiers=SHIFT)
        self.browser.key("up", *KEYS["Tab"], modifiers=SHIFT)
        self.browser.key("up", *KEYS["Shift"])

    def focused(self):
        """The focused element's id, or its control's key code."""
        return self.browser.evaluate("(function (e) { return e.dataset.key ? Number(e.dataset.key) : e.id; })"
                                     "(document.activeElement)")
