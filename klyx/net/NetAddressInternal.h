#pragma once
// The steps behind GetSubnet, for the address code and its tests only.
//
// Threads: any thread, after the start-up callback of the socket library.
#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <vector>

namespace KLYX {

// The chosen interface's address, network and mask, in network byte order.
bool Internal_GetSubnet(uint32_t& address, uint32_t& network, uint32_t& mask);
// The rule behind Internal_GetSubnet: the last interface that is up and
// running, neither loopback nor point-to-point, with an address other than 0.0.0.0 and
// 255.255.255.255. False, with a message, when none qualifies.
bool ChooseSubnetInterface(const std::vector<Platform::NetInterface>& interfaces, uint32_t& address,
                           uint32_t& network, uint32_t& mask);

}  // namespace KLYX
