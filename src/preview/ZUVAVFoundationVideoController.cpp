/*
 * Opens a media file on a detached thread and hands its frames out one per request, each with its
 * sound. The opening thread and the controller meet in one shared Opening record. Requests pass
 * through assetOpened, which turns a finished open into asset_ or gives up once the patience has
 * run out. Settings made while the file is still opening are kept in members and replayed on the
 * asset when it exists.
 */
#include "preview/ZUVAVFoundationVideoController.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVCSClosedCaptionMedia.h"
#include "preview/ZUVQuicktimeRemoteVideoController.h"

#include <cstring>
#include <thread>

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
    // The weave is computed in two passes: the first runs without storage and yields
    // audioWeaveCount, the second runs with audioWeave pointing into weave_. The helper keeps that
    // raw pointer, so weave_ must not be resized afterwards.
    if (description && audioPacketWeaveForVideoFrames(&helper, description->sampleRate, frameRate)) {
        controller->weave_.resize(size_t(helper.audioWeaveCount));
        helper.audioWeave = controller->weave_.data();
        audioPacketWeaveForVideoFrames(&helper, description->sampleRate, frameRate);
    } else {
        description = nullptr;
    }
    // Copied, because the asset may be built in a later request, after the caller's audioFormat
    // has gone.
    if (description) controller->audioDescription_ = *description;
    controller->frameRate_ = frameRate;
    controller->growing_ = growing;
    // The file is opened on a thread of its own: an open that hangs (a stalled
    // mount) holds that thread alone, and the clip fails once the patience has passed.
    auto opening = std::make_shared<Opening>();
    controller->opening_ = opening;
    controller->openingSince_ = std::chrono::steady_clock::now();
    // The thread captures the shared record and a copy of the path, not the controller, so the
    // controller can be destroyed while an open hangs. A result that arrives after that is freed
    // with the record.
    std::thread([opening, path] {
        ZUVAsset::Ptr asset = ZUVAVFoundationAsset::assetWithURL(path);
        std::unique_ptr<ZUVClosedCaptionMediaProtocol> captions =
            asset ? ZUVAVFoundationAsset::captionSideCar(path) : nullptr;
        // Locked only after the slow work; otherwise a request that merely polls would block for
        // the whole open.
        std::lock_guard<std::mutex> lock(opening->mutex);
        opening->asset = std::move(asset);
        opening->captions = std::move(captions);
        opening->finished = true;
        opening->done.notify_all();
    }).detach();
    // Set before assetOpened, which clears it on failure; the other order would leave a failed
    // controller marked as running.
    controller->setRunning(true);
    controller->assetOpened(ZUVQuicktimeRemoteVideoController::prepareWait());
    return controller;
}

bool ZUVAVFoundationVideoController::assetOpened(std::chrono::milliseconds wait) {
    // Once the open is settled, the answer rests on asset_ alone: a failed open stays failed and
    // is not retried.
    if (!opening_) return asset_ != nullptr;
    const auto deadline = openingSince_ + ZUVQuicktimeRemoteVideoController::patience();
    ZUVAsset::Ptr opened;
    std::unique_ptr<ZUVClosedCaptionMediaProtocol> captions;
    {
        std::unique_lock<std::mutex> lock(opening_->mutex);
        // The wait ends at the nearer of the two times: with a patience of 10 s, an open begun 9 s
        // ago and a wait of 2 s, it lasts 1 s. The predicate is tested first, so a wait of 0 is a
        // poll, and an open that finished is accepted even after the deadline.
        if (!opening_->done.wait_until(lock, std::min(std::chrono::steady_clock::now() + wait, deadline),
                                       [this] { return opening_->finished; })) {
            if (std::chrono::steady_clock::now() < deadline) return false;
            // Unlocked before the reset below, which may drop the last reference and destroy the
            // mutex with the record.
            lock.unlock();
            ZUVCSLog("%s did not open: it was not readable within %g s", resourcePath().c_str(),
                     std::chrono::duration<double>(ZUVQuicktimeRemoteVideoController::patience()).count());
            opening_.reset();
            setRunning(false);
            return false;
        }
        opened = std::move(opening_->asset);
        captions = std::move(opening_->captions);
    }
    opening_.reset();
    asset_ = ZUVAVFoundationAsset::initWithOpenedAsset(std::move(opened), std::move(captions), resourcePath(),
                                                       hasVideo_, audioDescription_ ? &*audioDescription_ : nullptr,
                                                       &audioHelper_, frameRate_, growing_);
    if (!asset_) {
        ZUVCSLog("AVFoundation decoder: No asset for %s", resourcePath().c_str());
        setRunning(false);
        return false;
    }
    asset_->setRaisesDecodeThread(raisesDecodeThreads_);
    if (preparedFrame_) asset_->prepareToReadFromFrame(*preparedFrame_);
    return true;
}

ZUVAVFoundationVideoController::~ZUVAVFoundationVideoController() {
    finish();
}

// Can be called repeatedly. Dropping opening_ abandons an open under way without joining its
// thread, and assetOpened answers false from then on.
void ZUVAVFoundationVideoController::finish() {
    if (asset_) asset_->cleanUp();
    asset_.reset();
    opening_.reset();
    setRunning(false);
}

void ZUVAVFoundationVideoController::setRaisesDecodeThreads(bool raised) {
    raisesDecodeThreads_ = raised;
    if (asset_) asset_->setRaisesDecodeThread(raised);
}

void ZUVAVFoundationVideoController::prepareToReadAtFrame(uint32_t frame) {
    preparedFrame_ = frame; // the frame to read from once a file still opening has opened
    // If this very call completes the open, assetOpened has already prepared the asset from
    // preparedFrame_, and the same frame is prepared again here.
    if (assetOpened(std::chrono::milliseconds(0))) asset_->prepareToReadFromFrame(frame);
}

// False means there is no asset yet or the open failed, and the outputs are untouched. True means
// *status is set, also when no frame was handed out.
bool ZUVAVFoundationVideoController::requestNextFrame(uint8_t *status, ZUVPixelBufferRef *pixelBuffer,
                                                      CCParams *captions) {
    if (!assetOpened(std::chrono::milliseconds(0))) return false;
    ZUVPixelBufferRef picture = nullptr;
    CCParams record{};
    const bool handed = asset_->outputFrame([&](ZUVAVFoundationFrame &frame) {
        // Retained because the picture is used after the callback has returned; the reference goes
        // to the caller or is released below.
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
                // dataByteSize is the room on entry and the bytes delivered on exit: 3840 bytes
                // read into a room of 4096 leave 3840. An output with no matching source buffer
                // gets 0.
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
        // The weave step is taken even without an audioBuffer_, so the count stays in line with
        // the frames requested.
        const uint32_t samples = audioFramesForNextVideoFrame(&audioHelper_);
        if (audioBuffer_) audioBuffer_->fillSamples(samples);
        return true;
    }
    // The caller takes over the retained reference. A frame without a picture reports
    // kRemoteDecoderNoFrame, though its audio and captions are still delivered.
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
