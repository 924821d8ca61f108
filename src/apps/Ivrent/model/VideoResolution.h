// A broadcast video mode by name: output size, composition (canvas) size in
// square pixels, pixel aspect ratio and the frame-rate index (0 23.98, 1 24,
// 2 25, 3 29.97, 4 30, 5 50, 6 59.94, 7 60, 8 no known rate) that sets the
// timecode rate and the editor's tick grid. Immutable.
#pragma once

#include "platform/base/zuv_export.h"

#include <memory>
#include <string>

class ZUV_EXPORT VideoResolution {
  public:
    using Ptr = std::shared_ptr<const VideoResolution>;
    static constexpr int kUnknownFrameRate = 8;

    // initWithBroadcastMode: a name no rule knows gives index 8 and sizes 0.
    explicit VideoResolution(std::string broadcastMode);
    static Ptr videoResolutionForBroadcastMode(const std::string &broadcastMode);
    // The mode under the user default "defaultDocumentMode" ("SD PAL" when unset).
    static Ptr defaultVideoResolution();

    const std::string &title() const { return title_; }
    int frameRate() const { return frameRate_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int compositionWidth() const { return compositionWidth_; }
    int compositionHeight() const { return compositionHeight_; }
    float aspectRatio() const { return aspectRatio_; }

  private:
    std::string title_;
    int frameRate_ = kUnknownFrameRate;
    int width_ = 0, height_ = 0;
    int compositionWidth_ = 0, compositionHeight_ = 0;
    float aspectRatio_ = 0;
};
