/*
 * Works out how opaque and how loud a clip is on each output frame, and picks the class that will
 * read the clip. Setup clears the old fades, builds the fade-in, then reads the track, because the
 * fade-out is built from the fade-in. After that taskVideoFrame moves the picture fades and
 * taskAudioOutput the audio fades, while executeAudioEvent replaces the audio state between
 * frames. The decode strategies are separate, process-wide state under their own mutex;
 * controllerForPath consults them to choose between a decoder child and reading in process.
 */
#include "preview/ZUVVideoController.h"

#include "preview/ZUVAVFoundationVideoController.h"
#include "preview/ZUVAudioEvent.h"
#include "preview/ZUVFrame.h"
#include "model/ZUVProjectNode.h"
#include "preview/ZUVQuicktimeRemoteVideoController.h"

#include <algorithm>
#include <cstring>
#include <mutex>

ZUVVideoController::~ZUVVideoController() = default;

void ZUVVideoController::commonSetupWithTrack(const ZUVTrackElementPtr &track,
                                              ZUVCendroRenderProtocol *renderContext) {
    // Must come first: readAttributesFromTrack leaves the volumes alone while an audio fade
    // exists, so a fade left from an earlier setup would keep the old clip's volumes.
    cleanUp();
    renderContext_ = renderContext;
    currentOpacity_ = 1;
    const auto fadeIn = attributeForKey(zuvNodeFadeInKey, track);
    // A missing, zero or negative fade-in leaves no transition, and the clip starts at the opacity
    // of 1 set above.
    if (fadeIn && fadeIn->doubleValue() > 0) {
        fadeInTransition_ = ZUVFloatTransition::initWithValue(0);
        fadeInTransition_->setTarget(1, float(fadeIn->doubleValue()), 0, false);
    }
    // Runs after the fade-in is built, since the fade-out made in here starts from the fade-in's
    // target.
    readAttributesFromTrack(track);
    configureRenderPropertiesForTrack(track);
}

// Only the transitions go; the volumes and the opacity keep their last values until something sets
// them again.
void ZUVVideoController::cleanUp() {
    audioFadeInTransition_.reset();
    audioFadeOutTransition_.reset();
    audioFadeTransition_.reset();
    fadeInTransition_.reset();
    fadeOutTransition_.reset();
}

ZUVProjectAttribute::Ptr ZUVVideoController::attributeForKey(std::string_view key,
                                                             const ZUVTrackElementPtr &track) const {
    if (!track) return nullptr;
    return preload_ ? track->attributeForKeyFromNextElement(key) : track->attributeForKey(key);
}

void ZUVVideoController::readAttributesFromTrack(const ZUVTrackElementPtr &track) {
    const auto flag = [&](const char *key) {
        const auto attribute = attributeForKey(key, track);
        return attribute && attribute->boolValue();
    };
    invertFields_ = flag(zuvNodeInvertFieldsKey);
    transparentFade_ = flag(zuvNodeTransparentFadeKey);
    audioFadeOutTransition_.reset();
    const auto audioFade = track ? track->attributeForKey(zuvNodeAudioFadeKey) : nullptr;
    if (audioFade && audioFade->boolValue())
        audioFadeOutTransition_ = outTransitionWithAttribute(zuvNodeFadeOutKey, audioFadeInTransition_, track);
    // While an audio fade is held, the volumes belong to it, and reading the attributes again must
    // not make the sound jump. Without a volume attribute the clip is silent (0), not at full
    // volume.
    if (!audioFadeInTransition_ && !audioFadeOutTransition_ && !audioFadeTransition_) {
        const auto volume = attributeForKey(zuvNodeVolumeKey, track);
        const auto live = attributeForKey(zuvNodeLiveVolumeKey, track);
        clipVolume_ = volume ? float(volume->doubleValue()) : 0.0f;
        // A track identified as "vl" has its live input at 1 whatever its live volume attribute
        // says; other tracks use the attribute, or 0 without one.
        liveVolume_ = track && track->identifier() == "vl" ? 1.0f : live ? float(live->doubleValue()) : 0.0f;
        currentVolume_ = clipVolume_.load();
    }
    fadeOutTransition_ = outTransitionWithAttribute(zuvNodeFadeOutKey, fadeInTransition_, track);
}

