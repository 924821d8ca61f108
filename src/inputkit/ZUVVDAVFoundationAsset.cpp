#include "ZUVVDAVFoundationAsset.h"

#include "ZUVCSLog.h"

#include <pthread.h>

#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t kCodecProRes4444 = 0x61703468u; // 'ap4h'
constexpr int kPoolFrames = 5;

// A frame's audio and the rings carry one channel per buffer.
ZUVAudioStreamDescription perChannelDescription(ZUVAudioStreamDescription description, uint32_t channels) {
    description.channelsPerFrame = channels;
    description.formatFlags |= ZUVAudioFormatFlag_IsNonInterleaved;
    description.bytesPerFrame = description.bitsPerChannel / 8;
    description.bytesPerPacket = description.framesPerPacket * description.bytesPerFrame;
    return description;
}
} // namespace

// ---- ZUVVDAVFoundationFrame ----

ZUVVDAVFoundationFrame::ZUVVDAVFoundationFrame(ZUVVDAVFoundationAsset *asset) : asset_(asset) {
    if (const ZUVAudioStreamDescription *description = asset->audioStreamDescription())
        audioBuffer_ = ZUVVDHelpers::createAudioBufferList(asset->audioHelper(), description);
}

ZUVVDAVFoundationFrame::~ZUVVDAVFoundationFrame() {
    releaseSample();
    ZUVVDHelpers::freeAudioBufferList(audioBuffer_);
}

void ZUVVDAVFoundationFrame::releaseSample() {
    ZUVSampleBufferRelease(samplebuffer_);
    samplebuffer_ = nullptr;
    pixelbuffer_ = nullptr;
}

void ZUVVDAVFoundationFrame::didOutput() {
    releaseSample();
    std::memset(&ccParams_, 0, sizeof ccParams_);
}

void ZUVVDAVFoundationFrame::taskWithCaptionsBuffer(ZUVSampleBufferRef *ccbuffer) {
    releaseSample();
    if (asset_->vOutput()) samplebuffer_ = asset_->vOutput()->copyNextSampleBuffer();
    pixelbuffer_ = samplebuffer_ ? ZUVSampleBufferGetImageBuffer(samplebuffer_) : nullptr;
    if (asset_->wantsVideo() && !pixelbuffer_) return;

    // The channels of all sound tracks follow one another.
    const uint32_t samples = audioFramesForNextVideoFrame(asset_->audioHelper());
    if (audioBuffer_) {
        uint32_t index = 0;
        for (const auto &track : asset_->audioBuffers()) {
            track->taskForAudioFrames(samples);
            const ZUVAudioBufferList *outgoing = track->outgoingBuffer();
            for (uint32_t b = 0; b < outgoing->numberBuffers && index < audioBuffer_->numberBuffers; ++b, ++index) {
                const uint32_t size = outgoing->buffers[b].dataByteSize;
                std::memcpy(audioBuffer_->buffers[index].data, outgoing->buffers[b].data, size);
                audioBuffer_->buffers[index].dataByteSize = size;
            }
        }
    }
    if (asset_->hasClosedCaptions()) readCaptions(ccbuffer);
    timecode_ = asset_->nextTimecode();
}

void ZUVVDAVFoundationFrame::readCaptions(ZUVSampleBufferRef *ccbuffer) {
    ZUVVDClosedCaptionMedia::default608Packet(&ccParams_);
    if (!*ccbuffer && asset_->ccOutput()) {
        while (ZUVSampleBufferRef sample = asset_->ccOutput()->copyNextSampleBuffer()) {
            ZUVBlockBufferRef data = ZUVSampleBufferGetDataBuffer(sample);
            if (data && ZUVBlockBufferGetDataLength(data) > 0) {
                *ccbuffer = sample;
                break;
            }
            ZUVSampleBufferRelease(sample);
        }
    }
    if (!*ccbuffer) return;
    // A caption sample that starts after this picture waits for a later frame.
    if (samplebuffer_ && ZUVMediaTimeCompare(ZUVSampleBufferGetPresentationTimeStamp(samplebuffer_),
                                             ZUVSampleBufferGetPresentationTimeStamp(*ccbuffer)) < 0)
        return;
    ZUVBlockBufferRef data = ZUVSampleBufferGetDataBuffer(*ccbuffer);
    std::vector<uint8_t> bytes(ZUVBlockBufferGetDataLength(data));
    if (ZUVBlockBufferCopyDataBytes(data, 0, bytes.size(), bytes.data()) == ZUVBlockBufferSuccess) {
        ZUVVDClosedCaptionMedia::outputCCpacket(bytes.data(), uint32_t(bytes.size()), &ccParams_, 0);
        if (!asset_->captionFormatValid()) {
            asset_->setCaptionFormat(ccParams_.type);
            asset_->setCaptionFormatValid(true);
        }
    }
    ZUVSampleBufferRelease(*ccbuffer);
    *ccbuffer = nullptr;
}

