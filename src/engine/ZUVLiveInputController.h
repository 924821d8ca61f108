// ZUVLiveInputController: the controller of a live-input item with captured
// input. For each engine frame it takes the captured frame belonging to it
// from the live input buffer, puts its picture into a slot of the frame
// (wrapped, not copied), its captions into the slot's caption record and,
// the first time a frame is served, its audio into the audio ring. Without a
// captured frame the ring gets one frame period of silence.
//
// Driven by the decode stage; the audio output reads the ring.
#pragma once

#include "preview/ZUVFrameVideoController.h"
#include "engine/ZUVLiveInputBuffer.h"

#include <memory>

class ZUV_EXPORT ZUVLiveInputController : public ZUVFrameVideoController, public ZUVAudioBufferProvider {
  public:
    // initWithBuffer:engine: a 5-second ring of the engine's audio format for
    // its device's channels (none without a format).
    static std::shared_ptr<ZUVLiveInputController> initWithBuffer(std::shared_ptr<ZUVLiveInputBuffer> buffer,
                                                                  const ZUVAudioFormat::Ptr &audioFormat,
                                                                  uint32_t audioChannels);
    ~ZUVLiveInputController() override;

    // The caption record of a captured frame: 'c708' for flag 8, 'c608' for
    // flag 4, the captured bytes after their 8-byte header, at most the
    // record's 256; a record shorter than its header carries no caption.
    // Without a caption the empty CEA-608 packet when the input is known to
    // carry captions, else the record is left as it is.
    static void captionRecordForFrame(uint32_t flags, const uint8_t *bytes, size_t length, bool inputHasCaptions,
                                      CCParams *record);

    void taskVideoMediaForFrame(ZUVFrame *frame, const ZUVTrackElementPtr &track, ZUVPerformanceTimer *timer) override;
    uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override;

    const std::shared_ptr<ZUVLiveInputBuffer> &inputBuffer() const { return inputBuffer_; }
    const ZUVProjectTimecode &consumedFrame() const { return consumedFrame_; }
    uint32_t audioWritten() const { return audioWritten_; }

  private:
    ZUVLiveInputController(std::shared_ptr<ZUVLiveInputBuffer> buffer, const ZUVAudioFormat::Ptr &audioFormat,
                           uint32_t audioChannels);
    // The captured picture wrapped as a '2vuy' buffer that keeps the frame alive; null when it does not fit.
    ZUVPixelBufferRef pixelBufferForFrame(const VRQFrame::Ptr &captured) const;

    std::shared_ptr<ZUVLiveInputBuffer> inputBuffer_;
    ZUVProjectTimecode consumedFrame_;
    VRQFrame::Ptr inputFrame_;
    VRQFrame::Data inputAudio_; // the audio of inputFrame_ while the ring pulls it
    uint32_t audioFill_ = 0;
};
