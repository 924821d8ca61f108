// ZUVAudioMapping: which input channel feeds each of 64 output channels, one
// table for outputs that have an input of their own and one for the others;
// -1 is silence.
#pragma once

#include "model/ZUVProjectAttribute.h"

#include <cstdint>
#include <memory>

class ZUV_EXPORT ZUVAudioMapping {
  public:
    using Ptr = std::shared_ptr<ZUVAudioMapping>;
    static constexpr int32_t kChannels = 64;

    // Output i from input i, silence where there is none.
    static Ptr defaultAudioMapping();
    // As the default, and a single input also feeds outputs 0 and 1.
    static Ptr monoToStereoMapping();
    // 2k numbers: entry i below k takes value i where an input i exists and
    // value k + i otherwise; later entries are the default's. Numbers past the
    // first 64 of each half are not used; a timecode counts as silence.
    static Ptr mappingWithValues(const ZUVProjectArray &values);

    // Ignored for an index outside 0-63.
    void setChannel(int32_t index, int32_t available, int32_t notAvailable);
    // The input for the output, or -1: outputs past 63 and inputs that do not exist are silent.
    int32_t inputChannelForOutput(int32_t output, int32_t availableChannels) const;
    // 128 numbers: the 64 entries for available inputs, then the 64 others (what mappingWithValues reads).
    ZUVProjectArray values() const;

  private:
    int32_t channelAvailable[kChannels];
    int32_t channelNotAvailable[kChannels];
};
