#!/usr/bin/env bash
# Runs a Windows program under Debian's wine in a prefix of this build's own, made on
# first use: no Mono or Gecko installers, no debug channels, and no winedbg, so that a
# crash ends the program at once instead of waiting in the debugger. Wine's XInput DLLs
# are kept out too: their update thread signals that it is done and only then returns
# into the DLL, which GLFW's glfwTerminate has by then unloaded (FreeLibrary), so that
# one exit in ten or so faults on execute at the return address, 0x259D937EA in 8.0's
# xinput1_4.dll. Windows' own XInput has no such thread; without one, GLFW leaves
# XInput pads unseen, which the program never reads.
#   scripts/wine.sh PROGRAM.exe [ARGS...]     KESTROLA_WINEPREFIX overrides the prefix
#   scripts/wine.sh --make-prefix             only makes the prefix, and waits for its
#                                             wineserver to end (CTest's wine_prefix fixture)
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
export WINEPREFIX=${KESTROLA_WINEPREFIX:-$top/build-windows/wine-prefix}
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;xinput1_1,xinput1_2,xinput1_3,xinput1_4,xinput9_1_0=d"
export WINEDEBUG=-all
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/.kestrola-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.kestrola-ready" ]; then
            /usr/bin/wineboot -i >/dev/null 2>&1
            /usr/bin/wineserver -w
            touch "$WINEPREFIX/.kestrola-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
if [ "${1:-}" = --make-prefix ]; then
    /usr/bin/wineserver -w
    exit 0
fi
exec /usr/bin/wine "$@"
