#pragma once
// The inside of network play, for its tests: how long a handshake read waits,
// and how long a match waits on a peer that sends nothing or takes nothing, so
// that a test of a silent peer need not wait the full ten seconds; and the
// send of the records, so that a test can stand for a system that takes
// nothing at all.
//
// Threads: main thread only, like network play.
#include "game/NetworkGame.h"
#include "game/RecordOutbox.h"

// Puts seconds in place for every later handshake read (10 s to begin with);
// returns the limit it replaces, which the test puts back when it is done.
double ReplaceHandshakeTimeLimitForTests(double seconds);

// How long a match waits, in seconds, on a peer that sends nothing and on one
// that takes none of this side's data; 10 s each to begin with.
struct LinkLimits {
    double nothingHeard;
    double nothingTaken;
};
// Puts limits in place from now on; returns the ones they replace.
LinkLimits ReplaceLinkLimitsForTests(const LinkLimits& limits);

// Puts a stand-in for the connection's send in place of the one that hands
// records to gameConnection without waiting; returns the one it replaces.
RecordOutbox::SendSome ReplaceRecordSenderForTests(RecordOutbox::SendSome sender);
