#pragma once
// The inside of network play, for its tests: how long a handshake read waits,
// and how long a match waits on a peer that sends nothing or takes nothing, so
// that a test of a silent peer need not wait the full ten seconds.
//
// Threads: main thread only, like network play.
#include "game/NetworkGame.h"

// Puts seconds in place for every later handshake read (10 s to begin with);
// returns the limit it replaces, which the test puts back when it is done.
double ReplaceHandshakeTimeLimitForTests(double seconds);

// Puts seconds in place from now on (10 s to begin with): a match whose peer
// sends nothing, or takes none of this side's data, for that long is lost.
// Returns the limit it replaces.
double ReplaceLinkSilenceLimitForTests(double seconds);
