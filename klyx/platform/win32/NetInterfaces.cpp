/*
 * Lists the machine's IPv4 interfaces by putting one control request to a datagram socket opened
 * just for that. Entries are appended to the caller's list, which stays untouched when the socket
 * or the query fails.
 */
#include "klyx/platform/win32/SocketPrelude.h"

namespace KLYX::Platform {

namespace {

// SIO_GET_INTERFACE_LIST fills a buffer of fixed-size entries.
constexpr DWORD interfaceEntrySize = 76;
constexpr DWORD maxInterfaces = 20;
static_assert(sizeof(INTERFACE_INFO) == interfaceEntrySize, "INTERFACE_INFO layout");

}  // namespace

InterfaceQuery ListInterfaces(std::vector<NetInterface>& interfaces)
{
    const SOCKET probe = WSASocket(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
    if (probe == INVALID_SOCKET)
        return InterfaceQuery::SocketFailed;

    INTERFACE_INFO entries[maxInterfaces];
    DWORD bytes = 0;
    const int result =
        WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, sizeof entries, &bytes, nullptr, nullptr);
    // Closed before the result is looked at, so that both outcomes release the probe.
    closesocket(probe);
    if (result == SOCKET_ERROR)
        return InterfaceQuery::QueryFailed;

    // The call reports bytes, not entries: 152 bytes are two entries of 76.
    const DWORD count = bytes / interfaceEntrySize;
    for (DWORD index = 0; index < count && index < maxInterfaces; ++index) {
        const INTERFACE_INFO& entry = entries[index];
        NetInterface found;
        found.flags = static_cast<uint32_t>(entry.iiFlags);
        // Windows reports an interface as up only while it is running as well.
        if (found.flags & interfaceUp)
            found.flags |= interfaceRunning;
        // The three addresses stay in network byte order, as the system gives them.
        found.address = entry.iiAddress.AddressIn.sin_addr.s_addr;
        found.broadcast = entry.iiBroadcastAddress.AddressIn.sin_addr.s_addr;
        found.netmask = entry.iiNetmask.AddressIn.sin_addr.s_addr;
        interfaces.push_back(found);
    }
    return InterfaceQuery::Listed;
}

}  // namespace KLYX::Platform
