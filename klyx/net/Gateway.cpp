#include "klyx/net/Gateway.h"

namespace KLYX {

bool DiscoverGateway()
{
    return false;
}

std::string GetExternalIP()
{
    return "";
}

bool AddPortMapping(GatewayProtocol, uint16_t)
{
    return false;
}

bool DeletePortMapping(GatewayProtocol, uint16_t)
{
    return false;
}

void RunTCPNinjas(uint16_t) {}

void RunUDPNinjas(uint16_t) {}

}  // namespace KLYX
