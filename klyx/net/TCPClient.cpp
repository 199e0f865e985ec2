#include "klyx/net/TCPClient.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/platform/Clock.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace KLYX {

namespace {

constexpr size_t receiveChunk = 32768;

// Long enough for any healthy peer; a peer that stops reading cannot hold a
// blocking send for longer.
constexpr uint32_t sendTimeoutMilliseconds = 5000;

// How long a lingering close sleeps between looks at the peer.
constexpr long long lingerSliceMilliseconds = 5;

}  // namespace

TCPClient::TCPClient(Platform::SocketHandle socket, const NetAddress& remote, uint16_t localPort)
    : socket(socket), remote(remote), localPort(localPort)
{
}

Platform::SocketHandle TCPClient::OpenSocket(Platform::AddressFamily family)
{
    const Platform::SocketHandle socket = Platform::OpenStreamSocket(family);
    if (socket == Platform::invalidSocket) {
        LogError("Failed to create socket for tcp client.\n");
        return socket;
    }
    Platform::SetReuseAddress(socket, true);
    return socket;
}

void TCPClient::LimitSendTime(Platform::SocketHandle socket)
{
    Platform::SetSendTimeout(socket, sendTimeoutMilliseconds);
}

TCPClient* TCPClient::Connect(const NetAddress& address, uint16_t localPort, uint32_t connectLimit)
{
    if (localPort == 0)
        return ConnectFrom(address, nullptr, connectLimit);
    NetAddress local;
    local.family = address.family;
    local.port = localPort;
    return ConnectFrom(address, &local, connectLimit);
}

TCPClient* TCPClient::Connect(const NetAddress& address, const NetAddress& local, uint32_t connectLimit)
{
    return ConnectFrom(address, &local, connectLimit);
}

TCPClient* TCPClient::ConnectFrom(const NetAddress& address, const NetAddress* local, uint32_t connectLimit)
{
    if (address.port == 0) {
        LogError("Cannot connect to port 0.\n");
        return nullptr;
    }
    const Platform::SocketHandle socket = OpenSocket(address.family);
    if (socket == Platform::invalidSocket)
        return nullptr;
    if (local && !Platform::BindSocket(socket, local->ToSocketAddress())) {
        // A bind to a port alone keeps the message it always had.
        if (local->IsIPv6() || local->ip != 0)
            LogError("Failed to bind to ", local->GetIPText(), " port ", local->port, ": ", GetNetErrorText(), "\n");
        else
            LogError("Failed to bind to port ", local->port, ": ", GetNetErrorText(), "\n");
        Platform::CloseSocket(socket);
        return nullptr;
    }
    const Platform::SocketAddress remote = address.ToSocketAddress();
    const bool connected = connectLimit == 0 ? Platform::ConnectSocket(socket, remote)
                                             : Platform::ConnectSocketWithin(socket, remote, connectLimit);
    if (!connected) {
        ReportConnectFailure(address, Platform::LastSocketError());
        Platform::CloseSocket(socket);
        return nullptr;
    }
    return Connected(socket, address, local ? local->port : 0);
}

void TCPClient::ReportConnectFailure(const NetAddress& address, int32_t code)
{
    Platform::SetLastSocketError(code);
    LogError("Failed to connect to ", address.GetIPText(), " port ", address.port, ": ", GetNetErrorText(), "\n");
}

