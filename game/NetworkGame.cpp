#include "game/NetworkGame.h"

bool SetupNetworkGame()
{
    // Network play is not available in this build yet.
    return false;
}

bool ExchangeState(bool, bool)
{
    return false;  // there is never a connection yet
}
