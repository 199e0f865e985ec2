#pragma once
// The inside of the match, for its tests and benchmarks: what the match reads
// from outside, so that a test can drive it with its own keys and clock.
//
// Threads: main thread only, like the match.
#include "game/Match.h"

#include <cstdint>

struct MatchInputs {
    bool (*isKeyDown)(uint8_t keyCode);
    uint64_t (*readCounter)();
    uint64_t (*counterFrequency)();
};

// Puts inputs in place for every later update; returns the ones they replace,
// which the test puts back when it is done.
MatchInputs ReplaceMatchInputsForTests(const MatchInputs& inputs);
