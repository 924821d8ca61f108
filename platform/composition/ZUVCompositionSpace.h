// The space compositions draw in: x from -1 to +1 across the viewport and y
// from -h to +h, h being the viewport's height over its width, mapped into
// the caller's projection. Everything the drawing changes of the GL state
// (attributes and the three matrices) is restored when the space goes.
// The context must be current.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>

namespace zuv {

class ZUV_EXPORT CompositionSpace {
  public:
    // With fromIdentity, the caller's projection is replaced by the space's
    // own (for drawing into a framebuffer of the runtime's own, whose
    // projection the caller never set).
    explicit CompositionSpace(bool fromIdentity = false);
    ~CompositionSpace();
    CompositionSpace(const CompositionSpace &) = delete;
    CompositionSpace &operator=(const CompositionSpace &) = delete;

    // Half the viewport's height in composition units.
    double halfHeight() const { return halfHeight_; }
    int32_t viewportWidth() const { return viewportWidth_; }
    int32_t viewportHeight() const { return viewportHeight_; }
    // Composition units per pixel across.
    double unitsPerPixel() const { return viewportWidth_ > 0 ? 2.0 / viewportWidth_ : 0.0; }

  private:
    double halfHeight_ = 1;
    int32_t viewportWidth_ = 0, viewportHeight_ = 0;
};

} // namespace zuv
