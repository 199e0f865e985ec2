#pragma once
// One end of a TCP connection. Made by Connect or TCPServer::Accept, released
// by Close. Receives never block; sends block until the data is handed to the
// system, for at most the send time-out.
#include "klyx/net/NetAddress.h"
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <vector>

namespace KLYX {

class TCPServer;

class TCPClient {
public:
    // Null (with a message in the error log) when the connection failed.
    static TCPClient* Connect(const NetAddress& address, uint16_t localPort);

    bool Send(const void* data, int32_t length);
    // Reads what has arrived. With wanted 0 hands out everything buffered;
    // otherwise hands out exactly wanted bytes once that many are buffered,
    // and 0 until then.
    int32_t Receive(std::vector<uint8_t>& out, int32_t wanted);
    bool IsConnected();
    // True switches TCP_NODELAY on (the name is historical).
    void EnableSendCoalescing(bool flag);
    void Close();  // deletes this

    const NetAddress& Remote() const { return remote; }
    uint16_t LocalPort() const { return localPort; }

    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

private:
    friend class TCPServer;
    TCPClient(Platform::SocketHandle socket, const NetAddress& remote, uint16_t localPort);
    ~TCPClient() = default;

    // Every TCP socket gets the same send time-out.
    static void LimitSendTime(Platform::SocketHandle socket);

    Platform::SocketHandle socket;
    NetAddress remote;
    uint16_t localPort;
    bool connected = true;
    std::vector<uint8_t> receiveBuffer;
};

}  // namespace KLYX
