/*
 * Decodes a movie into frames of picture, sound, captions and time code and hands them out one at
 * a time. prepareToReadFromFrame builds the reader, its outputs and the audio buffers, then starts
 * a pool whose thread fills frames through taskWithCaptionsBuffer; outputFrame passes the next
 * filled frame to the callback and then releases its picture. Frames point back at the asset and
 * pull from its outputs, so the pool has to stop before those are dropped.
 */
#include "inputkit/ZUVVDAVFoundationAsset.h"

#include "core/cs/ZUVCSLog.h"

#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t kCodecProRes4444 = 0x61703468u; // 'ap4h'
constexpr int kPoolFrames = 5;
} // namespace

// ---- ZUVVDAVFoundationFrame ----

ZUVVDAVFoundationFrame::ZUVVDAVFoundationFrame(ZUVVDAVFoundationAsset *asset) : asset_(asset) {
    // The description is null until the sound tracks have been added, so a frame made earlier, or
    // for a movie without sound, keeps a null audio list.
    if (const ZUVAudioStreamDescription *description = asset->audioStreamDescription())
        audioBuffer_ = ZUVVDHelpers::createAudioBufferList(asset->audioHelper(), description);
}

ZUVVDAVFoundationFrame::~ZUVVDAVFoundationFrame() {
    releaseSample();
    ZUVVDHelpers::freeAudioBufferList(audioBuffer_);
}

// The pixel buffer is borrowed from the sample buffer and not released itself; both pointers are
// cleared together so that neither outlives the sample.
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
    // When a wanted picture is missing, the frame stops here and takes no sound, caption or time
    // code, so those tracks do not run ahead of the picture.
    if (asset_->wantsVideo() && !pixelbuffer_) return;

    // The channels of all sound tracks follow one another.
    const uint32_t samples = audioFramesForNextVideoFrame(asset_->audioHelper());
    ZUVVDAVFoundationAudioBuffer::taskForAudioFramesOfTracks(asset_->audioBuffers(), samples, audioBuffer_);
    if (asset_->hasClosedCaptions()) readCaptions(ccbuffer);
    timecode_ = asset_->nextTimecode();
}

void ZUVVDAVFoundationFrame::readCaptions(ZUVSampleBufferRef *ccbuffer) {
    // Starts from the padding packet, so a frame without a due caption sample still carries a
    // valid record instead of the previous frame's bytes.
    ZUVVDClosedCaptionMedia::default608Packet(&ccParams_);
    std::vector<uint8_t> bytes;
    uint32_t pair = 0;
    if (!takeDueCaptionSample(asset_->ccOutput(), ccbuffer, samplebuffer_, &bytes, &pair)) return;
    ZUVVDClosedCaptionMedia::outputCCpacket(bytes.data(), uint32_t(bytes.size()), &ccParams_, pair);
    // Learnt once, from the first caption sample taken. The format is stored before the flag, so a
    // consumer that sees the flag set also sees the format.
    if (!asset_->captionFormatValid()) {
        asset_->setCaptionFormat(ccParams_.type);
        asset_->setCaptionFormatValid(true);
    }
}

// ---- ZUVVDAVFoundationFramePool ----

void ZUVVDAVFoundationFramePool::outputFrame(const Callback &callback) {
    ring_->output([&](size_t slot) {
        ZUVVDAVFoundationFrame &frame = *frames_[slot];
        callback(frame);
        // Runs after the callback, which therefore has to use or retain the picture before it
        // returns.
        frame.didOutput();
        return true;
    });
}

// ---- ZUVVDAVFoundationAsset ----

void ZUVVDAVFoundationAsset::enterAVFoundation() { ZUVAVFoundationAsset::enterAVFoundation(); }

// Only opens the movie and stores the settings; no reader exists until prepareToReadFromFrame. The
// audio description is copied, but the helper is kept as a plain pointer and has to outlive the
// asset's reading.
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
    // The decode thread uses the outputs and audio buffers released below, so it has to end first.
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
    // Times are kept in hundredths of a frame so that fractional rates stay whole numbers: at 25
    // frames a second, frame 50 becomes 5000/2500, or 2 seconds. A rate that truncates to zero
    // gives time zero.
    const auto scale = int32_t(std::trunc(timescale_ * 100));
    const ZUVMediaTime t = scale > 0 ? ZUVMediaTimeMake(f * 100, scale) : kZUVMediaTimeZero;
    // The pool is already waiting at this frame with nothing handed out yet, so its decoded frames
    // are kept.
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
            // ProRes 4444 can carry alpha, which '2vuy' and 'v210' have no room for, so it
            // overrides the format asked for.
            pixelFormat_ = codec_ == kCodecProRes4444 ? uint32_t(ZUVPixelFormat_32ARGB) : preferredPixelFormat_;
            vOutput_ = ZUVAssetReaderTrackOutput::create(track, pixelFormat_);
            if (vOutput_) {
                vOutput_->setAlwaysCopiesSampleData(false);
                reader_->addOutput(vOutput_);
            }
            frameRate_ = track->nominalFrameRate();
            const auto rate = int32_t(std::trunc(frameRate_ * 100));
            defaultFrameDuration_ = rate > 0 ? ZUVMediaTimeMake(100, rate) : kZUVMediaTimeZero;
            ccOutput_ = addCaptionTrackOutputs(*asset_, *reader_);
            if (ccOutput_) hasClosedCaptions_ = true;
        }
    }
    if (wantsAudio_)
        ZUVVDAVFoundationAudioBuffer::addBuffersForSoundTracks(*asset_, *reader_, audioDescription_, audioHelper_,
                                                               &audioBuffers_, &audioChannels_,
                                                               &frameAudioDescription_);
    const auto timeCodeTracks = asset_->tracksWithMediaType(ZUVMediaType_TimeCode);
    // With no time-code track, or with several, there is no output and nextTimecode counts on from
    // the current time.
    if (timeCodeTracks.size() == 1) {
        tcOutput_ = ZUVAssetReaderTrackOutput::create(timeCodeTracks.front(), 0);
        reader_->addOutput(tcOutput_);
    }

    inPoint_ = t;
    // The range and all outputs have to be set before reading starts.
    reader_->setTimeRange(t, kZUVMediaTimePositiveInfinity);
    if (!reader_->startReading()) {
        ZUVCSLog("VRQVirtualDevice: could not start reading %s", asset_->path().c_str());
        cleanUp();
        // Forgetting the in point lets a later call for the same frame try again.
        inPoint_ = kZUVMediaTimeInvalid;
        return;
    }
    // Created last, since its frames size their audio from the description and its thread reads
    // the outputs set up above.
    framePool_ = std::make_unique<ZUVVDAVFoundationFramePool>(this, kPoolFrames);
}

bool ZUVVDAVFoundationAsset::outputFrame(const FrameCallback &callback) {
    const bool prepared = framePool_ != nullptr;
    if (prepared) framePool_->outputFrame(callback);
    // The reading has moved past its in point, so preparing the same frame again has to build a
    // new reader.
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
    // Copying also works when the block buffer's data is not contiguous.
    if (ZUVBlockBufferCopyDataBytes(data, 0, sizeof bytes, bytes) != ZUVBlockBufferSuccess) {
        ZUVCSLog("Could not get data from block buffer");
        return false;
    }
    // The caller may pass null just to test the sample. Bytes 00 01 51 80 give 86400 frames.
    if (timecodeFramesSinceMidnight)
        *timecodeFramesSinceMidnight =
            uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return true;
}

// Returns the current value and then steps the stored one, so a frame without a usable sample
// continues the count: after a sample of 100, the next frame without one gets 101.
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
