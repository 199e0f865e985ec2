#pragma once
// A connection being made while the caller goes on with other work: started,
// then looked at now and then, never waited on. For a frame loop that must
// keep drawing while it dials, or redials.
//
// Threads: Start from any thread; after that one thread at a time per
// attempt. Nothing here blocks.
#include "klyx/net/NetAddress.h"
#include "klyx/platform/Sockets.h"

#include <cstdint>

namespace KLYX {

class TCPClient;

class PendingConnect {
public:
    enum class State { Pending, Connected, Failed };

    // Starts connecting to the address (either family). Null, with a message,
    // when the address is unusable (port 0, or 0.0.0.0 or ::, which no
    // system here connects to) or no socket can be had. Any other failure,
    // even one the system reports at once, is told by Check, so that a
    // caller's choice of quiet applies to it.
    static PendingConnect* Start(const NetAddress& address);
    // As Start, from the given local port of this machine (any of its
    // addresses), bound with address reuse: a port another connection of
    // this machine already uses may be used again toward another peer. Two
    // machines that each dial the other from the port a third party saw them
    // use get through NATs that keep ports (a simultaneous open). A bind that
    // fails is a failure told by Check, like any other.
    static PendingConnect* StartFrom(const NetAddress& address, uint16_t localPort);

    // How the attempt stands now, without waiting (a zero-time look). Once
    // Connected or Failed it stays so. The first Check that sees Failed
    // writes Connect's line, "Failed to connect to ADDRESS port N: REASON",
    // to the error log, unless failures are not to be logged; the socket is
    // closed then.
    State Check();

    // Once the attempt is Connected: the connection, as TCPClient::Connect
    // makes it (non-blocking receives, small writes at once, the send
    // time-out), which the caller then owns. The attempt is spent: a second
    // call gives null, and only Close remains. Null before Connected, and
    // after Failed.
    TCPClient* TakeConnection();

    // Abandons the attempt, closing its socket unless the connection was
    // taken, and deletes this. Never blocks.
    void Close();

    const NetAddress& Address() const { return address; }
    // On by default. A caller that redials every second may not want a line
    // per failure.
    void LogFailures(bool log) { logFailures = log; }

    PendingConnect(const PendingConnect&) = delete;
    PendingConnect& operator=(const PendingConnect&) = delete;

private:
    PendingConnect(Platform::SocketHandle socket, const NetAddress& address, State state, int32_t failure);
    ~PendingConnect() = default;

    Platform::SocketHandle socket;  // invalidSocket once failed or taken
    NetAddress address;
    State state;
    int32_t failure;  // the reason, as a last-error code, once Failed
    bool failureTold = false;
    bool logFailures = true;
};

}  // namespace KLYX
