#pragma once
// The other player's address as a player types it: "host" or "host:port". A
// host behind a router that forwards another port than the game's names that
// port; without one, the game port is meant.
//
// Threads: any thread; pure apart from the name lookup of RemoteAddressOf.
#include "klyx/net/NetAddress.h"

#include <string>

// False when the text names a port that is not a whole number from 1 to 65535.
bool NamesUsablePort(const std::string& text);

// The port part as the player typed it: everything after the first colon,
// empty when there is none.
std::string TypedPortText(const std::string& text);

// The address to connect to: the host, with the named port or the game port.
KLYX::NetAddress RemoteAddressOf(const std::string& text);
