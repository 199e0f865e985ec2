#pragma once
// The frame loop of a match and how fast it runs: each frame takes the
// window's input and the other player's state, advances the match, sends
// this side's state, and traces the scene into the window.
//
// Threads: main thread only, on the thread that made the window.
#include "game/match/MatchState.h"
#include "game/network/NetworkGame.h"
#include "game/render/FrameImage.h"
#include "game/render/Render.h"
#include "game/render/Scene.h"
#include "klyx/graphics/FramePacer.h"

#include <functional>
#include <optional>

// The pace for the player's choice, once the window exists. Nothing chosen:
// swaps in step with the display, and where the driver does not wait for it,
// frames paced at the display's rate (60 a second when it is unknown). A
// number: at most that many frames a second, swapped at once. 0: as many as
// can be drawn, as fast as they can.
KLYX::FramePacer PaceFrames(std::optional<unsigned> maxFramesPerSecond);

// Runs after each frame; false ends the loop (benchmarks end a match so, and
// a player who leaves the match from the window).
using AfterFrame = std::function<bool()>;

// Why a frame loop ended.
enum class FrameLoopEnd { WindowClosed, Interrupted, LostConnection, Stopped };

// Plays and renders frames until the window is closed, the program is asked
// to end, the other player is lost or afterFrame says so. `over` draws onto
// each traced frame before it is shown (the score, in a game played from its
// window).
FrameLoopEnd RunFrameLoop(MatchState& match, Scene& scene, FrameImage& image, NetworkGame& network,
                          KLYX::FramePacer& pacer, const AfterFrame& afterFrame = {},
                          const ComposeOverFrame& over = {});
