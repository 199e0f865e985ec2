/*
 * Carries out the framework's IPv4 socket calls with Linux system calls, from opening and
 * connecting to transfers, name lookups and the interface list. Callers give and get addresses and
 * ports in host byte order, converted at the system call; the interface list alone keeps network
 * order. A failing call leaves a Windows Sockets code in a per-thread variable, which a later
 * success does not clear, so it must be read after a failure, on the same thread. A handle is the
 * descriptor itself, and the caller owns it until CloseSocket.
 */
#include "klyx/platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace KLYX::Platform {

namespace {

thread_local int32_t lastError = SocketError::none;

struct ErrnoCode {
    int errnoValue;
    int32_t code;
};

// errno values as the framework's Windows Sockets codes.
const ErrnoCode errnoCodes[] = {
    {EINVAL, SocketError::invalidArgument},
    {EWOULDBLOCK, SocketError::wouldBlock},
    {EAGAIN, SocketError::wouldBlock},
    {EINPROGRESS, SocketError::inProgress},
    {ENOTSOCK, SocketError::notSocket},
    {EBADF, SocketError::notSocket},
    {EADDRINUSE, SocketError::addressInUse},
    {EADDRNOTAVAIL, SocketError::addressNotAvailable},
    {ENETDOWN, SocketError::networkDown},
    {ENETUNREACH, SocketError::networkUnreachable},
    {ENETRESET, SocketError::networkReset},
    {ECONNABORTED, SocketError::connectionAborted},
    {ECONNRESET, SocketError::connectionReset},
    {EPIPE, SocketError::connectionReset},
    {ENOTCONN, SocketError::notConnected},
    {ESHUTDOWN, SocketError::shutDown},
    {ETIMEDOUT, SocketError::timedOut},
    {ECONNREFUSED, SocketError::connectionRefused},
    {EHOSTUNREACH, SocketError::hostUnreachable},
};

// Codes without a counterpart land above every Windows Sockets code.
constexpr int32_t unmappedErrnoBase = 20000;

// Searches the table in order and falls back to an offset: EMFILE, 24, has no row and becomes
// 20024, so the errno can still be read out of the code.
int32_t CodeForErrno(int value)
{
    for (const ErrnoCode& entry : errnoCodes)
        if (entry.errnoValue == value)
            return entry.code;
    return unmappedErrnoBase + value;
}

// Must run straight after the failed call, because another library call in between may overwrite
// errno.
void RecordErrno()
{
    lastError = CodeForErrno(errno);
}

// A blocking send reports its time-out as "would block".
void RecordSendErrno()
{
    lastError = (errno == EAGAIN || errno == EWOULDBLOCK) ? SocketError::timedOut : CodeForErrno(errno);
}

int Descriptor(SocketHandle socket)
{
    return static_cast<int>(socket);
}

// Any negative descriptor becomes invalidSocket, so callers have one value to test whatever the
// system call returned.
SocketHandle Handle(int descriptor)
{
    return descriptor < 0 ? invalidSocket : static_cast<SocketHandle>(descriptor);
}

// Takes host order and stores network order: port 80, 0x0050, is laid out as the bytes 00 50. The
// braces zero the structure's padding as well.
sockaddr_in MakeAddress(uint32_t ip, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

// These options take an int, not a bool, so the flag is widened before its address and size are
// passed on.
bool SetFlag(SocketHandle socket, int level, int option, bool flag)
{
    const int value = flag ? 1 : 0;
    if (setsockopt(Descriptor(socket), level, option, &value, sizeof value) != 0) {
        RecordErrno();
        return false;
    }
    return true;
}

SocketHandle OpenSocket(int type)
{
    // SOCK_CLOEXEC sets close-on-exec as the socket is made. A separate fcntl would leave a gap in
    // which another thread's fork and exec could inherit the descriptor.
    const int descriptor = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        RecordErrno();
    return Handle(descriptor);
}

// The counts come from requests whose length was an int32_t, so they fit after narrowing, and a
// failure's -1 stays -1.
int32_t Result(ssize_t count)
{
    return static_cast<int32_t>(count);
}

// Returns the address in network byte order, without the ntohl used elsewhere here. 0 stands for
// an absent address or one of another family, which a netmask or broadcast pointer may be.
uint32_t InterfaceAddress(const sockaddr* address)
{
    if (!address || address->sa_family != AF_INET)
        return 0;
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

}  // namespace

// Nothing to load. Sends pass MSG_NOSIGNAL, so a closed peer never raises SIGPIPE.
SocketStartup StartSockets()
{
    return SocketStartup::Ready;
}

void StopSockets() {}

int32_t LastSocketError()
{
    return lastError;
}

void SetLastSocketError(int32_t code)
{
    lastError = code;
}

SocketHandle OpenStreamSocket()
{
    return OpenSocket(SOCK_STREAM);
}

SocketHandle OpenDatagramSocket()
{
    return OpenSocket(SOCK_DGRAM);
}

void CloseSocket(SocketHandle socket)
{
    if (socket != invalidSocket)
        close(Descriptor(socket));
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
    // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
    // alone would drop the others, such as O_APPEND.
    const int flags = fcntl(Descriptor(socket), F_GETFL);
    if (flags < 0) {
        RecordErrno();
        return false;
    }
    const int wanted = flag ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (fcntl(Descriptor(socket), F_SETFL, wanted) != 0) {
        RecordErrno();
        return false;
    }
    return true;
}

bool SetSendTimeout(SocketHandle socket, uint32_t milliseconds)
{
    // Splits the time into whole seconds and microseconds, since tv_usec must stay below one
    // million: 1500 ms gives 1 s and 500000 us. Zero in both fields means no time limit to Linux.
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
    limit.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    if (setsockopt(Descriptor(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
        RecordErrno();
        return false;
    }
    return true;
}

bool BindSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    const sockaddr_in address = MakeAddress(ip, port);
    if (bind(Descriptor(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        RecordErrno();
        return false;
    }
    return true;
}

bool ListenOnSocket(SocketHandle socket, int32_t backlog)
{
    if (listen(Descriptor(socket), backlog) != 0) {
        RecordErrno();
        return false;
    }
    return true;
}

// Linux would take 0.0.0.0 for this host; Windows refuses it, and so do we.
bool ConnectSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    if (ip == 0) {
        lastError = SocketError::addressNotAvailable;
        return false;
    }
    const sockaddr_in address = MakeAddress(ip, port);
    if (connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        RecordErrno();
        return false;
    }
    return true;
}

// Connects in non-blocking mode so that the wait can be bounded, then puts the socket back into
// blocking mode whether or not it connected. Look at the last error only when this returns false:
// after a connection that took a while it still holds inProgress.
bool ConnectSocketWithin(SocketHandle socket, uint32_t ip, uint16_t port, uint32_t milliseconds)
{
    if (!SetBlocking(socket, false))
        return false;
    bool connected = ConnectSocket(socket, ip, port);
    // Only a handshake under way is worth waiting for; a connection made at once or refused at
    // once skips the poll.
    if (!connected && lastError == SocketError::inProgress) {
        // A socket turns writable when the handshake ends, in success or in failure, so a positive
        // poll result does not yet mean connected. SO_ERROR then tells which: 0 for success,
        // otherwise the errno of the failed attempt.
        pollfd waiting{Descriptor(socket), POLLOUT, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(milliseconds));
        int error = 0;
        socklen_t size = sizeof error;
        if (ready == 0) {
            lastError = SocketError::timedOut;
        } else if (ready < 0 || getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            RecordErrno();
        } else if (error != 0) {
            // The reason arrives in the option's value, not in errno, so it is translated
            // directly.
            lastError = CodeForErrno(error);
        } else {
            connected = true;
        }
    }
    // SetBlocking records its own failure in lastError, so the outcome of the connection is saved
    // around it.
    const int32_t error = lastError;
    SetBlocking(socket, true);
    lastError = error;
    return connected;
}

// The peer's address and port are written only on success. The new socket is a separate descriptor
// for the caller to close; the listening one stays open.
SocketHandle AcceptSocket(SocketHandle socket, uint32_t& peerIp, uint16_t& peerPort)
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int descriptor = accept4(Descriptor(socket), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (descriptor < 0) {
        RecordErrno();
        return invalidSocket;
    }
    peerIp = ntohl(peer.sin_addr.s_addr);
    peerPort = ntohs(peer.sin_port);
    return Handle(descriptor);
}

// After binding to port 0 this is how to learn which port the system picked.
bool GetLocalPort(SocketHandle socket, uint16_t& port)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        RecordErrno();
        return false;
    }
    port = ntohs(local.sin_port);
    return true;
}

bool GetLocalAddress(SocketHandle socket, uint32_t& ip)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        RecordErrno();
        return false;
    }
    ip = ntohl(local.sin_addr.s_addr);
    return true;
}

