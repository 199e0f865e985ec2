// Any text as Linux's routing table: reading it never fails, and a default
// gateway it names is never 0.0.0.0.
#include "klyx/platform/Routes.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<uint32_t> gateway = KLYX::Platform::DefaultGatewayFromRouteText(text);
    if (gateway && *gateway == 0)
        std::abort();
    return 0;
}
