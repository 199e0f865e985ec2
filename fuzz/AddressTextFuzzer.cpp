// Any text typed as the remote player's address, as far as it is read without
// asking a name server: the host and port parts, dotted quads and the port.
#include "klyx/net/NetAddress.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const KLYX::AddressTextParts parts = KLYX::SplitAddressText(text);
    if (parts.host.size() + parts.portText.size() > text.size())
        std::abort();
    (void)KLYX::PortFromText(parts.portText);
    if (KLYX::IsDottedQuad(parts.host)) {
        const KLYX::NetAddress address(text);
        // A dotted address reads back as four numbers of at most three digits.
        if (address.GetIPText().size() > 15 || address.ip != KLYX::DottedToIP(parts.host))
            std::abort();
    }
    return 0;
}
