#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly and in the project's own prefix,
# which is made on first use. CMake uses this as the cross-compiling emulator.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/../build/wine-prefix}"
export WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries, and no debugger that would
# wait for a person when a program crashes: a crash ends the program.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Tests may start in parallel: only one of them makes the prefix.
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wineboot --init >/dev/null 2>&1 || true
            wineserver --wait || true
        fi
    ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
