// Any datagram as an answer to the router search: the location it announces,
// read as a place to fetch the description from a device at 10.0.0.1. What
// comes out points at that device only, and the log shows it escaped.
#include "klyx/nat/GatewayLogText.h"
#include "klyx/nat/GatewayParsers.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> location = KLYX::LocationFromSSDPAnswer(answer);
    if (!location)
        return 0;
    const uint32_t sender = 0x0A000001;
    const std::optional<KLYX::DescriptionLocation> where = KLYX::ParseDescriptionLocation(*location, sender);
    if (where && (where->ip != sender || where->port == 0 || where->path.empty()))
        std::abort();
    (void)KLYX::GatewayTextForLog(*location);
    return 0;
}
