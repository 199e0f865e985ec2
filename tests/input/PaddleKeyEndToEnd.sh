#!/usr/bin/env bash
# A real key press in the game window: holding W moves both paddles up in
# single player, which a screenshot shows; Ctrl+C then ends the match as
# closing the window does, with the score, and ends the program by the signal.
#   PaddleKeyEndToEnd.sh <window_probe> <work dir> <program> [args...]
set -euo pipefail

probe=$1
work=$2
shift 2
source "$(dirname "$0")/../support/EndToEndSupport.sh"

start_game $'1\n' "$@"

# The left paddle's column: a paddle at the top limit covers the upper rows
# there and has left the middle row; the right paddle moved with it.
is_paddle() {
    local red green blue
    read -r red green blue < <("$probe" pixel screenshot.ppm "$1" "$2")
    [ "$red" -gt $((green + 15)) ] && [ "$red" -gt 60 ]
}

# Both paddles high: the left one covers the top of its column and has left
# the middle row, and the right one has moved with it. Nothing but a key
# moves a paddle away from the middle.
paddles_at_the_top() {
    import -window "$window" -depth 8 screenshot.ppm || fail "no screenshot"
    is_paddle 13 95 && ! is_paddle 13 200 && is_paddle 386 95
}

# The keys move the paddles only while a rally is played: not in the first
# second, nor while a ball is served (2 s), nor from a point until the next
# serve, during which the paddles glide back to the middle. With both paddles
# held at the top a point comes every few seconds, so one screenshot at a
# fixed moment may well fall in such a pause; the screenshots are taken until
# one shows the paddles at the top.
# Without a window manager the window has to be given the keyboard focus; a
# program under Wine may take it only some time after its window shows, so a
# press that went nowhere is tried again every few seconds. The bound only
# keeps a key that never moves a paddle from hanging the test.
up=
for attempt in $(seq 1 20); do
    xdotool mousemove --window "$window" 200 200
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.5
    xdotool keydown w
    # One second of warm-up and a 2 s serve; then the paddles need 0.8 s to
    # reach the top.
    started=$SECONDS
    while [ $((SECONDS - started)) -lt 4 ]; do
        paddles_at_the_top && { up=yes; break 2; }
        sleep 0.2
    done
    xdotool keyup w
done
xdotool keyup w
[ -n "$up" ] || fail "holding W did not put both paddles at the top; left column top," \
    "middle, right column top: $("$probe" pixel screenshot.ppm 13 95); $("$probe" pixel screenshot.ppm 13 200);" \
    "$("$probe" pixel screenshot.ppm 386 95)"

interrupt_and_wait "$(interrupted_status "${@: -1}")"
check_exit_texts
grep -q '^Total program execution time: ' _profile.txt || fail "no profile report after Ctrl+C"
echo "ok"
