#pragma once
// Reading the player's answers on the console.
//
// Threads: any thread, with a stream no other thread uses.
#include <istream>
#include <string>

// One line of input without its line end. False at the end of the input, and
// once the program has been asked to end: Ctrl+C cuts a waiting read short,
// and no new read starts after it.
bool ReadAnswer(std::istream& in, std::string& line);
