#!/usr/bin/env bash
# Choosing single player where no window can be made: the reason goes to the
# console, no game starts, and the program ends through its usual exit.
# Without arguments the program asks for the mode and is answered 1; with
# them (--single) it must not ask.
#   NoDisplay.sh <work dir> <program> [args...]
set -euo pipefail

work=$1
shift
rm -rf "$work"
mkdir -p "$work"
cd "$work"

status=0
printf '1\n' | "$@" > out.txt 2>&1 || status=$?
tr -d '\r' < out.txt > transcript.txt

fail() {
    echo "FAIL: $*" >&2
    cat transcript.txt >&2
    exit 1
}

[ "$status" -eq 0 ] || fail "exit code $status"
if [ $# -eq 1 ]; then
    grep -qx 'Game mode:' transcript.txt || fail "the game-mode menu is missing"
else
    grep -qx 'Game mode:' transcript.txt && fail "the game-mode menu was shown"
fi
grep -qx 'RegisterClass failed.' transcript.txt || fail "the reason is missing"
grep -q 'Starting game' transcript.txt && fail "a game was started"
# Error texts reach the console from their own thread, so the reason may come
# before or among the exit texts; those must be there, in order.
ending=$'Final score:\n -Off the right side: 0\n -Off the left side: 0\nShutting down...\n\nDone.'
[ "$(grep -vx 'RegisterClass failed.' transcript.txt | tail -n 6)" = "$ending" ] || fail "the exit texts are missing"
echo "ok"
