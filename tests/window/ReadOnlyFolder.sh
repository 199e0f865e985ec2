#!/usr/bin/env bash
# Started in a folder where nothing can be written, the game still plays: the
# profile cannot be kept, and that is all.
#   ReadOnlyFolder.sh <window_probe> <work dir> <program>
# As root, whom file modes do not stop, the folder is a read-only mount in a
# mount namespace of the test's own.
set -euo pipefail

probe=$1
work=$2
program=$3
source "$(dirname "$0")/../support/EndToEndSupport.sh"

[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
rm -rf "$work"
mkdir -p "$work/locked"
cd "$work"
if [ "$(id -u)" -eq 0 ]; then
    env --default-signal=INT unshare --mount --propagation private sh -c \
        'mount --bind -o ro "$1" "$1" && cd "$1" && exec "$2" --single' sh "$work/locked" "$program" \
        < /dev/null > out.txt 2> err.txt &
else
    chmod a-w locked
    (cd locked && exec env --default-signal=INT "$program" --single) < /dev/null > out.txt 2> err.txt &
fi
game=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivolley( |$)' | head -n 1) ||
    fail "the window did not appear"
# The line comes right after the window opens; the bound is for a busy machine.
wait_for 300 grep -qx 'Running...' out.txt || fail "the game did not start"
sleep 1.5
close_and_wait
check_exit_texts
[ -z "$(ls -A locked)" ] || fail "something was written into the read-only folder"
echo "ok"
