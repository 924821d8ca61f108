// The model's tests run with the core's portable-layer callbacks installed, as
// every program that links the model does.
#include "core/cs/ZUVCoreServices.h"

#include <gtest/gtest.h>

namespace {
class ModelEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { zuvCS_initXPL(); }
};
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new ModelEnvironment);
} // namespace
