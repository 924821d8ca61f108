// ZUVFrameSink: what the output stage asks of each place its frames go (the
// card output, the streaming output): per frame, first compressFrame with the
// picture in the format the sink expects, then, once the frame's output slot
// has begun, sendFrame.
#pragma once

#include "platform/media/ZUVPixelBuffer.h"

#include <cstdint>

class ZUVFrame;

class ZUVFrameSink {
  public:
    // Bits of sendFlags(): which frames besides the normal ones a sink takes.
    enum : uint32_t {
        kSendSkippedFrames = 0x1,  // frames skipped as late or to resynchronise
        kSendRepeatedFrames = 0x2, // the repeats of a frame shown again to resynchronise
    };

    virtual ~ZUVFrameSink() = default;
    // Time stamp and duration in the master clock's time scale.
    virtual void compressFrame(ZUVPixelBufferRef pixelBuffer, int64_t timeStamp, int64_t duration) = 0;
    virtual void sendFrame(ZUVFrame *frame) = 0;
    virtual uint32_t sendFlags() const { return kSendRepeatedFrames; }
    // The pixel format of the pictures the sink wants ('2vuy', 'y420', or the frame's own).
    virtual uint32_t expectedFormat() const = 0;
};
