#!/usr/bin/env bash
# Two instances play each other for a long time (30 minutes unless told
# otherwise) inside a private network namespace on a virtual display, nobody
# touching a key; the resident memory of both is sampled every 10 s.
#   soak.sh [minutes] [program]   (default program: build/linux/game/lumivolley)
# Prints one line per sample: seconds, then the listener's and the connector's
# resident memory in KiB; the two consoles are kept in the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

minutes=${1:-30}
program=$(realpath "${2:-build/linux/game/lumivolley}")
work=$(realpath -m build/soak)
rm -rf "$work"
mkdir -p "$work/listener" "$work/connector"

if [ -z "${LUMIVOLLEY_SOAK_INSIDE:-}" ]; then
    export LUMIVOLLEY_SOAK_INSIDE=1
    exec scripts/in-private-network.sh xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$minutes" "$program"
fi

resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

cd "$work/listener"
printf '2\nAnn\n1\n' | "$program" > out.txt 2>&1 &
listener=$!
for _ in $(seq 1 300); do
    grep -q 'Listening for connection' out.txt 2>/dev/null && break
    sleep 0.1
done
cd "$work/connector"
printf '2\nBob\n2\n127.0.0.1\n' | "$program" > out.txt 2>&1 &
connector=$!

echo "seconds listener_kib connector_kib" | tee "$work/memory.txt"
for second in $(seq 0 10 $((minutes * 60))); do
    [ "$second" -eq 0 ] || sleep 10
    kill -0 $listener 2>/dev/null && kill -0 $connector 2>/dev/null || { echo "a game ended early" >&2; break; }
    echo "$second $(resident_kib $listener) $(resident_kib $connector)" | tee -a "$work/memory.txt"
done

# Closed as a window manager's close button does, when the probe is built.
window=$(xdotool search --name '^Lumivolley( |$)' | head -n 1 || true)
probe=$root/build/linux/tests/window_probe
if [ -n "$window" ] && [ -x "$probe" ]; then
    "$probe" close "$window" || true
else
    kill $listener 2>/dev/null || true
fi
sleep 5
kill $listener $connector 2>/dev/null || true
grep -c -x 'Score!' "$work/listener/out.txt" "$work/connector/out.txt" || true
