#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with the address and
# undefined-behaviour sanitizers), replays every seed corpus, then fuzzes each
# target for a fixed time (20 s unless told otherwise) on a copy of its corpus,
# as many targets at once as there are cores.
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

# fuzz_target <name>: replays the target's corpus, then fuzzes it on a copy;
# prints what it did, and fails on a failing input.
fuzz_target() {
    local target=$1
    local program="$PWD/$build/fuzz/fuzz_$target"
    echo "== $target: replaying fuzz/corpus/$target"
    local replay
    if ! replay=$("$program" -runs=0 "fuzz/corpus/$target" 2>&1); then
        echo "$replay"
        echo "FAIL: $target fails on its corpus"
        return 1
    fi
    echo "$replay" | tail -n 1
    local work
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$target/." "$work/"
    echo "== $target: fuzzing for $seconds s"
    (cd "$work" && "$program" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 . 2>&1 |
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' || true)
    # A crash leaves its input in the work folder and fails the run.
    if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* > /dev/null 2>&1; then
        echo "FAIL: $target found a failing input:"
        ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null || true
        return 1
    fi
    rm -rf "$work"
}

# A fuzzing run uses one core, so as many targets run at once as there are
# cores. Each report is printed whole when all have ended; a failing target
# says so in its report.
reports=$(mktemp -d)
while read -r target; do
    [ -n "$target" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
        wait -n || true
    done
    fuzz_target "$target" > "$reports/$target.txt" 2>&1 &
done < "$build/fuzz/targets.txt"
wait
while read -r target; do
    [ -n "$target" ] && cat "$reports/$target.txt"
done < "$build/fuzz/targets.txt"
if grep -q '^FAIL:' "$reports"/*.txt; then
    rm -rf "$reports"
    echo "FAIL: fuzzing found a fault (see above)" >&2
    exit 1
fi
rm -rf "$reports"
echo "Fuzzing passed."
