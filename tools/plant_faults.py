#!/usr/bin/env python3
"""Plants realistic one-line faults, one at a time, in a copy of the repository, runs the
tests that must catch each, and prints which were caught. Run on demand:

    tools/plant_faults.py              every fault
    tools/plant_faults.py NAME...      only those (names from the table)

A fault is caught when at least one of its tests fails. Each copy is built once per kind
of build (plain or sanitized) and rebuilt incrementally between faults."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name, file, the line as it stands, the faulty line, build, ctest -R pattern
FAULTS = [
    ("space-on-release", "Kestrola.cpp",
     "if (key == GLFW_KEY_SPACE && action == GLFW_PRESS) {",
     "if (key == GLFW_KEY_SPACE && action == GLFW_RELEASE) {",
     "plain", "^(gl|program_keys)$"),
    ("space-on-press-and-repeat", "Kestrola.cpp",
     "if (key == GLFW_KEY_SPACE && action == GLFW_PRESS) {",
     "if (key == GLFW_KEY_SPACE && action != GLFW_RELEASE) {",
     "plain", "^gl$"),
    ("spokes-ignore-the-wheel-angle", "Kestrola.cpp",
     "model_matrix = trans_matrix * base_rot_matrix * spoke_rot_matrix * spoke_scale_matrix;",
     "model_matrix = trans_matrix * spoke_rot_matrix * spoke_scale_matrix;",
     "plain", "^gl$"),
    ("first-ring-without-its-turn", "Kestrola.cpp",
     "if (w == 0)",
     "if (w == -1)",
     "plain", "^gl$"),
    ("leak-in-key-handler-asan", "Kestrola.cpp",
     "    (void)mods;\n\n    if (key == GLFW_KEY_ESCAPE)",
     "    (void)mods;\n    volatile int* leaked = new int[64]; leaked[0] = key;\n\n    if (key == GLFW_KEY_ESCAPE)",
     "sanitize", "^program_keys$"),
    ("leak-in-key-handler-valgrind", "Kestrola.cpp",
     "    (void)mods;\n\n    if (key == GLFW_KEY_ESCAPE)",
     "    (void)mods;\n    volatile int* leaked = new int[64]; leaked[0] = key;\n\n    if (key == GLFW_KEY_ESCAPE)",
     "plain", "^program_valgrind$"),
    ("step-keeps-the-old-time", "Kestrola.cpp",
     "    elTime = curTime;\n}",
     "}",
     "plain", "^gl$"),
    ("speed-5.0", "Kestrola.cpp",
     "GLdouble speed = 5.5;",
     "GLdouble speed = 5.0;",
     "plain", "^gl$"),
]

BUILDS = {"plain": [], "sanitize": ["-DKESTROLA_SANITIZE=ON"]}


def run(args, cwd, timeout=1800):
    return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)


def copy_repository(dest):
    files = subprocess.run(["git", "ls-files", "-z"], cwd=TOP, stdout=subprocess.PIPE, check=True).stdout
    for name in files.decode().split("\0"):
        if name and os.path.isfile(os.path.join(TOP, name)):
            os.makedirs(os.path.dirname(os.path.join(dest, name)) or dest, exist_ok=True)
            shutil.copy2(os.path.join(TOP, name), os.path.join(dest, name))


def main():
    wanted = sys.argv[1:]
    unknown = set(wanted) - {f[0] for f in FAULTS}
    if unknown:
        sys.exit("unknown faults: %s" % ", ".join(sorted(unknown)))
    faults = [f for f in FAULTS if not wanted or f[0] in wanted]
    jobs = str(os.cpu_count() or 2)
    work = tempfile.mkdtemp(prefix="kestrola-faults-")
    results = []
    try:
        src = os.path.join(work, "src")
        copy_repository(src)
        for name, path, good, bad, build, tests in faults:
            target = os.path.join(src, path)
            with open(target) as f:
                original = f.read()
            if original.count(good) != 1:
                results.append((name, "NOT PLANTED (the line is not in %s once)" % path, 0))
                continue
            with open(target, "w") as f:
                f.write(original.replace(good, bad))
            started = time.monotonic()
            try:
                build_dir = os.path.join(work, "build-" + build)
                configured = run(["cmake", "-S", src, "-B", build_dir] + BUILDS[build], src)
                built = configured.returncode == 0 and run(["cmake", "--build", build_dir, "-j", jobs], src)
                if not built or built.returncode != 0:
                    verdict = "NOT BUILT"
                else:
                    tested = run(["ctest", "-R", tests, "-j", jobs, "--timeout", "600"], build_dir)
                    failed = [line.split(" - ")[1].split()[0] for line in tested.stdout.decode().splitlines()
                              if " - " in line and "(Failed" in line]
                    verdict = "caught by " + ", ".join(failed) if tested.returncode != 0 else "MISSED"
            finally:
                with open(target, "w") as f:
                    f.write(original)
            results.append((name, verdict, time.monotonic() - started))
            print("%-32s %s (%.0f s)" % results[-1], flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    caught = sum(1 for _, verdict, _ in results if verdict.startswith("caught"))
    print("\n%d of %d faults caught" % (caught, len(results)))
    sys.exit(0 if caught == len(results) else 1)


if __name__ == "__main__":
    main()
