#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with the address and
# undefined-behaviour sanitizers), replays every seed corpus, then fuzzes each
# target for a fixed time (20 s unless told otherwise) on a copy of its corpus.
#   fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVOLLEY_FUZZ=ON \
    -DLUMIVOLLEY_TESTS=OFF -DLUMIVOLLEY_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
while read -r target; do
    [ -n "$target" ] || continue
    program="$build/fuzz/fuzz_$target"
    echo "== $target: replaying fuzz/corpus/$target"
    if ! replay=$("$program" -runs=0 "fuzz/corpus/$target" 2>&1); then
        echo "$replay" >&2
        echo "FAIL: $target fails on its corpus" >&2
        exit 1
    fi
    echo "$replay" | tail -n 1
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$target/." "$work/"
    echo "== $target: fuzzing for $seconds s"
    (cd "$work" && "$OLDPWD/$program" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 . 2>&1 |
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' || true)
    # A crash leaves its input in the work folder and fails the run.
    if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* > /dev/null 2>&1; then
        echo "FAIL: $target found a failing input:" >&2
        ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >&2 2>/dev/null || true
        exit 1
    fi
    rm -rf "$work"
done < "$build/fuzz/targets.txt"
echo "Fuzzing passed."
