// The stream's audio encoder: libav's AAC encoder at the experimental
// compliance level, fed in frames of 1024 planar float samples cut by the
// float cache from sample buffers of any size.
#pragma once

#include "beam/Time.h"
#include "platform/media/ZUVAudioFormat.h"
#include "beam/zuv_beam_priv_abl_float_cache.h"
#include "beam/zuv_beam_priv_encoder.h"

#include <memory>
#include <vector>

namespace zuv::beam::lav {

class AACExperimentalEncoder : public Encoder {
  public:
    AACExperimentalEncoder(const ZUVAudioStreamDescription *inputFormat, double outputSampleRate,
                           uint64_t outputChannels, int bitRate, uint64_t packetQueueSize, uint64_t maxInputFrames,
                           const audio_engine::Time &timestampOffset);
    ~AACExperimentalEncoder() override;

    const AVCodec *av_codec() const override { return codec_; }
    void initialize_encoder(CodecContextHolder holder) override;
    audio_engine::Time packet_duration() const override { return packet_duration_; }
    void encode(ZUVSampleBufferRef sampleBuffer) override;
    void flush() override;

    static constexpr int32_t kFrameSize = 1024;

  private:
    // The buffer's samples as planar floats, channel after channel.
    void convert_to_planar_float(ZUVSampleBufferRef sampleBuffer, int64_t frames, std::vector<float> &out) const;
    void encode_chunk(int64_t chunkTime);
    void receive_packets();

    double sample_rate_;
    uint64_t channels_;
    int bit_rate_;
    int32_t frame_size_ = kFrameSize;
    audio_engine::Time packet_duration_;
    const AVCodec *codec_ = nullptr;
    CodecContextHolder holder_;
    ZUVAudioStreamDescription input_format_{};
    uint64_t max_input_frames_;
    std::unique_ptr<ABLFloatCache> float_cache_;
    std::vector<float> frame_buffer_;
    std::vector<float> converted_;
    audio_engine::Time timestamp_offset_;
    int64_t timestamp_offset_samples_ = 0;
};

} // namespace zuv::beam::lav