// ---- ZUVVDAVFoundationFramePool ----

ZUVVDAVFoundationFramePool::ZUVVDAVFoundationFramePool(ZUVVDAVFoundationAsset *asset, int frameCount)
    : asset_(asset) {
    for (int i = 0; i < frameCount; ++i)
        frames_.push_back(std::make_unique<ZUVVDAVFoundationFrame>(asset));
    decodeThread_ = std::thread(&ZUVVDAVFoundationFramePool::decodeThread, this);
    for (int i = 0; i < frameCount; ++i)
        decodeSemaphore_.release();
}

ZUVVDAVFoundationFramePool::~ZUVVDAVFoundationFramePool() {
    stop();
    ZUVSampleBufferRelease(ccbuffer_);
}

void ZUVVDAVFoundationFramePool::decodeThread() {
    pthread_setname_np(pthread_self(), "vd.decode");
    while (!cancelled_.load(std::memory_order_acquire)) {
        decodeSemaphore_.acquire();
        if (cancelled_.load(std::memory_order_acquire)) break;
        frames_[decodeFrame_]->taskWithCaptionsBuffer(&ccbuffer_);
        decodeFrame_ = (decodeFrame_ + 1) % frames_.size();
        decodedSemaphore_.release();
    }
}

void ZUVVDAVFoundationFramePool::outputFrame(const Callback &callback) {
    if (frames_.empty() || !decodeThread_.joinable()) return;
    decodedSemaphore_.acquire();
    ZUVVDAVFoundationFrame &frame = *frames_[decodedFrame_];
    callback(frame);
    frame.didOutput();
    decodedFrame_ = (decodedFrame_ + 1) % frames_.size();
    decodeSemaphore_.release();
}

void ZUVVDAVFoundationFramePool::stop() {
    if (!decodeThread_.joinable()) return;
    cancelled_.store(true, std::memory_order_release);
    decodeSemaphore_.release();
    decodeThread_.join();
    while (decodeSemaphore_.try_acquire()) {
    }
    while (decodedSemaphore_.try_acquire()) {
    }
}

// ---- ZUVVDAVFoundationAsset ----

void ZUVVDAVFoundationAsset::enterAVFoundation() { ZUVAVFoundationAsset::enterAVFoundation(); }

ZUVVDAVFoundationAsset::Ptr ZUVVDAVFoundationAsset::initWithURL(const std::string &path, bool wantsVideo,
                                                                const ZUVAudioStreamDescription *audioDescription,
                                                                ZUVVDAudioHelper *audioHelper, double timescale,
                                                                uint32_t pixelFormat) {
    ZUVAsset::Ptr opened = ZUVAVFoundationAsset::assetWithURL(path);
    if (!opened) return nullptr;
    Ptr asset(new ZUVVDAVFoundationAsset);
    asset->asset_ = std::move(opened);
    asset->audioHelper_ = audioHelper;
    asset->timescale_ = timescale;
    asset->preferredPixelFormat_ = pixelFormat;
    asset->wantsVideo_ = wantsVideo;
    asset->wantsAudio_ = audioDescription != nullptr && audioHelper != nullptr;
    if (asset->wantsAudio_) asset->audioDescription_ = *audioDescription;
    zuvCSTimecode_initWithNow(&asset->sdiTimecode_);
    return asset;
}

ZUVVDAVFoundationAsset::~ZUVVDAVFoundationAsset() { cleanUp(); }

const ZUVAudioStreamDescription *ZUVVDAVFoundationAsset::audioStreamDescription() const {
    return wantsAudio_ && audioChannels_ > 0 ? &frameAudioDescription_ : nullptr;
}

void ZUVVDAVFoundationAsset::cleanUp() {
    if (framePool_) framePool_->stop();
    framePool_.reset();
    if (reader_) reader_->cancelReading();
    reader_.reset();
    vOutput_.reset();
    ccOutput_.reset();
    tcOutput_.reset();
    audioBuffers_.clear();
    zuvCSTimecode_initWithNow(&sdiTimecode_);
}

