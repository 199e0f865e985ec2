/*
 * Builds the request datagrams of PCP and NAT-PMP and reads the router's replies into answer
 * structs. The builders start from a zeroed buffer and write each field big-endian at the offsets
 * tabled below. The readers check size before touching a field, because the Get helpers do no
 * bounds checks; then version, opcode and the fields that tie an answer to its request decide
 * whether it counts at all. Only after that do the result code and the granted values choose
 * between Granted and Refused. An answer struct starts as Dropped, so an early return means that
 * the exchange keeps waiting.
 */
#include "klyx/nat/NatMappingWire.h"

#include "klyx/nat/GatewayParsers.h"

#include <algorithm>
#include <iterator>

namespace KLYX {

namespace {

// Where each field sits. PCP: the common header, then the MAP payload.
namespace Pcp {
constexpr size_t version = 0, opcode = 1, resultCode = 3, lifetime = 4;
constexpr size_t epoch = 8;          // answers
constexpr size_t clientAddress = 8;  // requests
constexpr size_t headerSize = 24;
// The payload fills bytes 24 to 59: a 12-byte nonce, the protocol number, three bytes that stay
// zero, two ports and a 16-byte address, which ends at pcpMapRequestSize.
constexpr size_t nonce = 24, protocol = 36, internalPort = 40, externalPort = 42, externalAddress = 44;
constexpr uint8_t mapOpcode = 1;
// Set in answers only, so a MAP answer has opcode 0x81 and a request that comes back unchanged is
// not taken for one.
constexpr uint8_t answerBit = 0x80;
constexpr uint8_t unsupportedVersion = 1;
}  // namespace Pcp

// NAT-PMP: the header of every answer, then each opcode's fields.
namespace NatPmp {
// The result code is two bytes here, where PCP has a single byte at offset 3.
constexpr size_t version = 0, opcode = 1, resultCode = 2, epoch = 4;
constexpr size_t headerSize = 8;
constexpr size_t externalAddress = 8, addressAnswerSize = 12;
// Answers carry the epoch before the ports, so the ports sit four bytes further on than in the
// request.
constexpr size_t internalPort = 8, externalPort = 10, lifetime = 12, mapAnswerSize = 16;
constexpr size_t requestInternalPort = 4, requestExternalPort = 6, requestLifetime = 8, mapRequestSize = 12;
constexpr uint8_t addressOpcode = 0;
constexpr uint8_t answerBit = 0x80;
}  // namespace NatPmp

constexpr uint8_t tcpNumber = 6, udpNumber = 17;

uint8_t ProtocolNumber(GatewayProtocol transport)
{
    return transport == GatewayProtocol::TCP ? tcpNumber : udpNumber;
}

// NAT-PMP has no protocol field: the opcode itself says UDP (1) or TCP (2), and the answers come
// back as 129 or 130.
uint8_t NatPmpMapOpcode(GatewayProtocol transport)
{
    return transport == GatewayProtocol::UDP ? 1 : 2;
}

// Network byte order whatever the machine's own: port 4523 (0x11AB) goes out as 0x11, 0xAB. The
// caller must have sized the buffer, as indexing does not grow or check it.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, static_cast<uint16_t>(value >> 16));
    Put16(bytes, at + 2, static_cast<uint16_t>(value));
}

// An IPv4 address in PCP's 16-byte form, ::ffff:a.b.c.d.
void PutMappedAddress(std::vector<uint8_t>& bytes, size_t at, uint32_t ip)
{
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 10, uint8_t{0});
    bytes[at + 10] = 0xFF;
    bytes[at + 11] = 0xFF;
    Put32(bytes, at + 12, ip);
}

void PutAddress(std::vector<uint8_t>& bytes, size_t at, const Platform::IPv6Bytes& address)
{
    std::copy(address.begin(), address.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

bool IsIPv6(const PcpMapRequest& request)
{
    return request.family == Platform::AddressFamily::IPv6;
}

// Where char is signed, a byte such as 0x81 would read as negative and never equal an opcode or
// version constant; the cast prevents that.
uint8_t Byte(std::string_view bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]);
}

uint16_t Get16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>((Byte(bytes, at) << 8) | Byte(bytes, at + 1));
}