TCPClient* TCPClient::Connected(Platform::SocketHandle socket, const NetAddress& address, uint16_t localPort)
{
    // Only now: on Linux the send time-out would also cut the connect short,
    // which then fails as still in progress instead of timed out.
    LimitSendTime(socket);

    uint16_t boundPort = localPort;
    Platform::GetLocalPort(socket, boundPort);
    if (!Platform::SetBlocking(socket, false))
        LogError("Failed to set socket nonblocking mode.\n");

    TCPClient* client = new TCPClient(socket, address, boundPort);
    client->SendSmallWritesAtOnce(true);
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

int32_t TCPClient::SendWithoutWaiting(const void* data, int32_t length)
{
    if (!connected || length < 0)
        return -1;

    Platform::SetLastSocketError(0);
    const int32_t sent = Platform::SendWithoutWaiting(socket, data, length);
    if (IsConnectionLostError())
        connected = false;
    if (sent < 0)
        LogError("TCP send failed: ", GetNetErrorText(), "\n");
    return sent;
}

int32_t TCPClient::Receive(std::vector<uint8_t>& out, int32_t wanted)
{
    if (!connected || wanted < 0)
        return 0;

    // A caller draining a backlog in small runs makes no system call until the
    // buffer runs short, and each call costs only the bytes it takes.
    if (wanted == 0 || Buffered() < static_cast<size_t>(wanted))
        ReadFromSocket();

    // What was read before the peer left is still handed out.
    const size_t buffered = Buffered();
    if (buffered < static_cast<size_t>(wanted))
        return 0;
    const size_t taken = (wanted == 0) ? buffered : static_cast<size_t>(wanted);
    const auto first = receiveBuffer.begin() + static_cast<std::ptrdiff_t>(receiveOffset);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(taken));
    receiveOffset += taken;
    return static_cast<int32_t>(taken);
}

size_t TCPClient::ReadAhead()
{
    if (connected && Buffered() < receiveBufferLimit)
        ReadFromSocket();
    return Buffered();
}

void TCPClient::ReadFromSocket()
{
    receiveBuffer.erase(receiveBuffer.begin(), receiveBuffer.begin() + static_cast<std::ptrdiff_t>(receiveOffset));
    receiveOffset = 0;
    const size_t held = receiveBuffer.size();
    if (held >= receiveBufferLimit) {
        LogError("Dropped the connection to ", remote.GetIPAndPortText(), ": it sent more than ",
                 static_cast<int32_t>(receiveBufferLimit), " bytes that were not taken.\n");
        connected = false;
        return;
    }

    // Read into a chunk of the stack and keep only what came: a buffer grown
    // to the chunk for every read would be filled with zeros each time, and
    // would keep the chunk's size for as long as the connection lives.
    std::array<uint8_t, receiveChunk> chunk;
    const size_t room = std::min(receiveChunk, receiveBufferLimit - held);
    Platform::SetLastSocketError(0);
    const int32_t received = Platform::ReceiveOnSocket(socket, chunk.data(), static_cast<int32_t>(room), false);
    if (received > 0) {
        receiveBuffer.insert(receiveBuffer.end(), chunk.begin(), chunk.begin() + received);
        bytesReceived += static_cast<uint64_t>(received);
    }
    if (IsConnectionLostError() || received == 0)
        connected = false;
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

std::string TCPClient::LocalIPText() const
{
    Platform::SocketAddress local;
    if (!Platform::GetLocalName(socket, local))
        return "";
    return NetAddress::FromSocketAddress(local).GetIPText();
}

void TCPClient::SendSmallWritesAtOnce(bool atOnce)
{
    if (!Platform::SetNoDelay(socket, atOnce))
        LogError("SendSmallWritesAtOnce: setsockopt for TCP_NODELAY failed.\n");
}

void TCPClient::Close()
{
    Platform::SetBlocking(socket, true);
    Platform::CloseSocket(socket);
    delete this;
}

void TCPClient::CloseAfterSending(uint32_t lingerMilliseconds)
{
    // A connection already lost has nothing left to deliver.
    if (connected && Platform::ShutdownSending(socket)) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(lingerMilliseconds);
        std::vector<uint8_t> discarded(receiveChunk);
        while (true) {
            const int32_t received =
                Platform::ReceiveOnSocket(socket, discarded.data(), static_cast<int32_t>(discarded.size()), false);
            const bool waiting = received < 0 && Platform::LastSocketError() == Platform::SocketError::wouldBlock;
            if (received == 0 || (received < 0 && !waiting))
                break;  // the peer has closed, or the connection is gone
            const Clock::time_point now = Clock::now();
            if (now >= end)
                break;
            // A peer that keeps sending is read again at once.
            if (waiting) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
                Platform::SleepMilliseconds(static_cast<unsigned>(std::min<long long>(left, lingerSliceMilliseconds)));
            }
        }
    }
    Close();
}

}  // namespace KLYX
