/*
 * Turns the system's interface list into one record per IPv4 address, appended to the caller's
 * vector, so an interface with two such addresses gives two records and one without any gives
 * none.
 */
#include "klyx/platform/linux/SocketPrelude.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace KLYX::Platform {

namespace {

// The result stays in network byte order, unlike the ip that LookUpHostAddress takes; 0 stands for
// an absent or non-IPv4 address.
uint32_t InterfaceAddress(const sockaddr* address)
{
    if (!address || address->sa_family != AF_INET)
        return 0;
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

}  // namespace

InterfaceQuery ListInterfaces(std::vector<NetInterface>& interfaces)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        Native::RecordFailure();
        return InterfaceQuery::QueryFailed;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        NetInterface found;
        if (entry->ifa_flags & IFF_UP)
            found.flags |= interfaceUp;
        // Up is only what the administrator asked for; running means the link is there.
        if (entry->ifa_flags & IFF_RUNNING)
            found.flags |= interfaceRunning;
        if (entry->ifa_flags & IFF_LOOPBACK)
            found.flags |= interfaceLoopback;
        if (entry->ifa_flags & IFF_POINTOPOINT)
            found.flags |= interfacePointToPoint;
        found.address = InterfaceAddress(entry->ifa_addr);
        found.netmask = InterfaceAddress(entry->ifa_netmask);
        // The broadcast address shares its storage with a point-to-point peer's address, so it may
        // be read as broadcast only under this flag.
        if (entry->ifa_flags & IFF_BROADCAST)
            found.broadcast = InterfaceAddress(entry->ifa_broadaddr);
        interfaces.push_back(found);
    }
    freeifaddrs(list);
    return InterfaceQuery::Listed;
}

}  // namespace KLYX::Platform