uint32_t Get32(std::string_view bytes, size_t at)
{
    // The high half is widened to unsigned before the shift; as a promoted int, a half of 0x8000
    // or more would be shifted into the sign bit.
    return (uint32_t{Get16(bytes, at)} << 16) | Get16(bytes, at + 2);
}

bool IsMappedIPv4(std::string_view bytes, size_t at)
{
    for (size_t index = 0; index < 10; ++index) {
        if (Byte(bytes, at + index) != 0)
            return false;
    }
    return Byte(bytes, at + 10) == 0xFF && Byte(bytes, at + 11) == 0xFF;
}

Platform::IPv6Bytes Get128(std::string_view bytes, size_t at)
{
    Platform::IPv6Bytes address{};
    for (size_t index = 0; index < address.size(); ++index)
        address[index] = Byte(bytes, at + index);
    return address;
}

// An address that a pinhole can let traffic in to: not ::, not multicast.
bool IsUsableIPv6(const Platform::IPv6Bytes& address)
{
    return address != Platform::IPv6Bytes{} && address[0] != 0xFF;
}

// Needs at least 36 bytes in the datagram; ReadPcpMapAnswer has checked for 60 before it calls
// this.
bool HasNonce(std::string_view bytes, const PcpNonce& nonce)
{
    return std::equal(nonce.begin(), nonce.end(), bytes.begin() + static_cast<std::ptrdiff_t>(Pcp::nonce),
                      [](uint8_t wanted, char got) { return wanted == static_cast<uint8_t>(got); });
}

// A router that speaks NAT-PMP alone answers the PCP request in its own form.
bool IsNatPmpAnswerToPcp(std::string_view datagram)
{
    // The result code is not looked at: version 0 alone shows that the router has to be asked with
    // NAT-PMP.
    return datagram.size() >= NatPmp::headerSize && Byte(datagram, NatPmp::version) == natPmpVersion &&
           Byte(datagram, NatPmp::opcode) == (NatPmp::answerBit | Pcp::mapOpcode);
}

// An UNSUPP_VERSION answer may be a bare header, in whatever version the
// router speaks, and then carries no nonce to match.
bool IsBareUnsupportedVersion(std::string_view datagram)
{
    // A version 2 datagram of 60 bytes or more is left to the full reader, which can match its
    // nonce. So a 24-byte version 2 header passes here, as does a 60-byte answer in version 1, but
    // not a 60-byte one in version 2.
    return datagram.size() >= Pcp::headerSize &&
           (datagram.size() < pcpMapRequestSize || Byte(datagram, Pcp::version) != pcpVersion) &&
           Byte(datagram, Pcp::opcode) == (Pcp::answerBit | Pcp::mapOpcode) &&
           Byte(datagram, Pcp::resultCode) == Pcp::unsupportedVersion;
}

struct ResultName {
    const char* name;
    const char* meaning;
};

// The code is the index into the table, so the entries must stay in code order without gaps.
std::string ResultText(unsigned code, const ResultName* names, size_t count)
{
    if (code >= count)
        return "result " + std::to_string(code) + " (unknown)";
    return std::string(names[code].name) + " (" + names[code].meaning + ")";
}

}  // namespace

std::vector<uint8_t> BuildPcpMapRequest(const PcpMapRequest& request)
{
    // The zero fill also covers the reserved bytes, which nothing below writes.
    std::vector<uint8_t> bytes(pcpMapRequestSize, 0);
    bytes[Pcp::version] = pcpVersion;
    bytes[Pcp::opcode] = Pcp::mapOpcode;
    Put32(bytes, Pcp::lifetime, request.lifetimeSeconds);
    if (IsIPv6(request))
        PutAddress(bytes, Pcp::clientAddress, request.clientIPv6);
    else
        PutMappedAddress(bytes, Pcp::clientAddress, request.clientIP);
    std::copy(request.nonce.begin(), request.nonce.end(), bytes.begin() + Pcp::nonce);
    bytes[Pcp::protocol] = ProtocolNumber(request.transport);
    Put16(bytes, Pcp::internalPort, request.internalPort);
    Put16(bytes, Pcp::externalPort, request.suggestedExternalPort);
    if (IsIPv6(request))
        PutAddress(bytes, Pcp::externalAddress, request.suggestedExternalIPv6);
    else
        PutMappedAddress(bytes, Pcp::externalAddress, request.suggestedExternalIP);
    return bytes;
}

