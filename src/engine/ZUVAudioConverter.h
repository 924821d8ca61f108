// ZUVAudioConverter: the audio source the engine makes for a script graphic's
// own audio stream. The script pushes interleaved samples of its format
// (signed 16- or 24-bit integer PCM, either byte order); they are converted
// by the core's PCM converter into the engine's format (16-bit, one buffer
// per channel) and kept in a ring of audioBufferSeconds, from which the
// audio output mixes them like any other source.
#pragma once

#include "preview/ZUVAudioBuffer.h"
#include "preview/ZUVAudioController.h"
#include "core/cs/ZUVCSPCMAudioConverter.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <vector>

class ZUVAudioOutput;

class ZUV_EXPORT ZUVAudioConverter : public ZUVAudioStreamInput, private ZUVAudioBufferProvider {
  public:
    // Null when the input format cannot be converted (float, non-interleaved,
    // other sample widths, more channels than the output has).
    static std::shared_ptr<ZUVAudioConverter> initWithAudioOutput(const ZUVAudioOutput &output,
                                                                  const ZUVAudioStreamDescription &inputFormat);
    ~ZUVAudioConverter() override;

    // Pushes sampleCount interleaved sample frames; what does not fit into the ring is dropped.
    void fillBuffersIncoming(const void *samples, uint32_t sampleCount) override;

    bool isAudioMediaActive() const override { return active_.load(); }
    uint32_t fillBuffersOutgoing(ZUVAudioBufferList *list) override;
    uint32_t startAudio() override {
        active_ = true;
        return 0;
    }
    void stopAudio() override { active_ = false; }
    void skipAudioFrames(uint32_t) override {}
    void skipAudioSamples(uint32_t) override {}
    void fillAudioFrames(uint32_t) override {}
    void fillAudioSamples(uint32_t) override {}
    float currentVolume() const override { return 1.0f; }
    bool getMasterVolume(float *) const override { return false; }
    bool taskAudioOutput(ZUVFrame *, float *) override { return false; }
    void executeAudioEvent(const ZUVAudioEvent &, uint64_t) override {}

    ZUVAudioConverter(const ZUVAudioStreamDescription &inputFormat, ZUVAudioFormat::Ptr outputFormat, float seconds);

  private:
    uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override;

    ZUVCSPCMAudioConverter audioConverter_{};
    bool converterReady_ = false;
    ZUVAudioStreamDescription inputFormat_{};
    ZUVAudioFormat::Ptr outputFormat_;
    std::unique_ptr<ZUVAudioBuffer> outputBuffer_;
    std::vector<uint8_t> converted_; // one converted piece, planes one after the other
    const uint8_t *inputSamples_ = nullptr;
    uint32_t inputPacketCount_ = 0;
    uint32_t inputBytesPerPacket_ = 0, outputBytesPerPacket_ = 0;
    std::atomic<bool> active_{false};
};
