"""An X server of a test's own: Xvfb on a display number it picks itself."""

import os
import shutil
import subprocess
import tempfile


class Xvfb:
    """Starts Xvfb on a free display (it picks the number and tells it through a pipe).

    -noreset keeps the server up when its last client leaves; without it every
    following client waits for a server reset.
    """

    def __init__(self, width=2048, height=2048):
        self.size = "%dx%dx24" % (width, height)
        self.process = None
        self.display = None

    def __enter__(self):
        if shutil.which("Xvfb") is None:
            raise RuntimeError("Xvfb is not installed: run scripts/install-deps.sh --test")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def set_dpi(self, dpi):
        """Xft.dpi in the resource database, as GNOME and KDE set a desktop's scale on X11
        (96 is 100 %). It stays there for later clients, since -noreset keeps the server's
        resources when its last client leaves."""
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=b"Xft.dpi: %d\n" % dpi, env=self.env(), check=True,
                       timeout=20)

    def __exit__(self, *exc):
        end(self.process)
        return False


def end(process, grace=5):
    """Asks a server to end, and ends it if it has not within grace seconds."""
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def temporary_dir(prefix):
    return tempfile.TemporaryDirectory(prefix="kestrola_" + prefix + "_")
