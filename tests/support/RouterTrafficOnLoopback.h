#pragma once
// Test programs that listen or open ports would search for a home router and
// probe public hosts; these settings keep all of it on closed ports of
// 127.0.0.1 instead. Call after FrameworkInit, before anything listens.
#include "net/NetTestSupport.h"

#include "klyx/net/GatewayInternal.h"

#include <string>

inline void KeepRouterTrafficOnLoopback()
{
    KLYX::SSDPGroupAddress = "127.0.0.1";
    KLYX::SSDPGroupPort = NetTestSupport::FreePort(false);
    KLYX::TCPNinjasHost = "127.0.0.1:" + std::to_string(NetTestSupport::FreePort(true));
    KLYX::UDPNinjasTarget = "127.0.0.1";
    KLYX::ResetGatewayForTests();
}
