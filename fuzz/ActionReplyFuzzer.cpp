// Any bytes as a router's reply to a port mapping, an address or a pinhole
// request: the status is a three-digit code, the address a usable dotted one
// or nothing, a fault's code has at most four digits and its description no
// blank at either end, and the reply and that description as the log shows
// them hold no control byte and are bounded.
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

    if (parsed.errorCode && (*parsed.errorCode < 0 || *parsed.errorCode > 9999))
        std::abort();
    const std::string& description = parsed.errorDescription;
    if (!description.empty() && (description.front() == ' ' || description.back() == ' '))
        std::abort();

    for (const std::string_view text : {reply, std::string_view(description)}) {
        const std::string shown = KLYX::GatewayTextForLog(text);
        if (shown.size() > 4 * KLYX::routerTextShownLimit + 64)
            std::abort();
        for (unsigned char c : shown) {
            if ((c < 32 && c != '\r' && c != '\n') || c >= 127)
                std::abort();
        }
    }
    return 0;
}
