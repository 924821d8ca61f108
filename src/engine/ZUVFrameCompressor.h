// ZUVFrameCompressor: one frame sink of the engine. For every output frame
// the output stage calls compressFrame with the pixel buffer the sink asks
// for (expectedFormat), waits for the frame's slot, then calls sendFrame.
//
// Where the output takes another codec than the engine's pictures, a
// converter stands in front of the real output: it turns the frame's 4:2:2
// picture ('2vuy', or 32-bit BGRA converted first) into the codec ('v210' or
// 'yuvs') and hands every converted frame to doneCompressingFrame. A codec it
// cannot produce leaves the sink without a converter.
#pragma once

#include "core/cs/ZUVCSVideoFormat.h"
#include "engine/ZUVFrameSink.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "engine/ZUVVideoOutputComponent.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZUVFrame;
class ZUVFrameConverter;

// One frame the converter made: the bytes in the codec, with its time stamp.
struct ZUVEncodedFrame {
    uint32_t codec = 0;
    int64_t timeStamp = 0;
    int64_t duration = 0;
    std::vector<uint8_t> data;
};

class ZUV_EXPORT ZUVFrameCompressor : public ZUVFrameSink {
  public:
    static constexpr uint32_t kNormalQuality = 512;

    virtual ~ZUVFrameCompressor();
    ZUVFrameCompressor(const ZUVFrameCompressor &) = delete;
    ZUVFrameCompressor &operator=(const ZUVFrameCompressor &) = delete;

    // The buffer the engine hands a sink: the frame's 4:2:2 output for
    // '2vuy', its 4:2:0 output for 'y420', else its main picture; a repeat
    // of resynchronisation always the main picture.
    static ZUVPixelBufferRef pixelBufferForCompressor(const ZUVFrameSink &sink, ZUVFrame &frame,
                                                      bool repeat = false);

    // With a converter the buffer is converted (time stamp always valid,
    // duration only when above 0); without one nothing happens.
    void compressFrame(ZUVPixelBufferRef pixelBuffer, int64_t timeStamp, int64_t duration) override;
    void sendFrame(ZUVFrame *) override {}
    // Every converted frame (on the converter's thread).
    virtual void doneCompressingFrame(std::shared_ptr<const ZUVEncodedFrame>) {}

    // The converter for the description's codec; false (logged) when it cannot make that codec.
    bool createCompressionSession();
    bool hasCompressionSession() const { return compressionSession_ != nullptr; }

    const ZUVCSImageDescription &imageDescription() const { return imageDescription_; }
    uint32_t expectedFormat() const override { return expectedFormat_; }
    uint32_t pixelDepth() const { return pixelDepth_; }
    int32_t timeScale() const { return timeScale_; }
    uint32_t quality() const { return quality_; }
    bool allowAsyncCompletion() const { return allowAsyncCompletion_ != 0; }

  protected:
    // A copy of the component's display-mode description (none without a mode).
    ZUVFrameCompressor(const ZUVVideoOutputComponent &component, int32_t timeScale);
    // A sink that is no card output: no display-mode description.
    explicit ZUVFrameCompressor(int32_t timeScale);

    std::unique_ptr<ZUVFrameConverter> compressionSession_;
    ZUVCSImageDescription imageDescription_{};
    int32_t timeScale_ = 0;
    uint32_t pixelDepth_ = 0;
    uint32_t expectedFormat_ = 0;
    uint8_t allowAsyncCompletion_ = 1;
    uint32_t quality_ = kNormalQuality;
};
