#pragma once
// A player's name as the console and the window's title show it. The other
// player chooses the bytes, so they are shown as text only: a byte that is not
// part of a whole UTF-8 character, and every character of Unicode's control
// and format categories, becomes "?". The format characters include the
// bidirectional marks, embeddings, overrides and isolates: left in, a name
// with a right-to-left override would make the score after it read in
// another order. Zero-width characters, which hide in a name, are among them.
//
// Threads: any thread. Pure.
#include <cstddef>
#include <string>

// The longest name a player may have, in bytes.
constexpr size_t longestPlayerName = 30;

std::string PrintableName(const std::string& name);
