#pragma once
// The game window's title while a match runs: the game's name and the score,
// where a player looks, e.g. "Lumivolley — Ann 3 : 5 Bob".
//
// Threads: any thread.
#include "game/match/MatchState.h"

#include <string>

// The title before a match.
extern const char* const gameTitle;

// The left side's name and score, then the right side's. In single player the
// sides are named after the paddles as the player sees them ("Left",
// "Right"). Names show as text only (PrintableName): control and format
// characters and bytes that are not UTF-8 become "?".
std::string ScoreTitle(const MatchState& match);
// The score alone, as the title carries it: "Ann 3 : 5 Bob".
std::string ScoreLine(const MatchState& match);
// The final score as the console prints it at the end, in three lines:
// "Final score:", then " -" and each side's name and score, the names as the
// match holds them.
std::string FinalScoreText(const MatchState& match);

// The title while a match waits for the other player to come back, with the
// seconds left: "Lumivolley — waiting for Bob… 42 s".
std::string WaitingTitle(const std::string& peerName, int secondsLeft);
// The same without the game's name: "Waiting for Bob… 42 s".
std::string WaitingLine(const std::string& peerName, int secondsLeft);
