"""A Wayland compositor of a test's own: sway on its headless backend, drawing with pixman,
with no input devices, in a private runtime directory; and the real program as its
native client, seen through sway's IPC and grim, given keys by wl_keys."""

import json
import os
import shutil
import subprocess
import tempfile

import harness
import xserver

# Floating windows keep the size they ask for; no border or title bar, so that the
# window's rectangle is its picture.
CONFIG = """output * resolution 1920x1080 scale {scale}
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
for_window [title=".*"] floating enable
"""


class Sway:
    def __init__(self, scale=1):
        self.scale = scale
        self.runtime = None
        self.process = None
        self.display = None

    def __enter__(self):
        for tool in ("sway", "swaymsg", "grim"):
            if shutil.which(tool) is None:
                raise RuntimeError("%s is not installed: run scripts/test-wayland.sh" % tool)
        # Short: a socket's path in it has a 108-byte limit.
        self.runtime = tempfile.mkdtemp(prefix="kestrola-wl-")
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write(CONFIG.format(scale=self.scale))
        env = self.base_env(os.environ)
        env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        self.log = open(os.path.join(self.runtime, "sway.log"), "wb")
        self.process = subprocess.Popen(["sway", "-c", config], env=env, stdout=self.log, stderr=subprocess.STDOUT)

        def sockets():
            if self.process.poll() is not None:
                raise harness.Ended("sway ended with %s" % self.process.returncode)
            names = os.listdir(self.runtime)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (wayland[0], os.path.join(self.runtime, ipc[0])) if wayland and ipc else None

        self.display, self.ipc = harness.wait_until("sway's sockets", sockets, bool, 30)
        return self

    def base_env(self, base):
        env = dict(base)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE"):
            env.pop(name, None)
        env["XDG_RUNTIME_DIR"] = self.runtime
        return env

    def env(self, base=None):
        env = self.base_env(os.environ if base is None else base)
        env.update(WAYLAND_DISPLAY=self.display, SWAYSOCK=self.ipc)
        return env

    def msg(self, *args):
        return harness.run_tool(["swaymsg"] + list(args), self.env()).stdout.decode()

    def windows(self):
        """Every window in sway's tree, as the IPC describes it."""
        found, nodes = [], [json.loads(self.msg("-t", "get_tree"))]
        while nodes:
            node = nodes.pop()
            if node.get("type") in ("con", "floating_con") and (node.get("app_id") or node.get("name")) \
                    and not node.get("nodes"):
                found.append(node)
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def __exit__(self, *exc):
        xserver.end(self.process)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
        return False


class WaylandProgram(harness.Program):
    """The real binary as a native Wayland client of sway."""

    def __init__(self, sway, workdir, keys_tool, **kwargs):
        super().__init__(None, workdir, env=sway.env(kwargs.pop("env", None)), **kwargs)
        # The compositor's runtime directory, where its socket is; the harness's own
        # private one, made by Program, goes unused.
        self.env["XDG_RUNTIME_DIR"] = sway.runtime
        self.sway, self.keys_tool = sway, keys_tool

    def node(self, timeout=60):
        """The program's window in sway's tree (the one a process it started made); it must
        bear the title."""
        def find():
            shown = self.sway.windows()
            if not any(self.ours(w.get("pid")) for w in shown):
                self.check_running()
            return shown

        shown = harness.wait_until("the window of the program started (pid %d) in sway's tree" % self.process.pid,
                                   find, lambda shown: any(self.ours(w.get("pid")) for w in shown), timeout,
                                   describe=lambda shown: harness.describe_windows(
                                       [(w.get("id"), w.get("pid"), w.get("name")) for w in shown]))
        node = next(w for w in shown if self.ours(w.get("pid")))
        harness.check_title(node.get("id"), node.get("name"))
        return node

    def window(self, timeout=60):
        if self.window_id is None:
            self.window_id = self.node(timeout)["id"]
        return self.window_id

    def geometry(self):
        rect = self.node()["rect"]
        return rect["width"], rect["height"]

    def picture(self):
        rect = self.node()["rect"]
        png = harness.run_tool(["grim", "-g", "%d,%d %dx%d" % (rect["x"], rect["y"], rect["width"], rect["height"]),
                                "-"], self.env).stdout
        return harness.picture_from_png(png)

    def focus(self):
        self.sway.msg("[con_id=%d] focus" % self.window())

    def keys(self, *names, delay_ms=40):
        self.focus()
        harness.run_tool([self.keys_tool] + list(names), self.env, timeout=60)

    def close_window(self, timeout=60):
        """The compositor's close: xdg-toplevel's close event, which a mapped window
        always takes, so there is nothing to await before it (timeout is X11's)."""
        self.sway.msg("[con_id=%d] kill" % self.window())
