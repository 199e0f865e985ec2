// The socket layer is loaded by a start-up callback, so the whole test program
// runs inside FrameworkInit and FrameworkShutdown; listening and opening ports
// search for a router and probe outward, which stays on loopback here.
#include "klyx/base/StartupRegistry.h"
#include "support/GatewayTrafficOnLoopback.h"

#include <gtest/gtest.h>

namespace {

class FrameworkEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        KLYX::FrameworkInit();
        KeepGatewayTrafficOnLoopback();
    }
    void TearDown() override { KLYX::FrameworkShutdown(); }
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

}  // namespace
