// ZUVEmvarAudioConverter: turns one block of captured PCM from the card's
// sample format into another (the AJA device: 24-bit samples held high in
// 32-bit words into packed 16-bit samples). The converter owns its output
// memory, room for 2002 sample frames (one frame period at 23.976 frames a
// second), and hands the caller a view of it that the next call overwrites.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/movie/ZUVAudioConverterRef.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char *kZUVAudioConverterErrorDomain = "ZUVAudioConverterErrorDomain";

// An error of the converter: the domain and the audio converter's status.
struct ZUVAudioConverterError {
    std::string domain;
    long code = 0;
};

class ZUV_EXPORT ZUVEmvarAudioConverter {
  public:
    using Ptr = std::shared_ptr<ZUVEmvarAudioConverter>;

    // Sample frames one conversion takes at most.
    static constexpr uint64_t kMaximumSampleCount = 2002;

    // Null, with "Can't create Audio Converter! <status>" logged at Error
    // level, when the formats cannot be converted.
    static Ptr initWithInputASBD(const ZUVAudioStreamDescription &inputASBD,
                                 const ZUVAudioStreamDescription &outputASBD);
    ~ZUVEmvarAudioConverter();
    ZUVEmvarAudioConverter(const ZUVEmvarAudioConverter &) = delete;
    ZUVEmvarAudioConverter &operator=(const ZUVEmvarAudioConverter &) = delete;

    const ZUVAudioStreamDescription &inputASBD() const { return inputASBD_; }
    const ZUVAudioStreamDescription &outputASBD() const { return outputASBD_; }
    // Channels of each output buffer: 1 for one buffer per channel, or the
    // output's channels per frame for one interleaved buffer. Set before converting.
    uint8_t numberOfChannels() const { return numberOfChannels_; }
    void setNumberOfChannels(uint8_t count) { numberOfChannels_ = count; }

    // Converts sampleCount sample frames of the input list (one buffer). On
    // success *outputBufferList points at the converter's own list (the same
    // list every time), holding the converted samples. On failure
    // (a conversion error, more than kMaximumSampleCount frames, a channel
    // count other than the two above) the converter writes nothing and leaves
    // its list as it was, logs at Debug level and fills *error with the
    // domain and the status; false.
    bool convertInputBufferList(const ZUVAudioBufferList &inputBufferList, ZUVAudioBufferList **outputBufferList,
                                uint64_t sampleCount, ZUVAudioConverterError *error);

  private:
    ZUVEmvarAudioConverter() = default;

    ZUVAudioConverterRef audioConverter_ = nullptr;
    ZUVAudioStreamDescription inputASBD_{}, outputASBD_{};
    zuv::media::AudioBufferListPtr outputBufferList_;
    std::vector<uint8_t> audioBuffer_;
    uint8_t numberOfChannels_ = 0;
};
