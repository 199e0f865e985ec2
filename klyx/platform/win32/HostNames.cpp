#include "klyx/platform/win32/SocketPrelude.h"

#include <cstring>

namespace KLYX::Platform {

bool LookUpHostName(const std::string& name, uint32_t& ip)
{
    const hostent* host = gethostbyname(name.c_str());
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0])
        return false;
    in_addr first;
    std::memcpy(&first, host->h_addr_list[0], sizeof first);
    ip = ntohl(first.s_addr);
    return true;
}

bool LookUpHostAddress(uint32_t ip, std::string& name)
{
    in_addr address{};
    address.s_addr = htonl(ip);
    const hostent* host = gethostbyaddr(reinterpret_cast<const char*>(&address), sizeof address, AF_INET);
    if (!host || !host->h_name)
        return false;
    name = host->h_name;
    return true;
}

}  // namespace KLYX::Platform
