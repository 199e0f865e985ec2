#pragma once
// What the listening player must tell the other player beyond the addresses:
// an outside port other than the game's, a router that cannot be reached
// from the internet itself, or IPv6 as the way in when IPv4 is none.
//
// Threads: any thread; pure.
#include "klyx/nat/PortOpening.h"

#include <string>

// Whole lines, or nothing when the addresses say it all. `externalIP` is the
// address shown as the internet one, empty when none is known; a router that
// could not tell gave the local address instead, which is no sign of another
// NAT. `ipv6Address` is this machine's global IPv6 address as shown, empty
// when it has none: it is the way in for players on the internet when no
// router forwards the port or the router is behind another NAT.
std::string ListeningAdvice(const KLYX::OpenedPort& opened, const std::string& externalIP,
                            const std::string& localIP, const std::string& ipv6Address = "");
