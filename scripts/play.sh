#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it; arguments go to
# the game (e.g. --single).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh play
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DLUMIVOLLEY_TESTS=OFF -DLUMIVOLLEY_BENCHMARKS=OFF
cmake --build build/play -j"$(nproc)"
exec build/play/game/lumivolley "$@"
