#include "klyx/platform/IPv6Addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>

namespace KLYX::Platform {

bool ListIPv6Addresses(std::vector<IPv6InterfaceAddress>& addresses)
{
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // Microsoft suggests starting with 15 KB; the list may grow between
    // asking for its size and reading it.
    ULONG size = 15 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_INET6, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // A machine without IPv6 has no adapter to tell of.
    if (result == ERROR_NO_DATA)
        return true;
    if (result != NO_ERROR)
        return false;

    std::vector<IPv6InterfaceAddress> found;
    for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
             unicast = unicast->Next) {
            const SOCKADDR* socketAddress = unicast->Address.lpSockaddr;
            if (!socketAddress || socketAddress->sa_family != AF_INET6 ||
                unicast->Address.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in6)))
                continue;
            IPv6InterfaceAddress address;
            std::memcpy(address.address.data(), &reinterpret_cast<const sockaddr_in6*>(socketAddress)->sin6_addr,
                        address.address.size());
            // Some systems leave the IPv6 index 0 where it is the interface's one index.
            address.interfaceIndex = adapter->Ipv6IfIndex != 0 ? adapter->Ipv6IfIndex : adapter->IfIndex;
            address.prefixLength = unicast->OnLinkPrefixLength;
            // Privacy addresses get a random interface part.
            address.temporary = unicast->SuffixOrigin == IpSuffixOriginRandom;
            // Only a preferred address is usable now; an invalid one counts as
            // one that duplicate address detection turned down.
            address.deprecated = unicast->DadState == IpDadStateDeprecated;
            address.tentative = unicast->DadState == IpDadStateTentative;
            address.duplicate = unicast->DadState == IpDadStateDuplicate || unicast->DadState == IpDadStateInvalid;
            address.interfaceUp = adapter->OperStatus == IfOperStatusUp;
            address.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            found.push_back(address);
        }
    }
    addresses.insert(addresses.end(), found.begin(), found.end());
    return true;
}

}  // namespace KLYX::Platform
