// A clip controller whose pictures the caller puts into the frames' video
// slots, for the tests and benchmarks that draw frames: it has renderable
// video at the render context's full-frame size (or after an aspect
// conversion) and hands that size to the composition that draws it.
#pragma once

#include "preview/ZUVCendroRenderProtocol.h"
#include "preview/ZUVFrameVideoController.h"
#include "engine/ZUVQuartzLocalComposition.h"
#include "engine/ZUVTrackVideoSource.h"

namespace enginetest {

class SlotClip : public ZUVFrameVideoController, public ZUVTrackVideoSource {
  public:
    explicit SlotClip(ZUVCendroRenderProtocol *context) {
        renderContext_ = context;
        pxWidth_ = context->frameWidth();
        pxHeight_ = context->frameHeight();
        glWidth_ = context->glCoordWidth();
        glHeight_ = context->glCoordHeight();
    }
    bool hasRenderableVideo() const override { return true; }
    bool videoMediaAvailable() const override { return true; }
    void taskVideoMediaForFrame(ZUVFrame *, ZUVTrackElement *, ZUVPerformanceTimer *) override {}
    void configureComposition(ZUVQuartzComposition &composition) override {
        if (auto *local = dynamic_cast<ZUVQuartzLocalComposition *>(&composition))
            ZUVFrameVideoController::configureComposition(local->renderer().get());
    }
    std::optional<std::pair<double, double>> compositionSize() const override { return {{glWidth_, glHeight_}}; }
    void setTransparentFade(bool transparent) { transparentFade_ = transparent; }
    // The size of the clip after an aspect conversion of the render context.
    void convertAspect(int32_t mode) {
        renderContext_->calculateDimensionsForAspectConversion(mode, &glWidth_, &glHeight_, &pxWidth_, &pxHeight_);
    }
};

} // namespace enginetest
