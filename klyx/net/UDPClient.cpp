#include "klyx/net/UDPClient.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/Gateway.h"

namespace KLYX {

namespace {

constexpr int32_t largestDatagram = 65536;

void OpenUDPPort(uint16_t port)
{
    if (!DiscoverGateway() || !AddPortMapping(GatewayProtocol::UDP, port))
        RunUDPNinjas(port);
}

}  // namespace

UDPClient::UDPClient(Platform::SocketHandle socket, uint16_t port, bool mapped)
    : socket(socket), port(port), mapped(mapped)
{
}

UDPClient* UDPClient::Create(uint16_t port, bool allowBroadcast, bool openPort)
{
    const Platform::SocketHandle socket = Platform::OpenDatagramSocket();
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

    if (openPort && port != 0)
        OpenUDPPort(port);
    if (!Platform::BindSocket(socket, 0, port)) {
        LogError("Failed to bind to port ", port, ": ", GetNetErrorText(), "\n");
        Platform::CloseSocket(socket);
        return nullptr;
    }
    uint16_t boundPort = port;
    Platform::GetLocalPort(socket, boundPort);
    // A port the system chose can only be opened once it is known.
    if (openPort && port == 0)
        OpenUDPPort(boundPort);

    return new UDPClient(socket, boundPort, openPort);
}

bool UDPClient::SetBlocking(bool flag)
{
    if (blocking == flag)
        return true;
    if (!Platform::SetBlocking(socket, flag))
        return false;
    blocking = flag;
    return true;
}

bool UDPClient::Send(const NetAddress& to, const void* data, int32_t length)
{
    if (!SetBlocking(true))
        LogError("UDP send: Failed to set socket blocking mode.\n");
    Platform::SetLastSocketError(0);
    if (length < 0 || Platform::SendDatagram(socket, data, length, to.ip, to.port) <= 0) {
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
    uint32_t senderIp = 0;
    uint16_t senderPort = 0;
    const int32_t received = Platform::ReceiveDatagram(socket, datagram.data(), largestDatagram, senderIp, senderPort);
    if (received < 1)
        return false;

    if (sender) {
        NetAddress from;
        from.ip = senderIp;
        sender->SetFromText(from.GetIPText());
        sender->port = senderPort;
    }
    out.insert(out.end(), datagram.begin(), datagram.begin() + received);
    return true;
}

void UDPClient::Close()
{
    if (mapped && DiscoverGateway())
        DeletePortMapping(GatewayProtocol::UDP, port);
    Platform::SetBlocking(socket, true);
    Platform::CloseSocket(socket);
    delete this;
}

}  // namespace KLYX
