// Until the framework finds the machine's global IPv6 address itself: none.
// The tests name the address of a pinhole in the settings.
#include "klyx/net/LocalIPv6.h"

namespace KLYX {

std::optional<NetAddress> GlobalIPv6Address()
{
    return std::nullopt;
}

}  // namespace KLYX
