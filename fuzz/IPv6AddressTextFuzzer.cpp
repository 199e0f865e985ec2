// Any text as Linux's list of IPv6 addresses (/proc/net/if_inet6): reading it
// never fails, and every address it gives came from a line of its own.
#include "klyx/platform/IPv6Addresses.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto addresses = KLYX::Platform::IPv6AddressesFromIfInet6Text(text);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (addresses.size() > lines)
        std::abort();
    for (const KLYX::Platform::IPv6InterfaceAddress& address : addresses) {
        if (address.prefixLength > 128 || address.interfaceUp || address.loopback)
            std::abort();
    }
    return 0;
}
