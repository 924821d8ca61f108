/*
 * Feeds output frames with a remote decoder's pictures and sound. prepareToReadAtTimecode() sets
 * the start and the decode sequence; taskVideoMediaForFrame() then serves one output frame per
 * call, either requesting a picture or showing previousFrame_ again. Sound comes along with a
 * requested frame: taskAudio() reads it, and the ring pulls it through fillBuffersIncoming().
 * audioRead_ and audioWritten_ track that hand-over in bytes per channel, and setMediaInfo() has
 * to make audioList_ before sound can be copied.
 */
#include "preview/ZUVPixelBufferVideoController.h"

#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSPixelBuffer.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVPerformanceTimer.h"
#include "model/ZUVProjectNode.h"

#include <algorithm>
#include <cstring>

namespace {
// The most significant byte comes first: 0x32767579 gives "2vuy".
std::string fourCharacters(uint32_t code) {
    if (code == 0) return "?";
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return text;
}
} // namespace

// One entry serves one output frame, and the list is run through in a circle; an entry equal to
// kRepeatStep shows the last picture again instead of decoding. The lists are static, so
// prepareToReadAtTimecode() can keep a pointer to one, and none is empty, which the modulo by
// their size relies on. An index outside 0 to 5 gets the first.
const std::vector<uint8_t> &ZUVPixelBufferVideoController::decodeSequenceForSpeed(int64_t index) {
    static const std::vector<uint8_t> sequences[] = {{1}, {1, 2, 1, 1}, {1, 2, 1}, {1, 2}, {1, 2, 2}, {1, 2, 2, 2}};
    return index >= 0 && index < 6 ? sequences[index] : sequences[0];
}

// The render context is kept as a plain pointer and must outlive the controller, whose base
// destructor may call it.
ZUVPixelBufferVideoController::ZUVPixelBufferVideoController(const std::string &path,
                                                             ZUVCendroRenderProtocol *renderContext, bool preload,
                                                             const ZUVAudioFormat::Ptr &audioFormat,
                                                             uint32_t audioChannels, bool shouldHaveVideo) {
    setResourcePath(path);
    renderContext_ = renderContext;
    preload_ = preload;
    makeAudioBuffer(audioFormat, audioChannels);
    hasVideo_ = shouldHaveVideo;
}

ZUVPixelBufferVideoController::~ZUVPixelBufferVideoController() {
    freeAudioList();
    ZUVCSLog("Released decoder for %s", resourcePath().c_str());
    setPreviousFrame(nullptr);
}

void ZUVPixelBufferVideoController::freeAudioList() {
    freeAudioBufferList(audioList_);
    audioList_ = nullptr;
}

void ZUVPixelBufferVideoController::setPreviousFrame(ZUVPixelBufferRef picture) {
    if (picture == previousFrame_) return;
    // previousFrame_ owns a reference of its own, taken on the new picture before the old one is
    // let go.
    ZUVPixelBufferRetain(picture);
    ZUVPixelBufferRelease(previousFrame_);
    previousFrame_ = picture;
}

bool ZUVPixelBufferVideoController::setMediaInfo(const RemoteDecoderMediaHeader &header) {
    mediaInfo_ = header;
    readMediaInfo_ = true;
    freeAudioList();
    bool made = true;
    // A clip without audio channels gets no list and still succeeds; false means that the list
    // could not be made, though the header is already stored by then.
    if (header.audioChannels > 0) {
        audioList_ = ZUVAudioBufferListCreate(uint32_t(header.audioChannels),
                                              uint32_t(std::max(header.maximumAudioBytesPerChannel, 0)));
        made = audioList_ != nullptr;
    }
    bytesPerRowAlignment_ = 1;
    // Finds the largest power of two from 32 down that divides the row length, or leaves 1: 5120
    // bytes give 32, 1912 bytes give 8.
    for (size_t alignment = 32; alignment > 1; alignment /= 2)
        if (header.bytesPerRow > 0 && size_t(header.bytesPerRow) % alignment == 0) {
            bytesPerRowAlignment_ = alignment;
            break;
        }
    const std::string format = header.pixelFormat < 0x1000000 ? std::to_string(header.pixelFormat)
                                                               : fourCharacters(header.pixelFormat);
    ZUVCSLog("Media info for \"%s\": %s %ix%i %i %s %i cc=%i", resourcePath().c_str(),
             fourCharacters(header.codec).c_str(), header.frameWidth, header.frameHeight, header.bytesPerRow,
             format.c_str(), header.audioChannels, header.hasClosedCaptions);
    return made;
}

