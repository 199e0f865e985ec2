#include "game/MatchState.h"

#include "klyx/platform/Clock.h"

namespace {

// The match clocks start with the program, before the console dialogue.
MatchState StartingMatchState()
{
    MatchState state;
    state.lastUpdateTime = KLYX::Platform::ReadHighResolutionCounter();
    state.lastOwnerCheckTime = state.lastUpdateTime;
    return state;
}

}  // namespace

MatchState matchState = StartingMatchState();
