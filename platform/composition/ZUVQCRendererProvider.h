// The composition runtime's renderer provider: every file or data that loads
// as a composition (a property list with a "rootPatch" dictionary) gets a
// QCRenderer on the caller's context.
#pragma once

#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/base/zuv_export.h"

namespace zuv {

class ZUV_EXPORT QCRendererProvider final : public CompositionRendererProvider {
  public:
    std::shared_ptr<CompositionRenderer> rendererForFile(const std::string &path, GLContext &context) override;
    std::shared_ptr<CompositionRenderer> rendererForData(const Value::Data &data, GLContext &context) override;

    // Registers one provider with the registry, once per process (after
    // whichever providers the program registered before).
    static void registerOnce();
};

} // namespace zuv
