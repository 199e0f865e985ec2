#pragma once
// Shared steps of the gateway tests. Every address used is 127.0.0.1.
#include "GatewayStandIn.h"
#include "sockets/SocketTestSupport.h"

#include "klyx/nat/GatewayInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GatewayTest {

// Settings that send the search and the probes to closed ports of
// 127.0.0.1, where nothing answers, that name no router for PCP and
// NAT-PMP, so that nothing is sent to the machine's real default gateway,
// and no address for an IPv6 pinhole and no IPv6 router, so that none is
// asked for.
inline KLYX::GatewaySettings SettingsForNothing()
{
    KLYX::GatewaySettings settings;
    settings.natGatewayAddress = "0.0.0.0";
    settings.pinholeAddress = "::";
    settings.ipv6GatewayAddress = "::";
    settings.SSDPGroupAddress = "127.0.0.1";
    settings.SSDPGroupPort = SocketTestSupport::FreePort(false);
    settings.TCPNinjasHost = "127.0.0.1:" + std::to_string(SocketTestSupport::FreePort(true));
    settings.UDPNinjasTarget = "127.0.0.1";
    return settings;
}

// Puts the settings in place and forgets the last search, so that the next
// DiscoverGateway searches anew. The test environment puts the program's own
// settings back when all tests are done.
inline void Use(const KLYX::GatewaySettings& settings)
{
    KLYX::ReplaceGatewaySettingsForTests(settings);
    KLYX::ResetGatewayForTests();
}

// The search and the probes go to closed loopback ports; no gateway is known.
inline void PointAtNothing()
{
    Use(SettingsForNothing());
}

// Forgets the last search and points the next one at the router.
inline void SearchFor(const GatewayStandIn& router)
{
    KLYX::GatewaySettings settings = SettingsForNothing();
    settings.SSDPGroupPort = router.SSDPPort();
    Use(settings);
}

// Sends the TCP probe to 127.0.0.1:port from now on; the rest stays.
inline void ProbeHostAt(uint16_t port)
{
    KLYX::GatewaySettings settings = KLYX::CurrentGatewaySettings();
    settings.TCPNinjasHost = "127.0.0.1:" + std::to_string(port);
    KLYX::ReplaceGatewaySettingsForTests(settings);
}

const std::string wanIP = "urn:schemas-upnp-org:service:WANIPConnection:1";

// Starts a router that answers with its own description (unless the test
// gave others) and searches for it anew.
inline bool Find(GatewayStandIn& router)
{
    if (router.ssdpAnswers.empty())
        router.ssdpAnswers = {router.Answering("/desc.xml")};
    if (router.description.empty())
        router.description = GatewayStandIn::Description(wanIP);
    router.Start();
    SearchFor(router);
    return KLYX::DiscoverGateway();
}

// What the program sends to the found router. Every stand-in router is
// reached over loopback, so the internal client of a mapping is 127.0.0.1.
inline std::string Sent(KLYX::GatewayAction action, KLYX::GatewayProtocol protocol, uint16_t port)
{
    const std::string internalClient = action == KLYX::GatewayAction::AddPortMapping ? "127.0.0.1" : "";
    return KLYX::BuildGatewayRequest({action, protocol, port, internalClient}, KLYX::gatewayState.address,
                                     KLYX::gatewayState.controlURL, KLYX::gatewayState.serviceType);
}

// The requests after the description's GET.
inline std::vector<std::string> ActionRequests(GatewayStandIn& router)
{
    std::vector<std::string> all = router.Requests();
    if (!all.empty())
        all.erase(all.begin());
    return all;
}

// A router that the test configures and then finds.
class FoundGateway : public ::testing::Test {
protected:
    void TearDown() override { PointAtNothing(); }

    // The test ends at once when the router was not found.
    void Discover() { ASSERT_TRUE(Find(router)); }
    std::vector<std::string> ActionRequests() { return GatewayTest::ActionRequests(router); }

    GatewayStandIn router;
};

}  // namespace GatewayTest