PcpMapAnswer ReadPcpMapAnswer(std::string_view datagram, const PcpMapRequest& request)
{
    PcpMapAnswer answer;
    // This comes before the size and version checks, which would drop both of these forms: they
    // may be shorter than 60 bytes or carry another version.
    if (IsNatPmpAnswerToPcp(datagram) || IsBareUnsupportedVersion(datagram)) {
        answer.kind = NatAnswerKind::UseNatPmp;
        // Set by hand, since a NAT-PMP answer has no PCP result byte; callers that log the code
        // then get UNSUPP_VERSION.
        answer.resultCode = Pcp::unsupportedVersion;
        return answer;
    }
    const size_t size = datagram.size();
    // Longer answers may carry options after the payload, which are not read: 64 bytes pass, 62 do
    // not.
    if (size < pcpMapRequestSize || size > pcpLargestMessage || size % 4 != 0)
        return answer;
    if (Byte(datagram, Pcp::version) != pcpVersion || Byte(datagram, Pcp::opcode) != (Pcp::answerBit | Pcp::mapOpcode))
        return answer;
    if (!HasNonce(datagram, request.nonce) || Byte(datagram, Pcp::protocol) != ProtocolNumber(request.transport) ||
        Get16(datagram, Pcp::internalPort) != request.internalPort)
        return answer;

    const uint8_t result = Byte(datagram, Pcp::resultCode);
    // Filled apart from `answer`, so that a datagram dropped by the later checks returns none of
    // its values.
    PcpMapAnswer read;
    read.resultCode = result;
    read.lifetimeSeconds = Get32(datagram, Pcp::lifetime);
    read.epoch = Get32(datagram, Pcp::epoch);
    read.externalPort = Get16(datagram, Pcp::externalPort);
    if (IsIPv6(request))
        read.externalIPv6 = Get128(datagram, Pcp::externalAddress);
    else
        read.externalIP = Get32(datagram, Pcp::externalAddress + 12);
    if (result == Pcp::unsupportedVersion) {
        read.kind = NatAnswerKind::UseNatPmp;
        return read;
    }
    // Refusals leave before the address checks, because a router that grants nothing need not name
    // a sensible address.
    if (result != 0) {
        read.kind = NatAnswerKind::Refused;
        return read;
    }
    // The granted address must be of the family asked for.
    if (IsMappedIPv4(datagram, Pcp::externalAddress) == IsIPv6(request))
        return answer;
    const bool usableAddress = IsIPv6(request) ? IsUsableIPv6(read.externalIPv6) : IsUsableExternalIP(read.externalIP);
    // A removal asks for lifetime 0 and may rightly be answered with lifetime, port and address of
    // zero. Without the exemption its success would read as Dropped and the caller would wait
    // until its time ran out.
    if (request.lifetimeSeconds != 0 && (read.lifetimeSeconds == 0 || read.externalPort == 0 || !usableAddress))
        return answer;
    read.kind = NatAnswerKind::Granted;
    return read;
}

std::vector<uint8_t> BuildNatPmpAddressRequest()
{
    return {natPmpVersion, NatPmp::addressOpcode};
}

std::vector<uint8_t> BuildNatPmpMapRequest(const NatPmpMapRequest& request)
{
    // Bytes 2 and 3 are reserved and stay zero.
    std::vector<uint8_t> bytes(NatPmp::mapRequestSize, 0);
    bytes[NatPmp::version] = natPmpVersion;
    bytes[NatPmp::opcode] = NatPmpMapOpcode(request.transport);
    Put16(bytes, NatPmp::requestInternalPort, request.internalPort);
    Put16(bytes, NatPmp::requestExternalPort, request.suggestedExternalPort);
    Put32(bytes, NatPmp::requestLifetime, request.lifetimeSeconds);
    return bytes;
}

