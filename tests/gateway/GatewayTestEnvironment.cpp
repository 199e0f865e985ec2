// The whole test program runs inside FrameworkInit and FrameworkShutdown, and
// before any test runs the search and the TCP probe are pointed at closed
// ports on 127.0.0.1: nothing here may reach the real multicast group or a
// public host, even a test that forgets to point them itself.
#include "GatewayTestSupport.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/nat/GatewayInternal.h"

#include <gtest/gtest.h>

namespace {

class GatewayEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        KLYX::FrameworkInit();
        programSettings = KLYX::ReplaceGatewaySettingsForTests(GatewayTest::SettingsForNothing());
        KLYX::ResetGatewayForTests();
    }
    void TearDown() override
    {
        KLYX::ReplaceGatewaySettingsForTests(programSettings);
        KLYX::FrameworkShutdown();
    }

private:
    KLYX::GatewaySettings programSettings;
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GatewayEnvironment);

}  // namespace
