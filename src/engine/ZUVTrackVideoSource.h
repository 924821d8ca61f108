// What a track asks of the video controller it plays: whether the clip has
// picture yet, to fill a frame, and to hand its picture to a composition.
// The clip controllers implement it beside their ZUVVideoController base;
// ZUVGapInput is the engine's own.
#pragma once

#include "platform/base/zuv_export.h"

#include <memory>
#include <optional>
#include <utility>

class ZUVFrame;
class ZUVPerformanceTimer;
class ZUVQuartzComposition;
class ZUVTrackElement;
class ZUVVideoController;

class ZUV_EXPORT ZUVTrackVideoSource {
  public:
    virtual ~ZUVTrackVideoSource() = default;
    // YES once the clip has picture.
    virtual bool videoMediaAvailable() const = 0;
    // Fills the frame with the controller's picture and audio for the track.
    virtual void taskVideoMediaForFrame(ZUVFrame *frame, ZUVTrackElement *track, ZUVPerformanceTimer *timer) = 0;
    // Applies the controller's picture to the composition.
    virtual void configureComposition(ZUVQuartzComposition &) {}
    // The "width" and "height" (coordinate units) configureComposition gives
    // the composition, or none when it leaves them as they are. A source whose
    // configureComposition sets them says so here.
    virtual std::optional<std::pair<double, double>> compositionSize() const { return std::nullopt; }
    virtual void flushLog() {}

    // The source side of a controller, or null for a controller without one.
    static ZUVTrackVideoSource *of(const std::shared_ptr<ZUVVideoController> &controller);
};
