// The socket calls every system shares. What differs from one system to the
// next (the handle type, closing, the last error, non-blocking mode, waiting
// for a connection, loading the library) comes from the platform's
// SocketPrelude.h, which the build puts on this file's include path.
#include "klyx/platform/Sockets.h"

#include "SocketPrelude.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace KLYX::Platform {

namespace {

// A socket address of the system's own, with the length it takes.
struct NativeAddress {
    // Zeroed as a whole, so that the fields MakeAddress does not set reach the system as 0.
    sockaddr_storage storage{};
    // Stays 0 until MakeAddress sets it to the size of the family's own structure.
    Native::AddressLength length = 0;

    // The socket calls take the generic sockaddr and tell the real structure by its family field.
    // The pointer is good only as long as this object lives.
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

NativeAddress MakeAddress(const SocketAddress& address)
{
    NativeAddress made;
    if (address.family == AddressFamily::IPv6) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&made.storage);
        six->sin6_family = AF_INET6;
        // The sixteen bytes are already in the order they travel in, so they are copied as they
        // are; the port, and the IPv4 address below, are host-order numbers and need converting.
        std::memcpy(&six->sin6_addr, address.ipv6.data(), address.ipv6.size());
        six->sin6_port = htons(address.port);
        six->sin6_scope_id = address.scope;
        made.length = sizeof(sockaddr_in6);
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&made.storage);
        four->sin_family = AF_INET;
        four->sin_addr.s_addr = htonl(address.ipv4);
        four->sin_port = htons(address.port);
        made.length = sizeof(sockaddr_in);
    }
    return made;
}

// IPv4 on an IPv6 socket comes as ::ffff:a.b.c.d; it is given as IPv4.
constexpr uint8_t mappedIPv4Prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Turns what the system reports back into the framework's form. A family other than IPv4 and IPv6
// gives the default address: IPv4 0 with port 0.
SocketAddress ReadAddress(const sockaddr_storage& storage)
{
    SocketAddress read;
    if (storage.ss_family == AF_INET6) {
        const auto* six = reinterpret_cast<const sockaddr_in6*>(&storage);
        read.port = ntohs(six->sin6_port);
        std::memcpy(read.ipv6.data(), &six->sin6_addr, read.ipv6.size());
        if (std::memcmp(read.ipv6.data(), mappedIPv4Prefix, sizeof mappedIPv4Prefix) == 0) {
            // The last four bytes are the IPv4 address, highest first: 127, 0, 0, 1 gives
            // 0x7F000001. Each shifted byte is widened to uint32_t first, because a plain byte
            // would become a signed int, and 128 or more shifted by 24 does not fit one.
            read.ipv4 = (uint32_t{read.ipv6[12]} << 24) | (uint32_t{read.ipv6[13]} << 16) |
                        (uint32_t{read.ipv6[14]} << 8) | read.ipv6[15];
            // Cleared so that the result equals the same address read from an IPv4 structure;
            // LookUpHostAddresses compares this field even for IPv4.
            read.ipv6 = {};
        } else {
            read.family = AddressFamily::IPv6;
            read.scope = six->sin6_scope_id;
        }
    } else if (storage.ss_family == AF_INET) {
        const auto* four = reinterpret_cast<const sockaddr_in*>(&storage);
        read.ipv4 = ntohl(four->sin_addr.s_addr);
        read.port = ntohs(four->sin_port);
    }
    return read;
}

// Looks only at the address field its family uses; the port plays no part.
bool IsUnspecified(const SocketAddress& address)
{
    return address.family == AddressFamily::IPv6 ? address.ipv6 == IPv6Bytes{} : address.ipv4 == 0;
}

int NativeFamily(AddressFamily family)
{
    return family == AddressFamily::IPv6 ? AF_INET6 : AF_INET;
}

// Every call below that can fail reports through this, so that the code it
// leaves is the framework's on every system.
bool Succeeded(bool succeeded)
{
    // The code must be recorded right after the call that failed, before another system call can
    // replace it.
    if (!succeeded)
        Native::RecordFailure();
    return succeeded;
}

