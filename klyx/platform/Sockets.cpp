// The socket calls every system shares. What differs from one system to the
// next (the handle type, closing, the last error, non-blocking mode, waiting
// for a connection, loading the library) comes from the platform's
// SocketPrelude.h, which the build puts on this file's include path.
#include "klyx/platform/Sockets.h"

#include "SocketPrelude.h"

#include <optional>

namespace KLYX::Platform {

namespace {

sockaddr_in MakeAddress(uint32_t ip, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

// Every call below that can fail reports through this, so that the code it
// leaves is the framework's on every system.
bool Succeeded(bool succeeded)
{
    if (!succeeded)
        Native::RecordFailure();
    return succeeded;
}

bool SetFlag(SocketHandle socket, int level, int option, bool flag)
{
    const int value = flag ? 1 : 0;
    return Succeeded(setsockopt(Native::ToNative(socket), level, option, reinterpret_cast<const char*>(&value),
                                sizeof value) == 0);
}

SocketHandle OpenSocket(int type, int protocol)
{
    const SocketHandle opened = Native::ToHandle(Native::Open(type, protocol));
    if (opened == invalidSocket)
        Native::RecordFailure();
    return opened;
}

std::optional<sockaddr_in> LocalName(SocketHandle socket)
{
    sockaddr_in local{};
    Native::AddressLength size = sizeof local;
    if (!Succeeded(getsockname(Native::ToNative(socket), reinterpret_cast<sockaddr*>(&local), &size) == 0))
        return std::nullopt;
    return local;
}

}  // namespace

SocketStartup StartSockets()
{
    return Native::StartLibrary();
}

void StopSockets()
{
    Native::StopLibrary();
}

int32_t LastSocketError()
{
    return Native::LastCode();
}

void SetLastSocketError(int32_t code)
{
    Native::SetLastCode(code);
}

SocketHandle OpenStreamSocket()
{
    return OpenSocket(SOCK_STREAM, IPPROTO_TCP);
}

SocketHandle OpenDatagramSocket()
{
    return OpenSocket(SOCK_DGRAM, IPPROTO_UDP);
}

void CloseSocket(SocketHandle socket)
{
    if (socket != invalidSocket)
        Native::Close(Native::ToNative(socket));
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
    return Succeeded(Native::SetNonBlocking(Native::ToNative(socket), !flag));
}

bool SetSendTimeout(SocketHandle socket, uint32_t milliseconds)
{
    const Native::SendTimeout limit = Native::MakeSendTimeout(milliseconds);
    return Succeeded(setsockopt(Native::ToNative(socket), SOL_SOCKET, SO_SNDTIMEO,
                                reinterpret_cast<const char*>(&limit), sizeof limit) == 0);
}

bool SetReceiveBufferSize(SocketHandle socket, int32_t bytes)
{
    const int size = bytes;
    return Succeeded(setsockopt(Native::ToNative(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
                                sizeof size) == 0);
}

bool BindSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    const sockaddr_in address = MakeAddress(ip, port);
    return Succeeded(bind(Native::ToNative(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
}

bool ListenOnSocket(SocketHandle socket, int32_t backlog)
{
    return Succeeded(listen(Native::ToNative(socket), backlog) == 0);
}

// Linux would take 0.0.0.0 for this host; Windows refuses it, and so does
// every system here, so that a game cannot come to depend on the difference.
bool ConnectSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    if (ip == 0) {
        Native::SetLastCode(SocketError::addressNotAvailable);
        return false;
    }
    const sockaddr_in address = MakeAddress(ip, port);
    return Succeeded(connect(Native::ToNative(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                     0);
}

bool ConnectSocketWithin(SocketHandle socket, uint32_t ip, uint16_t port, uint32_t milliseconds)
{
    if (!SetBlocking(socket, false))
        return false;
    bool connected = ConnectSocket(socket, ip, port);
    if (!connected && Native::LastCode() == Native::connectPending)
        connected = Native::AwaitConnection(Native::ToNative(socket), milliseconds);
    // Going back to blocking mode must not hide why the connection failed.
    const int32_t error = Native::LastCode();
    SetBlocking(socket, true);
    Native::SetLastCode(error);
    return connected;
}

SocketHandle AcceptSocket(SocketHandle socket, uint32_t& peerIp, uint16_t& peerPort)
{
    sockaddr_in peer{};
    Native::AddressLength size = sizeof peer;
    const SocketHandle accepted = Native::ToHandle(Native::Accept(Native::ToNative(socket), peer, size));
    if (!Succeeded(accepted != invalidSocket))
        return invalidSocket;
    peerIp = ntohl(peer.sin_addr.s_addr);
    peerPort = ntohs(peer.sin_port);
    return accepted;
}

bool GetLocalPort(SocketHandle socket, uint16_t& port)
{
    const std::optional<sockaddr_in> local = LocalName(socket);
    if (local)
        port = ntohs(local->sin_port);
    return local.has_value();
}

bool GetLocalAddress(SocketHandle socket, uint32_t& ip)
{
    const std::optional<sockaddr_in> local = LocalName(socket);
    if (local)
        ip = ntohl(local->sin_addr.s_addr);
    return local.has_value();
}

bool LocalAddressToward(uint32_t ip, uint16_t port, uint32_t& local)
{
    const SocketHandle probe = OpenDatagramSocket();
    if (probe == invalidSocket)
        return false;
    const bool found = ConnectSocket(probe, ip, port) && GetLocalAddress(probe, local);
    // Closing must not hide why the question failed.
    const int32_t error = Native::LastCode();
    CloseSocket(probe);
    Native::SetLastCode(error);
    return found;
}

// A blocking send that runs out of time after part of the data returns the
// part on Linux; Windows fails such a send, and so does this one everywhere.
int32_t SendOnSocket(SocketHandle socket, const void* data, int32_t length)
{
    const auto sent = send(Native::ToNative(socket), static_cast<const char*>(data),
                           static_cast<Native::BufferLength>(length), Native::sendFlags);
    if (sent < 0) {
        Native::RecordSendFailure();
        return -1;
    }
    if (sent < length) {
        Native::SetLastCode(SocketError::timedOut);
        return -1;
    }
    return static_cast<int32_t>(sent);
}

int32_t SendWithoutWaiting(SocketHandle socket, const void* data, int32_t length)
{
    const auto sent = send(Native::ToNative(socket), static_cast<const char*>(data),
                           static_cast<Native::BufferLength>(length), Native::sendFlags);
    if (sent >= 0)
        return static_cast<int32_t>(sent);
    Native::RecordFailure();
    return Native::LastCode() == SocketError::wouldBlock ? 0 : -1;
}

int32_t ReceiveOnSocket(SocketHandle socket, void* data, int32_t capacity, bool peek)
{
    const auto received = recv(Native::ToNative(socket), static_cast<char*>(data),
                               static_cast<Native::BufferLength>(capacity), peek ? MSG_PEEK : 0);
    if (received < 0) {
        Native::RecordFailure();
        return -1;
    }
    return static_cast<int32_t>(received);
}

int32_t SendDatagram(SocketHandle socket, const void* data, int32_t length, uint32_t ip, uint16_t port)
{
    const sockaddr_in address = MakeAddress(ip, port);
    const auto sent = sendto(Native::ToNative(socket), static_cast<const char*>(data),
                             static_cast<Native::BufferLength>(length), Native::sendFlags,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) {
        Native::RecordSendFailure();
        return -1;
    }
    return static_cast<int32_t>(sent);
}

int32_t ReceiveDatagram(SocketHandle socket, void* data, int32_t capacity, uint32_t& senderIp,
                        uint16_t& senderPort)
{
    sockaddr_in sender{};
    Native::AddressLength size = sizeof sender;
    const auto received = recvfrom(Native::ToNative(socket), static_cast<char*>(data),
                                   static_cast<Native::BufferLength>(capacity), 0,
                                   reinterpret_cast<sockaddr*>(&sender), &size);
    if (received < 0) {
        Native::RecordFailure();
        return -1;
    }
    senderIp = ntohl(sender.sin_addr.s_addr);
    senderPort = ntohs(sender.sin_port);
    return static_cast<int32_t>(received);
}

bool GetLocalHostName(std::string& name)
{
    char host[256] = {};
    if (!Succeeded(gethostname(host, sizeof host - 1) == 0))
        return false;
    name = host;
    return true;
}

}  // namespace KLYX::Platform
