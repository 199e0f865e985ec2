#!/usr/bin/env bash
# Installs what is missing, builds the Linux and the Windows targets, and runs
# every test: Linux natively, Windows under Wine, both under a virtual display;
# then the Linux tests under the sanitizers, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# Each step's time, for the table at the end: where a run's time goes.
step_times=()
timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    step_times+=("$(printf '%-34s %3d:%02d' "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)))")
}

timed "packages" scripts/install-deps.sh test

cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo
timed "Linux build" cmake --build build/linux -j"$jobs"

# The Windows end-to-end tests take their native helpers (the screenshot probe,
# the router stand-in, the Linux game to play against) from the Linux build.
cmake -S . -B build/windows -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DLUMIVOLLEY_WINDOW_PROBE="$PWD/build/linux/tests/window_probe" \
    -DLUMIVOLLEY_GATEWAY_STAND_IN="$PWD/build/linux/tests/gateway_stand_in" \
    -DLUMIVOLLEY_NATIVE_GAME="$PWD/build/linux/game/lumivolley"
timed "Windows build" cmake --build build/windows -j"$jobs"

timed "Linux tests" xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build/linux --output-on-failure -j"$jobs"
# Most of the Wine tests' time is Wine starting and the tests waiting on peers
# and routers, not the processor; the tests that need the display take it one
# at a time (their resource lock). At most two at a time: on a machine with
# many cores, Wine's unit test programs all at once slow the games of the
# end-to-end tests beside them past the times those tests check.
wine_jobs=$((jobs < 2 ? jobs : 2))
timed "Windows tests (Wine)" xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build/windows --output-on-failure -j"$wine_jobs"

# Instrumented, the router tests' stand-ins answer several times slower; on a
# machine with many cores, running every program at once leaves some of their
# replies later than the limits they check.
sanitizer_jobs=$((jobs < 4 ? jobs : 4))

# The unit tests and the console transcripts once more under AddressSanitizer
# (with its leak checker) and UndefinedBehaviorSanitizer. Leaks that belong to
# system libraries are suppressed by name in tests/sanitizers/leaks.supp.
# Line tables (-g1) are all the sanitizers' reports need for their file:line
# stack traces; full debug information would cost a third more build time.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DLUMIVOLLEY_SANITIZER=address,undefined -DLUMIVOLLEY_BENCHMARKS=OFF
timed "address/UB sanitizer build" cmake --build build/asan -j"$jobs"
timed "address/UB sanitizer tests" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/leaks.supp:print_suppressions=0" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build/asan -L unit --output-on-failure -j"$sanitizer_jobs"

# Threads, the worker pool, log routing and the match under ThreadSanitizer.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DLUMIVOLLEY_SANITIZER=thread -DLUMIVOLLEY_BENCHMARKS=OFF
timed "thread sanitizer build" cmake --build build/tsan -j"$jobs" --target base_tests game_tests
tsan_tests() {
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/tsan/tests/base_tests --gtest_brief=1
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/tsan/tests/game_tests --gtest_brief=1
}
timed "thread sanitizer tests" tsan_tests

# Every parser of outside bytes: its seed corpus replayed, then a short fuzzing run.
timed "fuzzing" scripts/fuzz.sh 10

echo "Time of each step (minutes:seconds):"
printf '  %s\n' "${step_times[@]}"

echo "All tests passed (Linux and Windows, sanitizers, fuzzing)."
