/*
 * Finds one IPv6 address at which this machine can be reached from the internet: the platform's
 * list is filtered and ranked, and the choice is wrapped as a NetAddress. A failed listing is
 * logged; no suitable address is silently none.
 */
#include "klyx/net/LocalIPv6.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/IPv6Text.h"
#include "klyx/net/LocalIPv6Internal.h"

namespace KLYX {

std::optional<Platform::IPv6Bytes> ChooseGlobalIPv6(const std::vector<Platform::IPv6InterfaceAddress>& addresses)
{
    std::optional<Platform::IPv6Bytes> temporary;
    for (const Platform::IPv6InterfaceAddress& entry : addresses) {
        const bool usable = entry.interfaceUp && !entry.loopback && !entry.tentative && !entry.deprecated &&
                            !entry.duplicate && IsIPv6GlobalUnicast(entry.address);
        if (!usable)
            continue;
        // The first usable address that is not temporary wins at once, even when temporary ones
        // came earlier; of those, the first is kept as the fallback.
        if (!entry.temporary)
            return entry.address;
        if (!temporary)
            temporary = entry.address;
    }
    return temporary;
}

std::optional<NetAddress> GlobalIPv6Address()
{
    std::vector<Platform::IPv6InterfaceAddress> addresses;
    if (!Platform::ListIPv6Addresses(addresses)) {
        LogError("Unable to list the IPv6 addresses of this machine.\n");
        return std::nullopt;
    }
    const std::optional<Platform::IPv6Bytes> chosen = ChooseGlobalIPv6(addresses);
    if (!chosen)
        return std::nullopt;
    Platform::SocketAddress address;
    address.family = Platform::AddressFamily::IPv6;
    address.ipv6 = *chosen;
    return NetAddress::FromSocketAddress(address);
}

}  // namespace KLYX
