#include "ZUVVideoController.h"

#include "ZUVFrame.h"

void ZUVVideoController::releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *) {
    if (!slot) return;
    slot->track.reset();
    slot->videoController.reset();
}
