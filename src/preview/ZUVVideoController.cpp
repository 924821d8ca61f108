#include "ZUVVideoController.h"

#include "ZUVAudioEvent.h"
#include "ZUVFrame.h"

#include <cstring>
#include <mutex>

void ZUVVideoController::releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *) {
    if (!slot) return;
    slot->track.reset();
    slot->videoController.reset();
}

uint32_t ZUVVideoController::fillBuffersOutgoing(ZUVAudioBufferList *list) {
    if (!list || list->numberBuffers == 0) return 0;
    for (uint32_t i = 0; i < list->numberBuffers; ++i)
        if (list->buffers[i].data) std::memset(list->buffers[i].data, 0, list->buffers[i].dataByteSize);
    return list->buffers[list->numberBuffers - 1].dataByteSize;
}

uint32_t ZUVVideoController::startAudio() {
    audioActive_ = true;
    return 0;
}

void ZUVVideoController::executeAudioEvent(const ZUVAudioEvent &event, uint64_t) {
    audioFadeInTransition_.reset();
    audioFadeOutTransition_.reset();
    switch (event.type()) {
    case ZUVAudioEvent::kFadeToVolume:
        audioFadeTransition_ = ZUVFloatTransition::initWithValue(currentVolume_);
        audioFadeTransition_->setTarget(event.clipVolume(), event.duration(), 0, false);
        break;
    case ZUVAudioEvent::kSilence:
        audioFade_ = false;
        liveFade_ = 0;
        currentVolume_ = clipVolume_ = liveVolume_ = 0;
        break;
    case ZUVAudioEvent::kClipStart:
        audioFade_ = event.clipFade();
        liveFade_ = event.liveFade();
        clipVolume_ = event.clipVolume();
        liveVolume_ = event.liveVolume();
        audioFadeInTransition_ = event.fadeInTransition();
        audioFadeOutTransition_ = event.fadeOutTransition();
        break;
    default:
        break;
    }
    currentVolume_ = clipVolume_.load();
}

bool ZUVVideoController::taskAudioOutput(ZUVFrame *, float *liveVolume) {
    if (audioFadeOutTransition_) audioFadeOutTransition_->task();
    if (audioFadeTransition_) {
        audioFadeTransition_->task();
        currentVolume_ = audioFadeTransition_->current();
        if (audioFadeTransition_->current() == audioFadeTransition_->target()) audioFadeTransition_.reset();
    } else if (audioFadeInTransition_) {
        if (audioFadeInTransition_->task())
            currentVolume_ = audioFadeInTransition_->current();
        else
            audioFadeInTransition_.reset();
    } else if (audioFadeOutTransition_) {
        currentVolume_ = audioFadeOutTransition_->current();
    }
    if (liveVolume) {
        const float live = liveVolume_, current = currentVolume_;
        switch (liveFade_) {
        case 0:
            *liveVolume = live;
            break;
        case 1:
            *liveVolume = 1 - (1 - live) * current;
            break;
        case 2:
            *liveVolume = current * live;
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {
std::mutex decodeStrategiesMutex;
zuv::Value::Array &storedDecodeStrategies() {
    static zuv::Value::Array strategies;
    return strategies;
}
} // namespace

void ZUVVideoController::setDecodeStrategies(zuv::Value::Array strategies) {
    std::lock_guard<std::mutex> lock(decodeStrategiesMutex);
    storedDecodeStrategies() = std::move(strategies);
}

zuv::Value::Array ZUVVideoController::decodeStrategies() {
    std::lock_guard<std::mutex> lock(decodeStrategiesMutex);
    return storedDecodeStrategies();
}