bool ZUVPixelBufferVideoController::getMasterVolume(float *volume) const {
    if (hasVideo_) return ZUVFrameVideoController::getMasterVolume(volume);
    if (volume) *volume = liveVolume_;
    return true;
}

void ZUVPixelBufferVideoController::prepareToReadAtTimecode(const ZUVProjectTimecode &timecode,
                                                           const ZUVTrackElementPtr &track) {
    prepareToReadAtFrame(timecode.framesSinceMidnight());
    frameIndex_ = 0;
    // Either flag left set would make taskVideoMediaForFrame() repeat the old picture instead of
    // decoding.
    cued_ = paused_ = false;
    flushLog();
    const auto speed = track ? attributeForKey(zuvNodePlaybackSpeedKey, track) : nullptr;
    const auto repeat = track ? attributeForKey(zuvNodePlaybackDeinterlaceKey, track) : nullptr;
    decodeSequence_ = &decodeSequenceForSpeed(speed ? int64_t(speed->indexValue()) : 0);
    deinterlaceRepeatFrames_ = repeat && repeat->boolValue();
    currentDecodeSequence_ = 0;
}

void ZUVPixelBufferVideoController::startPlayingOnTrack(const ZUVTrackElementPtr &track) {
    preload_ = false;
    frameIndex_ = 0;
    commonSetupWithTrack(track, renderContext_);
    // Otherwise a repeat before the first new picture would show one from the earlier run.
    setPreviousFrame(nullptr);
}

void ZUVPixelBufferVideoController::deinterlace() {
    // The flag keeps a picture that is shown many times from being processed again; a newly
    // decoded picture clears it.
    if (deinterlaced_ || !previousFrame_) return;
    zuvCSPixelBuffer_deinterlace(previousFrame_);
    deinterlaced_ = true;
}

void ZUVPixelBufferVideoController::repeatPreviousFrame(VideoFrameSlot *slot, bool deinterlaced) {
    if (deinterlaced) deinterlace();
    if (slot) slot->setPixelBufferIn(previousFrame_);
}

bool ZUVPixelBufferVideoController::taskAudio() {
    if (!readAudioData()) return false;
    // No sound, or no ring to take it, is still a success, so the picture is shown.
    if (audioRead_ == 0 || !audioBuffer_) return true;
    audioWritten_ = 0;
    audioBuffer_->taskWithProvider(*this);
    // What the ring did not pull is made up here: with 8008 bytes read and 6000 pulled,
    // fillBytes() gets 2008.
    if (audioWritten_ < audioRead_) audioBuffer_->fillBytes(audioRead_ - audioWritten_);
    return true;
}

