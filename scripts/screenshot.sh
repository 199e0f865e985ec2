#!/usr/bin/env bash
# Takes the README's picture of the game: single player in a 560 x 560 window
# on a virtual X display, a few seconds into the first rally.
#   scripts/screenshot.sh [picture.png]     (docs/screenshot.png by default)
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-docs/screenshot.png}")
scripts/install-deps.sh test
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/linux -j"$(nproc)" --target lumivolley
program=$PWD/build/linux/game/lumivolley

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -euo pipefail
    "$1" --single > out.txt 2>&1 &
    game=$!
    window=$(timeout 30 xdotool search --sync --name "^Lumivolley( |\$)" | head -n 1)
    xdotool windowsize "$window" 560 560
    # The ball is served after a second; let it cross the table.
    sleep 4
    import -window "$window" "$2"
    kill "$game"
    wait "$game" || true
' sh "$program" "$out"
echo "Wrote $out ($(identify -format '%wx%h' "$out"))"
