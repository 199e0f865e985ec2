// Any datagram as the router's answer to a PCP MAP request for an IPv6
// pinhole (and to its removal): what reads as granted or refused is a PCP
// answer to that very request, a granted pinhole names an IPv6 address that
// is neither :: nor multicast (unless it was a removal), and no IPv4 address
// is ever read from it.
#include "PcpAnswerChecks.h"
#include "klyx/nat/NatMappingWire.h"

#include <cstdlib>
#include <string_view>

namespace {

using PcpAnswerChecks::At;

void Check(std::string_view datagram, const KLYX::PcpMapRequest& request)
{
    const KLYX::PcpMapAnswer answer = KLYX::ReadPcpMapAnswer(datagram, request);
    if (answer.externalIP != 0)
        std::abort();
    if (!PcpAnswerChecks::IsAnswerToRequest(datagram, request, answer) ||
        answer.kind != KLYX::NatAnswerKind::Granted)
        return;
    for (size_t index = 0; index < 16; ++index) {
        if (At(datagram, 44 + index) != answer.externalIPv6[index])
            std::abort();
    }
    // Never an IPv4 address in IPv6 form.
    bool mapped = At(datagram, 54) == 0xFF && At(datagram, 55) == 0xFF;
    for (size_t index = 44; index < 54; ++index)
        mapped = mapped && At(datagram, index) == 0;
    if (mapped)
        std::abort();
    if (request.lifetimeSeconds != 0 &&
        (answer.lifetimeSeconds == 0 || answer.externalPort == 0 ||
         answer.externalIPv6 == KLYX::Platform::IPv6Bytes{} || answer.externalIPv6[0] == 0xFF))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    KLYX::PcpMapRequest request;
    request.family = KLYX::Platform::AddressFamily::IPv6;
    request.clientIPv6 = {0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    request.internalPort = 4523;
    request.suggestedExternalPort = 4523;
    request.lifetimeSeconds = 7200;
    request.nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Check(datagram, request);
    request.lifetimeSeconds = 0;
    Check(datagram, request);
    return 0;
}
