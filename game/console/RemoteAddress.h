#pragma once
// The other player's address as a player types it: "host", "host:port", an
// IPv6 address, or one in brackets with a port ("[2001:db8::1]:4523"). A
// host behind a router that forwards another port than the game's names that
// port; without one, the game port is meant.
//
// Threads: any thread; pure apart from the lookups of RemoteAddressesOf.
#include "klyx/net/NetAddress.h"

#include <string>
#include <vector>

// Why the text cannot be the other player's address, as a line to show
// ("Not a port number: 0"), or empty when it can be.
std::string RemoteAddressProblem(const std::string& text);

// The addresses to try: the address itself, or every address of the name,
// with the named port or the game port. When a name resolves to nothing, the
// one address 0.0.0.0, whose connect fails with a reason, as it always has.
std::vector<KLYX::NetAddress> RemoteAddressesOf(const std::string& text);

// The addresses as the console shows an attempt: "203.0.113.7:4523", or
// several joined by " or ".
std::string RemoteAddressesText(const std::vector<KLYX::NetAddress>& addresses);
