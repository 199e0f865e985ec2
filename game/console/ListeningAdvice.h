#pragma once
// What the listening player must tell the other player beyond the addresses:
// an outside port other than the game's, or a router that cannot be reached
// from the internet itself.
//
// Threads: any thread; pure.
#include "klyx/nat/PortOpening.h"

#include <string>

// Whole lines, or nothing when the addresses say it all. `externalIP` is the
// address shown as the internet one; a router that could not tell gave the
// local address instead, which is no sign of another NAT.
std::string ListeningAdvice(const KLYX::OpenedPort& opened, const std::string& externalIP,
                            const std::string& localIP);
