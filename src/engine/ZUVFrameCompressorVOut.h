// ZUVFrameCompressorVOut: the card-output sink. Every frame goes to the open
// instance of the engine's video output component: '2vuy' and 32-bit RGBA
// modes unconverted, other codecs through the sink's converter. The card
// calls the caption callback once per frame; the sink answers with the
// frame's caption record, turned into CEA-608 pairs for standard-definition
// output and into caption distribution packets (with one process-wide
// sequence number) for high definition.
//
// sendFrame (output thread) copies the frame's caption record into the sink
// under the sink's lock; the callback (the card's thread) reads that copy, so
// a card never receives half of one frame's captions and half of another's.
#pragma once

#include "engine/ZUVFrameCompressor.h"
#include "preview/ZUVRemoteDecoder.h"

#include <mutex>

class ZUV_EXPORT ZUVFrameCompressorVOut : public ZUVFrameCompressor {
  public:
    // The sink, or null when the output cannot take frames: a codec the
    // converter cannot make, or a component without an open instance.
    static std::shared_ptr<ZUVFrameCompressorVOut> initWithComponent(ZUVVideoOutputComponent::Ptr component,
                                                                     int32_t timeScale, bool closedCaptions);
    ~ZUVFrameCompressorVOut() override; // takes the caption callback back

    void compressFrame(ZUVPixelBufferRef pixelBuffer, int64_t timeStamp, int64_t duration) override;
    void doneCompressingFrame(std::shared_ptr<const ZUVEncodedFrame> frame) override;
    void sendFrame(ZUVFrame *frame) override;

    // Fills the card's caption record for the frame being sent.
    static void captionCallback(zuv::devices::CaptionRecord *record, void *sink);
    // The next caption packet's sequence number (shared by all sinks).
    static uint16_t nextCaptionSequenceNumber();

    bool sendRGBA() const { return sendRGBA_; }
    bool send608CC() const { return send608CC_; }
    // The last card result of sendFrame (0 when the frame went out).
    int32_t lastSendResult() const { return lastSendResult_; }

    ZUVFrameCompressorVOut(ZUVVideoOutputComponent::Ptr component, int32_t timeScale);

  private:
    bool setUp(bool closedCaptions);
    void fillCaptionRecord(zuv::devices::CaptionRecord *record);

    ZUVVideoOutputComponent::Ptr component_;
    zuv::devices::OutputDeviceInstance *instance_ = nullptr;
    bool sendRGBA_ = false;
    bool send608CC_ = false;
    bool captionCallbackSet_ = false;
    int32_t lastSendResult_ = 0;

    std::mutex lock_; // the waiting frame and the caption copy
    std::shared_ptr<const ZUVEncodedFrame> encodedFrame_;
    ZUVPixelBufferRef pixelBuffer_ = nullptr;
    CCParams ccParams_{};
    bool hasCCParams_ = false;
};
