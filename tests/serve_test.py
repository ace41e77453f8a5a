#!/usr/bin/env python3
"""scripts/web.sh as the README gives it, started for real on a port the server picks:
its / is the page, and nothing outside the site is served.
    serve_test.py --build-dir WEB_BUILD"""

import os
import re
import signal
import socket
import subprocess
import sys
import unittest
import urllib.error
import urllib.request

import harness

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=30) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, b""


class ServeTest(unittest.TestCase):
    def serve(self, **env):
        """scripts/web.sh started with env's variables (and no HOST of the caller's); a
        function that waits for its output line that pattern matches, and returns the match."""
        build = os.path.abspath(harness.OPTIONS.build_dir)
        given, env = env, dict(os.environ, BUILD_DIR=build, PYTHONUNBUFFERED="1")
        env.pop("HOST", None)
        env.update(given)
        server = subprocess.Popen([os.path.join(REPO, "scripts", "web.sh")], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, universal_newlines=True, start_new_session=True)
        self.addCleanup(server.wait, 30)
        self.addCleanup(os.killpg, server.pid, signal.SIGTERM)
        said = []

        def line(what, pattern):
            def read():
                line = server.stdout.readline()
                if not line:
                    raise harness.Ended("scripts/web.sh ended with %s: %s" % (server.wait(30), "".join(said)))
                said.append(line)
                return re.search(pattern, line)

            return harness.wait_until(what, read, bool, 300, describe=lambda _: "".join(said))

        return line, said

    def test_an_ipv6_host_is_given_as_an_address_to_open(self):
        # A port that was free a moment ago: the address is only said for a port given.
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
            number = probe.getsockname()[1]
        line, _ = self.serve(HOST="::1", PORT=str(number))
        url = line("the address scripts/web.sh gives", r"Kestrola is at (\S+)").group(1)
        self.assertEqual("http://[::1]:%d/" % number, url)

        def status():
            try:
                return fetch(url)[0]
            except OSError:  # not listening yet
                return None

        self.assertEqual(200, harness.wait_until("the page at " + url, status, lambda got: got == 200, 60))

    def test_the_site_and_only_the_site_is_served(self):
        build = os.path.abspath(harness.OPTIONS.build_dir)
        line, said = self.serve(PORT="0")
        number = int(line("the server's port", r"Serving HTTP on 127\.0\.0\.1 port (\d+)").group(1))
        self.assertIn("Kestrola is at a free port of 127.0.0.1", "".join(said))
        url = "http://127.0.0.1:%d/" % number
        status, page = fetch(url)
        self.assertEqual(200, status)
        with open(os.path.join(build, "site", "index.html"), "rb") as f:
            self.assertEqual(f.read(), page, "/ is not the site's page")
        # The build tree beside the site, by name and by climbing out of it.
        for path in ("CMakeCache.txt", "site/index.html", "../CMakeCache.txt", "%2e%2e/CMakeCache.txt",
                     "kestrola-web.zip"):
            with self.subTest(path=path):
                self.assertEqual(404, fetch(url + path)[0], "%s is served" % path)


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
