#!/usr/bin/env bash
# Choosing single player where no window can be made: the reason goes to the
# console, no game starts, and the program ends through its usual exit, with
# exit code 1. With "asks" the program is started without arguments and
# answers 1 to the menu; with "single" it is started with --single and must
# not ask; with "window" it is started with --window, asks nothing either,
# and plays no match, so it has no score to print.
#   NoDisplay.sh <work dir> <reason> asks|single|window <program> [args...]
set -euo pipefail

work=$1
reason=$2
start=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# A Wine program gets a prefix of its own: Wine keeps its desktop process, and
# with it the missing display, for the next program of the same prefix.
export WINEPREFIX="$work-wine-prefix"

arguments=()
[ "$start" = single ] && arguments=(--single)
[ "$start" = window ] && arguments=(--window)
status=0
printf '1\n' | "$@" "${arguments[@]}" > out.txt 2>&1 || status=$?
tr -d '\r' < out.txt > transcript.txt

fail() {
    echo "FAIL: $*" >&2
    cat transcript.txt >&2
    exit 1
}

[ "$status" -eq 1 ] || fail "exit code $status, not 1"
if [ "$start" = asks ]; then
    grep -qx 'Game mode:' transcript.txt || fail "the game-mode menu is missing"
else
    grep -qx 'Game mode:' transcript.txt && fail "the game-mode menu was shown"
fi
grep -qxF "$reason" transcript.txt || fail "the reason is missing"
grep -q 'Starting game' transcript.txt && fail "a game was started"
# Error texts reach the console from their own thread, so the reason may come
# before or among the exit texts; those must be there, in order. Wine's lines,
# and the complaint of the system's display library asked for a message box
# where there is no display, are not the game's.
ending=$'Final score:\n -Off the right side: 0\n -Off the left side: 0\nShutting down...\n\nDone.'
[ "$start" = window ] && ending=$'Setting up...\nShutting down...\n\nDone.'
[ "$(grep -vxF "$reason" transcript.txt | grep -v -e '^wine' -e '^error: XDG_RUNTIME_DIR' | tail -n "$(grep -c '' <<< "$ending")")" = "$ending" ] ||
    fail "the exit texts are missing"
echo "ok"
