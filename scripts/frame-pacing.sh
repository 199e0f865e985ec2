#!/usr/bin/env bash
# What frame pacing saves: single-player matches in a 400 x 400, a 1280 x 720
# and a 1920 x 1080 window, paced and uncapped, on a virtual X display; prints the
# processor time per second of play and the frame intervals of each.
#   scripts/frame-pacing.sh [SECONDS]     (each match lasts 30 s by default)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/linux -j"$(nproc)" --target lumivolley_pacing
xvfb-run -a -s "-screen 0 1920x1080x24" build/linux/bench/lumivolley_pacing "$@"
