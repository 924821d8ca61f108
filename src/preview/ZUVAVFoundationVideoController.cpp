#include "preview/ZUVAVFoundationVideoController.h"

#include "core/cs/ZUVCSLog.h"

#include <cstring>

std::shared_ptr<ZUVAVFoundationVideoController> ZUVAVFoundationVideoController::initWithPath(
    const std::string &path, std::optional<uint32_t>, bool growing, const ZUVTrackElementPtr &, bool preload,
    ZUVCendroRenderProtocol *renderContext, const ZUVAudioFormat::Ptr &audioFormat, uint32_t audioChannels,
    bool shouldHaveVideo) {
    ZUVAVFoundationAsset::enterAVFoundation();
    std::shared_ptr<ZUVAVFoundationVideoController> controller(new ZUVAVFoundationVideoController(
        path, renderContext, preload, audioFormat, audioChannels, shouldHaveVideo));
    const double frameRate = timescaleForFramerate(int32_t(ZUVProjectTimecode::currentFrameRate()));
    const ZUVAudioStreamDescription *description = audioFormat ? audioFormat->streamDescriptionRef() : nullptr;
    AudioHelper &helper = controller->audioHelper_;
    if (description && audioPacketWeaveForVideoFrames(&helper, description->sampleRate, frameRate)) {
        controller->weave_.resize(size_t(helper.audioWeaveCount));
        helper.audioWeave = controller->weave_.data();
        audioPacketWeaveForVideoFrames(&helper, description->sampleRate, frameRate);
    } else {
        description = nullptr;
    }
    controller->asset_ =
        ZUVAVFoundationAsset::initWithURL(path, shouldHaveVideo, description, &helper, frameRate, growing);
    if (!controller->asset_) ZUVCSLog("AVFoundation decoder: No asset for %s", path.c_str());
    controller->setRunning(controller->asset_ != nullptr);
    return controller;
}

ZUVAVFoundationVideoController::~ZUVAVFoundationVideoController() {
    finish();
}

void ZUVAVFoundationVideoController::finish() {
    if (asset_) asset_->cleanUp();
    asset_.reset();
    setRunning(false);
}

void ZUVAVFoundationVideoController::prepareToReadAtFrame(uint32_t frame) {
    if (asset_) asset_->prepareToReadFromFrame(frame);
}

bool ZUVAVFoundationVideoController::requestNextFrame(uint8_t *status, ZUVPixelBufferRef *pixelBuffer,
                                                      CCParams *captions) {
    if (!asset_) return false;
    ZUVPixelBufferRef picture = nullptr;
    CCParams record{};
    const bool handed = asset_->outputFrame([&](ZUVAVFoundationFrame &frame) {
        picture = ZUVPixelBufferRetain(frame.pixelbuffer());
        record = frame.ccParams();
        if (!readMediaInfo_) {
            RemoteDecoderMediaHeader header{};
            asset_->queryMediaInfo(&header);
            setMediaInfoFromPixelBuffer(&header, picture);
            setMediaInfo(header);
        }
        const ZUVAudioBufferList *audio = frame.audioBuffer();
        audioRead_ = audio && audio->numberBuffers > 0 ? audio->buffers[0].dataByteSize : 0;
        if (audioList_)
            for (uint32_t i = 0; i < audioList_->numberBuffers; ++i) {
                const uint32_t size =
                    audio && i < audio->numberBuffers ? std::min(audioRead_, audioList_->buffers[i].dataByteSize) : 0;
                if (size) std::memcpy(audioList_->buffers[i].data, audio->buffers[i].data, size);
                audioList_->buffers[i].dataByteSize = size;
            }
    });
    if (!handed) {
        // Nothing is kept from the last frame: the slot is silence of the weave's length.
        *status = kRemoteDecoderNoFrame;
        audioRead_ = 0;
        const uint32_t samples = audioFramesForNextVideoFrame(&audioHelper_);
        if (audioBuffer_) audioBuffer_->fillSamples(samples);
        return true;
    }
    if (pixelBuffer) {
        *pixelBuffer = picture;
        *status = picture ? kRemoteDecoderFrameFollows : kRemoteDecoderNoFrame;
    } else {
        ZUVPixelBufferRelease(picture);
        *status = kRemoteDecoderFrameFollows;
    }
    if (captions) *captions = record;
    return true;
}
