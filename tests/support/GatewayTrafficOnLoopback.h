#pragma once
// Test programs that listen or open ports would search for a home router and
// probe public hosts; these settings keep all of it on closed ports of
// 127.0.0.1 instead. Call after FrameworkInit, before anything listens.
#include "sockets/SocketTestSupport.h"

#include "klyx/net/GatewayInternal.h"

#include <string>

inline void KeepGatewayTrafficOnLoopback()
{
    KLYX::SSDPGroupAddress = "127.0.0.1";
    KLYX::SSDPGroupPort = SocketTestSupport::FreePort(false);
    KLYX::TCPNinjasHost = "127.0.0.1:" + std::to_string(SocketTestSupport::FreePort(true));
    KLYX::UDPNinjasTarget = "127.0.0.1";
    KLYX::ResetGatewayForTests();
}
