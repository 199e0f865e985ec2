// The cost of the match's physics in one frame at its largest: 0.5 s of play
// in 50 sub-steps.
#include "game/Match.h"
#include "game/MatchInternal.h"

#include <benchmark/benchmark.h>

namespace {

uint64_t fakeNow = 0;

uint64_t ReadFakeCounter() { return fakeNow; }
uint64_t FakeFrequency() { return 1000000; }
bool NoKeyDown(uint8_t) { return false; }

void UpdateMatchFiftySubSteps(benchmark::State& state)
{
    MatchInputs previous = ReplaceMatchInputsForTests({NoKeyDown, ReadFakeCounter, FakeFrequency});
    const MatchState saved = matchState;
    for (auto _ : state) {
        state.PauseTiming();
        matchState.stage = Playing;
        matchState.ballPos = {-3.0f, 0.0f};
        matchState.ballVel = {2.0f, 1.0f};
        matchState.lastUpdateTime = fakeNow;
        fakeNow += 500000;  // half a second later
        state.ResumeTiming();
        UpdateMatch(matchState, true);
    }
    matchState = saved;
    ReplaceMatchInputsForTests(previous);
}
BENCHMARK(UpdateMatchFiftySubSteps);

}  // namespace
