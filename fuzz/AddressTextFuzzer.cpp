// Any text typed as the remote player's address, as far as it is read without
// asking a name server: the host and port parts, dotted quads and the port,
// and the IPv6 forms, bare or in brackets, with a zone or a port.
#include "klyx/net/IPv6Text.h"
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

    const KLYX::AddressTextForm form = KLYX::ReadAddressText(text);
    if (form.kind == KLYX::AddressTextForm::Kind::IPv6 && form.error.empty()) {
        // An IPv6 address read from the text writes as a text that reads back
        // as the same address and writes the same again.
        const std::string written = KLYX::IPv6ToText(form.ipv6);
        const std::optional<KLYX::Platform::IPv6Bytes> reread = KLYX::ParseIPv6(written);
        if (!reread || *reread != form.ipv6 || KLYX::IPv6ToText(*reread) != written || written.size() > 45)
            std::abort();
    }
    if (const std::optional<KLYX::Platform::IPv6Bytes> bare = KLYX::ParseIPv6(text)) {
        if (KLYX::ParseIPv6(KLYX::IPv6ToText(*bare)) != bare)
            std::abort();
    }
    return 0;
}
