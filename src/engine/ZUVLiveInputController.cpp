/*
 * Turns captured live-input frames into what an engine frame needs: a wrapped picture in a slot, a
 * caption record and audio for the ring. taskVideoMediaForFrame drives the work: it prepares
 * either captured audio (inputAudio_, audioWritten_, audioRead_) or a count of silent bytes
 * (audioFill_), then lets the ring pull through fillBuffersIncoming. That state must be in place
 * before taskWithProvider is called, and a silence count above zero takes precedence over captured
 * audio. mediaInfo_ is refreshed first, because the picture size and the audio layout are both
 * worked out from it.
 */
#include "engine/ZUVLiveInputController.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVPerformanceTimer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kRingSeconds = 5;
// The captured caption record starts with a QuickTime atom header (size and type).
constexpr size_t kCaptionHeaderSize = 8;

// What a wrapped picture keeps alive: the captured frame and the bytes it showed.
struct WrappedPicture {
    VRQFrame::Ptr frame;
    // Held as well as the frame because the picture points straight into these bytes.
    VRQFrame::Data video;
};

void releaseWrappedPicture(void *context, void *) { delete static_cast<WrappedPicture *>(context); }

} // namespace

std::shared_ptr<ZUVLiveInputController> ZUVLiveInputController::initWithBuffer(std::shared_ptr<ZUVLiveInputBuffer> buffer,
                                                                               const ZUVAudioFormat::Ptr &audioFormat,
                                                                               uint32_t audioChannels) {
    if (!buffer) return nullptr;
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<ZUVLiveInputController>(
        new ZUVLiveInputController(std::move(buffer), audioFormat, audioChannels));
}

ZUVLiveInputController::ZUVLiveInputController(std::shared_ptr<ZUVLiveInputBuffer> buffer,
                                               const ZUVAudioFormat::Ptr &audioFormat, uint32_t audioChannels)
    : inputBuffer_(std::move(buffer)) {
    // Without a format audioBuffer_ stays null; taskVideoMediaForFrame tests for that before each
    // use.
    if (audioFormat)
        audioBuffer_ = std::make_unique<ZUVAudioBuffer>(audioFormat, kRingSeconds, kRingSeconds, audioChannels);
}

ZUVLiveInputController::~ZUVLiveInputController() { ZUVCSLog("Released live input controller"); }

void ZUVLiveInputController::captionRecordForFrame(uint32_t flags, const uint8_t *bytes, size_t length,
                                                   bool inputHasCaptions, CCParams *record) {
    if (!record) return;
    const bool cea708 = flags & kVRQFrameFlagCEA708, cea608 = flags & kVRQFrameFlagCEA608;
    // Device data: a record without room for its header carries no caption.
    if ((cea708 || cea608) && bytes && length >= kCaptionHeaderSize) {
        // Cuts the caption to what the record can hold: 20 captured bytes give 12 caption bytes,
        // and exactly 8 give a record with bUseCC set and dataSize 0.
        const size_t size = std::min(length - kCaptionHeaderSize, sizeof record->data);
        record->bUseCC = true;
        // CEA-708 wins when both flags are set.
        record->type = cea708 ? kCCParamsType708 : kCCParamsType608;
        record->dataSize = int32_t(size);
        std::memcpy(record->data, bytes + kCaptionHeaderSize, size);
    } else if (inputHasCaptions) {
        // Also reached when a caption flag is set but the bytes are missing or shorter than the
        // header.
        ZUVClosedCaptionMedia::default608Packet(record);
    }
}

ZUVPixelBufferRef ZUVLiveInputController::pixelBufferForFrame(const VRQFrame::Ptr &captured) const {
    if (!captured) return nullptr;
    const VRQFrame::Data video = captured->videoData();
    const int32_t width = mediaInfo_.frameWidth, height = mediaInfo_.frameHeight;
    // A row may be longer than the picture but not shorter: 1920 pixels need 3840 bytes a row, and
    // 1080 such rows 4147200 bytes.
    const size_t bytesPerRow = captured->bytesPerRow();
    // The frame must hold the rows of a '2vuy' picture of the media size.
    if (!video || width <= 0 || height <= 0 || captured->pixelFormat() != kVRQPixelFormat2vuy ||
        bytesPerRow < size_t(width) * 2 || video->size() < bytesPerRow * size_t(height))
        return nullptr;
    auto *kept = new WrappedPicture{captured, video};
    ZUVPixelBufferRef picture = nullptr;
    if (ZUVPixelBufferCreateWithBytes(width, height, ZUVPixelFormat_2vuy, const_cast<uint8_t *>(video->data()),
                                      bytesPerRow, &releaseWrappedPicture, kept, &picture) != ZUVPixelBufferSuccess) {
        // No picture exists to own the record, so it is freed here; after a success only the
        // release callback frees it.
        delete kept;
        return nullptr;
    }
    return picture;
}