// The delay is what remains of the clip before the fade has to begin. A 10 s clip with a 2 s fade,
// read after 75 frames at 25 frames a second, has played 3 s, so the fade waits 10 - 2 - 3 = 5 s.
ZUVFloatTransition::Ptr ZUVVideoController::outTransitionWithAttribute(std::string_view key,
                                                                      const ZUVFloatTransition::Ptr &in,
                                                                      const ZUVTrackElementPtr &track) const {
    const auto attribute = attributeForKey(key, track);
    const double seconds = attribute ? attribute->doubleValue() : 0;
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(seconds > 0)) return nullptr;
    const auto durationAttribute = attributeForKey(zuvNodeDurationKey, track);
    const auto duration = durationAttribute ? durationAttribute->timecodeValue() : nullptr;
    const double clipSeconds = duration ? duration->secondsSinceMidnight() : 0;
    const double played = double(elapsedFrames()) / ZUVProjectTimecode::realFramesPerSecond();
    // Held at 0 when less of the clip is left than the fade needs, or when the duration is
    // unknown: the fade then begins at once and still takes its full seconds.
    const double delay = std::max(0.0, clipSeconds - seconds - played);
    auto transition = ZUVFloatTransition::initWithValue(in ? in->target() : 1.0f);
    transition->setTarget(0, float(seconds), float(delay), false);
    return transition;
}

void ZUVVideoController::taskVideoFrame(VideoFrameSlot *slot, const ZUVTrackElementPtr &track, uint64_t,
                                        bool playing) {
    if (playing) {
        // Stepped on each playing frame, even while the fade-in below still decides the opacity.
        if (fadeOutTransition_) fadeOutTransition_->task();
        if (fadeInTransition_) {
            // When the fade-in reports that it is done it is dropped and the opacity keeps its
            // last value for this frame; a fade-out takes over from the next one.
            if (fadeInTransition_->task())
                currentOpacity_ = fadeInTransition_->current();
            else
                fadeInTransition_.reset();
        } else if (fadeOutTransition_) {
            currentOpacity_ = fadeOutTransition_->current();
        }
    } else if (fadeInTransition_) {
        // While not playing, the fade-in's present value is shown without moving it.
        currentOpacity_ = fadeInTransition_->current();
    }
    // The fades have moved by now, so a call without a slot still keeps them in time.
    if (!slot) return;
    slot->clipOpacity = currentOpacity_;
    // The slot shares ownership, which keeps the controller alive until releaseVideoFrame. This
    // needs a controller that is itself held by a shared_ptr.
    slot->videoController = shared_from_this();
    slot->track = track;
    slot->ntscDV = false;
}

std::string ZUVVideoController::resourcePath() const {
    std::lock_guard<std::mutex> lock(resourcePathLock_);
    // Returned as a copy made under the lock, so the caller's string is not touched by a later
    // setResourcePath.
    return resourcePath_;
}

void ZUVVideoController::setResourcePath(std::string path) {
    std::lock_guard<std::mutex> lock(resourcePathLock_);
    resourcePath_ = std::move(path);
}

void ZUVVideoController::releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *) {
    if (!slot) return;
    slot->track.reset();
    // This may drop the last reference and destroy the controller, so no member may be used after
    // it.
    slot->videoController.reset();
}

uint32_t ZUVVideoController::fillBuffersOutgoing(ZUVAudioBufferList *list) {
    if (!list || list->numberBuffers == 0) return 0;
    for (uint32_t i = 0; i < list->numberBuffers; ++i)
        if (list->buffers[i].data) std::memset(list->buffers[i].data, 0, list->buffers[i].dataByteSize);
    // The size of the last buffer stands for the whole list; a buffer without data is not written,
    // but its size can still be the one returned.
    return list->buffers[list->numberBuffers - 1].dataByteSize;
}

