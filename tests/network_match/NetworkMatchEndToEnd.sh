#!/usr/bin/env bash
# Two players on one machine: one connects to 127.0.0.1 and is refused until
# the other listens, then gets in; both windows open, nobody touches a key
# until each console has counted two points, and both consoles count the same
# points in the same order (although Ann's game paces its frames, as a
# player's does, and Bob's draws as many as it can, --max-fps 0); both
# windows' titles show that score.
# Then Bob's game stands still (SIGSTOP), as a laptop whose lid is closed: to
# Ann the link has gone silent, and after 10 to 15 s of silence by her game's
# clock her match pauses, with the reason in the log. When Bob's game runs
# again it finds the connection closed, pauses too, and comes back: both
# carry on. Then Ann closes her window: Bob's game ends at once, saying that
# Ann left; both print the final score with both names.
# Run it inside a private network namespace (scripts/in-private-network.sh).
#   NetworkMatchEndToEnd.sh <window_probe> <work dir> <program> [args...]
set -euo pipefail

probe=$1
work=$2
shift 2
source "$(dirname "$0")/../support/EndToEndSupport.sh"

[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
use_own_wine_prefix
rm -rf "$work"
mkdir -p "$work/ann" "$work/bob"

# Bob asks first: his attempts are refused until Ann listens.
cd "$work/bob"
printf '2\nBob\n2\n127.0.0.1\n' | env --default-signal=INT "$@" --max-fps 0 > out.txt 2> err.txt &
bob=$!
wait_for_output 'Connection attempt failed.' || { kill $bob 2>/dev/null; fail "Bob was not refused: $(cat out.txt)"; }

cd "$work/ann"
listen_as_ann "$@"
ann=$game

windows=
for _ in $(seq 1 600); do
    windows=$(xdotool search --onlyvisible --name '^Lumivolley( |$)' 2>/dev/null || true)
    [ "$(echo "$windows" | grep -c .)" -ge 2 ] && break
    sleep 0.1
done
if [ "$(echo "$windows" | grep -c .)" -lt 2 ]; then
    kill $ann $bob 2>/dev/null || true
    fail "both windows did not appear; Ann: $(cat "$work/ann/out.txt"); Bob: $(cat "$work/bob/out.txt")"
fi

# Play until both consoles have counted two points; each window's title then
# carries its console's score. Most points come within seconds, but a ball
# served nearly along the table crosses it slowly, bouncing off the walls, and
# a rally now and then lasts a minute or more: the wait is for the points, and
# its bound only keeps a game that never scores from hanging the test.
both_counted_two() {
    [ "$(points_counted "$work/ann/out.txt")" -ge 2 ] && [ "$(points_counted "$work/bob/out.txt")" -ge 2 ]
}
play_started=$SECONDS
if ! wait_for 1800 both_counted_two; then
    kill $ann $bob 2>/dev/null
    fail "not two points on both consoles after $((SECONDS - play_started)) s of play;" \
        "Ann: $(points_counted "$work/ann/out.txt"), Bob: $(points_counted "$work/bob/out.txt")"
fi
echo "both consoles counted two points after $((SECONDS - play_started)) s of play"
# Then Bob's game stands still.
for window in $windows; do
    title_shows_console_score "$window" "$work/ann/out.txt" Ann Bob 2>/dev/null ||
        title_shows_console_score "$window" "$work/bob/out.txt" Ann Bob ||
        { kill $ann $bob 2>/dev/null; fail "a window's title does not show the score"; }
done
kill -STOP $bob
frozen=$(date +%s)
# Her match pauses once her game has heard nothing for 10 s by its own clock,
# and the reason it gives names the silence it measured. How long the
# console line takes after that depends on how busy the machine is, under
# Wine most of all: the waits below only keep a game that never gives up
# from hanging the test.
# (grep reads all of its input: one that stopped at the first match could
# leave tr writing into a closed pipe, and the pipeline failing.)
ann_paused() {
    tr -d '\r' < "$work/ann/out.txt" |
        grep -x 'The match is paused: waiting up to 60 seconds for Bob to come back.' > /dev/null
}
wait_for 300 ann_paused ||
    { kill $ann 2>/dev/null; kill -CONT $bob; kill $bob; fail "Ann's match did not pause within 30 s of Bob's going silent"; }
ann_took=$(($(date +%s) - frozen))
kill -CONT $bob
[ "$ann_took" -ge 9 ] || { kill $ann $bob 2>/dev/null; fail "Ann's match paused after $ann_took s, before 10 s of silence"; }
silence=$(tr -d '\r' < "$work/ann/out.txt" |
    sed -n 's/.*: nothing came from it for \([0-9]*\.[0-9]\) seconds\.$/\1/p' | head -n 1)
[ -n "$silence" ] && awk -v s="$silence" 'BEGIN { exit !(s >= 10 && s <= 15) }' ||
    { kill $ann $bob 2>/dev/null; fail "Ann's game paused after ${silence:-unreported} s of silence, not 10 to 15 s"; }
echo "Ann's match paused $ann_took s after Bob's game went silent, after $silence s of silence by her clock"

# Bob's game, running again, finds the connection closed and comes back.
both_back() {
    tr -d '\r' < "$work/ann/out.txt" | grep -x 'Bob is back: the match goes on.' > /dev/null &&
        tr -d '\r' < "$work/bob/out.txt" | grep -x 'Ann is back: the match goes on.' > /dev/null
}
wait_for 600 both_back || { kill $ann $bob 2>/dev/null; fail "the two games did not come back together"; }
echo "both games came back and play on"

# Ann closes her window: Bob's game ends at once.
window=$(xdotool search --all --onlyvisible --pid "$ann" --name '^Lumivolley( |$)' 2>/dev/null | head -n 1) || true
if [ -n "$window" ]; then
    "$probe" close "$window"
else
    kill -INT $ann  # a Windows program's window is not found by its process
fi
left=$(date +%s%N)
for _ in $(seq 1 300); do
    kill -0 $bob 2>/dev/null || break
    sleep 0.1
done
kill -0 $bob 2>/dev/null && { kill $ann $bob 2>/dev/null; fail "Bob's game did not end after Ann left"; }
# In tenths of a second: 5 s, and under Wine 4 s more. On a display without a
# window manager (the tests' virtual one) Wine waits 2 s for one to report a
# closed window withdrawn before it destroys it, and both games' windows
# close on the way.
bob_took=$((($(date +%s%N) - left) / 100000000))
case "$1" in
    *wine-run.sh) limit=90 ;;
    *) limit=50 ;;
