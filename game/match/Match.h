#pragma once
// The match: paddles from the keyboard, the ball in sub-steps, walls, paddle
// contact, points and the five-stage cycle of a rally; the light's motion and
// the frame-rate report.
//
// Threads: main thread only, never while a frame is traced: the match writes
// the scene it is given, reads its inputs (the game's keyboard) and draws on
// the C library's rand.
#include "game/match/MatchState.h"
#include "game/match/StateRecord.h"
#include "game/render/Scene.h"

#include <cstdint>

// Advances the match by the real time since the last local update (local), or
// reruns the stage rules without time passing (after a record of the peer).
// Keys and time come from match.inputs; the paddles' size from the scene.
// Ends by copying ball, paddles and light into the scene.
void UpdateMatch(MatchState& match, Scene& scene, bool local);

// The match standing still while the other player is awaited: the light
// moves on with real time, and nothing else; the time held is no frame time
// for the next UpdateMatch. Writes the scene's light.
void HoldMatch(MatchState& match, Scene& scene);

// Whether this side owns the ball: the owner follows the half of the table the
// ball is in, deciding at most four times a second (and storing the decision
// in the match).
bool DecideBallOwner(MatchState& match);

// A random serve: speed 6.5 to 7.0, horizontal speed at least 0.5.
void LaunchBall(MatchState& match);

// Also decides the ball's owner, as DecideBallOwner does.
StateRecord PackStateRecord(MatchState& match);

// Takes from the peer's record what this side does not control: the paddle it
// does not move and, while the peer owns the ball, the ball's velocity and
// (whole when the local ball is slow, else halfway) its position. A record
// with a number that is not finite or far outside the table, or a stage
// outside 0 to 4, is dropped whole. False when it was dropped. A record that
// is taken ends with UpdateMatch(match, scene, false), which writes the scene.
bool ApplyStateRecord(MatchState& match, Scene& scene, const StateRecord& record);
