// Every core test runs with the portable layer's standard callbacks installed.
#include "core/cs/ZUVCoreServices.h"

#include <gtest/gtest.h>

namespace {
class CoreEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { zuvCS_initXPL(); }
};
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);
} // namespace
