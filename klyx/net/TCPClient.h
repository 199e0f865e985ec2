#pragma once
// One end of a TCP connection. Made by Connect, TCPServer::Accept or
// PendingConnect, released by Close or CloseAfterSending. Receives never
// block; Send blocks until the data is handed to the system, for at most the
// send time-out, and SendWithoutWaiting never blocks.
//
// Threads: Connect from any thread. Nothing is locked: a connection is used
// by one thread at a time. The game's connection lives on its main thread.
#include "klyx/net/NetAddress.h"
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KLYX {

class PendingConnect;
class TCPServer;

class TCPClient {
public:
    // Null (with a message in the error log) when the connection failed.
    // Waits as long as the system lets a connect wait, or, when a limit in
    // milliseconds is given, at most that long.
    static TCPClient* Connect(const NetAddress& address, uint16_t localPort, uint32_t connectLimit = 0);
    // As Connect, from one of this machine's addresses (of the address's
    // family; its port 0 for any): the peer sees the connection come from
    // that address, whatever the system would choose. A router that grants
    // an address something only when that address asks needs this.
    static TCPClient* Connect(const NetAddress& address, const NetAddress& local, uint32_t connectLimit = 0);
    // Races connections to the addresses (Happy Eyeballs, RFC 8305): IPv6
    // and IPv4 taken in turn, starting with the family of the first address,
    // a new attempt every attemptDelayMilliseconds while the earlier ones are
    // pending, at once when one fails. The first to complete wins and the
    // others are closed. Null when none completes within `limit`
    // milliseconds, or the program is asked to end (at once); each failed
    // attempt writes Connect's message.
    static constexpr uint32_t attemptDelayMilliseconds = 250;
    static TCPClient* ConnectToFirst(const std::vector<NetAddress>& addresses, uint32_t limit);

    bool Send(const void* data, int32_t length);
    // Hands the system as much of the data as it takes now, without waiting:
    // the number of bytes taken, 0 when none fit, or -1 (with a message) when
    // the connection failed.
    int32_t SendWithoutWaiting(const void* data, int32_t length);
    // Appends to `out` what has arrived. With wanted 0 hands out everything
    // buffered; otherwise exactly wanted bytes once that many are buffered,
    // and 0 until then. Reads from the socket only when the buffer holds fewer
    // than wanted bytes, so the buffer never grows past wanted + 32 KiB; a
    // caller waiting for more than receiveBufferLimit bytes loses the
    // connection, with a message.
    int32_t Receive(std::vector<uint8_t>& out, int32_t wanted);

    static constexpr size_t receiveBufferLimit = 1 << 20;
    // Bytes received and not yet handed out.
    size_t Buffered() const { return receiveBuffer.size() - receiveOffset; }
    // Reads what has arrived without handing any of it out, for a caller that
    // only needs to know whether the peer has spoken yet: the bytes buffered
    // now. A later Receive hands them out as usual.
    size_t ReadAhead();
    // Every byte read from the socket so far, handed out or not.
    uint64_t BytesReceived() const { return bytesReceived; }
    bool IsConnected();
    // True: every Send goes out at once (TCP_NODELAY on), as Connect and
    // Accept leave it. False: the system may hold back a small Send until the
    // peer has acknowledged what is in flight, and send it with later ones.
    void SendSmallWritesAtOnce(bool atOnce);
    void Close();  // deletes this
    // Closes once the peer has had what was sent, and deletes this. Closing a
    // socket that still holds received bytes nobody read makes the system
    // reset the connection instead of ending it in order, and a peer that
    // gets the reset may lose our last bytes (a leaving notice) before it
    // reads them. So: sending ends (the peer sees the end of the stream after
    // the data), then whatever the peer still sends is read and thrown away
    // until it closes, the connection fails, or lingerMilliseconds have
    // passed, never longer. Blocks the calling thread meanwhile, in small
    // sleeps. Received bytes not yet handed out are dropped.
    void CloseAfterSending(uint32_t lingerMilliseconds);

    const NetAddress& Remote() const { return remote; }
    uint16_t LocalPort() const { return localPort; }
    // This machine's address on the connection, as dotted text: the address
    // the peer sees. Empty when the system cannot tell.
    std::string LocalIPText() const;

    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

private:
    friend class PendingConnect;
    friend class TCPServer;
    TCPClient(Platform::SocketHandle socket, const NetAddress& remote, uint16_t localPort);
    ~TCPClient() = default;

    // Every TCP socket, a server's too, is opened the same way: with address
    // reuse, so that a probe and the real socket can share a local port.
    // invalidSocket, with a message, when none can be had.
    static Platform::SocketHandle OpenSocket(Platform::AddressFamily family = Platform::AddressFamily::IPv4);
    // Both Connects: binds to `local` first when given.
    static TCPClient* ConnectFrom(const NetAddress& address, const NetAddress* local, uint32_t connectLimit);
    // A connected socket made a client: non-blocking, small writes at once.
    static TCPClient* Connected(Platform::SocketHandle socket, const NetAddress& address, uint16_t localPort);
    // Every connect that fails says so in the same line, with the reason
    // given as a last-error code.
    static void ReportConnectFailure(const NetAddress& address, int32_t code);
    // Every TCP connection gets the same send time-out.
    static void LimitSendTime(Platform::SocketHandle socket);

    // One read of at most 32 KiB, appended to the bytes not yet taken.
    void ReadFromSocket();

    Platform::SocketHandle socket;
    NetAddress remote;
    uint16_t localPort;
    bool connected = true;
    std::vector<uint8_t> receiveBuffer;
    size_t receiveOffset = 0;  // bytes at the front already handed out
    uint64_t bytesReceived = 0;
};

}  // namespace KLYX
