// Any bytes as a router's reply to a port mapping or an address request: the
// status is a three-digit code, the address a usable dotted one or nothing,
// and the reply as the log shows it holds no control byte and is bounded.
#include "klyx/nat/GatewayLogText.h"
#include "klyx/nat/GatewayParsers.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const KLYX::ActionReply parsed = KLYX::ParseActionReply(reply);
    if (parsed.status && (*parsed.status < 0 || *parsed.status > 999))
        std::abort();
    if (parsed.externalAddress == "0.0.0.0" || parsed.externalAddress == "255.255.255.255")
        std::abort();

    const std::string shown = KLYX::GatewayTextForLog(reply);
    if (shown.size() > 4 * KLYX::routerTextShownLimit + 64)
        std::abort();
    for (unsigned char c : shown) {
        if ((c < 32 && c != '\r' && c != '\n') || c >= 127)
            std::abort();
    }
    return 0;
}
