// ZUVAVFoundationVideoController: the clip controller that decodes in process
// with the AVFoundation asset reader (clips without video, and codecs whose
// decode strategy is 2). The file is opened on a thread of its own, waited
// for as long as the remote decoders' prepare wait and, while it is still
// opening, looked for at each later request; one that has not opened within
// their patience fails. Each frame request takes one frame from the asset;
// its audio arrives with it.
#pragma once

#include "preview/ZUVAVFoundationAsset.h"
#include "preview/ZUVPixelBufferVideoController.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
    // The asset's decode thread.
    void setRaisesDecodeThreads(bool raised) override;

    const ZUVAVFoundationAsset::Ptr &asset() const { return asset_; }

  private:
    using ZUVPixelBufferVideoController::ZUVPixelBufferVideoController;

    // Whether the file has opened, waiting up to wait for the open under way;
    // past the decoders' patience it did not open and the controller stops.
    bool assetOpened(std::chrono::milliseconds wait);

    // The open under way on its own thread, shared with it.
    struct Opening {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        ZUVAsset::Ptr asset;
        std::unique_ptr<ZUVClosedCaptionMediaProtocol> captions; // the side-car beside it
    };
    std::shared_ptr<Opening> opening_;
    std::chrono::steady_clock::time_point openingSince_;
    std::optional<ZUVAudioStreamDescription> audioDescription_;
    double frameRate_ = 25;
    bool growing_ = false;
    std::atomic<bool> raisesDecodeThreads_{false};
    std::optional<uint32_t> preparedFrame_;
    ZUVAVFoundationAsset::Ptr asset_;
    std::vector<uint32_t> weave_;
    AudioHelper audioHelper_{};
};
