// The output stream's video filter: converts every picture to two-plane 4:2:0
// ('420v') and, from interlaced to progressive, deinterlaces it with a
// motion-adaptive blend of three fields. The vector kit's routines are our
// own plain C++ here (IntelIppInit names them when it logs).
#pragma once

#include "beam/CFTypes.h"
#include "beam/zuv_beam_priv_lav_filter.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>

namespace zuv::beam {

namespace ipp {
// A plane aligned to 32 bytes; freed with plane_free.
uint8_t *plane_malloc(size_t bytes);
void plane_free(void *plane);
struct PlaneDeleter {
    void operator()(uint8_t *plane) const { plane_free(plane); }
};
using Plane = std::unique_ptr<uint8_t, PlaneDeleter>;
} // namespace ipp

class IntelIppInit {
  public:
    // Once per process, from any thread: logs the routines and the CPU features.
    static void initialize();
    // The logged text of the feature bits (0 MMX ... 15 AVX2).
    static std::string feature_report(uint32_t features);
};

class IppNV12Frame {
  public:
    IppNV12Frame(int32_t width, int32_t height);
    virtual ~IppNV12Frame();
    IppNV12Frame(IppNV12Frame &&other) noexcept;
    IppNV12Frame &operator=(IppNV12Frame &&other) noexcept;
    IppNV12Frame(const IppNV12Frame &) = delete;
    IppNV12Frame &operator=(const IppNV12Frame &) = delete;

    int32_t width = 0, height = 0;
    ipp::Plane luma;
    int32_t luma_step = 0;
    ipp::Plane chroma; // Cb, Cr pairs, width/2 x height/2
    int32_t chroma_step = 0;
    ZUVMediaTime presentation_time = ZUVMediaTime{};
    ZUVMediaTime duration = ZUVMediaTime{};
    cpp_utils::CFSharedPtr<ZUVValueRef> caption_data;
};

class IntelIppFilter : public SampleFilter {
  public:
    enum class DeinterlaceMode : int32_t { blend_three_fields = 0 };

    IntelIppFilter(ZUVFormatDescriptionRef inputFormat, ZUVFormatDescriptionRef outputFormat,
                   DeinterlaceMode mode = DeinterlaceMode::blend_three_fields);
    ~IntelIppFilter() override;
    IntelIppFilter(const IntelIppFilter &) = delete;
    IntelIppFilter &operator=(const IntelIppFilter &) = delete;

    int64_t latency_num_frames() const override { return int64_t(latency_frames_); }
    void put_sample(ZUVSampleBufferRef sample) override;
    void put_sample(const AVFrame *frame) override;
    cpp_utils::CFSharedPtr<ZUVSampleBufferRef> copy_sample_from_output() override;
    bool eof_has_been_signaled() const override { return end_of_stream_; }

    ZUVFormatDescriptionRef input_format() const { return input_format_.get(); }
    ZUVFormatDescriptionRef output_format() const { return output_format_.get(); }

    void tic();
    void toc();

  private:
    void configure_deinterlacer();
    void configure_scaling();
    void convert_input(ZUVPixelBufferRef pixels);
    // Blends the second oldest processed frame with its neighbours; the very
    // first frame, which has none before it, is its own previous frame.
    void perform_deinterlacer_blend_mode();
    void append_nv12_to_output();
    cpp_utils::CFSharedPtr<ZUVPixelBufferRef> new_output_buffer() const;
    void push_output(ZUVPixelBufferRef pixels, const IppNV12Frame &frame);

    ipp::Plane swap_buffer_;
    uint64_t latency_frames_ = 0;
    cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> input_format_;
    cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> output_format_;
    bool input_interlaced_ = false, input_top_field_first_ = true;
    bool output_interlaced_ = false, output_top_field_first_ = true;
    bool end_of_stream_ = false;
    bool deinterlacing_ = false;
    bool first_frame_blended_ = false;
    bool alignment_warning_shown_ = false;
    DeinterlaceMode mode_;
    int32_t top_field_first_ = 1;
    int32_t top_field_ = 0;
    std::deque<IppNV12Frame> pool_;
    std::deque<IppNV12Frame> processed_; // newest at the front
    std::deque<cpp_utils::CFSharedPtr<ZUVSampleBufferRef>> output_; // newest at the front
    int32_t width_ = 0, height_ = 0;
    uint32_t input_pixel_format_ = 0;
    ipp::Plane intermediate_[3];
    int32_t intermediate_step_[3] = {0, 0, 0};
    int32_t blend_thresholds_[2] = {5, 9};
    double blend_constants_[2] = {0.3, 0.7};
    std::chrono::nanoseconds total_time_{0};
    uint64_t frame_count_ = 0;
    std::chrono::steady_clock::time_point last_report_;
    std::chrono::steady_clock::time_point frame_start_;
};

std::ostream &operator<<(std::ostream &out, IntelIppFilter::DeinterlaceMode mode);

} // namespace zuv::beam
