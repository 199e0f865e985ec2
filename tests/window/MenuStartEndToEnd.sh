#!/usr/bin/env bash
# The game as the desktop menu starts it: in a terminal of its own (here the
# pseudo-terminal of `script`, whose command leads a session of its own, as a
# terminal emulator runs it), in the home folder. Once a point is made the
# window's title carries the score the console counts; the profile goes to
# the cache folder, not the home folder; after the window is closed the final
# score stays until Enter is pressed.
#   MenuStartEndToEnd.sh <window_probe> <work dir> <program>
set -euo pipefail

probe=$1
work=$2
program=$3
source "$(dirname "$0")/../support/EndToEndSupport.sh"

[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
rm -rf "$work"
mkdir -p "$work/home" "$work/cache"
cd "$work"
# The terminal's keyboard: a pipe kept open, so that Enter can be typed later.
mkfifo keys
exec 3<>keys
(cd home && HOME="$work/home" XDG_CACHE_HOME="$work/cache" SHELL=/bin/sh \
    exec script -qfec "exec '$program' --single" /dev/null < ../keys > ../out.txt 2>&1) &
game=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivolley( |$)' | head -n 1) ||
    fail "the window did not appear"

# Nobody presses a key: the ball scores by itself, mostly within seconds,
# though one rally in fifty outlasts half a minute and about one in a million
# two minutes. The wait is for the point; its bound, as long as the test's own
# time allows, only keeps a game that never scores from hanging the test.
play_started=$SECONDS
wait_for 2400 eval '[ "$(points_counted out.txt)" -ge 1 ]' ||
    fail "no point after $((SECONDS - play_started)) s of play"
title_shows_console_score "$window" out.txt "Off the right side" "Off the left side" Left Right ||
    fail "the title does not show the score"

"$probe" close "$window"
wait_for 100 grep -q 'Press Enter to close this window.' out.txt || fail "the game did not ask for Enter"
sleep 1
kill -0 "$game" 2>/dev/null || fail "the game ended without waiting for Enter"
echo >&3
wait_until_ended "Enter was pressed"
grep -qx 'Final score:' transcript.txt || fail "no final score"

[ -f cache/lumivolley/_profile.txt ] || fail "no profile in the cache folder"
grep -q '^Frame Update - .\\main' cache/lumivolley/_profile.txt || fail "the profile has no frame statistics"
[ ! -e home/_profile.txt ] || fail "the profile was written into the home folder"
echo "ok"
