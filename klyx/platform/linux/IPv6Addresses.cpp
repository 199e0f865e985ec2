#include "klyx/platform/IPv6Addresses.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>

#include <ifaddrs.h>
#include <net/if.h>

namespace KLYX::Platform {

namespace {

// Every interface's flags by name. The address list has none, and getifaddrs
// names every interface once per address family, of this network namespace.
bool InterfaceFlags(std::map<std::string, unsigned>& flags)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_name)
            flags[entry->ifa_name] = entry->ifa_flags;
    }
    freeifaddrs(list);
    return true;
}

}  // namespace

bool ListIPv6Addresses(std::vector<IPv6InterfaceAddress>& addresses)
{
    std::ifstream list("/proc/net/if_inet6");
    if (!list) {
        // A kernel without IPv6, or with it switched off, has no such list.
        return errno == ENOENT;
    }
    std::ostringstream text;
    text << list.rdbuf();
    std::vector<IPv6InterfaceAddress> found = IPv6AddressesFromIfInet6Text(text.str());
    if (found.empty())
        return true;

    std::map<std::string, unsigned> flags;
    if (!InterfaceFlags(flags))
        return false;
    for (IPv6InterfaceAddress& address : found) {
        const auto interface = flags.find(address.interfaceName);
        if (interface == flags.end())
            continue;  // gone since the list was read: not up
        // Up is what the administrator asked for; running means the link is there.
        address.interfaceUp = (interface->second & IFF_UP) && (interface->second & IFF_RUNNING);
        address.loopback = (interface->second & IFF_LOOPBACK) != 0;
    }
    addresses.insert(addresses.end(), found.begin(), found.end());
    return true;
}

}  // namespace KLYX::Platform
