/*
 * Builds a match's inputs and its starting state.
 */
#include "game/match/MatchState.h"

#include "klyx/input/Keyboard.h"
#include "klyx/platform/Clock.h"

#include <utility>

MatchInputs KeyboardAndClock()
{
    return {KLYX::Keyboard::IsButtonDown, KLYX::Platform::ReadHighResolutionCounter,
            KLYX::Platform::HighResolutionFrequency};
}

MatchState StartingMatchState(MatchInputs inputs)
{
    MatchState state;
    state.inputs = std::move(inputs);
    // `inputs` is moved from by now.
    state.lastUpdateTime = state.inputs.readCounter();
    // DecideBallOwner first looks at the ball's side over 0.25 s after this.
    state.lastOwnerCheckTime = state.lastUpdateTime;
    return state;
}
