#pragma once
// Network play between two instances.

// Runs the console dialogue of a network match and connects to the other
// player. False when no network match could be set up.
bool SetupNetworkGame();