uint32_t ZUVPixelBufferVideoController::fillBuffersIncoming(ZUVAudioBufferList *list) {
    uint32_t length = audioRead_ - audioWritten_;
    if (!list || list->numberBuffers == 0) {
        audioWritten_ += length;
        return length;
    }
    const ZUVAudioMapping::Ptr mapping = audioMapping();
    const int32_t available = audioList_ ? int32_t(audioList_->numberBuffers) : 0;
    // The channels must advance together, so the smallest buffer sets the length for all. With
    // 4000 bytes left and buffers of 3000 and 4000, each gets 3000, and the next call goes on at
    // offset 3000.
    for (uint32_t i = 0; i < list->numberBuffers; ++i)
        length = std::min(length, list->buffers[i].dataByteSize);
    for (uint32_t i = 0; i < list->numberBuffers; ++i) {
        const int32_t input = mapping ? mapping->inputChannelForOutput(int32_t(i), available)
                                      : (int32_t(i) < available ? int32_t(i) : -1);
        // An output without an input gets silence. The range test comes before audioList_ is used:
        // without a list, available is 0 and no input passes.
        auto *target = static_cast<uint8_t *>(list->buffers[i].data);
        if (input < 0 || input >= available || !audioList_->buffers[input].data)
            std::memset(target, 0, length);
        else
            std::memcpy(target, static_cast<const uint8_t *>(audioList_->buffers[input].data) + audioWritten_,
                        length);
        list->buffers[i].dataByteSize = length;
    }
    audioWritten_ += length;
    return length;
}

void ZUVPixelBufferVideoController::taskVideoMediaForFrame(ZUVFrame *frame, const ZUVTrackElementPtr &track,
                                                           ZUVPerformanceTimer *timer) {
    // A clip without video needs no output frame; it requests the next decoder frame just to get
    // at the sound.
    if (!hasVideo_) {
        uint8_t status = 1;
        if (running() && requestNextFrame(&status, nullptr, nullptr) && status != kRemoteDecoderNoFrame) taskAudio();
        return;
    }
    if (!frame) return;
    VideoFrameSlot *slot = frame->videoFrameForController(this);
    if (slot) {
        if (paused_) {
            slot->setPixelBufferIn(previousFrame_);
            deinterlace();
        }
    } else if ((slot = frame->nextAvailableVideoFrame())) {
        if (timer) timer->startTimer();
        taskVideoFrame(slot, track, 0, !cued_);
        const uint8_t step = (*decodeSequence_)[currentDecodeSequence_];
        // A stopped, paused or cued clip shows a still, which is deinterlaced whatever
        // deinterlaceRepeatFrames_ says. A cued clip that has no picture yet goes on to the steps
        // below, so that it can decode one.
        if (!running()) {
            repeatPreviousFrame(slot, true);
        } else if ((paused_ || cued_) && previousFrame_) {
            repeatPreviousFrame(slot, true);
        } else if (step == kRepeatStep) {
            repeatPreviousFrame(slot, deinterlaceRepeatFrames_);
        } else {
            uint8_t status = kRemoteDecoderNoFrame;
            ZUVPixelBufferRef picture = nullptr;
            const bool requested = requestNextFrame(&status, &picture, &slot->ccParams);
            // The order matters: sound is read only once a frame has arrived, and the picture is
            // taken only if that worked; otherwise the last one is repeated.
            if (requested && status != kRemoteDecoderNoFrame && taskAudio() && picture) {
                slot->setPixelBufferIn(picture);
                setPreviousFrame(picture);
                deinterlaced_ = false;
                ++frameIndex_;
                if (status == kRemoteDecoderLastFrameFollows && looped_) prepareToReadAtFrame(0);
            } else {
                repeatPreviousFrame(slot, deinterlaceRepeatFrames_);
            }
            // Drops the reference that came with the request; previousFrame_ holds its own.
            ZUVPixelBufferRelease(picture);
        }
        currentDecodeSequence_ = (currentDecodeSequence_ + 1) % decodeSequence_->size();
        if (timer) frame->setTimeQuicktime(timer->elsapsedTimeInMilliseconds());
        flushLog();
    }
    // Checked last, so the frame that carries the flag still gets its normal picture, which the
    // following ones then repeat.
    if (frame->flags() & ZUVFrame::kFlagPause) {
        paused_ = true;
        if (slot && previousFrame_ && slot->pixelBufferIn) setPreviousFrame(slot->pixelBufferIn);
    }
}
