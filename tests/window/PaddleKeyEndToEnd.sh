#!/usr/bin/env bash
# A real key press in the game window: holding W moves both paddles up in
# single player, which a screenshot shows; closing the window prints the score.
#   PaddleKeyEndToEnd.sh <window_probe> <work dir> <program> [args...]
set -euo pipefail

probe=$1
work=$2
shift 2

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out.txt" ] && { echo "--- program output:" >&2; cat "$work/out.txt" >&2; }
    [ -n "${game:-}" ] && kill "$game" 2>/dev/null
    xdotool keyup w 2>/dev/null || true
    exit 1
}

[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

printf '1\n' | "$@" > out.txt 2> err.txt &
game=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivolley$' | head -n 1) ||
    fail "the window did not appear"

# Keys go to the window under the pointer when no window manager runs.
xdotool mousemove --window "$window" 200 200
sleep 0.5
xdotool keydown w
# One second of warm-up, then the paddles need 0.8 s to reach the top.
sleep 3
import -window "$window" -depth 8 screenshot.ppm || fail "no screenshot"
xdotool keyup w

# The left paddle's column: a paddle at the top limit covers the upper rows
# there and has left the middle row.
paddle_colour() {
    read -r red green blue < <("$probe" pixel screenshot.ppm 13 "$1")
    [ "$red" -gt $((green + 15)) ] && [ "$red" -gt 60 ]
}
paddle_colour 95 || fail "no paddle at the top of the left column: $("$probe" pixel screenshot.ppm 13 95)"
paddle_colour 200 && fail "the left paddle is still in the middle: $("$probe" pixel screenshot.ppm 13 200)"
read -r red green blue < <("$probe" pixel screenshot.ppm 386 95)
[ "$red" -gt $((green + 15)) ] || fail "the right paddle did not move up with the left one"

"$probe" close "$window"
for _ in $(seq 1 300); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$game" 2>/dev/null && fail "the program did not end after its window was closed"
wait "$game" || fail "the program ended with exit code $?"
game=

tr -d '\r' < out.txt > transcript.txt
grep -qx 'Final score:' transcript.txt || fail "no final score"
grep -Eqx ' -Off the right side: [0-9]+' transcript.txt || fail "no score of the left side"
grep -Eqx ' -Off the left side: [0-9]+' transcript.txt || fail "no score of the right side"
[ "$(tail -n 2 transcript.txt)" = $'\nDone.' ] || fail "the program did not finish with Done."
echo "ok"
