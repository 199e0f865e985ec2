// The socket layer is loaded by a start-up callback, so the whole test program
// runs inside FrameworkInit and FrameworkShutdown.
#include "klyx/base/StartupRegistry.h"

#include <gtest/gtest.h>

namespace {

class FrameworkEnvironment : public testing::Environment {
public:
    void SetUp() override { KLYX::FrameworkInit(); }
    void TearDown() override { KLYX::FrameworkShutdown(); }
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

}  // namespace
