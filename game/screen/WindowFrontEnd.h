#pragma once
// A game played from its window (--window, and the Windows window program):
// the start screen over the idling table, single-player and network matches
// started from it, the score drawn in the window, and the end of each match
// with the choice to play again. Nothing is asked on the console; what the
// console dialogue would print still goes to standard output and the error
// log, and each match's final score is printed as it ends.
//
// Threads: main thread only, with the window open.
#include "game/console/CommandLine.h"
#include "game/render/FrameImage.h"
#include "game/render/Scene.h"

// Runs the start screen and its matches until the player quits, closes the
// window or the program is asked to end. What the command line chose
// (--single, --host, --join) starts at once, as if chosen on the screen.
// True when a match was played.
bool PlayFromWindow(const CommandLine& commandLine, Scene& scene, FrameImage& image);

// The name the name field starts with: the user's login name, from the
// environment (USER, LOGNAME or USERNAME), or empty.
std::string LoginName();
