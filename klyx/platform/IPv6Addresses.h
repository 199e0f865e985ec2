#pragma once
// This machine's IPv6 addresses, each with what the system says of it and of
// its interface: whether it may be used now, whether it is a temporary privacy
// address, whether its interface is up.
//
// Threads: any thread; nothing is kept between calls.
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KLYX::Platform {

struct IPv6InterfaceAddress {
    IPv6Bytes address{};
    uint32_t interfaceIndex = 0;
    uint8_t prefixLength = 0;
    std::string interfaceName;  // as the system names the interface; may be empty on Windows
    bool temporary = false;     // a privacy address (RFC 8981) that the system replaces now and then
    bool deprecated = false;    // its preferred lifetime is over: kept for connections already made
    bool tentative = false;     // duplicate address detection has not finished
    bool duplicate = false;     // duplicate address detection found another machine with it
    bool interfaceUp = false;   // the interface is up and its link is there
    bool loopback = false;      // the interface is the loopback one
};

// Appends every IPv6 address of this machine, in the order the system lists
// them. A machine without IPv6 (switched off, or never built in) has none,
// which is no failure. False, with `addresses` as it was, when the system
// could not be asked.
bool ListIPv6Addresses(std::vector<IPv6InterfaceAddress>& addresses);

// The addresses that the text of Linux's /proc/net/if_inet6 lists, one line
// each: the address in 32 hex digits, the interface index, the prefix length,
// the scope and the flags in hex, and the interface's name, separated by
// blanks. The interface's state is not in that text: interfaceUp and loopback
// stay false. Lines that are not of that form are skipped. Pure; any text is
// accepted.
std::vector<IPv6InterfaceAddress> IPv6AddressesFromIfInet6Text(std::string_view text);

}  // namespace KLYX::Platform
