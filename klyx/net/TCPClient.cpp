#include "klyx/net/TCPClient.h"

#include "klyx/base/ErrorLog.h"

namespace KLYX {

namespace {

constexpr int32_t receiveChunk = 32768;

// Long enough for any healthy peer; a peer that stops reading cannot hold a
// blocking send for longer.
constexpr uint32_t sendTimeoutMilliseconds = 5000;

}  // namespace

TCPClient::TCPClient(Platform::SocketHandle socket, const NetAddress& remote, uint16_t localPort)
    : socket(socket), remote(remote), localPort(localPort)
{
}

void TCPClient::LimitSendTime(Platform::SocketHandle socket)
{
    Platform::SetSendTimeout(socket, sendTimeoutMilliseconds);
}

TCPClient* TCPClient::Connect(const NetAddress& address, uint16_t localPort)
{
    if (address.port == 0) {
        LogError("Cannot connect to port 0.\n");
        return nullptr;
    }
    const Platform::SocketHandle socket = Platform::OpenStreamSocket();
    if (socket == Platform::invalidSocket) {
        LogError("Failed to create socket for tcp client.\n");
        return nullptr;
    }
    Platform::SetReuseAddress(socket, true);
    if (localPort != 0 && !Platform::BindSocket(socket, 0, localPort)) {
        LogError("Failed to bind to port ", localPort, ": ", GetNetErrorText(), "\n");
        Platform::CloseSocket(socket);
        return nullptr;
    }
    LimitSendTime(socket);
    if (!Platform::ConnectSocket(socket, address.ip, address.port)) {
        LogError("Failed to connect to ", address.GetIPText(), " port ", address.port, ": ", GetNetErrorText(), "\n");
        Platform::CloseSocket(socket);
        return nullptr;
    }

    uint16_t boundPort = localPort;
    Platform::GetLocalPort(socket, boundPort);
    if (!Platform::SetBlocking(socket, false))
        LogError("Failed to set socket nonblocking mode.\n");

    TCPClient* client = new TCPClient(socket, address, boundPort);
    client->EnableSendCoalescing(true);
    return client;
}

bool TCPClient::Send(const void* data, int32_t length)
{
    if (!connected || length < 0)
        return false;

    Platform::SetBlocking(socket, true);
    Platform::SetLastSocketError(0);
    const int32_t sent = Platform::SendOnSocket(socket, data, length);
    if (IsConnectionLostError())
        connected = false;
    const bool complete = sent == length;
    if (!complete)
        LogError("TCP send failed: ", GetNetErrorText(), "\n");
    Platform::SetBlocking(socket, false);
    return complete;
}

int32_t TCPClient::Receive(std::vector<uint8_t>& out, int32_t wanted)
{
    if (!connected)
        return 0;

    Platform::SetLastSocketError(0);
    uint8_t chunk[receiveChunk];
    const int32_t received = Platform::ReceiveOnSocket(socket, chunk, receiveChunk, false);
    if (IsConnectionLostError() || received == 0)
        connected = false;
    if (received > 0)
        receiveBuffer.insert(receiveBuffer.end(), chunk, chunk + received);

    // What was read before the peer left is still handed out.
    const size_t buffered = receiveBuffer.size();
    if (wanted < 0 || buffered < static_cast<size_t>(wanted))
        return 0;
    const size_t taken = (wanted == 0) ? buffered : static_cast<size_t>(wanted);
    out.insert(out.end(), receiveBuffer.begin(), receiveBuffer.begin() + static_cast<std::ptrdiff_t>(taken));
    receiveBuffer.erase(receiveBuffer.begin(), receiveBuffer.begin() + static_cast<std::ptrdiff_t>(taken));
    return static_cast<int32_t>(taken);
}

bool TCPClient::IsConnected()
{
    if (!connected)
        return false;

    Platform::SetLastSocketError(0);
    uint8_t next = 0;
    const int32_t peeked = Platform::ReceiveOnSocket(socket, &next, 1, true);
    if (IsConnectionLostError() || peeked == 0)
        connected = false;
    return connected;
}

void TCPClient::EnableSendCoalescing(bool flag)
{
    if (!Platform::SetNoDelay(socket, flag))
        LogError("EnableSendCoalescing: setsockopt for TCP_NODELAY failed.\n");
}

void TCPClient::Close()
{
    Platform::SetBlocking(socket, true);
    Platform::CloseSocket(socket);
    delete this;
}

}  // namespace KLYX
