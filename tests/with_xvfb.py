#!/usr/bin/env python3
"""Runs a command with DISPLAY set to an X server of its own: with_xvfb.py CMD [ARGS...]"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import Xvfb  # noqa: E402

if __name__ == "__main__":
    # Stopped, the server still ends with it: the with block's exit runs.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))
    with Xvfb() as server:
        sys.exit(subprocess.run(sys.argv[1:], env=server.env()).returncode)
