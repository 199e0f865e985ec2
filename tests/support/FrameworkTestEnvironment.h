#pragma once
// For a test program whose every test needs the framework started (the socket
// layer, for one, is loaded by a start-up callback): included by one of its
// source files, it runs the whole program inside FrameworkInit and
// FrameworkShutdown.
#include "klyx/base/StartupRegistry.h"

#include <gtest/gtest.h>

namespace TestSupport {

class FrameworkEnvironment : public testing::Environment {
public:
    void SetUp() override { KLYX::FrameworkInit(); }
    void TearDown() override { KLYX::FrameworkShutdown(); }
};

inline testing::Environment* const frameworkEnvironment =
    testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

}  // namespace TestSupport
