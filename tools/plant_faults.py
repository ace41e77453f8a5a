#!/usr/bin/env python3
"""Plants realistic one- and two-line faults, one at a time, in a copy of the repository:
in the OBJ reader, the math, window and shader loading, the shaders, the program, the
launcher, the web page, the build and the scripts. Runs the tests that must catch each
and prints which were caught. Run on demand:

    tools/plant_faults.py              every fault
    tools/plant_faults.py NAME...      only those (names from the table)
    tools/plant_faults.py --help       this, and every fault's name, file and tests

A fault is caught when at least one of its tests fails. Each copy is built once per kind
of build (plain, sanitized or web) and rebuilt incrementally between faults; the Windows,
Wayland and reproducibility faults run their whole scripts, in the Debian roots this checkout
already has (build-deps/, shared)."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def source(path):
    with open(os.path.join(TOP, path)) as f:
        return f.read()


# The column beside the scene down to 300 x 150 CSS px, where it leaves the scene smaller.
COLUMN_DOWN_TO_300PX = (
    "@media (orientation: landscape) and (min-width: 406px) and (min-height: 290px),\n"
    "       (orientation: landscape) and (min-width: 568px) and (min-height: 268px) {\n  #play",
    "@media (orientation: landscape) and (min-width: 300px) and (min-height: 150px) {\n  #play")

# The focus rings white in forced colours, whatever the system's highlight.
RING_WHITE = ("#console:focus-visible { outline-color: Highlight; }", "#console:focus-visible { outline-color: white; }")

# name, file, the text as it stands, the faulty text, build, the tests that must catch it
# (a ctest -R pattern; for the web build, a pytest -k pattern over web_test.py; the
# web-file build, that file of browser tests; the package, Windows, Wayland and
# reproducible builds run all of theirs). A fault of several edits gives a list of
# (file, the text as it stands, the faulty text) for its file, and None for the two
# texts; a text as it stands of None makes a new file.
FAULTS = [
    # The OBJ reader
    ("skipped-line-keeps-its-words", "objloader.cpp",
     "            int c;\n            while ((c = getc(file)) != '\\n' && c != EOF) {\n            }\n",
     "            int c = getc(file);\n",
     "plain", "^objloader\\."),
    ("texture-coordinates-by-normal-index", "objloader.cpp",
     "out_uvs.push_back(temp_uvs[uvIndices[i] - 1]);",
     "out_uvs.push_back(temp_uvs[normalIndices[i] - 1]);",
     "plain", "^objloader\\."),
    # The math
    ("rotation-with-a-sign-flipped", "vmath.h",
     "x * z * omc - y * s, T(0)),",
     "x * z * omc + y * s, T(0)),",
     "plain", "^vmath\\."),
    ("camera-looking-backwards-in-x", "vmath.h",
     "Tvec4<T>(s[0], u[0], -f[0], T(0)),",
     "Tvec4<T>(s[0], u[0], f[0], T(0)),",
     "plain", "^vmath\\."),
    ("frustum-shift-over-the-wrong-width", "vmath.h",
     "result[2][1] = (top + bottom) / (top - bottom);",
     "result[2][1] = (top + bottom) / (right - left);",
     "plain", "^vmath\\."),
    # Window and shaders
    ("link-status-ignored", "utils.cpp",
     "    if (!linked) {\n        glDeleteProgram(program);\n        return 0;\n    }\n",
     "",
     "plain", "^gl$"),
    ("version-floor-one-minor-low", "utils.cpp",
     "minor >= KESTROLA_GL_FLOOR_MINOR)",
     "minor >= KESTROLA_GL_FLOOR_MINOR - 1)",
     "plain", "^gl$"),
    ("second-attempt-without-a-version", "utils.cpp",
     "        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);\n        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);\n",
     "",
     "plain", "^context_3.3$"),
    ("vertex-stage-camera-and-model-swapped", "color_mesh.vert",
     "proj_matrix * (camera_matrix * (model_matrix * vPosition))",
     "proj_matrix * (model_matrix * (camera_matrix * vPosition))",
     "plain", "^program_pictures$"),
    ("shaders-too-new-for-opengl-3.1", "color_mesh.vert",
     "#version 140\n",
     "#version 150 core\n",
     "plain", "^program_pictures$"),
    ("fragment-stage-colour-channels-swapped", "color_mesh.frag",
     "fColor = vColor;",
     "fColor = vColor.bgra;",
     "plain", "^program_pictures$"),
    # The program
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
     "plain", "^program_stream$"),
    ("first-ring-without-its-turn", "Kestrola.cpp",
     "if (w == 0)",
     "if (w == -1)",
     "plain", "^program_stream$"),
    ("cab-view-ignores-a-tall-framebuffer", "Kestrola.cpp",
     "frustum(-xratio, xratio, -yratio, yratio, 1.0f, 20.0f)",
     "frustum(-xratio, xratio, -1.0f, 1.0f, 1.0f, 20.0f)",
     "plain", "^program_pictures$"),
    ("console-held-back-until-the-end", "Kestrola.cpp",
     "    setvbuf(stdout, NULL, _IONBF, 0);\n",
     "",
     "plain", "^program_startup$"),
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
    # The launcher
    ("help-takes-any-further-argument", "packaging/linux/kestrola.in",
     "        --help)\n            if [ $# -eq 1 ]; then",
     "        --help)\n            if true; then",
     "plain", "^install$"),
    ("version-takes-any-further-argument", "packaging/linux/kestrola.in",
     "        --version)\n            if [ $# -eq 1 ]; then",
     "        --version)\n            if [ $# -ge 1 ]; then",
     "plain", "^install$"),
    # Faults a user would see that once passed every suite, a class each
    ("cab-view-stays-at-the-positive-end", "Kestrola.cpp",
     "const GLfloat c = 1.25f + train_pos[2];",
     "const GLfloat c = 1.25f + fabsf(train_pos[2]);",
     "plain", "^program_pictures$"),
    ("second-attempt-not-forward-compatible", "utils.cpp",
     "        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);\n        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);\n",
     "        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);\n",
     "plain", "^context_3\\.[23]$"),
    ("refusal-ends-with-a-stray-separator", "utils.cpp",
     'missing.empty() ? "" : "; missing: "',
     'missing.empty() ? ";" : "; missing: "',
     "plain", "^program_startup$"),
    ("short-vertex-keeps-the-last-z", "objloader.cpp",
     "            vec3 vertex(0.0f);\n",
     "            static vec3 vertex(0.0f);\n",
     "plain", "^objloader\\."),
    ("uniforms-before-the-program", "Kestrola.cpp",
     "    glUseProgram(program);\n    glUniformMatrix4fv(proj_mat_loc, 1, GL_FALSE, proj_matrix);\n"
     "    glUniformMatrix4fv(cam_mat_loc, 1, GL_FALSE, camera_matrix);\n",
     "    glUniformMatrix4fv(proj_mat_loc, 1, GL_FALSE, proj_matrix);\n"
     "    glUniformMatrix4fv(cam_mat_loc, 1, GL_FALSE, camera_matrix);\n    glUseProgram(program);\n",
     "plain", "^program_keys$"),
    ("program-left-when-a-source-is-missing", "utils.cpp",
     "            delete_shaders(shaders);\n            glDeleteProgram(program);\n            return 0;\n        }\n\n"
     "        glShaderSource",
     "            delete_shaders(shaders);\n            return 0;\n        }\n\n        glShaderSource",
     "plain", "^gl$"),
    ("launcher-found-by-its-link", "packaging/linux/kestrola.in",
     'here=$(dirname "$(readlink -f "$0" 2>/dev/null || echo "$0")")',
     'here=$(dirname "$0")',
     "plain", "^install$"),
    ("desktop-entry-names-another-icon", "packaging/linux/kestrola.desktop",
     "Icon=kestrola\n",
     "Icon=Kestrola\n",
     "plain", "^install$"),
    ("test-file-left-unregistered", "tests/CMakeLists.txt",
     "    kestrola_test(scripts LABELS unit COMMAND ${pytest} ${dir}/scripts_test.py)\n",
     "",
     "plain", "^suite$"),
    ("filter-left-in-a-registered-test", "tests/CMakeLists.txt",
     "program_test(${suite} LABELS display TIMEOUT 300)",
     "program_test(${suite} LABELS display TIMEOUT 300 ARGS -k test_)",
     "plain", "^program_"),
    ("console-not-kept-at-its-newest-line", "packaging/web/page.js",
     "  consoleBox.scrollTop = consoleBox.scrollHeight;\n",
     "",
     "web", "console"),
    ("error-lines-only-in-the-developer-tools", "packaging/web/page.js",
     "  printErr: show,\n",
     "  printErr: function (line) { console.error(line); },\n",
     "web", "window"),
    ("abort-not-shown", "packaging/web/page.js",
     "  onAbort: function (what) {\n",
     "  onAbortQuietly: function (what) {\n",
     "web", "damaged"),
    ("controls-let-pans-and-pinches-through", "packaging/web/page.css",
     "color: inherit;\n                   touch-action: none;",
     "color: inherit;\n                  ",
     "web", "pinch"),
    # The web page and its glue
    ("page-space-guard-reads-the-wrong-field", "packaging/web/page.js",
     "event.keyCode === 32 &&",
     "event.key === 32 &&",
     "web", "scrolling"),
    ("letters-act-from-a-control", "packaging/web/page.js",
     "var toScene = type === 'keydown' ? running && event.target === Module.canvas : keysDown[event.keyCode] === true;",
     "var toScene = true;",
     "web", "no_trap"),
    ("held-control-never-repeats", "packaging/web/page.js",
     "repeat = setInterval(function () { sendKey('keydown', keyCode, true); }, 33);",
     "repeat = null;",
     "web", "held"),
    ("control-released-only-on-leaving", "packaging/web/page.js",
     "['pointerup', 'pointerleave', 'pointercancel']",
     "['pointerleave', 'pointercancel']",
     "web", "mouse"),
    ("control-takes-the-keyboard-focus", "packaging/web/page.js",
     "    // Not the button's focus: the canvas keeps the keyboard's.\n    event.preventDefault();\n",
     "",
     "web", "Controls"),
    ("landscape-rule-gone", "packaging/web/page.css",
     "@media (orientation: landscape) and (min-width: 406px) and (min-height: 290px),\n"
     "       (orientation: landscape) and (min-width: 568px) and (min-height: 268px) {\n  #play",
     "@media not all {\n  #play",
     "web", "Layout"),
    ("framebuffer-not-following-the-canvas", "packaging/web/page.js",
     "new ResizeObserver(fitFramebuffer).observe(Module.canvas);\n",
     "",
     "web", "Layout"),
    ("resize-reloads-the-page", "packaging/web/page.js",
     "new ResizeObserver(fitFramebuffer).observe(Module.canvas);\n",
     "new ResizeObserver(fitFramebuffer).observe(Module.canvas);\naddEventListener('resize', function () { location.reload(); });\n",
     "web", "turned"),
    ("page-ignores-the-pixel-ratio", "packaging/web/page.js",
     "Math.min(window.devicePixelRatio || 1, FRAMEBUFFER_LONG_SIDE",
     "Math.min(1, FRAMEBUFFER_LONG_SIDE",
     "web", "Density"),
    ("large-page-left-unused", "packaging/web/page.css",
     "minmax(0, calc(var(--vh) * 4 / 3)) var(--column);",
     "minmax(0, min(640px, calc(var(--vh) * 4 / 3))) var(--column);",
     "web", "viewport_fits"),
    ("webgl2-check-gone", "packaging/web/page.js",
     "if (hasWebGL2()) {",
     "if (true) {",
     "web", "without_webgl"),
    ("no-restart-when-the-graphics-return", "packaging/web/page.js",
     "addEventListener('webglcontextrestored', function () { location.reload(); });",
     "addEventListener('webglcontextrestored', function () {});",
     "web", "lost"),
    ("keys-by-keycode-again", "packaging/web/page.js",
     "var keyCode = usKeyCodes[event.code];",
     "var keyCode = undefined;",
     "web", "french"),
    # The page for the keyboard and assistive technology
    ("tab-trapped-by-the-program", "packaging/web/page.js",
     "} else if (event.keyCode === 9 || !toScene) {",
     "} else if (!toScene) {",
     "web", "no_trap"),
    ("a-control-out-of-the-tab-order", "packaging/web/stamp_site.py",
     '    together, apart = controls.page_buttons(rows, apart=apart_keys)\n',
     '    together, apart = controls.page_buttons(rows, apart=apart_keys)\n'
     '    together[1] = together[1].replace("<button", \'<button tabindex="-1"\', 1)\n',
     "web", "no_trap"),
    ("space-on-a-control-reaches-the-program", "packaging/web/page.js",
     "if (control && (event.keyCode === 13 || event.keyCode === 32)) {",
     "if (control && event.keyCode === 13) {",
     # Chromium presses a focused button by Space itself; Firefox not once the key stops.
     "web-firefox", "no_trap"),
    ("a-click-alone-does-nothing", "packaging/web/page.js",
     "    if (own) return;\n    sendKey('keydown', keyCode);\n    sendKey('keyup', keyCode);\n",
     "    if (own) return;\n",
     "web", "click_alone"),
    ("a-pointer-click-counted-twice", "packaging/web/page.js",
     "    var own = pressedByPointer && event.detail > 0;",
     "    var own = false;",
     "web", "click_alone"),
    ("no-focus-ring-on-the-controls", "packaging/web/page.css",
     "button:focus-visible, summary:focus-visible, #console:focus-visible { outline: 3px solid var(--focus);"
     " outline-offset: 1px; }\n",
     "",
     "web", "no_trap"),
    ("controls-live-after-the-end", "packaging/web/page.js",
     "    release();\n    button.disabled = true;\n",
     "    release();\n",
     "web", "click_alone"),
    ("emscripten-file-system-brought-back", "packaging/web/web.cmake",
     " -sWASM_BIGINT=1 -sFILESYSTEM=0\n",
     " -sWASM_BIGINT=1\n",
     "web", "budget"),
    ("missing-file-opened-empty", "packaging/web/library.js",
     "    if (!data) return -{{{ cDefine('ENOENT') }}};\n",
     "    if (!data) data = new Uint8Array(0);\n",
     "web", "lacks"),
    ("file-read-from-its-start-each-time", "packaging/web/library.js",
     "      stream.position += part.length;\n",
     "",
     "web", "tour"),
    ("page-counts-keys-in-a-global", "packaging/web/page.js",
     "  for (var digit = 0; digit <= 9; digit++) usKeyCodes['Digit' + digit] = 48 + digit;\n})();\n",
     "})();\nfor (var d = 0; d <= 9; d++) usKeyCodes['Digit' + d] = 48 + d;\n",
     "web", "tour"),
    ("exit-status-left-uncaught", "packaging/web/pre.js",
     "      if (!error || error.name !== 'ExitStatus') throw error;",
     "      throw error;",
     "web", "tour_by_keyboard"),
    ("console-out-of-the-keyboards-reach", "packaging/web/index.html",
     '<div id="console" role="log" tabindex="0"',
     '<div id="console" role="log"',
     "web", "glance"),
    ("controls-an-unnamed-div", "packaging/web/index.html",
     '<div id="controls" role="group" aria-label="Keys">',
     '<div id="controls" aria-label="Keys">',
     "web", "assistive"),
    ("canvas-an-image-again", "packaging/web/index.html",
     ' role="application" aria-label',
     ' role="img" aria-label',
     "web", "assistive"),
    ("scene-left-in-the-tab-order-at-the-end", "packaging/web/page.js",
     "  hideScene();\n",
     "",
     "web", "click_alone or without_webgl"),
    ("stop-at-an-end-not-told", "packaging/web/page.js",
     "    if (now & AT_THE_BLOCKS) said.push('The train stops at the end of the track, by the blocks.');\n"
     "    else if (now & AT_THE_FAR_END) said.push('The train stops at the far end of the track, away from the blocks.');\n"
     "    else said.push",
     "    said.push",
     "web", "happens"),
    ("console-rewritten", "packaging/web/page.js",
     "  var said = document.createElement('div');\n  said.textContent = line;\n  consoleBox.appendChild(said);\n",
     "  consoleBox.textContent += line + '\\n';\n",
     "web", "console_adds"),
    ("labels-clipped", "packaging/web/page.css",
     "overflow-wrap: break-word; text-align: center; }",
     "overflow: hidden; white-space: nowrap; }",
     "web", "text_spacing"),
    ("an-inline-script", "packaging/web/index.html",
     '<script src="page.js"></script>',
     '<script>window.inline = true;</script>\n<script src="page.js"></script>',
     "web", "tour_by_keyboard"),
    ("scene-without-a-child-of-its-own", "packaging/web/page.js",
     "var happenings = document.getElementById('happenings');",
     "document.getElementById('canvas').replaceChildren();\nvar happenings = document.getElementById('happenings');",
     "web-file", "screen_reader_test.py"),
    ("happenings-one-text-of-spans", "packaging/web/page.js",
     "  var said = document.createElement('p');",
     "  var said = document.createElement('span');",
     "web-file", "screen_reader_test.py"),
    ("controls-outside-the-scenes-application", "packaging/web/index.html",
     ' aria-owns="controls console-box">',
     '>',
     "web-file", "screen_reader_test.py"),
    ("console-outside-the-scenes-application", "packaging/web/index.html",
     ' aria-owns="controls console-box">',
     ' aria-owns="controls">',
     "web-file", "screen_reader_test.py"),
    ("no-page-icon", "packaging/web/index.html",
     '<link rel="icon" type="image/png" sizes="32x32" href="kestrola.png">',
     # Still named, as the build's stamp needs, but no longer the icon.
     '<link rel="prefetch" href="kestrola.png">',
     "web", "tour_by_keyboard"),
    # The suite's own plumbing
    ("windows-stage-loses-its-exit-status", "scripts/test-windows.sh",
     "exit $status\n", "exit 0\n",
     "plain", "^plumbing$"),
    ("with-xvfb-drops-the-status", "tests/with_xvfb.py",
     "sys.exit(subprocess.run(sys.argv[1:], env=server.env()).returncode)",
     "subprocess.run(sys.argv[1:], env=server.env())",
     "plain", "^plumbing$"),
    ("a-preset-narrows-its-tests", "CMakePresets.json",
     '      "execution": {\n        "noTestsAction": "error",',
     '      "filter": {"exclude": {"label": "slow"}},\n      "execution": {\n        "noTestsAction": "error",',
     "plain", "^plumbing$"),
    ("a-stage-dropped-from-ci", ".ci/run",
     "windows web web-debian13 package", "windows web package",
     "plain", "^plumbing$"),
    # Every documented entry point walked, and no skip a pass
    ("steady-run-passes-with-failed-runs", "scripts/ci-steady.sh",
     '[ "$all_failed" = 0 ]\n', "",
     "plain", "^plumbing$"),
    ("bench-median-of-unsorted-samples", "bench/bench_util.h",
     "    std::sort(v.begin(), v.end());\n    const size_t half", "    const size_t half",
     "plain", "^bench\\."),
    ("unit-preset-finds-no-tests", "CMakePresets.json",
     '"include": {\n          "label": "unit"', '"include": {\n          "label": "units"',
     "plain", "^plumbing$"),
    ("windows-starter-breaks-on-a-space", "packaging/windows/Kestrola.cmd",
     '\n"%~dp0bin\\Kestrola.exe"\n', "\n%~dp0bin\\Kestrola.exe\n",
     "windows", ""),
    ("plumbing-registered-without-its-tree", "tests/CMakeLists.txt",
     "plumbing_test.py --build-dir ${PROJECT_BINARY_DIR})", "plumbing_test.py)",
     "plain", "^plumbing$"),
    ("fuzz-replay-misses-libfuzzers-names", "scripts/fuzz.sh",
     'crashes=("$top"/tests/fuzz/crashes/*)', 'crashes=("$top"/tests/fuzz/crashes/*.obj)',
     "plain", "^plumbing$"),
    ("off-path-tests-the-checkouts-own-tree", "scripts/test-off-path.sh",
     '(cd "$checkout" && env', '(cd "$top" && env',
     "off-path", ""),
    ("install-deps-never-sees-what-is-installed", "scripts/install-deps.sh",
     'grep -q "install ok installed"', 'grep -q "install ok  installed"',
     "plain", "^scripts$"),
    ("reused-tree-misses-a-new-table-of-keys", "packaging/release.cmake",
     "CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/controls.tsv\n             ",
     "CMAKE_CONFIGURE_DEPENDS ",
     "plain", "^plumbing$"),
    # Shipped words read as a user reads them, held to words of the tests' own
    ("manual-dagger-for-a-degree", "packaging/controls.py",
     'replace("°", "\\\\(de")', 'replace("°", "\\\\(dg")',
     "plain", "^words$"),
    ("help-tilts-the-wrong-way", "packaging/controls.tsv",
     "tilt down\ttilt the orbit down\t", "tilt down\ttilt the orbit up\t",
     "plain", "^words$"),
    ("windows-readme-names-no-key", "packaging/windows/README.txt.in",
     "The keys:\n@KESTROLA_CONTROLS_WINDOWS_README@\n", "The keys:\n",
     "windows", ""),
    ("troubleshooting-names-a-variable-nothing-reads", "docs/platforms.md",
     "(`LIBGL_ALWAYS_SOFTWARE=1`)", "(`GL_ALWAYS_SOFTWARE=1`)",
     "plain", "^remedies$"),
    # Every shipped text held to what is installed
    ("manual-names-a-file-not-installed", "packaging/linux/kestrola.6.in",
     ".I @KESTROLA_PROGRAM@\n", ".I @CMAKE_INSTALL_PREFIX@/bin/Kestrola\n",
     "plain", "^install$"),
    ("package-without-its-copyright", "packaging/linux/package.cmake",
     "install(FILES ${linux}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz",
     "install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz",
     "package", ""),
    ("package-without-its-depends", "packaging/linux/package.cmake",
     "set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)", "set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)",
     "package", ""),
    ("gzip-with-name-and-time", "packaging/linux/package.cmake",
     "COMMAND ${GZIP} -9nc", "COMMAND ${GZIP} -9c",
     "package", ""),
    # The paths CI never walked
    ("web-sh-serves-the-build-tree", "scripts/web.sh",
     'serve_site "$build/site"', 'serve_site "$build"',
     "web-file", "serve_test.py"),
    ("install-deps-without-xdotool", "scripts/install-deps.sh",
     "    pkgs+=(libgtest-dev xvfb xdotool x11-utils", "    pkgs+=(libgtest-dev xvfb x11-utils",
     "plain", "^scripts$"),
    ("tarball-copy-drops-paths-with-build", "scripts/lib.sh",
     "--exclude='./build*'", "--exclude='build*'",
     "plain", "^scripts$"),
    ("version-floor-off-by-one", "scripts/lib.sh",
     "        exit 0 }'", "        exit 1 }'",
     "plain", "^scripts$"),
    ("windows-zip-from-its-folder", "packaging/windows/windows.cmake",
     "${stage} ENTRIES ${entries} DEPENDS", "${stage} ENTRIES Kestrola DEPENDS",
     "windows", ""),
    # What the browser does
    ("ratio-watch-query-misspelt", "packaging/web/page.js",
     "'dppx)'", "'dpi)'",
     "web", "ratio_change"),
    ("page-files-from-the-cache", "packaging/web/stamp_site.py",
     'for name in ("page.css", "page.js", "kestrola.png"):', 'for name in ("page.js", "kestrola.png"):',
     "web", "update"),
    # The build and the scripts
    ("window-not-scaled-to-the-desktop", "utils.cpp",
     "    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);\n",
     "",
     "plain", "^program_pictures$"),
    ("framebuffer-at-the-window-size-on-wayland", "utils.cpp",
     '    glfwWindowHintString(GLFW_WAYLAND_APP_ID, "kestrola");\n',
     '    glfwWindowHintString(GLFW_WAYLAND_APP_ID, "kestrola");\n'
     '    glfwWindowHint(GLFW_SCALE_FRAMEBUFFER, GLFW_FALSE);\n',
     "wayland", ""),
    ("toolchain-left-in-a-shared-tree", "CMakeLists.txt",
     "if(DEFINED KESTROLA_TREE_TOOLCHAIN AND NOT",
     "if(FALSE AND NOT",
     "plain", "^scripts$"),
    ("roots-get-the-committed-tree", "scripts/lib.sh",
     "    if git -C \"$top\" rev-parse --is-inside-work-tree >/dev/null 2>&1; then\n",
     "    if git -C \"$top\" rev-parse --is-inside-work-tree >/dev/null 2>&1; then\n"
     "        git -C \"$top\" archive HEAD | tar -x -C \"$1\"\n    elif false; then\n",
     "plain", "^scripts$"),
    ("release-dated-by-the-build-clock", "packaging/linux/package.cmake",
     "set(linux ${CMAKE_CURRENT_LIST_DIR})\n",
     "set(linux ${CMAKE_CURRENT_LIST_DIR})\nstring(TIMESTAMP KESTROLA_RELEASE_DATE \"%Y-%m-%d\" UTC)\n",
     "reproducible", ""),
    ("page-fetches-no-torus", "packaging/web/web.cmake",
     'list(JOIN quoted ", " KESTROLA_ASSETS_JS)',
     'list(POP_BACK quoted)\nlist(JOIN quoted ", " KESTROLA_ASSETS_JS)',
     "web", "tour"),
    # Every control, not a sample
    ("controls-w-and-s-swapped-in-the-table", "packaging/controls.tsv",
     "W\tGLFW_KEY_W\t87\ttilt down\ttilt the orbit down", "W\tGLFW_KEY_W\t87\ttilt up\ttilt the orbit up",
     "plain", "^readme$|^install$"),
    ("a-key-code-of-the-table-off", "packaging/controls.tsv",
     "S\tGLFW_KEY_S\t83\t", "S\tGLFW_KEY_S\t84\t",
     "plain", "^readme$"),
    ("held-control-repeats-20-a-second", "packaging/web/page.js",
     "sendKey('keydown', keyCode, true); }, 33);",
     "sendKey('keydown', keyCode, true); }, 50);",
     "web", "documented_delay"),
    ("second-press-starts-a-second-hold", "packaging/web/page.js",
     "    pressedByPointer = true;\n    if (down) return;\n",
     "    pressedByPointer = true;\n",
     "web", "second_press"),
    ("menu-on-a-long-pressed-control", "packaging/web/page.js",
     "  button.addEventListener('contextmenu', function (event) { event.preventDefault(); });\n",
     "",
     "web", "no_menu"),
    # Every key by its place
    ("last-letter-not-by-its-place", "packaging/web/page.js",
     "for (var c = 65; c <= 90; c++)",
     "for (var c = 65; c < 90; c++)",
     "web", "french_and_german"),
    # Layout rules on both sides of their boundaries
    ("four-to-a-row-from-500px", "packaging/web/page.css",
     "@media (min-width: 480px) { #controls { --units: 2; } }",
     "@media (min-width: 500px) { #controls { --units: 2; } }",
     "web", "boundary"),
    ("column-wider-than-half-the-page", "packaging/web/page.css",
     "--column: min(240px, (100vw - 3 * var(--pad)) / 2);",
     "--column: 240px;",
     "web", "boundary"),
    # The page as a product
    ("console-open-and-read-at-load", "packaging/web/index.html",
     '<details id="console-box">',
     '<details id="console-box" open>',
     "web", "glance"),
    ("a-control-takes-the-keys-from-the-scene", "packaging/web/page.js",
     "    if (!running) return untaken(event);\n    keysToScene();\n",
     "    if (!running) return untaken(event);\n",
     "web", "lost"),
    ("scene-smaller-than-the-column-at-400-percent", "packaging/web/page.css", *COLUMN_DOWN_TO_300PX,
     "web", "zoom_and or real_window"),
    ("scene-smaller-than-the-column-at-400-percent-in-firefox", "packaging/web/page.css", *COLUMN_DOWN_TO_300PX,
     "web-firefox", "real_window"),
    ("scene-smaller-than-the-column-at-300-percent-in-webkit", "packaging/web/page.css", *COLUMN_DOWN_TO_300PX,
     "web-webkit", "real_window"),
    ("forced-colours-ring-white", "packaging/web/page.css", *RING_WHITE,
     "web", "forced"),
    ("forced-colours-ring-white-in-firefox", "packaging/web/page.css", *RING_WHITE,
     "web-firefox", "forced"),
    # Under a white highlight only the band inside the ring is seen on the scene's white.
    ("forced-colours-ring-without-its-band", "packaging/web/page.css",
     "border: 2px solid Canvas; }",
     "border: 0; }",
     "web-firefox", "forced"),
    ("default-src-widened", "packaging/web/index.html",
     "content=\"default-src 'none';",
     "content=\"default-src 'self';",
     "web", "policy"),
    ("w-label-tilt-up", "packaging/controls.tsv",
     "W\tGLFW_KEY_W\t87\ttilt down\t",
     "W\tGLFW_KEY_W\t87\ttilt up\t",
     "web", "label"),
    ("scene-description-without-space", "packaging/web/stamp_site.py",
     "controls.scene_keys(rows)",
     'controls.scene_keys([row for row in rows if row["key"] != "Space"])',
     "web", "assistive"),
    ("policy-lets-eval-in", "packaging/web/index.html",
     "script-src 'self' 'wasm-unsafe-eval';",
     "script-src 'self' 'wasm-unsafe-eval' 'unsafe-eval';",
     "web", "policy"),
    ("ipv6-address-unbracketed", "scripts/lib.sh",
     '    case $host in *:*) address="[$host]" ;; esac\n',
     "",
     "web-file", "serve_test.py"),
    # Both of the full-screen control's ways of giving the scene the keys back.
    ("enter-on-full-screen-drops-the-focus", "packaging/web/page.js",
     "    Module.canvas.focus();\n  });\n  // In full screen and back, the keys stay with the scene, however it was asked"
     " for: the\n  // browser may move the focus as the stage takes the screen.\n"
     "  ['fullscreenchange', 'webkitfullscreenchange'].forEach(function (type) {\n"
     "    document.addEventListener(type, function () { if (running) Module.canvas.focus({ preventScroll: true }); });\n",
     "  });\n  ['fullscreenchange', 'webkitfullscreenchange'].forEach(function (type) {\n",
     "web", "enter_keeps"),
    ("no-dynamic-viewport-height", "packaging/web/page.css",
     "@supports (height: 100dvh) { :root { --vh: 100dvh; } }\n",
     "",
     "web", "boundary"),
    # What the launcher, its help, the manual and the metainfo say
    ("help-pairs-the-keys-the-wrong-way-round", "packaging/controls.py",
     'found.append(([row["key"], following["key"]],', 'found.append(([following["key"], row["key"]],',
     "plain", "^install$"),
    ("launcher-missing-data-exits-3", "packaging/linux/kestrola.in",
     'echo "kestrola: cannot find $data/models" >&2; exit 1; }',
     'echo "kestrola: cannot find $data/models" >&2; exit 3; }',
     "plain", "^install$"),
    ("launcher-without-exec", "packaging/linux/kestrola.in",
     'exec "$program"',
     '"$program"',
     "plain", "^install$"),
    ("metainfo-names-another-desktop-file", "packaging/linux/org.kestrola.kestrola.metainfo.xml.in",
     '<launchable type="desktop-id">kestrola.desktop</launchable>',
     '<launchable type="desktop-id">org.kestrola.Kestrola.desktop</launchable>',
     "plain", "^install$"),
    # The Windows starter as a double-click runs it
    ("starter-in-the-callers-folder", "packaging/windows/Kestrola.cmd",
     'cd /d "%~dp0bin"',
     "cd bin",
     "windows", ""),
    ("starter-closes-on-a-failure", "packaging/windows/Kestrola.cmd",
     "if errorlevel 1 pause",
     "",
     "windows", ""),
    ("readme-with-unix-line-ends", "packaging/windows/windows.cmake",
     'README.txt CONTENT "${readme}" @ONLY NEWLINE_STYLE WIN32)',
     'README.txt CONTENT "${readme}" @ONLY)',
     "windows", ""),
    # The scripts' defaults and their error paths
    ("site-served-to-every-network", "scripts/lib.sh",
     "host=${HOST:-127.0.0.1}",
     "host=${HOST:-0.0.0.0}",
     "plain", "^scripts$"),
    ("run-sh-in-a-tree-without-data", "scripts/run.sh",
     '[ "$(dirname "$build")" = "$top" ] || { run_dir=$top/build; mkdir -p "$run_dir"; }\n',
     "",
     "plain", "^install$"),
    ("install-deps-without-sudo-stops-on-an-unset-name", "scripts/install-deps.sh",
     "apt-get install ${missing[*]} ${optional[*]};",
     "apt-get install ${missing[*]} $optional;",
     "plain", "^scripts$"),
    # The scripts off the happy path
    ("mounts-with-a-space-not-decoded", "scripts/lib.sh",
     "        m=${m//\\\\040/ }\n",
     "",
     "plain", "^scripts$"),
    ("install-deps-takes-the-callers-optional", "scripts/install-deps.sh",
     "pkgs=() missing=() optional=() sudo=()",
     "pkgs=() missing=() sudo=()",
     "plain", "^scripts$"),
    ("npm-bounded-without-a-kill", "scripts/npm-locked.sh",
     'timeout -k 5 "$bound" npm ci',
     'timeout "$bound" npm ci',
     "plain", "^scripts$"),
    ("starter-goes-on-without-its-folder", "packaging/windows/Kestrola.cmd",
     'if not exist "%~dp0bin\\Kestrola.exe" goto missing\n',
     "",
     "windows", ""),
    ("python-tests-dropped-in-silence", "tests/CMakeLists.txt",
     'message(WARNING "No Python 3 that runs with pytest',
     'message(STATUS "No Python 3 that runs with pytest',
     "plain", "^scripts$"),
    # CI's entry, and filters through the environment
    ("ci-takes-a-part-of-a-stage-name", ".ci/run",
     '        for name in "${stages[@]}"; do [ "$name" != "$stage" ] || known=1; done\n',
     '        [[ " ${stages[*]} " != *"$stage"* ]] || known=1\n',
     "plain", "^scripts$"),
    ("filter-through-a-tests-environment", "tests/CMakeLists.txt",
     "kestrola_test(models LABELS unit COMMAND ${pytest} ${dir}/models_test.py)\n",
     "kestrola_test(models LABELS unit COMMAND ${pytest} ${dir}/models_test.py)\n"
     "set_tests_properties(models PROPERTIES ENVIRONMENT \"KESTROLA_ARGS=-k cube\")\n",
     "plain", "^suite$"),
    # Release files under other clocks and umasks, and a zip that is whole
    # (The zone has two defences, each enough alone: the release is made at TZ=UTC, and
    # every date in it is taken in UTC. A fault in one is hidden by the other.)
    ("release-made-under-the-callers-umask", "scripts/package.sh",
     "umask 022\n",
     "",
     "reproducible", ""),
    ("web-zip-without-the-models", "packaging/web/web.cmake",
     "kestrola.png ${KESTROLA_ASSETS})",
     "kestrola.png color_mesh.vert color_mesh.frag)",
     "web", "zip_unpacked"),
    # The scripts stopped part-way, and what they install
    ("stopped-script-runs-no-cleanup", "scripts/lib.sh",
     "    trap 'exit 143' TERM\n",
     "",
     "plain", "^roots$"),
    ("npm-left-running-when-stopped", "scripts/npm-locked.sh",
     '    [ -z "$npm_pid" ] || kill -KILL -- "-$npm_pid" "$npm_pid" 2>/dev/null\n',
     "",
     "plain", "^scripts$"),
    ("npm-folder-taken-without-its-mark", "scripts/npm-locked.sh",
     'if [ -d "$dest/node_modules" ] && [ "$(cat "$dest/$mark" 2>/dev/null)" = "$wanted" ]; then',
     'if [ -d "$dest/node_modules" ]; then',
     "plain", "^scripts$"),
    ("root-path-loses-its-newline", "scripts/lib.sh",
     """    IFS= read -r -d '' dir < <(realpath -mz -- "$1")\n    while read""",
     """    dir=$(realpath -m -- "$1")\n    while read""",
     "plain", "^roots$"),
    # The README's commands from nothing
    ("run-set-without-python", "scripts/install-deps.sh",
     "pkgs=(cmake ninja-build make g++ pkg-config python3 libglfw3-dev",
     "pkgs=(cmake ninja-build make g++ pkg-config libglfw3-dev",
     "fresh-12", ""),
    ("metainfo-id-in-upper-case", "packaging/linux/org.kestrola.kestrola.metainfo.xml.in",
     "  <id>org.kestrola.kestrola</id>\n",
     "  <id>org.kestrola.Kestrola</id>\n",
     "fresh-13", ""),
    # What only macOS's core profile refuses
    ("fragment-shader-at-glsl-1.30", "color_mesh.frag",
     "#version 140\n",
     "#version 130\n",
     "plain", "^shaders$"),
    # A maintainer's change made in the program alone
    ("window-titled-otherwise", "Kestrola.cpp",
     'CreateWindow("Kestrola")', 'CreateWindow("Kestrola 2")',
     "plain", "^program_(startup|keys|pictures)$"),
    ("a-fifth-model-drawn-unchecked", [
        ("packaging/assets.txt", "models/torus.obj\n", "models/torus.obj\nmodels/crate.obj\n"),
        ("models/crate.obj", None, source("models/cube.obj")),
        ("Kestrola.h", "Torus, NumVAOs };", "Torus, Crate, NumVAOs };"),
        ("Kestrola.h", "TorusPosBuffer, NumBuffers };", "TorusPosBuffer, CratePosBuffer, NumBuffers };"),
        ("Kestrola.cpp", '    "../models/torus.obj",\n};', '    "../models/torus.obj",\n    "../models/crate.obj",\n};'),
        ("Kestrola.cpp", "{Cube, Cone, Cylinder, Torus};", "{Cube, Cone, Cylinder, Torus, Crate};"),
        ("Kestrola.cpp", "        draw_piece(Cube, model_matrix);\n    }\n}\n",
         "        draw_piece(Cube, model_matrix);\n    }\n    glUniform4fv(vCol, 1, top_color);\n"
         "    draw_piece(Crate, translate(0.0f, 0.5f, 12.0f) * scale(0.5f, 0.5f, 0.5f));\n}\n")], None, None,
     "plain", "^(models|gl|install|program_(startup|pictures|keys|stream))$"),
    ("deb-versioned-1.0", "packaging/linux/package.cmake",
     "set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})",
     "set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})",
     "package", ""),
    ("package-built-without-debians-hardening", "CMakePresets.json",
     '"KESTROLA_DEBIAN_FLAGS": "ON"', '"KESTROLA_DEBIAN_FLAGS": "OFF"',
     "package", ""),
]

BUILDS = {"plain": [], "sanitize": ["-DKESTROLA_SANITIZE=ON"]}


def run(args, cwd, timeout=1800):
    return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)


def test_desktop(src, work, build, tests, jobs):
    build_dir = os.path.join(work, "build-" + build)
    configured = run(["cmake", "-S", src, "-B", build_dir] + BUILDS[build], src)
    built = configured.returncode == 0 and run(["cmake", "--build", build_dir, "-j", jobs], src)
    if not built or built.returncode != 0:
        return "NOT BUILT"
    tested = run(["ctest", "-R", tests, "-j", jobs, "--timeout", "600"], build_dir)
    failed = [line.split(" - ")[1].split()[0] for line in tested.stdout.decode().splitlines()
              if " - " in line and "(Failed" in line]
    return "caught by " + ", ".join(failed) if tested.returncode != 0 else "MISSED"


def test_web(src, work, build, tests, jobs):
    """The copy's site, built by its own script, and the browser tests whose names match,
    in Chromium or in the engine the build names (web-firefox, web-webkit)."""
    built = run([os.path.join(src, "scripts", "web.sh"), "--build"], src)
    if built.returncode != 0:
        return "NOT BUILT"
    web = os.path.join(src, "build-web")
    axe = subprocess.run(["bash", "-c", '. scripts/lib.sh && npm_locked tests/axe "$0"', os.path.join(web, "axe")], cwd=src)
    if axe.returncode != 0:
        return "NOT BUILT (no axe-core)"
    # The engine's test as the build registers it, with its options, narrowed by -k (which
    # the whole suite's run, under CTest, refuses).
    engine = build.partition("-")[2]
    listed = subprocess.run(["ctest", "-N", "-V", "-R", "^web%s$" % ("_" + engine if engine else "")], cwd=web,
                            stdout=subprocess.PIPE, universal_newlines=True, timeout=60).stdout
    commands = [shlex.split(line.split("Test command: ", 1)[1]) for line in listed.splitlines() if "Test command: " in line]
    if len(commands) != 1:
        return "NOT RUN (no web test registered for %s)" % (engine or "chromium")
    tested = run(commands[0] + ["-k", tests], src)
    failed = [line.split()[0].split("::")[-1] for line in tested.stdout.decode().splitlines()
              if " FAILED" in line or " ERROR" in line]
    if tested.returncode == 0:
        return "MISSED"
    # A run that stopped before any test failed (a file that cannot be collected) catches nothing.
    return "caught by web: " + ", ".join(dict.fromkeys(failed)) if failed else "NOT RUN (%s)" % tested.returncode


def test_web_file(src, work, build, tests, jobs):
    """The copy's site, built by its own script, and one more file of browser tests."""
    if run([os.path.join(src, "scripts", "web.sh"), "--build"], src).returncode != 0:
        return "NOT BUILT"
    tested = run(["/usr/bin/python3", os.path.join(src, "tests", tests), "--binary", os.path.join(src, "build-web", "site"),
                  "--build-dir", os.path.join(src, "build-web")], src)
    return "MISSED" if tested.returncode == 0 else "caught by " + tests


