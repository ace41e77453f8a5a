#!/usr/bin/env python3
"""Runs a command with DISPLAY set to an X server of its own: with_xvfb.py CMD [ARGS...]"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import Xvfb  # noqa: E402

if __name__ == "__main__":
    with Xvfb() as server:
        sys.exit(subprocess.run(sys.argv[1:], env=server.env()).returncode)
