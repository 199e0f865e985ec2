#!/usr/bin/env bash
# Installs what is missing, builds the Linux and the Windows targets, and runs
# every test: Linux natively, Windows under Wine, both under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/linux -j"$jobs"

# The Windows end-to-end tests take their native helpers (the screenshot probe,
# the router stand-in) from the Linux build.
cmake -S . -B build/windows -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DLUMIVOLLEY_WINDOW_PROBE="$PWD/build/linux/tests/window_probe" \
    -DLUMIVOLLEY_ROUTER_STAND_IN="$PWD/build/linux/tests/router_stand_in"
cmake --build build/windows -j"$jobs"

xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build/linux --output-on-failure -j"$jobs"
# One Wine program at a time: Wine starts slowly, and more slowly still when
# several start at once.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build/windows --output-on-failure
echo "All tests passed (Linux and Windows)."
