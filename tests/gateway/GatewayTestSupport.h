#pragma once
// Shared steps of the gateway tests. Every address used is 127.0.0.1.
#include "GatewayStandIn.h"
#include "sockets/SocketTestSupport.h"

#include "klyx/net/GatewayInternal.h"
#include "support/GatewayTrafficOnLoopback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GatewayTest {

// The search and the probe go to closed loopback ports; no gateway is known.
inline void PointAtNothing()
{
    KeepGatewayTrafficOnLoopback();
}

// Forgets the last search and points the next one at the router.
inline void SearchFor(const GatewayStandIn& router)
{
    PointAtNothing();
    KLYX::SSDPGroupPort = router.SSDPPort();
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
