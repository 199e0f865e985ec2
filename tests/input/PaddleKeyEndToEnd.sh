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

# Without a window manager the window has to be given the keyboard focus; a
# program under Wine may take it only some time after its window shows, so a
# press that went nowhere is tried again.
for attempt in 1 2 3; do
    xdotool mousemove --window "$window" 200 200
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.5
    xdotool keydown w
    # One second of warm-up, then the paddles need 0.8 s to reach the top.
    sleep 3
    import -window "$window" -depth 8 screenshot.ppm || fail "no screenshot"
    xdotool keyup w
    is_paddle 13 95 && break
done
is_paddle 13 95 || fail "no paddle at the top of the left column: $("$probe" pixel screenshot.ppm 13 95)"
is_paddle 13 200 && fail "the left paddle is still in the middle: $("$probe" pixel screenshot.ppm 13 200)"
is_paddle 386 95 || fail "the right paddle did not move up with the left one"

interrupt_and_wait "$(interrupted_status "${@: -1}")"
check_exit_texts
grep -q '^Total program execution time: ' _profile.txt || fail "no profile report after Ctrl+C"
echo "ok"