// A blocking send that ran out of time after part of the data returns the
// part; Windows fails such a send, and so does this one.
int32_t SendOnSocket(SocketHandle socket, const void* data, int32_t length)
{
    const ssize_t sent = send(Descriptor(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0) {
        RecordSendErrno();
        return -1;
    }
    // Part of the data has already gone out by now, so sending the whole buffer again after this
    // -1 would repeat those bytes to the peer.
    if (sent < length) {
        lastError = SocketError::timedOut;
        return -1;
    }
    return Result(sent);
}

// On a stream, 0 for a nonzero capacity means the peer has finished sending, while -1 is a
// failure. With peek the data stays queued and the next receive returns it again.
int32_t ReceiveOnSocket(SocketHandle socket, void* data, int32_t capacity, bool peek)
{
    const ssize_t received = recv(Descriptor(socket), data, static_cast<size_t>(capacity), peek ? MSG_PEEK : 0);
    if (received < 0)
        RecordErrno();
    return Result(received);
}

int32_t SendDatagram(SocketHandle socket, const void* data, int32_t length, uint32_t ip, uint16_t port)
{
    const sockaddr_in address = MakeAddress(ip, port);
    const ssize_t sent = sendto(Descriptor(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0)
        RecordSendErrno();
    return Result(sent);
}

int32_t ReceiveDatagram(SocketHandle socket, void* data, int32_t capacity, uint32_t& senderIp,
                        uint16_t& senderPort)
{
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    // One call takes one datagram. If it is longer than capacity, the excess is discarded and the
    // count is just what was stored.
    const ssize_t received = recvfrom(Descriptor(socket), data, static_cast<size_t>(capacity), 0,
                                      reinterpret_cast<sockaddr*>(&sender), &size);
    if (received < 0) {
        RecordErrno();
        return -1;
    }
    senderIp = ntohl(sender.sin_addr.s_addr);
    senderPort = ntohs(sender.sin_port);
    return Result(received);
}

bool LookUpHostName(const std::string& name, uint32_t& ip)
{
    addrinfo hints{};
    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid. The first
    // address found is used and any others are ignored.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        // getaddrinfo reports through its return value rather than dependably through errno, so
        // one fixed code stands for its failures.
        lastError = SocketError::hostNotFound;
        return false;
    }
    ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool LookUpHostAddress(uint32_t ip, std::string& name)
{
    // The port plays no part in a reverse lookup, hence 0. NI_NAMEREQD makes an address without a
    // name fail; otherwise its dotted digits would come back as if they were the name.
    const sockaddr_in address = MakeAddress(ip, 0);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
        lastError = SocketError::hostNotFound;
        return false;
    }
    name = host;
    return true;
}

bool GetLocalHostName(std::string& name)
{
    // The zeroed array and the size one short keep a terminator at the end even if the system
    // truncates the name.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) {
        RecordErrno();
        return false;
    }
    name = host;
    return true;
}

