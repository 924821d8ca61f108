// ZUVVideoController: the base of the clip controllers. A controller plays
// one clip on one track, fills a slot of each output frame and answers the
// audio output. Subclasses add decoding, textures and the audio ring.
#pragma once

#include "zuv_export.h"

#include <memory>

class ZUVFrame;
struct VideoFrameSlot;

class ZUV_EXPORT ZUVVideoController : public std::enable_shared_from_this<ZUVVideoController> {
  public:
    virtual ~ZUVVideoController() = default;

    // The frame has been output: releases the slot's track, then the slot's
    // hold on this controller.
    virtual void releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *frame);
};