namespace {

// The header that every NAT-PMP answer to `opcode` starts with; the size a
// granted answer has, the least a refusal may have.
NatPmpAnswer ReadNatPmpHeader(std::string_view datagram, uint8_t opcode, size_t answerSize)
{
    NatPmpAnswer answer;
    if (datagram.size() < NatPmp::headerSize || datagram.size() > answerSize)
        return answer;
    if (Byte(datagram, NatPmp::version) != natPmpVersion || Byte(datagram, NatPmp::opcode) != (NatPmp::answerBit | opcode))
        return answer;
    answer.resultCode = Get16(datagram, NatPmp::resultCode);
    answer.epoch = Get32(datagram, NatPmp::epoch);
    // A success that is cut short, say 8 bytes of the 16 for a mapping, stays Dropped although its
    // code and epoch are filled in; a refusal of that size counts.
    if (answer.resultCode != 0)
        answer.kind = NatAnswerKind::Refused;
    else if (datagram.size() == answerSize)
        answer.kind = NatAnswerKind::Granted;
    return answer;
}

}  // namespace

NatPmpAnswer ReadNatPmpAddressAnswer(std::string_view datagram)
{
    // Granted implies exactly 12 bytes, which is what makes reading the address at offset 8 below
    // valid.
    NatPmpAnswer answer = ReadNatPmpHeader(datagram, NatPmp::addressOpcode, NatPmp::addressAnswerSize);
    // A router without an internet address of its own may still map the
    // port: the answer stands, only the address counts as none.
    if (answer.kind == NatAnswerKind::Granted && IsUsableExternalIP(Get32(datagram, NatPmp::externalAddress)))
        answer.externalIP = Get32(datagram, NatPmp::externalAddress);
    return answer;
}

NatPmpAnswer ReadNatPmpMapAnswer(std::string_view datagram, const NatPmpMapRequest& request)
{
    NatPmpAnswer answer = ReadNatPmpHeader(datagram, NatPmpMapOpcode(request.transport), NatPmp::mapAnswerSize);
    // A refusal of 8 to 15 bytes is returned with its code alone, as it may end before the port
    // and lifetime fields.
    if (answer.kind == NatAnswerKind::Dropped || datagram.size() < NatPmp::mapAnswerSize)
        return answer;
    // A whole answer names the port it is about; it must be ours.
    if (Get16(datagram, NatPmp::internalPort) != request.internalPort)
        return {};
    answer.externalPort = Get16(datagram, NatPmp::externalPort);
    answer.lifetimeSeconds = Get32(datagram, NatPmp::lifetime);
    // As with PCP, a removal may be granted with port and lifetime 0, while a new mapping without
    // either is dropped.
    if (answer.kind == NatAnswerKind::Granted && request.lifetimeSeconds != 0 &&
        (answer.externalPort == 0 || answer.lifetimeSeconds == 0))
        return {};
    return answer;
}

std::string PcpResultText(uint8_t code)
{
    // Fourteen entries for codes 0 to 13; code 14 reads "result 14 (unknown)".
    static const ResultName names[] = {
        {"SUCCESS", "the request was granted"},
        {"UNSUPP_VERSION", "the router does not speak this version"},
        {"NOT_AUTHORIZED", "the router does not allow this mapping"},
        {"MALFORMED_REQUEST", "the router could not read the request"},
        {"UNSUPP_OPCODE", "the router does not know this request"},
        {"UNSUPP_OPTION", "the router does not know an option of the request"},
        {"MALFORMED_OPTION", "the router could not read an option of the request"},
        {"NETWORK_FAILURE", "the router has no working connection to the internet"},
        {"NO_RESOURCES", "the router has no room for more mappings"},
        {"UNSUPP_PROTOCOL", "the router does not map this protocol"},
        {"USER_EX_QUOTA", "this machine has used up its share of mappings"},
        {"CANNOT_PROVIDE_EXTERNAL", "the router cannot give the external port or address asked for"},
        {"ADDRESS_MISMATCH", "the router sees this machine at another address"},
        {"EXCESSIVE_REMOTE_PEERS", "the router cannot keep track of that many peers"},
    };
    return ResultText(code, names, std::size(names));
}

std::string NatPmpResultText(uint16_t code)
{
    // The two protocols number their results differently: 3 is a network failure here but
    // MALFORMED_REQUEST in PCP, so a code must go to its own protocol's table.
    static const ResultName names[] = {
        {"Success", "the request was granted"},
        {"Unsupported Version", "the router does not speak this version"},
        {"Not Authorized/Refused", "the router does not allow this mapping"},
        {"Network Failure", "the router has no working connection to the internet"},
        {"Out of resources", "the router has no room for more mappings"},
        {"Unsupported opcode", "the router does not know this request"},
    };
    return ResultText(code, names, std::size(names));
}

}  // namespace KLYX
