// The stream's video encoder: one compression session of the platform.
// encode queues the frame; the session's thread calls back with the
// compressed frame, which becomes a packet in the queue (with the frame's
// caption SEI unit in front when the frame carried caption data).
#pragma once

#include "beam/CFTypes.h"
#include "beam/Time.h"
#include "platform/media/movie/ZUVCompressionSession.h"
#include "beam/zuv_beam_priv_encoder.h"
#include "beam/zuv_beam_priv_packet.h"

#include <atomic>

namespace zuv::beam {

// Run-time lookup of the compression interface's optional names.
class VTFwdCompatHelper {
  public:
    static VTFwdCompatHelper &get();
    VTFwdCompatHelper(const VTFwdCompatHelper &) = delete;
    VTFwdCompatHelper &operator=(const VTFwdCompatHelper &) = delete;

    bool have_forward_compatible_api() const;
    const char *kVTCompressionPropertyKey_RealTime() const { return text(real_time_); }
    const char *kVTVideoEncoderSetting_EnableHardwareAcceleratedVideoEncoder() const { return text(enable_hw_); }
    const char *kVTVideoEncoderSetting_RequireHardwareAcceleratedVideoEncoder() const { return text(require_hw_); }
    const char *kVTCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder() const { return text(using_hw_); }
    int32_t VTCompressionSessionPrepareToEncodeFrames(ZUVCompressionSessionRef session) const;

    // Looks the names up again; hidden names stand for a platform without them (tests).
    void look_up(bool hideNames = false);

  private:
    VTFwdCompatHelper() { look_up(); }
    static const char *text(const void *symbol) { return symbol ? *static_cast<const char *const *>(symbol) : nullptr; }

    std::atomic<const void *> real_time_{nullptr};
    std::atomic<const void *> enable_hw_{nullptr};
    std::atomic<const void *> require_hw_{nullptr};
    std::atomic<const void *> using_hw_{nullptr};
    std::atomic<int32_t (*)(ZUVCompressionSessionRef)> prepare_{nullptr};
};

class AppleH264Encoder : public Encoder {
  public:
    AppleH264Encoder(int32_t width, int32_t height, const audio_engine::Time &frameDuration,
                     uint64_t packetQueueSize, const Value *codecProperties);
    ~AppleH264Encoder() override;

    void initialize_encoder(CodecContextHolder holder) override;
    audio_engine::Time packet_duration() const override { return packet_duration_; }
    // No delay: a packet keeps its picture's presentation time (only its
    // decode time is a frame earlier), so the sound needs no offset.
    void encode(ZUVSampleBufferRef sampleBuffer) override;
    void flush() override;
    uint32_t preferred_input_format() const override { return ZUVPixelFormat_420v; }
    ZUVFormatDescriptionRef preferred_input_format_description() const { return preferred_format_.get(); }
    bool uses_hardware_encoder() const override;

  private:
    static void vt_compression_callback(void *encoder, void *captionReference, int32_t status, uint32_t infoFlags,
                                        ZUVSampleBufferRef sampleBuffer);
    void handle_compressed_frame(ZUVValueRef caption, int32_t status, uint32_t infoFlags,
                                 ZUVSampleBufferRef sampleBuffer);

    int32_t width_;
    int32_t height_;
    audio_engine::Time packet_duration_;
    ZUVCompressionSessionRef session_ = nullptr;
    CodecContextHolder holder_;
    std::atomic<bool> extradata_written_{false};
    std::pair<int32_t, int32_t> sample_aspect_ratio_{1, 1}; // the pixels' spacings, as the stream signals them
    cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> preferred_format_;
};

} // namespace zuv::beam
