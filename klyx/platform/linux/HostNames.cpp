#include "klyx/platform/linux/SocketPrelude.h"

#include <netdb.h>

namespace KLYX::Platform {

bool LookUpHostName(const std::string& name, uint32_t& ip)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        Native::SetLastCode(SocketError::hostNotFound);
        return false;
    }
    ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool LookUpHostAddress(uint32_t ip, std::string& name)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
        Native::SetLastCode(SocketError::hostNotFound);
        return false;
    }
    name = host;
    return true;
}

}  // namespace KLYX::Platform
