// ZUVAudioOutputCommon: the volume arithmetic of the engine's audio output
// and of the live play-through: a volume from 0 to 1 (also kept as volume ×
// 65536) applied to buffers of 16-bit integer or 32-bit float samples, one
// buffer per channel.
//
// The volume is set on the output stage and read on the device's thread; both
// forms are stored whole.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>

class ZUV_EXPORT ZUVAudioOutputCommon {
  public:
    enum : int32_t { kVolumeFormatNotSet = 0, kVolumeFormatInt16 = 1, kVolumeFormatFloat32 = 2 };

    virtual ~ZUVAudioOutputCommon() = default;

    // Clamped to 0...1; the multiplier is the volume × 65536, truncated.
    virtual void setVolume(float volume);
    float volume() const { return volume_.load(); }
    int32_t volumeMultiply() const { return volumeMultiply_.load(); }

    // Linear PCM only: float samples, else 16-bit samples; other formats leave it as it was.
    void setOutgoingFormat(const ZUVAudioStreamDescription &format);
    int32_t volumeFormat() const { return volumeFormat_; }

    // Scales every sample by the volume: nothing at 1 or above or without a
    // format; 0 silences; 16-bit samples become (m × sample) >> 16.
    void adjustBuffers(ZUVAudioBufferList *buffers, float volume) const;
    // The same with the stored volume, skipped at full volume.
    void adjustOutgoingBuffers(ZUVAudioBufferList *buffers) const;
    // Zeroes every buffer over its byte size.
    static void MakeBufferSilent(ZUVAudioBufferList *buffers);

  private:
    std::atomic<int32_t> volumeMultiply_{65536};
    std::atomic<float> volume_{1.0f};
    int32_t volumeFormat_ = kVolumeFormatNotSet;
};
