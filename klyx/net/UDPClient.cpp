/*
 * Sends and receives datagrams over one socket, switching its blocking mode to suit each call.
 * Create runs Open and then Bind; the socket belongs to the object until Close. Send and Receive
 * both go through SetBlocking, which remembers the current mode, and Receive also records whether
 * the peer refused.
 */
#include "klyx/net/UDPClient.h"

#include "klyx/base/ErrorLog.h"

namespace KLYX {

namespace {

// More than the 16-bit length field of UDP can express, so a datagram is not cut short by the
// buffer.
constexpr int32_t largestDatagram = 65536;

}  // namespace

UDPClient::UDPClient(Platform::SocketHandle socket) : socket(socket) {}

UDPClient* UDPClient::Create(uint16_t port, bool allowBroadcast)
{
    UDPClient* client = Open(allowBroadcast);
    if (!client)
        return nullptr;
    if (!client->Bind(port)) {
        // Close rather than a plain delete, because the destructor does not close the socket.
        client->Close();
        return nullptr;
    }
    return client;
}

UDPClient* UDPClient::Open(bool allowBroadcast, Platform::AddressFamily family)
{
    const Platform::SocketHandle socket = Platform::OpenDatagramSocket(family);
    if (socket == Platform::invalidSocket) {
        LogError("Failed to create socket for udp.\n");
        return nullptr;
    }
    Platform::SetReuseAddress(socket, true);
    if (allowBroadcast && !Platform::SetBroadcast(socket, true)) {
        LogError("Failed to enabled udp broadcasts on the socket.");
        Platform::CloseSocket(socket);
        return nullptr;
    }
    UDPClient* client = new UDPClient(socket);
    client->family = family;
    return client;
}

bool UDPClient::Bind(uint16_t requested)
{
    NetAddress any;
    any.family = family;
    any.port = requested;
    return Bind(any);
}

bool UDPClient::Bind(const NetAddress& local)
{
    if (!Platform::BindSocket(socket, local.ToSocketAddress())) {
        LogError("Failed to bind to port ", local.port, ": ", GetNetErrorText(), "\n");
        return false;
    }
    port = local.port;
    // For port 0 the system picks the port, so the number is read back from the socket.
    Platform::GetLocalPort(socket, port);
    return true;
}

bool UDPClient::SetBlocking(bool flag)
{
    // Several sends or receives in a row cost one mode change. After a failure the remembered mode
    // stays unchanged, so the next call tries again.
    if (blocking == flag)
        return true;
    if (!Platform::SetBlocking(socket, flag))
        return false;
    blocking = flag;
    return true;
}

bool UDPClient::ConnectTo(const NetAddress& peer)
{
    // On a datagram socket this sends nothing; it only fixes the peer in the system.
    return Platform::ConnectSocket(socket, peer.ToSocketAddress());
}

bool UDPClient::Send(const NetAddress& to, const void* data, int32_t length)
{
    if (!SetBlocking(true))
        LogError("UDP send: Failed to set socket blocking mode.\n");
    // A negative length fails without reaching the system, and the message would otherwise show an
    // error left by an earlier call.
    Platform::SetLastSocketError(0);
    if (length < 0 || Platform::SendDatagram(socket, data, length, to.ToSocketAddress()) <= 0) {
        LogError("UDP send failed: ", GetNetErrorText(), "\n");
        return false;
    }
    return true;
}

bool UDPClient::Receive(std::vector<uint8_t>& out, NetAddress* sender)
{
    if (!SetBlocking(false))
        LogError("UDP receive: Failed to set socket nonblocking mode.\n");

    std::vector<uint8_t> datagram(largestDatagram);
    Platform::SocketAddress from;
    Platform::SetLastSocketError(0);
    const int32_t received = Platform::ReceiveDatagram(socket, datagram.data(), largestDatagram, from);
    // Windows reports a "port unreachable" as a reset, Linux as a refusal.
    const int32_t error = Platform::LastSocketError();
    // Worked out anew on each call, so a refusal is forgotten at the next Receive that does not
    // meet one.
    peerRefused = received < 0 && (error == Platform::SocketError::connectionRefused ||
                                   error == Platform::SocketError::connectionReset);
    if (received < 1)
        return false;

    if (sender)
        *sender = NetAddress::FromSocketAddress(from);
    // Added behind what `out` already holds, with no mark between datagrams; a caller who needs
    // them apart passes an empty vector.
    out.insert(out.end(), datagram.begin(), datagram.begin() + received);
    return true;
}

void UDPClient::Close()
{
    Platform::SetBlocking(socket, true);
    Platform::CloseSocket(socket);
    delete this;
}

}  // namespace KLYX
