// Any bytes as a device description: the WANIPConnection service and the
// IPv6 firewall control service found in it always have a control URL.
#include "klyx/nat/GatewayParsers.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view description(reinterpret_cast<const char*>(data), size);
    (void)KLYX::DescriptionIsComplete(description);
    const auto service = KLYX::FindWANIPConnectionService(description);
    if (service && service->controlURL.empty())
        std::abort();
    const auto firewall = KLYX::FindFirewallControlService(description);
    if (firewall && (firewall->controlURL.empty() || firewall->serviceType.empty()))
        std::abort();
    return 0;
}
