#!/usr/bin/env bash
# A peer that, once the handshake is done, streams well-formed records as fast
# as the loopback carries them: the listening game keeps making frames, its
# memory does not grow with the flood, and closing its window ends it at once.
# The flood comes over IPv6 where the loopback has it, as the game listens on
# both families and the other tests play over IPv4.
# Run it inside a private network namespace (scripts/in-private-network.sh).
#   FloodingPeerEndToEnd.sh <window_probe> <work dir> <program> [args...]
set -euo pipefail

probe=$1
work=$2
shift 2
source "$(dirname "$0")/../support/EndToEndSupport.sh"

[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
use_own_wine_prefix
rm -rf "$work"
mkdir -p "$work"
cd "$work"
listen_as_ann "$@"

# Version 1, the name "Flood", then endless zero bytes: each 32 of them are a
# valid record (stage Starting, everything at 0).
flood_from=127.0.0.1
ip -6 addr show dev lo 2>/dev/null | grep -q 'inet6 ::1/' && flood_from=::1
exec 3<>"/dev/tcp/$flood_from/4523" || fail "cannot connect to port 4523 on $flood_from"
printf '\001\000\005Flood' >&3
cat /dev/zero >&3 2>/dev/null &
flood=$!
exec 3>&-

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Lumivolley( |$)' | head -n 1) ||
    { kill $flood; fail "the window did not appear"; }

resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$game/status" 2>/dev/null || echo 0; }
sleep 2
early=$(resident_kib)
sleep 12
late=$(resident_kib)
# Only a running frame loop prints the frame-rate report: after 10 s of frames,
# counted from the first one after the window's still first second. That is
# about when the memory is sampled, so on a busy machine, or under Wine, the
# report may come later; the wait's bound only keeps a stalled game from
# hanging the test.
wait_for 600 grep -q '^FPS (last 10 seconds): ' out.txt || { kill $flood; fail "no frame-rate report: the frames stopped"; }
[ $((late - early)) -lt 65536 ] ||
    { kill $flood; fail "memory grew by $(((late - early) / 1024)) MiB under the flood"; }

"$probe" close "$window"
for _ in $(seq 1 100); do
    kill -0 $game 2>/dev/null || break
    sleep 0.1
done
kill -0 $game 2>/dev/null && { kill $flood; fail "the game did not end within 10 s of its window closing"; }
wait $game || fail "the game ended with an error"
game=
kill $flood 2>/dev/null || true

tr -d '\r' < out.txt > transcript.txt
grep -qx 'Done exchanging initial information.' transcript.txt || fail "no handshake"
[ "$(tail -n 1 transcript.txt)" = "Done." ] || fail "the game did not shut down in order"
echo "ok"
