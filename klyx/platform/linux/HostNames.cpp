/*
 * Answers reverse lookups of IPv4 addresses and conversions between interface names and indexes,
 * with "nothing found" given as false, 0 or an empty string.
 */
#include "klyx/platform/linux/SocketPrelude.h"

#include <net/if.h>

namespace KLYX::Platform {

bool LookUpHostAddress(uint32_t ip, std::string& name)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The caller's ip is in host byte order.
    address.sin_addr.s_addr = htonl(ip);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of returning its dotted digits.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
        Native::SetLastCode(SocketError::hostNotFound);
        return false;
    }
    name = host;
    return true;
}

uint32_t InterfaceIndexOfName(const std::string& name)
{
    return if_nametoindex(name.c_str());
}

std::string InterfaceNameOfIndex(uint32_t index)
{
    char name[IF_NAMESIZE] = {};
    return if_indextoname(index, name) ? std::string(name) : std::string();
}

}  // namespace KLYX::Platform
