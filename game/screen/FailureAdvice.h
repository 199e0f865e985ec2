#pragma once
// What to do, for a player who sees the game's messages in its window and
// has no console to look things up in: the advice of the README's "When
// something fails", for the lines of the network set-up and of a match's end.
//
// Threads: any thread. Pure.
#include <string>
#include <vector>

// The advice for the last line among `lines` that has one, or empty.
std::string FailureAdvice(const std::vector<std::string>& lines);
