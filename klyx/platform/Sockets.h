#pragma once
// IPv4 and IPv6 sockets in the framework's terms. IPv4 addresses and ports are
// in host byte order unless a field says otherwise; IPv6 addresses are their
// sixteen bytes as written. Failures return false, a negative count
// or invalidSocket and leave a Windows Sockets error code as the calling
// thread's last socket error; successes leave it as it was.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace KLYX::Platform {

using SocketHandle = uintptr_t;
constexpr SocketHandle invalidSocket = ~static_cast<SocketHandle>(0);

// The codes the framework looks at, as Windows Sockets numbers them.
namespace SocketError {
constexpr int32_t none = 0;
constexpr int32_t interrupted = 10004;  // a blocking call cut short by a signal
constexpr int32_t invalidArgument = 10022;
constexpr int32_t wouldBlock = 10035;
constexpr int32_t inProgress = 10036;
constexpr int32_t notSocket = 10038;
constexpr int32_t addressFamilyNotSupported = 10047;
constexpr int32_t addressInUse = 10048;
constexpr int32_t addressNotAvailable = 10049;
constexpr int32_t networkDown = 10050;
constexpr int32_t networkUnreachable = 10051;
constexpr int32_t networkReset = 10052;
constexpr int32_t connectionAborted = 10053;
constexpr int32_t connectionReset = 10054;
constexpr int32_t notConnected = 10057;
constexpr int32_t shutDown = 10058;
constexpr int32_t timedOut = 10060;
constexpr int32_t connectionRefused = 10061;
constexpr int32_t hostUnreachable = 10065;
constexpr int32_t hostNotFound = 11001;
}  // namespace SocketError

enum class AddressFamily : uint8_t { IPv4, IPv6 };
using IPv6Bytes = std::array<uint8_t, 16>;

// An address of either family with its port, as the socket layer takes and
// gives it. An IPv4 address that an IPv6 socket reports (::ffff:a.b.c.d) is
// given as IPv4.
struct SocketAddress {
    AddressFamily family = AddressFamily::IPv4;
    uint32_t ipv4 = 0;   // host byte order
    IPv6Bytes ipv6{};    // IPv6 only
    uint32_t scope = 0;  // IPv6 only: the zone (an interface index) of a link-local address; 0 none
    uint16_t port = 0;
};
SocketAddress IPv4SocketAddress(uint32_t ip, uint16_t port);

enum class SocketStartup { Ready, LoadFailed, WrongVersion };
// Loads the socket layer (Windows Sockets 2.2). WrongVersion has already
// released what was loaded.
SocketStartup StartSockets();
void StopSockets();

int32_t LastSocketError();
void SetLastSocketError(int32_t code);  // 0 clears it

SocketHandle OpenStreamSocket(AddressFamily family = AddressFamily::IPv4);
SocketHandle OpenDatagramSocket(AddressFamily family = AddressFamily::IPv4);
void CloseSocket(SocketHandle socket);

bool SetReuseAddress(SocketHandle socket, bool flag);
bool SetBroadcast(SocketHandle socket, bool flag);
bool SetNoDelay(SocketHandle socket, bool flag);
// Whether an IPv6 socket takes IPv6 alone (true) or IPv4 as well, as
// ::ffff:a.b.c.d (false). Systems differ in what a new socket does, Windows
// taking IPv6 alone, so a caller that cares sets it.
bool SetIPv6Only(SocketHandle socket, bool flag);
bool SetBlocking(SocketHandle socket, bool flag);
// A blocking send that cannot finish in time fails with SocketError::timedOut.
bool SetSendTimeout(SocketHandle socket, uint32_t milliseconds);
// About this many bytes of received data held for the program (the system may
// round it); set before listen, it also bounds what a peer may send ahead.
bool SetReceiveBufferSize(SocketHandle socket, int32_t bytes);

bool BindSocket(SocketHandle socket, const SocketAddress& address);
bool BindSocket(SocketHandle socket, uint32_t ip, uint16_t port);
bool ListenOnSocket(SocketHandle socket, int32_t backlog);
// Connecting to 0.0.0.0 or :: fails with SocketError::addressNotAvailable.
bool ConnectSocket(SocketHandle socket, const SocketAddress& address);
bool ConnectSocket(SocketHandle socket, uint32_t ip, uint16_t port);
// As ConnectSocket, but gives up with SocketError::timedOut once the time has
// passed, for peers that drop connection requests without a word. The socket
// is blocking again afterwards.
bool ConnectSocketWithin(SocketHandle socket, const SocketAddress& address, uint32_t milliseconds);
bool ConnectSocketWithin(SocketHandle socket, uint32_t ip, uint16_t port, uint32_t milliseconds);

