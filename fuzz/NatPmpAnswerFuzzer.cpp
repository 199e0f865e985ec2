// Any datagram as the router's NAT-PMP answer to the external address request
// and to a TCP mapping request: what reads as granted has exactly the
// answer's size and names the request's port, a refusal is no longer than
// the answer, and every result code has a printable name for the log.
#include "klyx/nat/NatMappingWire.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

uint8_t At(std::string_view bytes, size_t index)
{
    return static_cast<uint8_t>(bytes[index]);
}

void CheckHeader(std::string_view datagram, const KLYX::NatPmpAnswer& answer, uint8_t opcode, size_t answerSize)
{
    if (answer.kind == KLYX::NatAnswerKind::Dropped)
        return;
    if (answer.kind == KLYX::NatAnswerKind::UseNatPmp)
        std::abort();
    if (datagram.size() < 8 || datagram.size() > answerSize || At(datagram, 0) != 0 || At(datagram, 1) != opcode)
        std::abort();
    const bool granted = answer.kind == KLYX::NatAnswerKind::Granted;
    if (granted != (answer.resultCode == 0) || (granted && datagram.size() != answerSize))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    CheckHeader(datagram, KLYX::ReadNatPmpAddressAnswer(datagram), 128, 12);

    const KLYX::NatPmpMapRequest request{KLYX::GatewayProtocol::TCP, 4523, 4523, 7200};
    const KLYX::NatPmpAnswer mapping = KLYX::ReadNatPmpMapAnswer(datagram, request);
    CheckHeader(datagram, mapping, 130, 16);
    if (mapping.kind == KLYX::NatAnswerKind::Granted &&
        (At(datagram, 8) != 0x11 || At(datagram, 9) != 0xAB || mapping.externalPort == 0 ||
         mapping.lifetimeSeconds == 0))
        std::abort();

    const std::string text = KLYX::NatPmpResultText(size > 3 ? static_cast<uint16_t>((data[2] << 8) | data[3]) : 0);
    for (unsigned char c : text) {
        if (c < 32 || c >= 127)
            std::abort();
    }
    return 0;
}