void ZUVLiveInputController::taskVideoMediaForFrame(ZUVFrame *frame, const ZUVTrackElementPtr &track,
                                                    ZUVPerformanceTimer *timer) {
    // A frame that already has a picture entry for this controller is left alone, so a second call
    // adds no further slot or audio.
    if (!frame || frame->videoFrameForController(this)) return;
    if (timer) timer->startTimer();
    bool repeated = false;
    const VRQFrame::Ptr captured = inputBuffer_->nextFrameForFrame(frame, &repeated);
    if (!captured) {
        ZUVCSLog("No live input frame available");
        // One frame period of silence keeps the ring supplied. This request and the one after a
        // failed picture exclude each other, so the packet cycle is asked at most once per call.
        audioFill_ = inputBuffer_->nextAudioPacketSize();
    }
    // The render stage reads the picture size: only what changed is written.
    const RemoteDecoderMediaHeader info = inputBuffer_->mediaInfo();
    const auto take = [](auto &field, auto value) {
        if (field != value) field = value;
    };
    take(mediaInfo_.frameWidth, info.frameWidth);
    take(mediaInfo_.frameHeight, info.frameHeight);
    take(mediaInfo_.audioChannels, info.audioChannels);
    take(mediaInfo_.hasClosedCaptions, info.hasClosedCaptions);
    take(readMediaInfo_, true);
    const ZUVProjectTimecode &timecode = *frame->timecode();
    // A timecode at or before the last consumed one is a repeated serving: it gets picture and
    // captions again, but its captured audio is not written twice.
    const bool isNew = timecode.ticks() > consumedFrame_.ticks();
    if (isNew) consumedFrame_ = timecode;

    VideoFrameSlot *slot = frame->nextAvailableVideoFrame();
    taskVideoFrame(slot, track, timecode.ticks(), true);
    if (captured) {
        ZUVPixelBufferRef picture = pixelBufferForFrame(captured);
        if (!picture) {
            ZUVCSLog("Could not create pixel buffer for live input frame");
            // The silence replaces the captured audio of this frame, since the audio step below
            // runs only while audioFill_ is 0.
            audioFill_ = inputBuffer_->nextAudioPacketSize();
        } else {
            ZUVPixelBufferLockBaseAddress(picture, ZUVPixelBufferLock_ReadOnly);
            if (slot) slot->setPixelBufferIn(picture);
            ZUVPixelBufferRelease(picture);
        }
        inputFrame_ = captured;
        // Audio goes with the first serving of a frame only.
        if (isNew && audioFill_ == 0 && audioBuffer_ && mediaInfo_.audioChannels > 0) {
            inputAudio_ = captured->audioData();
            // Counted in bytes per channel: 7680 bytes of 2-channel audio give 3840.
            audioWritten_ = inputAudio_ ? uint32_t(inputAudio_->size() / size_t(mediaInfo_.audioChannels)) : 0;
            audioRead_ = 0;
            audioBuffer_->taskWithProvider(*this);
            inputAudio_.reset();
        }
        if (slot) {
            const VRQFrame::Data captions = captured->closedCaptionData();
            captionRecordForFrame(captured->flags(), captions ? captions->data() : nullptr,
                                  captions ? captions->size() : 0, mediaInfo_.hasClosedCaptions != 0, &slot->ccParams);
        }
    }
    if (audioFill_ > 0) {
        if (audioBuffer_) audioBuffer_->taskWithProvider(*this);
        // Silence the ring did not take is dropped; a remainder would keep the next frame's
        // captured audio out.
        audioFill_ = 0;
    }
    if (timer) frame->setTimeQuicktime(timer->elsapsedTimeInMilliseconds());
}

uint32_t ZUVLiveInputController::fillBuffersIncoming(ZUVAudioBufferList *list) {
    if (!list || list->numberBuffers == 0) return 0;
    // The smallest buffer limits all of them, so every channel advances by the same amount: sizes
    // 4096 and 2048 give 2048.
    uint32_t capacity = list->buffers[0].dataByteSize;
    for (uint32_t i = 1; i < list->numberBuffers; ++i) capacity = std::min(capacity, list->buffers[i].dataByteSize);
    if (audioFill_ > 0) {
        const uint32_t n = std::min(capacity, audioFill_);
        for (uint32_t i = 0; i < list->numberBuffers; ++i) {
            if (list->buffers[i].data) std::memset(list->buffers[i].data, 0, n);
            list->buffers[i].dataByteSize = n;
        }
        audioFill_ -= n;
        return n;
    }
    const uint32_t n = std::min(audioWritten_ > audioRead_ ? audioWritten_ - audioRead_ : 0, capacity);
    // A negative channel count becomes 0, which makes every buffer silent instead of wrapping to a
    // huge size.
    const size_t channels = size_t(std::max(mediaInfo_.audioChannels, 0));
    const uint8_t *source = inputAudio_ ? inputAudio_->data() : nullptr;
    const size_t available = inputAudio_ ? inputAudio_->size() : 0;
    for (uint32_t i = 0; i < list->numberBuffers; ++i) {
        auto *target = static_cast<uint8_t *>(list->buffers[i].data);
        list->buffers[i].dataByteSize = n;
        if (!target) continue;
        if (i >= channels || !source) {
            std::memset(target, 0, n);
            continue;
        }
        // One 16-bit sample of this channel every channels x 2 bytes; nothing is read past the captured audio.
        size_t at = channels * audioRead_ + 2 * size_t(i);
        for (uint32_t written = 0; written + 2 <= n; written += 2, at += 2 * channels) {
            if (at + 2 <= available) std::memcpy(target + written, source + at, 2);
            else std::memset(target + written, 0, 2);
        }
        // The loop writes whole samples only, so the last byte of an odd length is cleared here.
        if (n % 2) target[n - 1] = 0;
    }
    audioRead_ += n;
    return n;
}
