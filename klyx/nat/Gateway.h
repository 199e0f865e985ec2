#pragma once
// Router support: finding a UPnP gateway on the local network, asking it for
// the internet-side address and for port mappings. Opening a port with them
// (or with a probe when no mapping can be had) is in PortOpening.h.
//
// Threads: DiscoverGateway may be called from any thread between FrameworkInit
// and FrameworkShutdown; the other operations run on one thread (the game's).
// Failures are written to the error log; nothing throws. The settings, the
// gateway state and the building blocks are in GatewayInternal.h.
#include <cstdint>
#include <string>

namespace KLYX {

enum class GatewayProtocol { TCP, UDP };

// Searches once per process: half a second of listening, then at most 16
// description fetches, which share a budget of ten seconds. Later calls return
// the cached answer at once.
bool DiscoverGateway();
// Only after DiscoverGateway() has returned true (GetExternalIP checks itself).
// GetExternalIP falls back to the LAN address. GetExternalIP and
// AddPortMapping take at most 6 s each, connect and the waits for both
// sendings' replies together; DeletePortMapping waits for no reply, and for
// its connect at most 3 s.
std::string GetExternalIP();
bool AddPortMapping(GatewayProtocol protocol, uint16_t port);  // true on status 200
void DeletePortMapping(GatewayProtocol protocol, uint16_t port);

}  // namespace KLYX
