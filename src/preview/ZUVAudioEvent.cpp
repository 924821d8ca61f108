/*
 * Turns a track's attributes into the volumes, fade flags and transitions of an audio event, or
 * packs a target volume and a time into a fade event. Both factories fill a new event through its
 * private fields and return it. For a clip start the clip volume is read before the transitions
 * are built, since the fade in ends at it and the fade out begins at it. The schedule element is
 * the one field handled under the mutex here.
 */
#include "preview/ZUVAudioEvent.h"

#include "model/ZUVProjectNode.h"

#include <algorithm>

namespace {
// The live input's track.
constexpr const char *kLiveTrackIdentifier = "vl";

// A number of the element: a timecode counts in seconds; null answers the fallback.
double numberOf(const ZUVProjectAttribute::Ptr &attribute, double fallback) {
    if (!attribute) return fallback;
    switch (attribute->type()) {
    case ZUVProjectAttributeTypeDouble:
        return attribute->doubleValue();
    case ZUVProjectAttributeTypeInteger:
        return attribute->integerValue();
    case ZUVProjectAttributeTypeBool:
        return attribute->boolValue() ? 1 : 0;
    case ZUVProjectAttributeTypeTimecode: {
        const auto timecode = attribute->timecodeValue();
        // A timecode attribute can hold no timecode; that counts as a missing number.
        return timecode ? timecode->totalSeconds() : fallback;
    }
    default:
        return fallback;
    }
}

// A null track or a missing attribute reads as false; any nonzero number, even a fraction, as
// true.
bool flagOf(const ZUVTrackElement *track, const char *key) {
    return track && numberOf(track->attributeForKey(key), 0) != 0;
}
} // namespace

ZUVAudioEvent::Ptr ZUVAudioEvent::audioEventWithType(int32_t type,
                                                     std::shared_ptr<ZUVAudioController> controller,
                                                     ZUVProjectTimecode::Ptr timecode,
                                                     const ZUVTrackElement *track) {
    auto event = std::make_shared<ZUVAudioEvent>();
    event->type_ = type;
    event->controller_ = std::move(controller);
    event->timecode_ = std::move(timecode);
    event->clipFade_ = flagOf(track, zuvNodeAudioFadeKey);
    // Without a track, or for the other types, the volumes stay 0 and both transitions stay null.
    if (type != kClipStart || !track) return event;

    const auto attribute = [&](const char *key) { return track->attributeForKey(key); };
    event->clipVolume_ = float(numberOf(attribute(zuvNodeVolumeKey), 1));
    event->liveInput_ = track->identifier() == kLiveTrackIdentifier;
    // A live volume on the element wins; without one the live track plays at 1 and any other track
    // at 0.
    event->liveVolume_ = float(numberOf(attribute(zuvNodeLiveVolumeKey), event->liveInput_ ? 1 : 0));
    if (!event->clipFade_) {
        event->liveFade_ = 0;
        return event;
    }
    event->liveFade_ = flagOf(track, zuvNodeTransparentFadeKey) ? 1 : 0;
    // A length of zero or less leaves the transition null, so users of fadeInTransition() have to
    // allow for null; the same goes for the fade out.
    if (const double fadeIn = numberOf(attribute(zuvNodeFadeInKey), 0); fadeIn > 0) {
        event->fadeInTransition_ = ZUVFloatTransition::initWithValue(0);
        event->fadeInTransition_->setTarget(event->clipVolume_, float(fadeIn), 0, false);
    }
    if (const double fadeOut = numberOf(attribute(zuvNodeFadeOutKey), 0); fadeOut > 0) {
        // Places the fade out at the clip's end: a duration of 10 s with a fade of 2 s gives a
        // delay of 8. A 3 s fade in a 2 s clip would give -1 and is held at 0.
        const double delay = std::max(0.0, numberOf(attribute(zuvNodeDurationKey), 0) - fadeOut);
        event->fadeOutTransition_ = ZUVFloatTransition::initWithValue(event->clipVolume_);
        event->fadeOutTransition_->setTarget(0, float(fadeOut), float(delay), false);
    }
    return event;
}

ZUVAudioEvent::Ptr ZUVAudioEvent::audioFadeEventToVolume(float volume, float seconds,
                                                         std::shared_ptr<ZUVAudioController> controller) {
    auto event = std::make_shared<ZUVAudioEvent>();
    event->type_ = kFadeToVolume;
    event->controller_ = std::move(controller);
    event->clipVolume_ = volume;
    event->duration_ = seconds;
    return event;
}

// Returns a shared pointer copied under the lock, so the caller's element stays alive when
// setEventXML replaces it meanwhile.
std::shared_ptr<zuv::XMLNode> ZUVAudioEvent::eventXML() const {
    std::lock_guard lock(eventXMLLock_);
    return eventXML_;
}

void ZUVAudioEvent::setEventXML(std::shared_ptr<zuv::XMLNode> element) {
    std::lock_guard lock(eventXMLLock_);
    eventXML_ = std::move(element);
}
