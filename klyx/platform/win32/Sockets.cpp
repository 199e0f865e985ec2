/*
 * Wraps Windows Sockets for IPv4 behind the program's own handles, with addresses and ports passed
 * in host byte order, except in the interface list. StartSockets has to succeed before the rest is
 * used. Failures come back as false, -1, invalidSocket or an enum value, and the reason for a
 * failed socket call stays in the thread's last error, so read it with LastSocketError before
 * making another call. A connect with a time limit is built from the plain connect, the blocking
 * switch and select.
 */
#include "klyx/platform/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace KLYX::Platform {

namespace {

constexpr WORD wantedVersion = MAKEWORD(2, 2);

// SIO_GET_INTERFACE_LIST fills a buffer of fixed-size entries.
constexpr DWORD interfaceEntrySize = 76;
constexpr DWORD maxInterfaces = 20;
static_assert(sizeof(INTERFACE_INFO) == interfaceEntrySize, "INTERFACE_INFO layout");

SOCKET Native(SocketHandle socket)
{
    return static_cast<SOCKET>(socket);
}

// The failure value is translated by name, so callers need to compare with invalidSocket alone.
SocketHandle Handle(SOCKET socket)
{
    return socket == INVALID_SOCKET ? invalidSocket : static_cast<SocketHandle>(socket);
}

sockaddr_in MakeAddress(uint32_t ip, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

bool SetFlag(SocketHandle socket, int level, int option, bool flag)
{
    // Winsock reads these options as a four-byte BOOL, so a one-byte bool can't be passed
    // directly.
    const BOOL value = flag ? TRUE : FALSE;
    return setsockopt(Native(socket), level, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

// Winsock counts successful starts, so each Ready needs its own StopSockets; the two failures need
// none.
SocketStartup StartSockets()
{
    WSADATA data;
    if (WSAStartup(wantedVersion, &data) != 0)
        return SocketStartup::LoadFailed;
    // WSAStartup also succeeds when the library offers only a lower version, so the version is
    // checked here and the counted start undone.
    if (data.wVersion != wantedVersion) {
        WSACleanup();
        return SocketStartup::WrongVersion;
    }
    return SocketStartup::Ready;
}

void StopSockets()
{
    WSACleanup();
}

int32_t LastSocketError()
{
    return WSAGetLastError();
}

void SetLastSocketError(int32_t code)
{
    WSASetLastError(code);
}

SocketHandle OpenStreamSocket()
{
    return Handle(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

SocketHandle OpenDatagramSocket()
{
    return Handle(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
}

// An invalid handle is ignored, so a caller may close without checking whether opening worked.
void CloseSocket(SocketHandle socket)
{
    if (socket != invalidSocket)
        closesocket(Native(socket));
}

bool SetReuseAddress(SocketHandle socket, bool flag)
{
    return SetFlag(socket, SOL_SOCKET, SO_REUSEADDR, flag);
}

bool SetBroadcast(SocketHandle socket, bool flag)
{
    return SetFlag(socket, SOL_SOCKET, SO_BROADCAST, flag);
}

bool SetNoDelay(SocketHandle socket, bool flag)
{
    return SetFlag(socket, IPPROTO_TCP, TCP_NODELAY, flag);
}

bool SetBlocking(SocketHandle socket, bool flag)
{
    // The sense is reversed: FIONBIO takes 1 for non-blocking, so a flag of true passes 0.
    u_long nonBlocking = flag ? 0 : 1;
    return ioctlsocket(Native(socket), FIONBIO, &nonBlocking) == 0;
}

bool SetSendTimeout(SocketHandle socket, uint32_t milliseconds)
{
    // Windows takes this limit as a DWORD of milliseconds, not a timeval; 0 means no limit.
    const DWORD limit = milliseconds;
    return setsockopt(Native(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                      sizeof limit) == 0;
}

// With port 0 the system picks a free port, which GetLocalPort then tells; address 0 binds to all
// local interfaces.
bool BindSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    const sockaddr_in address = MakeAddress(ip, port);
    return bind(Native(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool ListenOnSocket(SocketHandle socket, int32_t backlog)
{
    return listen(Native(socket), backlog) == 0;
}

// Windows refuses 0.0.0.0 itself; checking here keeps emulations of it in line.
bool ConnectSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    if (ip == 0) {
        WSASetLastError(WSAEADDRNOTAVAIL);
        return false;
    }
    const sockaddr_in address = MakeAddress(ip, port);
    return connect(Native(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Starts the connect in non-blocking mode and lets select wait for its outcome. The socket is left
// in blocking mode afterwards, whatever mode it came in with.
bool ConnectSocketWithin(SocketHandle socket, uint32_t ip, uint16_t port, uint32_t milliseconds)
{
    if (!SetBlocking(socket, false))
        return false;
    bool connected = ConnectSocket(socket, ip, port);
    // WSAEWOULDBLOCK means that the handshake is under way. Any other code is a final failure,
    // which skips the wait and is kept for the caller.
    if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(Native(socket), &writable);
        // A refused connect shows up in the exception set; without it the wait would run to the
        // full limit.
        FD_SET(Native(socket), &failed);
        // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
        timeval limit{static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000};
        const int ready = select(0, nullptr, &writable, &failed, &limit);
        int error = 0;
        int size = sizeof error;
        if (ready == 0) {
            WSASetLastError(WSAETIMEDOUT);
        } else if (ready == SOCKET_ERROR) {
            // select has set the error.
        } else if (FD_ISSET(Native(socket), &failed)) {
            // select itself succeeded here, so the reason for the failed connect has to be fetched
            // from the socket.
            getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
            WSASetLastError(error != 0 ? error : WSAECONNREFUSED);
        } else {
            connected = true;
        }
    }
    // Switching the mode back may overwrite the last error, so it is saved and restored around
    // that call. It tells something only when the result is false, since a successful wait can
    // leave the earlier WSAEWOULDBLOCK in place.
    const int error = WSAGetLastError();
    SetBlocking(socket, true);
    WSASetLastError(error);
    return connected;
}

// The peer's address and port are written only when a connection was accepted.
SocketHandle AcceptSocket(SocketHandle socket, uint32_t& peerIp, uint16_t& peerPort)
{
    sockaddr_in peer{};
    int size = sizeof peer;
    const SOCKET accepted = accept(Native(socket), reinterpret_cast<sockaddr*>(&peer), &size);
    if (accepted == INVALID_SOCKET)
        return invalidSocket;
    peerIp = ntohl(peer.sin_addr.s_addr);
    peerPort = ntohs(peer.sin_port);
    return Handle(accepted);
}

bool GetLocalPort(SocketHandle socket, uint16_t& port)
{
    sockaddr_in local{};
    int size = sizeof local;
    if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return false;
    port = ntohs(local.sin_port);
    return true;
}

bool GetLocalAddress(SocketHandle socket, uint32_t& ip)
{
    sockaddr_in local{};
    int size = sizeof local;
    if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return false;
    ip = ntohl(local.sin_addr.s_addr);
    return true;
}

// May return less than the length on a non-blocking socket; the caller then has to send the rest.
int32_t SendOnSocket(SocketHandle socket, const void* data, int32_t length)
{
    const int sent = send(Native(socket), static_cast<const char*>(data), length, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

// On a stream socket 0 means that the peer has closed its side. Peeking leaves the bytes queued,
// so the next receive returns them again.
int32_t ReceiveOnSocket(SocketHandle socket, void* data, int32_t capacity, bool peek)
{
    const int received = recv(Native(socket), static_cast<char*>(data), capacity, peek ? MSG_PEEK : 0);
    return received == SOCKET_ERROR ? -1 : received;
}

int32_t SendDatagram(SocketHandle socket, const void* data, int32_t length, uint32_t ip, uint16_t port)
{
    const sockaddr_in address = MakeAddress(ip, port);
    const int sent = sendto(Native(socket), static_cast<const char*>(data), length, 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == SOCKET_ERROR ? -1 : sent;
}

// A datagram longer than the capacity counts as a failure on Windows: the result is -1, the excess
// is lost and the sender is not filled in.
int32_t ReceiveDatagram(SocketHandle socket, void* data, int32_t capacity, uint32_t& senderIp,
                        uint16_t& senderPort)
{
    sockaddr_in sender{};
    int size = sizeof sender;
    const int received =
        recvfrom(Native(socket), static_cast<char*>(data), capacity, 0, reinterpret_cast<sockaddr*>(&sender), &size);
    if (received == SOCKET_ERROR)
        return -1;
    senderIp = ntohl(sender.sin_addr.s_addr);
    senderPort = ntohs(sender.sin_port);
    return received;
}

bool LookUpHostName(const std::string& name, uint32_t& ip)
{
    const hostent* host = gethostbyname(name.c_str());
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0])
        return false;
    // The hostent belongs to Winsock and is reused by the thread's next lookup, so the address is
    // copied out. Only the first of the host's addresses is used.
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

bool GetLocalHostName(std::string& name)
{
    // The call is offered 255 of the 256 zeroed bytes, so the last one always ends the string.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return false;
    name = host;
    return true;
}

// A temporary datagram socket carries the query. Entries are appended to what the list already
// holds, and nothing is added on failure.
InterfaceQuery ListInterfaces(std::vector<NetInterface>& interfaces)
{
    const SOCKET probe = WSASocket(AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0);
    if (probe == INVALID_SOCKET)
        return InterfaceQuery::SocketFailed;

    INTERFACE_INFO entries[maxInterfaces];
    DWORD bytes = 0;
    const int result =
        WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, sizeof entries, &bytes, nullptr, nullptr);
    closesocket(probe);
    if (result == SOCKET_ERROR)
        return InterfaceQuery::QueryFailed;

    // The byte count gives the number of entries: 228 bytes are three of 76.
    const DWORD count = bytes / interfaceEntrySize;
    for (DWORD index = 0; index < count && index < maxInterfaces; ++index) {
        const INTERFACE_INFO& entry = entries[index];
        NetInterface found;
        found.flags = static_cast<uint32_t>(entry.iiFlags);
        // Windows reports an interface as up only while it is running as well.
        if (found.flags & interfaceUp)
            found.flags |= interfaceRunning;
        // Unlike the other addresses here, these three stay in network byte order.
        found.address = entry.iiAddress.AddressIn.sin_addr.s_addr;
        found.broadcast = entry.iiBroadcastAddress.AddressIn.sin_addr.s_addr;
        found.netmask = entry.iiNetmask.AddressIn.sin_addr.s_addr;
        interfaces.push_back(found);
    }
    return InterfaceQuery::Listed;
}

}  // namespace KLYX::Platform