esac
[ "$bob_took" -le "$limit" ] ||
    fail "Bob's game took $((bob_took / 10)).$((bob_took % 10)) s to end after Ann left, more than $((limit / 10)) s"
wait $ann || [ -z "$window" ] || fail "Ann's game ended with an error"
wait $bob || fail "Bob's game ended with an error"

for player in ann bob; do
    tr -d '\r' < "$work/$player/out.txt" > "$work/$player/transcript.txt"
    transcript="$work/$player/transcript.txt"
    grep -qx 'Done exchanging initial information.' "$transcript" || fail "$player: no handshake"
    ending=$(grep -v '^Press Enter' "$transcript" | tail -n 6 | sed -E 's/: [0-9]+$/: N/')
    [ "$ending" = $'Final score:\n -Ann: N\n -Bob: N\nShutting down...\n\nDone.' ] ||
        fail "$player: the final score does not name both players: $(tail -n 6 "$transcript")"
done
[ "$(grep -A1 -x 'Ann left the match.' "$work/bob/transcript.txt" | tail -n 1)" = 'Lost connection to other player.' ] ||
    fail "Bob's game did not end as a lost match, saying that Ann left"
# The reason stands on the line before the pause, with Bob's address and the time.
grep -B1 -x 'The match is paused: waiting up to 60 seconds for Bob to come back.' "$work/ann/transcript.txt" |
    head -n 1 |
    grep -qE '^Lost the connection to 127\.0\.0\.1:[0-9]+ at [0-9]{2}:[0-9]{2}:[0-9]{2}: nothing came from it for [0-9]+\.[0-9] seconds\.$' ||
    fail "Ann's console does not give the reason before the pause"
common=$(points_counted_alike "$work/ann/transcript.txt" "$work/bob/transcript.txt") ||
    fail "the consoles counted different points"
[ "$common" -ge 2 ] || fail "fewer than two points in the score lines: $common"
# What the router search and the refused attempts log stands on lines of its
# own, before the console lines that follow from it.
grep -qx 'UPNP is not available, so unable to determine internet IP.' "$work/ann/transcript.txt" ||
    fail "Ann did not report the missing router on a line of its own"
refusals=$(grep -B1 -x 'Connection attempt failed.' "$work/bob/transcript.txt" |
    grep -v -x -e 'Connection attempt failed.' -e '--' || true)
[ -n "$refusals" ] || fail "Bob's console shows no refused attempt"
if echo "$refusals" | grep -v -q '^Failed to connect to 127.0.0.1 port 4523: '; then
    fail "a refused attempt was not logged on the line before \"Connection attempt failed.\": $refusals"
fi
echo "ok"