def test_package(src, work, build, tests, jobs):
    """The copy's release made, and its .deb tested (as root)."""
    tested = run([os.path.join(src, "scripts", "test-package.sh")], src, timeout=3600)
    return "caught by package" if tested.returncode != 0 else "MISSED"


def test_wayland(src, work, build, tests, jobs):
    """The copy's Wayland test, in the Debian 13 root (shared with the repository's)."""
    tested = run([os.path.join(src, "scripts", "test-wayland.sh")], src, timeout=3600)
    return "caught by wayland" if tested.returncode != 0 else "MISSED"


def test_windows(src, work, build, tests, jobs):
    """The copy's Windows build, tested under wine in a prefix of its own."""
    tested = run([os.path.join(src, "scripts", "test-windows.sh")], src, timeout=3600)
    return "caught by windows" if tested.returncode != 0 else "MISSED"


def test_reproducible(src, work, build, tests, jobs):
    """The copy's release, made twice and compared."""
    tested = run([os.path.join(src, "scripts", "test-reproducible.sh")], src, timeout=3600)
    return "caught by reproducible" if tested.returncode != 0 else "MISSED"


def test_fresh(src, work, build, tests, jobs):
    """The README's two commands in a fresh Debian root (fresh-12, fresh-13)."""
    tested = run([os.path.join(src, "scripts", "test-fresh.sh"), build.partition("-")[2]], src, timeout=3600)
    return "caught by " + build if tested.returncode != 0 else "MISSED"


