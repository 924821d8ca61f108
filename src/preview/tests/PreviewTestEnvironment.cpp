// The preview's tests run with the core's portable-layer callbacks installed
// and the model at 25 frames per second, as the engine sets them up.
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVProjectTimecode.h"

#include <gtest/gtest.h>

namespace {
class PreviewEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        zuvCS_initXPL();
        ZUVProjectTimecode::fps25();
    }
};
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);
} // namespace
