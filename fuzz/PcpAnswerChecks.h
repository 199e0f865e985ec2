#pragma once
// What every PCP MAP answer that the reader takes must be, whatever the
// address family of the request: shared by the PCP fuzz targets.
#include "klyx/nat/NatMappingWire.h"

#include <cstdlib>
#include <string_view>

namespace PcpAnswerChecks {

inline uint8_t At(std::string_view bytes, size_t index)
{
    return static_cast<uint8_t>(bytes[index]);
}

// Aborts unless what reads as granted or refused is a PCP answer (version 2,
// R bit and MAP, 60 to 1100 bytes in whole words) to that very request (its
// nonce) with the result it names, and what sends the program to NAT-PMP says
// so in its bytes. True when the answer reads as granted or refused.
inline bool IsAnswerToRequest(std::string_view datagram, const KLYX::PcpMapRequest& request,
                              const KLYX::PcpMapAnswer& answer)
{
    switch (answer.kind) {
    case KLYX::NatAnswerKind::Dropped:
        return false;
    case KLYX::NatAnswerKind::UseNatPmp:
        if (datagram.size() < 8 || (At(datagram, 0) != 0 && At(datagram, 3) != 1))
            std::abort();
        return false;
    case KLYX::NatAnswerKind::Granted:
    case KLYX::NatAnswerKind::Refused:
        break;
    }
    if (datagram.size() < 60 || datagram.size() > 1100 || datagram.size() % 4 != 0)
        std::abort();
    if (At(datagram, 0) != 2 || At(datagram, 1) != 0x81 || At(datagram, 3) != answer.resultCode)
        std::abort();
    for (size_t index = 0; index < request.nonce.size(); ++index) {
        if (At(datagram, 24 + index) != request.nonce[index])
            std::abort();
    }
    return true;
}

}  // namespace PcpAnswerChecks