def test_off_path(src, work, build, tests, jobs):
    """The copy's off-path stage: its test command from a copy whose path has a space."""
    tested = run([os.path.join(src, "scripts", "test-off-path.sh")], src, timeout=3600)
    return "caught by off-path" if tested.returncode != 0 else "MISSED"


def copy_repository(dest):
    files = subprocess.run(["git", "ls-files", "-z"], cwd=TOP, stdout=subprocess.PIPE, check=True).stdout
    for name in files.decode().split("\0"):
        if name and os.path.isfile(os.path.join(TOP, name)):
            os.makedirs(os.path.dirname(os.path.join(dest, name)) or dest, exist_ok=True)
            shutil.copy2(os.path.join(TOP, name), os.path.join(dest, name))
    # The Debian roots and the Windows libraries are made once, and shared.
    if os.path.isdir(os.path.join(TOP, "build-deps")):
        os.symlink(os.path.join(TOP, "build-deps"), os.path.join(dest, "build-deps"))


def plant(src, edits, originals):
    """Makes each edit in the copy, keeping each file's text as it stood (None for a file
    made); True, or what could not be planted."""
    for path, good, bad in edits:
        target = os.path.join(src, path)
        if good is None:
            if os.path.exists(target):
                return "%s is there already" % path
            originals.setdefault(path, None)
            with open(target, "w") as f:
                f.write(bad)
            continue
        with open(target) as f:
            text = f.read()
        originals.setdefault(path, text)
        if text.count(good) != 1:
            return "the line is not in %s once" % path
        with open(target, "w") as f:
            f.write(text.replace(good, bad))
    return True


