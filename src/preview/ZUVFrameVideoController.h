// ZUVFrameVideoController: the layer of the clip controllers that turns
// pictures into textures and carries the clip's audio: the picture size in
// pixels and OpenGL coordinates with the clip's aspect conversion, the
// unpacker that uploads the pictures, the decoder's media header, and the
// ring buffer the audio output reads, filled through an optional channel
// mapping.
#pragma once

#include "preview/ZUVAudioBuffer.h"
#include "preview/ZUVAudioMapping.h"
#include "preview/ZUVRemoteDecoder.h"
#include "preview/ZUVVideoController.h"

#include <memory>
#include <mutex>

class ZUVCendroUnpacker;

class ZUV_EXPORT ZUVFrameVideoController : public ZUVVideoController {
  public:
    ~ZUVFrameVideoController() override;

    double glWidth() const { return glWidth_; }
    double glHeight() const { return glHeight_; }
    int32_t pxWidth() const { return pxWidth_; }
    int32_t pxHeight() const { return pxHeight_; }
    ZUVAudioMapping::Ptr audioMapping() const;
    void setAudioMapping(ZUVAudioMapping::Ptr mapping);
    const RemoteDecoderMediaHeader &mediaInfo() const { return mediaInfo_; }
    bool readMediaInfo() const { return readMediaInfo_; }
    ZUVAudioBuffer *audioBuffer() const { return audioBuffer_.get(); }
    uint32_t audioRead() const { return audioRead_; }

    bool hasClosedCaptions() const override { return mediaInfo_.hasClosedCaptions != 0; }
    // The audio mapping, the picture sizes and the aspect conversion of the track's element.
    void configureRenderPropertiesForTrack(const ZUVTrackElementPtr &track) override;
    // "movieWidth" and "movieHeight".
    void updateSizeRenderAttributes(zuv::Value &attributes) override;
    // The texture's attributes, "opacity", "alpha", "invertFields" and, for a
    // 480-line picture in a 486-line output, "textureOffset".
    void updateRenderAttributes(zuv::Value &attributes, VideoFrameSlot *slot, uint64_t frame) override;
    // Whether those attributes make the slot's picture hide what lies below
    // wherever it is drawn: an uploaded '2vuy' texture at full alpha, its
    // fields not inverted and no rows taken off its ends.
    bool drawsOpaqueInPlace(const VideoFrameSlot &slot) const;
    // Uploads the slot's picture; true when it needs interlace-aware scaling.
    bool prepareVideoFrameForRendering(VideoFrameSlot *slot, uint64_t frame) override;
    void releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *frame) override;
    // "pixelsWide", "pixelsHigh", "width" and "height".
    void configureComposition(zuv::CompositionRenderer *renderer) override;

    // ---- audio: the ring ----
    uint32_t fillBuffersOutgoing(ZUVAudioBufferList *list) override;
    uint32_t startAudio() override;
    void stopAudio() override;
    void skipAudioFrames(uint32_t frames) override;
    void skipAudioSamples(uint32_t samples) override;
    void fillAudioFrames(uint32_t frames) override;
    void fillAudioSamples(uint32_t samples) override;

  protected:
    ZUVFrameVideoController() = default;
    // A 5-second ring (5-second reads) for the format and channels; none without a format.
    void makeAudioBuffer(const ZUVAudioFormat::Ptr &format, uint32_t channels);

    double glWidth_ = 0, glHeight_ = 0;
    int32_t pxWidth_ = 0, pxHeight_ = 0;
    std::shared_ptr<ZUVCendroUnpacker> unpacker_;
    bool readMediaInfo_ = false;
    std::unique_ptr<ZUVAudioBuffer> audioBuffer_;
    mutable std::mutex audioMappingLock_;
    ZUVAudioMapping::Ptr audioMapping_;
    RemoteDecoderMediaHeader mediaInfo_{};
    uint32_t audioRead_ = 0, audioWritten_ = 0;
};