bool SetFlag(SocketHandle socket, int level, int option, bool flag)
{
    // These options are read as an int, so the bool is widened first. The char pointer suits
    // Windows, whose setsockopt takes one; elsewhere it converts to the void pointer expected.
    const int value = flag ? 1 : 0;
    return Succeeded(setsockopt(Native::ToNative(socket), level, option, reinterpret_cast<const char*>(&value),
                                sizeof value) == 0);
}

SocketHandle OpenSocket(AddressFamily family, int type, int protocol)
{
    const SocketHandle opened = Native::ToHandle(Native::Open(NativeFamily(family), type, protocol));
    if (opened == invalidSocket)
        Native::RecordFailure();
    return opened;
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

// The family is left at its default, IPv4. The overloads that take an ip and a port go through
// here, so both are in host byte order.
SocketAddress IPv4SocketAddress(uint32_t ip, uint16_t port)
{
    SocketAddress address;
    address.ipv4 = ip;
    address.port = port;
    return address;
}

SocketHandle OpenStreamSocket(AddressFamily family)
{
    return OpenSocket(family, SOCK_STREAM, IPPROTO_TCP);
}

SocketHandle OpenDatagramSocket(AddressFamily family)
{
    return OpenSocket(family, SOCK_DGRAM, IPPROTO_UDP);
}

void CloseSocket(SocketHandle socket)
{
    // Lets a caller pass on the result of an open that failed. Closing may change the last error,
    // which is why LocalAddressToward saves it around this call.
    if (socket != invalidSocket)
        Native::Close(Native::ToNative(socket));
}

// Takes effect at bind, so it has to be set before BindSocket.
bool SetReuseAddress(SocketHandle socket, bool flag)
{
    return SetFlag(socket, SOL_SOCKET, SO_REUSEADDR, flag);
}

bool SetBroadcast(SocketHandle socket, bool flag)
{
    return SetFlag(socket, SOL_SOCKET, SO_BROADCAST, flag);
}

// True turns off Nagle's algorithm, so that small writes go out without waiting for earlier data
// to be acknowledged. It is an option of TCP itself, hence the other level, and fits stream
// sockets only.
bool SetNoDelay(SocketHandle socket, bool flag)
{
    return SetFlag(socket, IPPROTO_TCP, TCP_NODELAY, flag);
}

// Has to be set before BindSocket; systems refuse to change it on a bound socket.
bool SetIPv6Only(SocketHandle socket, bool flag)
{
    return SetFlag(socket, IPPROTO_IPV6, IPV6_V6ONLY, flag);
}

bool SetBlocking(SocketHandle socket, bool flag)
{
    // The sense is turned round: blocking true asks the system for non-blocking false.
    return Succeeded(Native::SetNonBlocking(Native::ToNative(socket), !flag));
}

bool SetSendTimeout(SocketHandle socket, uint32_t milliseconds)
{
    // The option's type differs by system (a count of milliseconds on Windows, a timeval on
    // Linux), so the platform builds the value and its own size is passed along.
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

bool BindSocket(SocketHandle socket, const SocketAddress& address)
{
    const NativeAddress native = MakeAddress(address);
    return Succeeded(bind(Native::ToNative(socket), native.get(), native.length) == 0);
}

bool BindSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    return BindSocket(socket, IPv4SocketAddress(ip, port));
}

bool ListenOnSocket(SocketHandle socket, int32_t backlog)
{
    return Succeeded(listen(Native::ToNative(socket), backlog) == 0);
}

// Linux would take 0.0.0.0 or :: for this host; Windows refuses them, and so
// does every system here, so that a game cannot come to depend on the
// difference.
bool ConnectSocket(SocketHandle socket, const SocketAddress& address)
{
    // Tested before the system is asked, so the code is set directly: there is no failed call to
    // take it from.
    if (IsUnspecified(address)) {
        Native::SetLastCode(SocketError::addressNotAvailable);
        return false;
    }
    const NativeAddress native = MakeAddress(address);
    // On a non-blocking socket a handshake that has only begun also returns false, with
    // connectPending as the last code. ConnectSocketWithin and StartConnect read that code to tell
    // it from a real failure.
    return Succeeded(connect(Native::ToNative(socket), native.get(), native.length) == 0);
}

bool ConnectSocket(SocketHandle socket, uint32_t ip, uint16_t port)
{
    return ConnectSocket(socket, IPv4SocketAddress(ip, port));
}

// The time limit comes from connecting in non-blocking mode and then waiting for the outcome. If
// the mode cannot be changed, no connection is tried.
bool ConnectSocketWithin(SocketHandle socket, const SocketAddress& address, uint32_t milliseconds)
{
    if (!SetBlocking(socket, false))
        return false;
    bool connected = ConnectSocket(socket, address);
    // Only a handshake under way is waited for. Any other failure, such as the refusal of an
    // unspecified address, is final and returns without using up the time.
    if (!connected && Native::LastCode() == Native::connectPending)
        connected = Native::AwaitConnection(Native::ToNative(socket), milliseconds);
    // Going back to blocking mode must not hide why the connection failed.
    const int32_t error = Native::LastCode();
    SetBlocking(socket, true);
    Native::SetLastCode(error);
    return connected;
}

bool ConnectSocketWithin(SocketHandle socket, uint32_t ip, uint16_t port, uint32_t milliseconds)
{
    return ConnectSocketWithin(socket, IPv4SocketAddress(ip, port), milliseconds);
}

ConnectProgress StartConnect(SocketHandle socket, const SocketAddress& address)
{
    if (ConnectSocket(socket, address))
        return ConnectProgress::Connected;
    // The code has to be read before any other socket call. When the answer is Failed, it is the
    // reason the caller finds as the last error.
    return Native::LastCode() == Native::connectPending ? ConnectProgress::Pending : ConnectProgress::Failed;
}

bool ShutdownSending(SocketHandle socket)
{
    return Succeeded(shutdown(Native::ToNative(socket), Native::shutdownSending) == 0);
}

SocketHandle AcceptSocket(SocketHandle socket, SocketAddress& peer)
{
    sockaddr_storage from{};
    // Goes in as the room available and comes back as the length written; sockaddr_storage has
    // room for either family.
    Native::AddressLength size = sizeof from;
    const SocketHandle accepted =
        Native::ToHandle(Native::Accept(Native::ToNative(socket), reinterpret_cast<sockaddr*>(&from), size));
    // On failure the function returns before peer is written, so the caller's value stays.
    if (!Succeeded(accepted != invalidSocket))
        return invalidSocket;
    peer = ReadAddress(from);
    return accepted;
}

SocketHandle AcceptSocket(SocketHandle socket, uint32_t& peerIp, uint16_t& peerPort)
{
    SocketAddress peer;
    const SocketHandle accepted = AcceptSocket(socket, peer);
    // Written on failure too: peer then still has its defaults, and both results become 0. An IPv6
    // peer gives ip 0 with its real port.
    peerIp = peer.ipv4;
    peerPort = peer.port;
    return accepted;
}

bool GetLocalName(SocketHandle socket, SocketAddress& local)
{
    sockaddr_storage name{};
    Native::AddressLength size = sizeof name;
    // The caller's address is written only after this succeeds, and GetLocalPort and
    // GetLocalAddress keep to the same rule.
    if (!Succeeded(getsockname(Native::ToNative(socket), reinterpret_cast<sockaddr*>(&name), &size) == 0))
        return false;
    local = ReadAddress(name);
    return true;
}

bool GetLocalPort(SocketHandle socket, uint16_t& port)
{
    SocketAddress local;
    if (!GetLocalName(socket, local))
        return false;
    port = local.port;
    return true;
}

bool GetLocalAddress(SocketHandle socket, uint32_t& ip)
{
    SocketAddress local;
    if (!GetLocalName(socket, local))
        return false;
    // This is 0 for an IPv6 address, and also for a socket bound to no particular address.
    ip = local.ipv4;
    return true;
}

bool LocalAddressToward(const SocketAddress& to, SocketAddress& local)
{
    // The probe has to be of the target's family, or it could not be connected there.
    const SocketHandle probe = OpenDatagramSocket(to.family);
    if (probe == invalidSocket)
        return false;
    // The order matters: connecting makes the system choose a route and with it the local address,
    // which the socket's name shows only afterwards. An unspecified target fails in ConnectSocket,
    // and the name is then not asked for.
    const bool found = ConnectSocket(probe, to) && GetLocalName(probe, local);
    // Closing must not hide why the question failed.
    const int32_t error = Native::LastCode();
    CloseSocket(probe);
    Native::SetLastCode(error);
    return found;
}

bool LocalAddressToward(uint32_t ip, uint16_t port, uint32_t& local)
{
    SocketAddress found;
    if (!LocalAddressToward(IPv4SocketAddress(ip, port), found))
        return false;
    local = found.ipv4;
    return true;
}

// A blocking send that runs out of time after part of the data returns the
// part on Linux; Windows fails such a send, and so does this one everywhere.
int32_t SendOnSocket(SocketHandle socket, const void* data, int32_t length)
{
    const auto sent = send(Native::ToNative(socket), static_cast<const char*>(data),
                           static_cast<Native::BufferLength>(length), Native::sendFlags);
    if (sent < 0) {
        // Unlike RecordFailure, this goes with the rule that a send that would block is reported
        // as timedOut. SendWithoutWaiting needs to see wouldBlock itself and so uses the plain
        // one.
        Native::RecordSendFailure();
        return -1;
    }
    // With length 1000 and 600 bytes taken, the result is -1 and timedOut, not 600. Those 600
    // bytes are already on their way, so sending the whole buffer again on the same stream would
    // repeat them.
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
    // A short count is a success here: with 1000 bytes offered and 600 taken, the result is 600
    // and the caller keeps the other 400 for later.
    if (sent >= 0)
        return static_cast<int32_t>(sent);
    Native::RecordFailure();
    // A full send buffer is not an error to the caller, so it becomes 0, with the code left to
    // tell why.
    return Native::LastCode() == SocketError::wouldBlock ? 0 : -1;
}

int32_t ReceiveOnSocket(SocketHandle socket, void* data, int32_t capacity, bool peek)
{
    // Peeking leaves the bytes in the system's queue, so the next receive gives them again.
    const auto received = recv(Native::ToNative(socket), static_cast<char*>(data),
                               static_cast<Native::BufferLength>(capacity), peek ? MSG_PEEK : 0);
    if (received < 0) {
        Native::RecordFailure();
        return -1;
    }
    return static_cast<int32_t>(received);
}

int32_t SendDatagram(SocketHandle socket, const void* data, int32_t length, const SocketAddress& to)
{
    const NativeAddress address = MakeAddress(to);
    const auto sent = sendto(Native::ToNative(socket), static_cast<const char*>(data),
                             static_cast<Native::BufferLength>(length), Native::sendFlags, address.get(),
                             address.length);
    if (sent < 0) {
        Native::RecordSendFailure();
        return -1;
    }
    // No check for a short count as in SendOnSocket: a datagram is sent whole or not at all.
    return static_cast<int32_t>(sent);
}

int32_t SendDatagram(SocketHandle socket, const void* data, int32_t length, uint32_t ip, uint16_t port)
{
    return SendDatagram(socket, data, length, IPv4SocketAddress(ip, port));
}

int32_t ReceiveDatagram(SocketHandle socket, void* data, int32_t capacity, SocketAddress& sender)
{
    sockaddr_storage from{};
    Native::AddressLength size = sizeof from;
    const auto received = recvfrom(Native::ToNative(socket), static_cast<char*>(data),
                                   static_cast<Native::BufferLength>(capacity), 0,
                                   reinterpret_cast<sockaddr*>(&from), &size);
    if (received < 0) {
        Native::RecordFailure();
        return -1;
    }
    // Reached only when a datagram came; a failure leaves sender alone. A result of 0 is an empty
    // datagram, not a close as on a stream.
    sender = ReadAddress(from);
    return static_cast<int32_t>(received);
}

int32_t ReceiveDatagram(SocketHandle socket, void* data, int32_t capacity, uint32_t& senderIp,
                        uint16_t& senderPort)
{
    SocketAddress sender;
    const int32_t received = ReceiveDatagram(socket, data, capacity, sender);
    // Written even when the receive failed, and then 0, as is the port; the caller has to look at
    // the count first.
    senderIp = sender.ipv4;
    senderPort = sender.port;
    return received;
}

bool LookUpHostAddresses(const std::string& name, std::vector<SocketAddress>& found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once for each type it knows.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    // The resolver has error codes of its own, so any failure of it is given as hostNotFound.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0 || !results) {
        Native::SetLastCode(SocketError::hostNotFound);
        return false;
    }
    // Results are added after what the vector already holds. With two entries there beforehand,
    // the search for duplicates starts at index 2 and the old ones count neither as seen nor as
    // found.
    const size_t before = found.size();
    for (const addrinfo* result = results; result; result = result->ai_next) {
        if (result->ai_family != AF_INET && result->ai_family != AF_INET6)
            continue;
        sockaddr_storage storage{};
        // ReadAddress expects a full sockaddr_storage, while the resolver's block is only as long
        // as its family needs; the smaller of the two sizes keeps the copy within both.
        std::memcpy(&storage, result->ai_addr, std::min<size_t>(result->ai_addrlen, sizeof storage));
        const SocketAddress address = ReadAddress(storage);
        // Ports are not compared, since no service was asked for and they are all 0. A mapped
        // address has become IPv4 by now, so it also matches its plain IPv4 form.
        const bool seen = std::any_of(found.begin() + static_cast<std::ptrdiff_t>(before), found.end(),
                                      [&](const SocketAddress& other) {
                                          return other.family == address.family && other.ipv4 == address.ipv4 &&
                                                 other.ipv6 == address.ipv6 && other.scope == address.scope;
                                      });
        if (!seen)
            found.push_back(address);
    }
    // The list belongs to this function from the moment the resolver succeeds, so it is freed
    // before either return below; the addresses kept are copies.
    freeaddrinfo(results);
    if (found.size() == before) {
        Native::SetLastCode(SocketError::hostNotFound);
        return false;
    }
    return true;
}

bool LookUpHostName(const std::string& name, uint32_t& ip)
{
    std::vector<SocketAddress> found;
    if (!LookUpHostAddresses(name, found))
        return false;
    for (const SocketAddress& address : found) {
        if (address.family == AddressFamily::IPv4) {
            ip = address.ipv4;
            return true;
        }
    }
    // The lookup itself succeeded but gave IPv6 addresses alone, so no code has been set yet; ip
    // is left as it was.
    Native::SetLastCode(SocketError::hostNotFound);
    return false;
}

bool LookUpHostAddress(uint32_t ip, std::string& name)
{
    const NativeAddress address = MakeAddress(IPv4SocketAddress(ip, 0));
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise the call would succeed with the
    // address written out as digits.
    if (getnameinfo(address.get(), address.length, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
        Native::SetLastCode(SocketError::hostNotFound);
        return false;
    }
    name = host;
    return true;
}

bool GetLocalHostName(std::string& name)
{
    // The buffer starts as zeros and the call is told of one byte less, so the text ends in a 0
    // even if a long name is cut off without one.
    char host[256] = {};
    if (!Succeeded(gethostname(host, sizeof host - 1) == 0))
        return false;
    name = host;
    return true;
}

}  // namespace KLYX::Platform