void ZUVVDAVFoundationAsset::prepareToReadFromFrame(int64_t f) {
    const auto scale = int32_t(std::trunc(timescale_ * 100));
    const ZUVMediaTime t = scale > 0 ? ZUVMediaTimeMake(f * 100, scale) : kZUVMediaTimeZero;
    if (ZUVMediaTimeIsNumeric(inPoint_) && ZUVMediaTimeCompare(t, inPoint_) == 0) return;
    cleanUp();
    reader_ = ZUVAssetReader::create(asset_);
    if (!reader_) return;

    if (wantsVideo_) {
        const auto videoTracks = asset_->tracksWithMediaType(ZUVMediaType_Video);
        if (!videoTracks.empty()) {
            const ZUVAssetTrack::Ptr &track = videoTracks.front();
            const auto &descriptions = track->formatDescriptions();
            codec_ = descriptions.empty() ? 0 : ZUVFormatDescriptionGetMediaSubType(descriptions.front());
            pixelFormat_ = codec_ == kCodecProRes4444 ? uint32_t(ZUVPixelFormat_32ARGB) : preferredPixelFormat_;
            vOutput_ = ZUVAssetReaderTrackOutput::create(track, pixelFormat_);
            if (vOutput_) {
                vOutput_->setAlwaysCopiesSampleData(false);
                reader_->addOutput(vOutput_);
            }
            frameRate_ = track->nominalFrameRate();
            const auto rate = int32_t(std::trunc(frameRate_ * 100));
            defaultFrameDuration_ = rate > 0 ? ZUVMediaTimeMake(100, rate) : kZUVMediaTimeZero;
            for (const auto &captions : asset_->tracksWithMediaType(ZUVMediaType_ClosedCaption)) {
                auto output = ZUVAssetReaderTrackOutput::create(captions, 0);
                reader_->addOutput(output);
                ccOutput_ = output;
                hasClosedCaptions_ = true;
            }
        }
    }
    if (wantsAudio_) {
        const auto audioTracks = asset_->tracksWithMediaType(ZUVMediaType_Audio);
        if (!audioTracks.empty()) {
            audioChannels_ = 0;
            for (const auto &track : audioTracks) {
                auto buffer = ZUVVDAVFoundationAudioBuffer::initWithDescription(audioDescription_, audioHelper_, track);
                if (!buffer) continue;
                audioChannels_ += int32_t(buffer->channels());
                reader_->addOutput(buffer->mixOutput());
                audioBuffers_.push_back(buffer);
            }
            frameAudioDescription_ = perChannelDescription(audioDescription_, uint32_t(audioChannels_));
        }
    }
    const auto timeCodeTracks = asset_->tracksWithMediaType(ZUVMediaType_TimeCode);
    if (timeCodeTracks.size() == 1) {
        tcOutput_ = ZUVAssetReaderTrackOutput::create(timeCodeTracks.front(), 0);
        reader_->addOutput(tcOutput_);
    }

    inPoint_ = t;
    reader_->setTimeRange(t, kZUVMediaTimePositiveInfinity);
    if (!reader_->startReading()) {
        ZUVCSLog("VRQVirtualDevice: could not start reading %s", asset_->path().c_str());
        cleanUp();
        inPoint_ = kZUVMediaTimeInvalid;
        return;
    }
    framePool_ = std::make_unique<ZUVVDAVFoundationFramePool>(this, kPoolFrames);
}

bool ZUVVDAVFoundationAsset::outputFrame(const FrameCallback &callback) {
    const bool prepared = framePool_ != nullptr;
    if (prepared) framePool_->outputFrame(callback);
    inPoint_ = kZUVMediaTimeInvalid;
    return prepared;
}

bool ZUVVDAVFoundationAsset::hasValidTimecodeForSampleBuffer(ZUVSampleBufferRef sample,
                                                             uint32_t *timecodeFramesSinceMidnight) {
    if (!sample) return false;
    ZUVBlockBufferRef data = ZUVSampleBufferGetDataBuffer(sample);
    ZUVFormatDescriptionRef format = ZUVSampleBufferGetFormatDescription(sample);
    if (!data || !format || ZUVFormatDescriptionGetMediaSubType(format) != ZUVTimeCodeFormatType_TimeCode32)
        return false;
    // A frame number is four bytes: a shorter sample holds none.
    if (ZUVBlockBufferGetDataLength(data) < 4) return false;
    uint8_t bytes[4];
    if (ZUVBlockBufferCopyDataBytes(data, 0, sizeof bytes, bytes) != ZUVBlockBufferSuccess) {
        ZUVCSLog("Could not get data from block buffer");
        return false;
    }
    if (timecodeFramesSinceMidnight)
        *timecodeFramesSinceMidnight =
            uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return true;
}

ZUVCSTimecodeValue ZUVVDAVFoundationAsset::nextTimecode() {
    if (tcOutput_) {
        if (ZUVSampleBufferRef sample = tcOutput_->copyNextSampleBuffer()) {
            uint32_t frames = 0;
            if (hasValidTimecodeForSampleBuffer(sample, &frames)) {
                zuvCSTimecode_initWithNow(&sdiTimecode_);
                zuvCSTimecode_setFramesSinceMidnight(&sdiTimecode_, frames);
            }
            ZUVSampleBufferRelease(sample);
        }
    }
    const ZUVCSTimecodeValue current = sdiTimecode_;
    zuvCSTimecode_tick(&sdiTimecode_);
    return current;
}
