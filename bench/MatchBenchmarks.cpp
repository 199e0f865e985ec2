// The cost of the match's physics in one frame at its largest: 0.5 s of play
// in 50 sub-steps.
#include "game/match/Match.h"

#include <benchmark/benchmark.h>

namespace {

void UpdateMatchFiftySubSteps(benchmark::State& state)
{
    uint64_t now = 0;
    Scene scene;
    MatchState match = StartingMatchState(
        {[](uint8_t) { return false; }, [&now] { return now; }, [] { return uint64_t{1000000}; }});
    for (auto _ : state) {
        state.PauseTiming();
        match.stage = Playing;
        match.ballPos = {-3.0f, 0.0f};
        match.ballVel = {2.0f, 1.0f};
        match.lastUpdateTime = now;
        now += 500000;  // half a second later
        state.ResumeTiming();
        UpdateMatch(match, scene, true);
    }
}
BENCHMARK(UpdateMatchFiftySubSteps);

}  // namespace
