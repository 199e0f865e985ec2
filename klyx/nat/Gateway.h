#pragma once
// Router support: finding a UPnP gateway on the local network, asking it for
// the internet-side address and for port mappings. Opening a port with them
// (or with a probe when no mapping can be had) is in PortOpening.h.
//
// Threads: DiscoverGateway may be called from any thread between FrameworkInit
// and FrameworkShutdown; the other operations run on one thread (the game's).
// Failures are written to the error log; nothing throws. The settings, the
// gateway state and the building blocks are in GatewayInternal.h.
#include "klyx/nat/RouterDeadline.h"

#include <cstdint>
#include <string>

namespace KLYX {

enum class GatewayProtocol { TCP, UDP };

// Searches once per process: half a second of listening, then at most 16
// description fetches, which share a budget of ten seconds; all of it within
// the deadline (RouterDeadline.h), which the search may share with the
// operations after it. A search that the deadline or a request to end the
// program cuts short counts as made: later calls return what it found (no
// gateway, unless one had described itself by then) at once, whatever their
// deadline.
bool DiscoverGateway(const RouterDeadline& deadline = {});
// Only after DiscoverGateway() has returned true (GetExternalIP checks itself).
// GetExternalIP falls back to the LAN address. GetExternalIP and
// AddPortMapping take at most 6 s each, connect and the waits for both
// sendings' replies together, and no longer than the deadline leaves; with
// none left they fail at once, as with a router that does not answer, and log
// what they log then. GetExternalIP keeps its answer for later calls, the
// fallback included, unless the deadline ran out before the router could be
// asked. DeletePortMapping waits for no reply,
// and for its connect at most 3 s; a request to end the program does not cut
// it short, so that Ctrl+C still removes the mapping.
std::string GetExternalIP(const RouterDeadline& deadline = {});
bool AddPortMapping(GatewayProtocol protocol, uint16_t port, const RouterDeadline& deadline = {});  // true on status 200
void DeletePortMapping(GatewayProtocol protocol, uint16_t port);

}  // namespace KLYX
