#pragma once
// This machine's global IPv6 address: the one to give to players on the
// internet, and the one a router is asked to open its firewall for.
//
// Threads: any thread; nothing is kept between calls.
#include "klyx/net/NetAddress.h"

#include <optional>

namespace KLYX {

// A global unicast address (2000::/3) of an interface that is up and not
// loopback, usable now (neither tentative nor deprecated), and stable: a
// temporary privacy address only when the machine has no other, as others
// could not reach it for long. Where the system names several, the first
// stable one that it lists. None when the machine has no such address
// (no IPv6, or only link-local and unique local ones). Port 0.
std::optional<NetAddress> GlobalIPv6Address();

}  // namespace KLYX
