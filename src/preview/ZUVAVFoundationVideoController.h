// ZUVAVFoundationVideoController: the clip controller that decodes in process
// with the AVFoundation asset reader (clips without video, and codecs whose
// decode strategy is 2). Each frame request takes one frame from the asset;
// its audio arrives with it.
#pragma once

#include "preview/ZUVAVFoundationAsset.h"
#include "preview/ZUVPixelBufferVideoController.h"

#include <vector>

class ZUV_EXPORT ZUVAVFoundationVideoController : public ZUVPixelBufferVideoController {
  public:
    static std::shared_ptr<ZUVAVFoundationVideoController>
    initWithPath(const std::string &path, std::optional<uint32_t> codec, bool growing,
                 const ZUVTrackElementPtr &track, bool preload, ZUVCendroRenderProtocol *renderContext,
                 const ZUVAudioFormat::Ptr &audioFormat, uint32_t audioChannels, bool shouldHaveVideo);
    ~ZUVAVFoundationVideoController() override;

    // One frame from the asset. When it hands out none (a finished file read
    // past its end) the answer is status 1 and the weave step is booked as silence.
    bool requestNextFrame(uint8_t *status, ZUVPixelBufferRef *pixelBuffer, CCParams *captions) override;
    // The audio came with the frame.
    bool readAudioData() override { return true; }
    void prepareToReadAtFrame(uint32_t frame) override;
    bool hasRenderableVideo() const override { return true; }
    bool videoMediaAvailable() const override { return asset_ != nullptr; }
    void finish() override;

    const ZUVAVFoundationAsset::Ptr &asset() const { return asset_; }

  private:
    using ZUVPixelBufferVideoController::ZUVPixelBufferVideoController;

    ZUVAVFoundationAsset::Ptr asset_;
    std::vector<uint32_t> weave_;
    AudioHelper audioHelper_{};
};
