#pragma once
// The routing table, as far as the framework asks about it: which router the
// system sends to for addresses with no route of their own.
//
// Threads: any thread; nothing is kept between calls.
#include <cstdint>
#include <optional>
#include <string_view>

namespace KLYX::Platform {

// The default gateway (the next hop of the route for 0.0.0.0/0 that is up,
// with the lowest metric), host byte order. None when the table names none or
// cannot be read.
std::optional<uint32_t> DefaultGatewayAddress();

// The default gateway that the text of Linux's /proc/net/route names, read as
// DefaultGatewayAddress chooses it. The addresses in that text are the
// kernel's network-order words printed as numbers of this machine, so the
// reading depends on the machine's byte order and nothing else. Pure; any
// text is accepted.
std::optional<uint32_t> DefaultGatewayFromRouteText(std::string_view text);

}  // namespace KLYX::Platform
