#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly and in the project's own prefix,
# which is made on first use. CMake uses this as the cross-compiling emulator.
# A test may name a prefix of its own (WINEPREFIX); it starts as a copy of the
# project's prefix when that one is ready.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
project_prefix=$here/../build/wine-prefix
export WINEPREFIX="${WINEPREFIX:-$project_prefix}"
export WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries, and no debugger that would
# wait for a person when a program crashes: a crash ends the program.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

# A prefix is ready once Wine's own libraries are in it; a start that was cut
# short leaves the registry without them.
prefix_ready() {
    [ -f "$1/system.reg" ] && [ -f "$1/drive_c/windows/system32/kernel32.dll" ]
}

make_prefix() {
    rm -rf "$WINEPREFIX"
    if [ "$WINEPREFIX" != "$project_prefix" ] && prefix_ready "$project_prefix"; then
        # Far quicker than a first start, and no first start inside a test's
        # private network. Wine replaces its registry files whole, so the copy
        # is consistent even while the project's prefix is in use.
        mkdir -p "$WINEPREFIX"
        cp -a "$project_prefix/drive_c" "$project_prefix/dosdevices" "$project_prefix"/*.reg \
            "$project_prefix/.update-timestamp" "$WINEPREFIX/"
    else
        mkdir -p "$WINEPREFIX"
        wineboot --init >/dev/null 2>&1 || true
        wineserver --wait || true
    fi
}

if ! prefix_ready "$WINEPREFIX"; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Tests may start in parallel: only one of them makes the prefix.
    (
        flock 9
        # One more try when the first start was cut short.
        for _ in 1 2; do
            prefix_ready "$WINEPREFIX" && break
            make_prefix
        done
        prefix_ready "$WINEPREFIX" || { echo "wine-run: cannot make the Wine prefix $WINEPREFIX" >&2; exit 1; }
    ) 9>"$WINEPREFIX.lock"
fi

# The first Wine program of a prefix's new server boots the prefix: it starts
# the server and Wine's services, and they keep that program's output open for
# as long as they run. Started so by a test, they would hold the test's output
# open until the last Wine test beside it ended, and the test would look hung.
# So a new server and its services are started here, with no test's output.
# The lock keeps a program of another test from being the first meanwhile.
(
    flock 9
    if wineserver </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX.lock"

exec wine "$@"