// Connecting several sockets at once, for a caller that races them. Start on
// a non-blocking socket: Connected, Failed (the reason as the last error), or
// Pending while the handshake goes on.
enum class ConnectProgress { Pending, Connected, Failed };
ConnectProgress StartConnect(SocketHandle socket, const SocketAddress& address);
// Waits until at least one of the pending connects has ended, or the time
// has passed, and says how each stands; the reason of each failure is in
// `errors`, as a last-error code. False, with nothing told, when the program
// was asked to end (Interruption.h) during the wait. With 0 milliseconds it
// only looks, once, without blocking, and always tells: with no wait to cut
// short, a request to end does not stop a caller that polls.
bool WaitForConnects(const std::vector<SocketHandle>& sockets, uint32_t milliseconds,
                     std::vector<ConnectProgress>& progress, std::vector<int32_t>& errors);

// Ends the sending direction of a connected stream: what was sent still goes
// out, followed by the end of the stream, while receiving goes on.
bool ShutdownSending(SocketHandle socket);

SocketHandle AcceptSocket(SocketHandle socket, SocketAddress& peer);
SocketHandle AcceptSocket(SocketHandle socket, uint32_t& peerIp, uint16_t& peerPort);
bool GetLocalName(SocketHandle socket, SocketAddress& local);
bool GetLocalPort(SocketHandle socket, uint16_t& port);
// The local address of a connected socket: the address its peer sees.
bool GetLocalAddress(SocketHandle socket, uint32_t& ip);
// The address this machine sends from toward ip:port, as the system's routes
// choose it: a datagram socket is connected there (nothing is sent) and asked
// for its local name.
bool LocalAddressToward(const SocketAddress& to, SocketAddress& local);
bool LocalAddressToward(uint32_t ip, uint16_t port, uint32_t& local);

// Byte counts, or -1 on failure. A receive of 0 on a stream is an orderly close.
// A send that would block, or a stream send that stops short, fails with
// SocketError::timedOut: the framework sends in blocking mode only, where
// that means the send time-out passed.
int32_t SendOnSocket(SocketHandle socket, const void* data, int32_t length);
int32_t ReceiveOnSocket(SocketHandle socket, void* data, int32_t capacity, bool peek);
// A stream send on a non-blocking socket: as many bytes as the system takes
// now, possibly fewer than length, and 0 (with SocketError::wouldBlock as the
// last error) when it takes none; -1 on failure.
int32_t SendWithoutWaiting(SocketHandle socket, const void* data, int32_t length);
int32_t SendDatagram(SocketHandle socket, const void* data, int32_t length, const SocketAddress& to);
int32_t SendDatagram(SocketHandle socket, const void* data, int32_t length, uint32_t ip, uint16_t port);
int32_t ReceiveDatagram(SocketHandle socket, void* data, int32_t capacity, SocketAddress& sender);
int32_t ReceiveDatagram(SocketHandle socket, void* data, int32_t capacity, uint32_t& senderIp,
                        uint16_t& senderPort);

// Every address of a host name, of both families, in the order the system's
// resolver gives them (getaddrinfo), each once; false, with
// SocketError::hostNotFound, when there is none. Ports are 0.
bool LookUpHostAddresses(const std::string& name, std::vector<SocketAddress>& found);
// The first IPv4 address of a host name, and the name of an address.
bool LookUpHostName(const std::string& name, uint32_t& ip);
bool LookUpHostAddress(uint32_t ip, std::string& name);
bool GetLocalHostName(std::string& name);

// Interface flags. The first three are the Windows Sockets values. Running
// (the link is there) has no Windows bit of its own: there "up" already means
// up and running, and the Windows layer sets both.
constexpr uint32_t interfaceUp = 1;
constexpr uint32_t interfaceLoopback = 4;
constexpr uint32_t interfacePointToPoint = 8;
constexpr uint32_t interfaceRunning = 0x10000;

struct NetInterface {
    uint32_t flags = 0;
    uint32_t address = 0;  // network byte order, as are the two below
    uint32_t broadcast = 0;
    uint32_t netmask = 0;
};

// An IPv6 zone: the index of the interface with this name, and back. The
// index of a name is 0 when no interface has it; the name of an index that no
// interface has is empty.
uint32_t InterfaceIndexOfName(const std::string& name);
std::string InterfaceNameOfIndex(uint32_t index);

enum class InterfaceQuery { Listed, SocketFailed, QueryFailed };
InterfaceQuery ListInterfaces(std::vector<NetInterface>& interfaces);

}  // namespace KLYX::Platform
