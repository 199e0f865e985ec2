/*
 * Plays a NAT router for tests: a background thread polls one loopback socket, records each
 * datagram and sends back what the answerer returns. The test thread shares the request list with
 * it under a mutex and ends it through an atomic flag. The answer builders lay out PCP and NAT-PMP
 * replies in network byte order, and the router factories wrap them in answerers. Answerers run on
 * the background thread, so whatever they capture has to outlive the router.
 */
#include "NatRouterStandIn.h"

#include "klyx/platform/Clock.h"

#include <algorithm>

namespace GatewayTest {

namespace {

using namespace KLYX;

constexpr uint32_t loopback = 0x7F000001;
constexpr uint32_t epoch = 1234;

// High byte first: 0x1234 is stored as 0x12, 0x34. The vector must already hold both bytes, as
// nothing here grows it or checks the range.
void Put16(Bytes& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, static_cast<uint16_t>(value >> 16));
    Put16(bytes, at + 2, static_cast<uint16_t>(value));
}

uint16_t Get16(const Bytes& bytes, size_t at)
{
    return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

uint32_t Get32(const Bytes& bytes, size_t at)
{
    // The high half is widened before the shift; as a promoted int, 0xCB00 << 16 would not fit.
    return (uint32_t{Get16(bytes, at)} << 16) | Get16(bytes, at + 2);
}

Platform::SocketHandle BoundSocket(Platform::AddressFamily family, uint16_t& port)
{
    const Platform::SocketHandle socket = Platform::OpenDatagramSocket(family);
    Platform::SocketAddress local = Platform::IPv4SocketAddress(loopback, 0);
    if (family == Platform::AddressFamily::IPv6) {
        local = Platform::SocketAddress{};
        local.family = family;
        local.ipv6[15] = 1;  // ::1
    }
    Platform::BindSocket(socket, local);
    // Lets Run come back from an empty socket to look at `stopping`; a blocking receive could hold
    // up the destructor's join.
    Platform::SetBlocking(socket, false);
    Platform::GetLocalPort(socket, port);
    return socket;
}

}  // namespace

NatRouterStandIn::NatRouterStandIn(NatAnswerer answerer, Platform::AddressFamily family)
    : answerer(std::move(answerer))
{
    uint16_t otherPort = 0;
    socket = BoundSocket(family, port);
    otherSocket = BoundSocket(family, otherPort);
    // Started last, because Run uses both sockets and the answerer at once.
    thread = std::thread([this] { Run(); });
}

NatRouterStandIn::~NatRouterStandIn()
{
    // The thread has to end before the sockets close, since it may still be receiving or sending
    // on them.
    stopping = true;
    thread.join();
    Platform::CloseSocket(socket);
    Platform::CloseSocket(otherSocket);
}

std::vector<Bytes> NatRouterStandIn::Requests()
{
    std::lock_guard<std::mutex> hold(mutex);
    return requests;
}

void NatRouterStandIn::Run()
{
    Bytes datagram(2048);
    while (!stopping) {
        Platform::SocketAddress sender;
        const int32_t size =
            Platform::ReceiveDatagram(socket, datagram.data(), static_cast<int32_t>(datagram.size()), sender);
        if (size < 0) {
            Platform::SleepMilliseconds(1);
            continue;
        }
        const Bytes request(datagram.begin(), datagram.begin() + size);
        size_t index = 0;
        {
            // Recorded before the answer goes out, so a client that has its answer finds its
            // request in Requests(). The lock ends before the answerer runs, which may therefore
            // call Requests() itself.
            std::lock_guard<std::mutex> hold(mutex);
            index = requests.size();
            requests.push_back(request);
        }
        for (const NatReply& reply : answerer(request, index)) {
            Platform::SendDatagram(reply.fromOtherPort ? otherSocket : socket, reply.bytes.data(),
                                   static_cast<int32_t>(reply.bytes.size()), sender);
        }
    }
}

// Starts from the request's first 60 bytes, which it must have, so that the version, nonce,
// protocol and internal port return unchanged for the client to match.
Bytes PcpAnswer(const Bytes& request, uint8_t result, uint32_t lifetime, uint16_t externalPort, uint32_t address)
{
    Bytes answer(request.begin(), request.begin() + 60);
    answer[1] = 0x81;
    answer[2] = 0;
    answer[3] = result;
    Put32(answer, 4, lifetime);
    Put32(answer, 8, epoch);
    // The request's client address lay in bytes 8 to 23; the epoch now covers the first four, and
    // the rest is reserved.
    std::fill(answer.begin() + 12, answer.begin() + 24, uint8_t{0});
    Put16(answer, 42, externalPort);
    // The IPv4 address goes out in IPv6-mapped form: 0xCB007107 becomes ::ffff:203.0.113.7.
    std::fill(answer.begin() + 44, answer.begin() + 54, uint8_t{0});
    answer[54] = 0xFF;
    answer[55] = 0xFF;
    Put32(answer, 56, address);
    return answer;
}

Bytes PcpAnswer6(const Bytes& request, uint8_t result, uint32_t lifetime, uint16_t externalPort,
                 const Platform::IPv6Bytes& address)
{
    Bytes answer = PcpAnswer(request, result, lifetime, externalPort);
    // Replaces all 16 bytes of the mapped IPv4 address that PcpAnswer wrote.
    std::copy(address.begin(), address.end(), answer.begin() + 44);
    return answer;
}

Bytes NatPmpUnsupportedVersion(const Bytes& request)
{
    Bytes answer(8, 0);
    answer[1] = static_cast<uint8_t>(0x80 | request[1]);
    Put16(answer, 2, 1);
    Put32(answer, 4, epoch);
    return answer;
}

Bytes NatPmpAddressAnswer(uint16_t result, uint32_t address)
{
    Bytes answer(12, 0);
    answer[1] = 0x80;
    Put16(answer, 2, result);
    Put32(answer, 4, epoch);
    Put32(answer, 8, result == 0 ? address : 0);
    return answer;
}

Bytes NatPmpMapAnswer(const Bytes& request, uint16_t result, uint32_t lifetime, uint16_t externalPort)
{
    Bytes answer(16, 0);
    // The answer's opcode is the request's plus the top bit: 1 (UDP) gives 0x81, 2 (TCP) gives
    // 0x82.
    answer[1] = static_cast<uint8_t>(0x80 | request[1]);
    Put16(answer, 2, result);
    Put32(answer, 4, epoch);
    Put16(answer, 8, Get16(request, 4));
    Put16(answer, 10, externalPort);
    Put32(answer, 12, lifetime);
    return answer;
}

NatAnswerer PcpRouter(uint32_t lifetime)
{
    return [lifetime](const Bytes& request, size_t) -> std::vector<NatReply> {
        if (request.size() != 60 || request[0] != 2)
            return {};
        // A requested lifetime of 0 is a removal; any other value is granted as `lifetime`,
        // whatever was asked.
        const bool removal = Get32(request, 4) == 0;
        return {{PcpAnswer(request, 0, removal ? 0 : lifetime, Get16(request, 42))}};
    };
}

NatAnswerer PcpPinholeRouter(uint32_t lifetime)
{
    return [lifetime](const Bytes& request, size_t) -> std::vector<NatReply> {
        if (request.size() != 60 || request[0] != 2)
            return {};
        Platform::IPv6Bytes client{};
        std::copy(request.begin() + 8, request.begin() + 24, client.begin());
        const bool closing = Get32(request, 4) == 0;
        // Grants the internal port (offset 40), not the suggested external one (offset 42), as a
        // pinhole translates no ports.
        return {{PcpAnswer6(request, 0, closing ? 0 : lifetime, Get16(request, 40), client)}};
    };
}

NatAnswerer NatPmpRouter(uint32_t lifetime)
{
    return [lifetime](const Bytes& request, size_t) -> std::vector<NatReply> {
        if (request.size() < 2)
            return {};
        if (request[0] != 0)
            return {{NatPmpUnsupportedVersion(request)}};
        // Comes before the length check, because an address request is only two bytes long and a
        // mapping request twelve.
        if (request[1] == 0)
            return {{NatPmpAddressAnswer(0)}};
        if (request.size() != 12)
            return {};
        const bool removal = Get32(request, 8) == 0;
        return {{NatPmpMapAnswer(request, 0, removal ? 0 : lifetime, removal ? 0 : Get16(request, 6))}};
    };
}

}  // namespace GatewayTest
