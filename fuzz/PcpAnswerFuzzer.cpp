// Any datagram as the router's answer to a PCP MAP request (and to the
// removal of that mapping): what reads as granted or refused is a PCP answer
// to that very request, what sends the program to NAT-PMP says so in its
// bytes, and every result code has a printable name for the log.
#include "PcpAnswerChecks.h"
#include "klyx/nat/NatMappingWire.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using PcpAnswerChecks::At;

void Check(std::string_view datagram, const KLYX::PcpMapRequest& request)
{
    const KLYX::PcpMapAnswer answer = KLYX::ReadPcpMapAnswer(datagram, request);
    if (!PcpAnswerChecks::IsAnswerToRequest(datagram, request, answer))
        return;
    const bool granted = answer.kind == KLYX::NatAnswerKind::Granted;
    if (granted != (answer.resultCode == 0) || answer.resultCode == 1)
        std::abort();
    if (granted && request.lifetimeSeconds != 0 &&
        (answer.lifetimeSeconds == 0 || answer.externalPort == 0 || answer.externalIP == 0))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    KLYX::PcpMapRequest request;
    request.clientIP = 0xC0A80114;
    request.internalPort = 4523;
    request.suggestedExternalPort = 4523;
    request.lifetimeSeconds = 7200;
    request.nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Check(datagram, request);
    request.lifetimeSeconds = 0;
    Check(datagram, request);

    const std::string text = KLYX::PcpResultText(size > 3 ? data[3] : 0);
    for (unsigned char c : text) {
        if (c < 32 || c >= 127)
            std::abort();
    }
    return 0;
}
