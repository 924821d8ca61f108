// ZUVAudioController: what the audio output asks of every audio source (the
// clip controllers and the engine's audio converter).
#pragma once

#include "platform/media/ZUVAudioBufferList.h"

#include <cstdint>

class ZUVAudioEvent;
class ZUVFrame;

class ZUVAudioController {
  public:
    virtual ~ZUVAudioController() = default;

    virtual bool isAudioMediaActive() const = 0;
    // Fills the output list; answers the byte size of its last buffer.
    virtual uint32_t fillBuffersOutgoing(ZUVAudioBufferList *list) = 0;
    // Starts the source's audio; answers its channel count (0: none known).
    virtual uint32_t startAudio() = 0;
    virtual void stopAudio() = 0;
    // Keep the sound in step with the picture: drop or add silence, in video frames or samples.
    virtual void skipAudioFrames(uint32_t frames) = 0;
    virtual void skipAudioSamples(uint32_t samples) = 0;
    virtual void fillAudioFrames(uint32_t frames) = 0;
    virtual void fillAudioSamples(uint32_t samples) = 0;

    virtual float currentVolume() const = 0;
    // True when the source sets the volume of the live input (written to *volume).
    virtual bool getMasterVolume(float *volume) const = 0;
    // Once per output frame: moves the fades and writes the live input's volume. Answers false.
    virtual bool taskAudioOutput(ZUVFrame *frame, float *liveVolume) = 0;
    virtual void executeAudioEvent(const ZUVAudioEvent &event, uint64_t frame) = 0;
};

// An audio source that a producer pushes samples into: the engine's converter
// for a script graphic's audio stream.
class ZUVAudioStreamInput : public ZUVAudioController {
  public:
    // Queues sampleCount interleaved sample frames in the source's input format.
    virtual void fillBuffersIncoming(const void *samples, uint32_t sampleCount) = 0;
};