def restore(src, originals):
    for path, text in originals.items():
        if text is None:
            os.remove(os.path.join(src, path))
        else:
            with open(os.path.join(src, path), "w") as f:
                f.write(text)


def main():
    wanted = sys.argv[1:]
    if wanted and wanted[0] in ("-h", "--help"):
        print(__doc__)
        for name, path, _, _, build, tests in FAULTS:
            files = ", ".join(dict.fromkeys(edit[0] for edit in path)) if isinstance(path, list) else path
            print("  %-48s %-44s %s %s" % (name, files, build, tests or "(its whole script)"))
        return
    unknown = set(wanted) - {f[0] for f in FAULTS}
    if unknown:
        sys.exit("unknown faults: %s" % ", ".join(sorted(unknown)))
    faults = [f for f in FAULTS if not wanted or f[0] in wanted]
    jobs = str(len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 2)
    work = tempfile.mkdtemp(prefix="kestrola-faults-")
    results = []
    try:
        src = os.path.join(work, "src")
        copy_repository(src)
        for name, path, good, bad, build, tests in faults:
            originals = {}
            planted = plant(src, path if isinstance(path, list) else [(path, good, bad)], originals)
            if planted is not True:
                restore(src, originals)
                results.append((name, "NOT PLANTED (%s)" % planted, 0))
                continue
            started = time.monotonic()
            try:
                kinds = {"web": test_web, "web-firefox": test_web, "web-webkit": test_web, "web-file": test_web_file, "package": test_package, "wayland": test_wayland,
                         "reproducible": test_reproducible, "windows": test_windows,
                         "fresh-12": test_fresh, "fresh-13": test_fresh, "off-path": test_off_path}
                verdict = kinds.get(build, test_desktop)(src, work, build, tests, jobs)
            finally:
                restore(src, originals)
            results.append((name, verdict, time.monotonic() - started))
            print("%-32s %s (%.0f s)" % results[-1], flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    caught = sum(1 for _, verdict, _ in results if verdict.startswith("caught"))
    print("\n%d of %d faults caught" % (caught, len(results)))
    sys.exit(0 if caught == len(results) else 1)


if __name__ == "__main__":
    main()
