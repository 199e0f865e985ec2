/*
 * Makes a TCP connection without holding up the caller. StartFrom prepares the socket and starts
 * the connect, Check moves the attempt from Pending to Connected or Failed, and TakeConnection
 * hands the socket to a TCPClient. The attempt owns its socket until then; invalidSocket marks one
 * that was closed or handed over. Close ends an attempt in any state.
 */
#include "klyx/net/PendingConnect.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/TCPClient.h"

#include <vector>

namespace KLYX {

namespace {

// 0.0.0.0 and ::, which Platform::ConnectSocket refuses on every system.
bool IsWildcardAddress(const NetAddress& address)
{
    // The family decides which field to test: ip is 0 in an IPv6 address too, so testing ip alone
    // would refuse all of them.
    return address.IsIPv6() ? address.ipv6 == Platform::IPv6Bytes{} : address.ip == 0;
}

}  // namespace

PendingConnect::PendingConnect(Platform::SocketHandle socket, const NetAddress& address, State state,
                               int32_t failure)
    : socket(socket), address(address), state(state), failure(failure)
{
}

PendingConnect* PendingConnect::Start(const NetAddress& address)
{
    return StartFrom(address, 0);
}

PendingConnect* PendingConnect::StartFrom(const NetAddress& address, uint16_t localPort)
{
    if (address.port == 0) {
        LogError("Cannot connect to port 0.\n");
        return nullptr;
    }
    if (IsWildcardAddress(address)) {
        TCPClient::ReportConnectFailure(address, Platform::SocketError::addressNotAvailable);
        return nullptr;
    }
    Platform::SocketHandle socket = TCPClient::OpenSocket(address.family);
    if (socket == Platform::invalidSocket)
        return nullptr;
    // Done before the connect starts, which would otherwise hold up the caller until the peer
    // answers.
    if (!Platform::SetBlocking(socket, false)) {
        LogError("Failed to set socket nonblocking mode.\n");
        Platform::CloseSocket(socket);
        return nullptr;
    }
    State state = State::Pending;
    int32_t failure = Platform::SocketError::none;
    if (localPort != 0) {
        NetAddress local;
        local.family = address.family;
        local.port = localPort;
        if (!Platform::BindSocket(socket, local.ToSocketAddress())) {
            // Read before the close, which may change the last error. The failed attempt is still
            // returned, so that Check can report it.
            failure = Platform::LastSocketError();
            Platform::CloseSocket(socket);
            return new PendingConnect(Platform::invalidSocket, address, State::Failed, failure);
        }
    }
    switch (Platform::StartConnect(socket, address.ToSocketAddress())) {
    case Platform::ConnectProgress::Pending:
        break;
    case Platform::ConnectProgress::Connected:
        state = State::Connected;
        break;
    case Platform::ConnectProgress::Failed:
        state = State::Failed;
        failure = Platform::LastSocketError();
        Platform::CloseSocket(socket);
        socket = Platform::invalidSocket;
        break;
    }
    return new PendingConnect(socket, address, state, failure);
}

PendingConnect::State PendingConnect::Check()
{
    if (state == State::Pending) {
        std::vector<Platform::ConnectProgress> progress;
        std::vector<int32_t> errors;
        // A zero-time wait always tells; anything else leaves it pending.
        if (Platform::WaitForConnects({socket}, 0, progress, errors) && progress.size() == 1) {
            if (progress[0] == Platform::ConnectProgress::Connected) {
                state = State::Connected;
            } else if (progress[0] == Platform::ConnectProgress::Failed) {
                state = State::Failed;
                failure = errors[0];
                Platform::CloseSocket(socket);
                socket = Platform::invalidSocket;
            }
        }
    }
    // Outside the block above, because StartFrom can return an attempt that has already failed.
    // The failure counts as told even with logging off, so turning logging on later writes
    // nothing.
    if (state == State::Failed && !failureTold) {
        failureTold = true;
        if (logFailures)
            TCPClient::ReportConnectFailure(address, failure);
    }
    return state;
}

TCPClient* PendingConnect::TakeConnection()
{
    // The state stays Connected after a take, so the cleared socket is what makes a second call
    // give null.
    if (state != State::Connected || socket == Platform::invalidSocket)
        return nullptr;
    const Platform::SocketHandle connected = socket;
    socket = Platform::invalidSocket;
    // As the connect race leaves its winner: blocking, as a plain connect
    // leaves its socket, before it is made a client.
    Platform::SetBlocking(connected, true);
    uint16_t localPort = 0;
    Platform::GetLocalPort(connected, localPort);
    return TCPClient::Connected(connected, address, localPort);
}

// After a take the socket is invalidSocket, so the connection that the caller now owns stays open.
// The pointer must not be used after this call.
void PendingConnect::Close()
{
    Platform::CloseSocket(socket);
    delete this;
}

}  // namespace KLYX
