#pragma once
// Router support: finding the gateway, asking it to forward ports, and the
// fallbacks that open a port from the inside.
#include <cstdint>
#include <string>

namespace KLYX {

enum class GatewayProtocol { TCP, UDP };

// No router support in this build yet: every query fails and the fallbacks do nothing.
bool DiscoverGateway();
std::string GetExternalIP();
bool AddPortMapping(GatewayProtocol protocol, uint16_t port);
bool DeletePortMapping(GatewayProtocol protocol, uint16_t port);
void RunTCPNinjas(uint16_t port);
void RunUDPNinjas(uint16_t port);

}  // namespace KLYX
