#!/usr/bin/env bash
# The game as a player meets it, on the current X display: choose single
# player, see the window with the traced scene, close it, read the exit texts.
#   GameWindowEndToEnd.sh <window_probe> <work dir> <program> [args...]
# The program may be an emulator followed by the program it runs.
set -euo pipefail

probe=$1
work=$2
shift 2

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out.txt" ] && { echo "--- program output:" >&2; cat "$work/out.txt" >&2; }
    [ -n "${game:-}" ] && kill "$game" 2>/dev/null
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

printf ' 1 x\n' | "$@" > out.txt 2> err.txt &
game=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivolley$' | head -n 1) ||
    fail "the window did not appear"

xwininfo -id "$window" > geometry.txt
grep -q 'Width: 400' geometry.txt && grep -q 'Height: 400' geometry.txt ||
    fail "the window is not 400 x 400: $(grep -E 'Width|Height' geometry.txt | tr '\n' ' ')"

# During its first second the game shows the table standing still: one of the
# screenshots taken then must be exactly the scene traced here.
shown=
for attempt in $(seq 1 10); do
    import -window "$window" -depth 8 "screenshot$attempt.ppm" || fail "no screenshot"
    if "$probe" compare "screenshot$attempt.ppm" 400 400 > "compare$attempt.txt"; then
        shown=yes
        break
    fi
    sleep 0.1
done
[ -n "$shown" ] || fail "no screenshot shows the traced scene (see $work/screenshot*.ppm)"

"$probe" close "$window"
for _ in $(seq 1 300); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$game" 2>/dev/null && fail "the program did not end after its window was closed"
wait "$game" || fail "the program ended with exit code $?"
game=

tr -d '\r' < out.txt > transcript.txt
expected=$'Setting up...\n\nGame mode:\n 1. Single player.\n 2. Multiplayer.\nStarting game in 1s!\nRunning...\nFinal score:\n -Off the right side: 0\n -Off the left side: 0\nShutting down...\n\nDone.'
[ "$(cat transcript.txt)" = "$expected" ] || fail "unexpected transcript"
grep -q '^Frame Update - .\\main' _profile.txt || fail "_profile.txt has no frame statistics"
echo "ok"
