/*
 * Applies a volume to audio samples in place. setOutgoingFormat picks the arithmetic for
 * adjustBuffers, and until it has accepted a format the buffers pass unchanged, even at volume 0.
 * setVolume keeps the volume in two forms: adjustOutgoingBuffers tests the integer one for full
 * volume and scales with the float one.
 */
#include "engine/ZUVAudioOutputCommon.h"

#include <algorithm>
#include <cstring>

void ZUVAudioOutputCommon::setVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    volume_.store(volume);
    volumeMultiply_.store(int32_t(volume * 65536.0f));
}

void ZUVAudioOutputCommon::setOutgoingFormat(const ZUVAudioStreamDescription &format) {
    if (format.formatID != ZUVAudioFormat_LinearPCM) return;
    if (format.formatFlags & ZUVAudioFormatFlag_IsFloat)
        volumeFormat_ = kVolumeFormatFloat32;
    else if (format.bitsPerChannel == 16)
        volumeFormat_ = kVolumeFormatInt16;
}

void ZUVAudioOutputCommon::adjustBuffers(ZUVAudioBufferList *buffers, float volume) const {
    if (!buffers || volume >= 1.0f || volumeFormat_ == kVolumeFormatNotSet) return;
    // A volume below 1/65536 truncates to 0 here and takes the silent path, for float samples too.
    const int32_t multiply = int32_t(volume * 65536.0f);
    if (multiply == 0) {
        MakeBufferSilent(buffers);
        return;
    }
    for (uint32_t b = 0; b < buffers->numberBuffers; ++b) {
        ZUVAudioBufferListEntry &buffer = buffers->buffers[b];
        if (!buffer.data) continue;
        if (volumeFormat_ == kVolumeFormatFloat32) {
            auto *samples = static_cast<float *>(buffer.data);
            for (uint32_t i = 0; i < buffer.dataByteSize / 4; ++i) samples[i] *= volume;
        } else {
            auto *samples = static_cast<int16_t *>(buffer.data);
            // Below full volume the multiplier is at most 65535, so the product fits 32 bits. At
            // volume 0.5 it is 32768: sample 1000 becomes 500, and -1 stays -1 as the shift rounds
            // down.
            for (uint32_t i = 0; i < buffer.dataByteSize / 2; ++i)
                samples[i] = int16_t((multiply * int32_t(samples[i])) >> 16);
        }
    }
}

void ZUVAudioOutputCommon::adjustOutgoingBuffers(ZUVAudioBufferList *buffers) const {
    if (volumeMultiply_.load() == 65536) return;
    adjustBuffers(buffers, volume_.load());
}

void ZUVAudioOutputCommon::MakeBufferSilent(ZUVAudioBufferList *buffers) {
    if (!buffers) return;
    for (uint32_t b = 0; b < buffers->numberBuffers; ++b)
        if (buffers->buffers[b].data) std::memset(buffers->buffers[b].data, 0, buffers->buffers[b].dataByteSize);
}
