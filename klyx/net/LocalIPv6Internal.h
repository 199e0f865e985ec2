#pragma once
// The rule behind GlobalIPv6Address, for the address code and its tests only.
//
// Threads: any thread; pure.
#include "klyx/platform/IPv6Addresses.h"

#include <optional>
#include <vector>

namespace KLYX {

// Among addresses as the system lists them, the one GlobalIPv6Address gives:
// global unicast, on an interface that is up and not loopback, neither
// tentative, deprecated nor a duplicate; the first stable one, else the first
// temporary one. None when no address qualifies.
std::optional<Platform::IPv6Bytes> ChooseGlobalIPv6(const std::vector<Platform::IPv6InterfaceAddress>& addresses);

}  // namespace KLYX