// Appends to the vector without clearing it and leaves it untouched when the query fails. An
// interface with two IPv4 addresses yields two entries.
InterfaceQuery ListInterfaces(std::vector<NetInterface>& interfaces)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        RecordErrno();
        return InterfaceQuery::QueryFailed;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        NetInterface found;
        if (entry->ifa_flags & IFF_UP)
            found.flags |= interfaceUp;
        // Up is only what the administrator asked for; running means the link is there.
        if (entry->ifa_flags & IFF_RUNNING)
            found.flags |= interfaceRunning;
        if (entry->ifa_flags & IFF_LOOPBACK)
            found.flags |= interfaceLoopback;
        if (entry->ifa_flags & IFF_POINTOPOINT)
            found.flags |= interfacePointToPoint;
        found.address = InterfaceAddress(entry->ifa_addr);
        found.netmask = InterfaceAddress(entry->ifa_netmask);
        // Linux keeps the broadcast address and a point-to-point peer's address in the same field;
        // the flag says that it holds a broadcast address.
        if (entry->ifa_flags & IFF_BROADCAST)
            found.broadcast = InterfaceAddress(entry->ifa_broadaddr);
        interfaces.push_back(found);
    }
    // The entries hold copied values, so the system's list can be freed here.
    freeifaddrs(list);
    return InterfaceQuery::Listed;
}

}  // namespace KLYX::Platform
