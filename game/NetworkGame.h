#pragma once
// Network play between two instances.

// Runs the console dialogue of a network match and connects to the other
// player. False when no network match could be set up.
bool SetupNetworkGame();

// Sends this instance's state (at most 30 times a second, or now when forced)
// and applies every record that has arrived (when receiving). False when there
// is no connection or it is gone.
bool ExchangeState(bool forceSend, bool receive);