uint32_t ZUVVideoController::startAudio() {
    audioActive_ = true;
    return 0;
}

void ZUVVideoController::executeAudioEvent(const ZUVAudioEvent &event, uint64_t) {
    // A new event ends the clip's own fades in and out; only a clip start brings new ones.
    audioFadeInTransition_.reset();
    audioFadeOutTransition_.reset();
    switch (event.type()) {
    case ZUVAudioEvent::kFadeToVolume:
        // Takes the present volume as its start before the assignment after the switch overwrites
        // it.
        audioFadeTransition_ = ZUVFloatTransition::initWithValue(currentVolume_);
        audioFadeTransition_->setTarget(event.clipVolume(), event.duration(), 0, false);
        break;
    case ZUVAudioEvent::kSilence:
        audioFade_ = false;
        liveFade_ = 0;
        // The clip volume has to be zeroed too, because the assignment after the switch copies it
        // into the current volume.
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

// One fade sets the volume per frame: a fade to a volume goes before the fade-in, and that before
// the fade-out. The fade-out is stepped in every case. With no fade the volume stays as it is.
bool ZUVVideoController::taskAudioOutput(ZUVFrame *, float *liveVolume) {
    if (audioFadeOutTransition_) audioFadeOutTransition_->task();
    if (audioFadeTransition_) {
        audioFadeTransition_->task();
        currentVolume_ = audioFadeTransition_->current();
        // Dropped on reaching its target, which leaves the target as the current volume and lets
        // the other fades act from the next frame.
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
        // With live 0.2 and a current volume of 0.25, mode 0 gives 0.2, mode 1 gives 1 - 0.8 x
        // 0.25 = 0.8 and mode 2 gives 0.05. Mode 1 thus raises the live input as the clip gets
        // quieter, and mode 2 lowers both together. Any other mode leaves the caller's value
        // untouched.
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
// Built on first use, so it does not depend on the order of static initialisation. Callers hold
// decodeStrategiesMutex for as long as they use the reference.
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
    // A copy, so the caller can walk it without the lock.
    return storedDecodeStrategies();
}

int32_t ZUVVideoController::decodeStrategyForCodec(std::optional<uint32_t> codec) {
    if (!codec) return 0;
    std::lock_guard<std::mutex> lock(decodeStrategiesMutex);
    for (const zuv::Value &entry : storedDecodeStrategies()) {
        const zuv::Value *fourcc = entry.find("fourcc");
        // Compared in 64 bits, so a code with its top bit set stays positive and does not match a
        // negative entry.
        if (fourcc && fourcc->toInteger() == int64_t(*codec)) {
            const zuv::Value *strategy = entry.find("strategy");
            // The first match decides: without a "strategy" it gives 0, and later entries for the
            // same codec are not looked at.
            return strategy ? int32_t(strategy->toInteger()) : 0;
        }
    }
    return 0;
}

std::shared_ptr<ZUVVideoController>
ZUVVideoController::controllerForPath(const std::string &path, std::optional<uint32_t> codec, bool growing,
                                      const ZUVTrackElementPtr &track, bool preload,
                                      ZUVCendroRenderProtocol *renderContext, const ZUVAudioFormat::Ptr &audioFormat,
                                      uint32_t audioChannels, bool shouldHaveVideo) {
    // An unknown or unlisted codec has strategy 0, so a clip with video goes to a child unless its
    // codec is explicitly set to 2. The path test comes first and overrides both the strategy and
    // the lack of video.
    if (ZUVQuicktimeRemoteVideoController::usesZUVBeam(path) ||
        (shouldHaveVideo && decodeStrategyForCodec(codec) != 2))
        return ZUVQuicktimeRemoteVideoController::initWithPath(path, codec, growing, track, preload, renderContext,
                                                               audioFormat, audioChannels, shouldHaveVideo);
    return ZUVAVFoundationVideoController::initWithPath(path, codec, growing, track, preload, renderContext,
                                                        audioFormat, audioChannels, shouldHaveVideo);
}
