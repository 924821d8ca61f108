// ZUVAudioEvent: an audio change for one clip's controller, due at a
// timecode: the clip's start with its volumes and fades (type 0), silence
// (type 1) or a fade to a volume (type 2). The output engine queues the events
// and applies each once, at its time.
#pragma once

#include "preview/ZUVAudioController.h"
#include "preview/ZUVFloatTransition.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVTrackElement.h"

#include <memory>
#include <mutex>

namespace zuv {
class XMLNode;
}

class ZUV_EXPORT ZUVAudioEvent {
  public:
    using Ptr = std::shared_ptr<ZUVAudioEvent>;
    enum : int32_t { kClipStart = 0, kSilence = 1, kFadeToVolume = 2 };

    // A clip start reads the track's element (volumes, fades, the clip's
    // duration); every type reads whether the clip's audio fades.
    static Ptr audioEventWithType(int32_t type, std::shared_ptr<ZUVAudioController> controller,
                                  ZUVProjectTimecode::Ptr timecode, const ZUVTrackElement *track);
    // Type 2: to the volume over the seconds.
    static Ptr audioFadeEventToVolume(float volume, float seconds,
                                      std::shared_ptr<ZUVAudioController> controller);

    int32_t type() const { return type_; }
    const std::shared_ptr<ZUVAudioController> &controller() const { return controller_; }
    const ZUVProjectTimecode::Ptr &timecode() const { return timecode_; }
    const ZUVFloatTransition::Ptr &fadeInTransition() const { return fadeInTransition_; }
    const ZUVFloatTransition::Ptr &fadeOutTransition() const { return fadeOutTransition_; }
    float clipVolume() const { return clipVolume_; }
    float liveVolume() const { return liveVolume_; }
    float duration() const { return duration_; }
    bool clipFade() const { return clipFade_; }
    int32_t liveFade() const { return liveFade_; }
    bool liveInput() const { return liveInput_; }
    int32_t resyncFrames() const { return resyncFrames_; }
    void setResyncFrames(int32_t frames) { resyncFrames_ = frames; }

    // The schedule event this audio event came from, for reporting.
    std::shared_ptr<zuv::XMLNode> eventXML() const;
    void setEventXML(std::shared_ptr<zuv::XMLNode> element);

  private:
    int32_t type_ = 0;
    std::shared_ptr<ZUVAudioController> controller_;
    ZUVProjectTimecode::Ptr timecode_;
    ZUVFloatTransition::Ptr fadeInTransition_, fadeOutTransition_;
    float clipVolume_ = 0, liveVolume_ = 0, duration_ = 0;
    bool clipFade_ = false, liveInput_ = false;
    int32_t liveFade_ = 0;
    mutable std::mutex eventXMLLock_;
    std::shared_ptr<zuv::XMLNode> eventXML_;
    int32_t resyncFrames_ = 0;
};
