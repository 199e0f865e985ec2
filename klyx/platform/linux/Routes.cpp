#include "klyx/platform/Routes.h"

#include <fstream>
#include <sstream>

namespace KLYX::Platform {

std::optional<uint32_t> DefaultGatewayAddress()
{
    std::ifstream table("/proc/net/route");
    if (!table)
        return std::nullopt;
    std::ostringstream text;
    text << table.rdbuf();
    return DefaultGatewayFromRouteText(text.str());
}

}  // namespace KLYX::Platform
