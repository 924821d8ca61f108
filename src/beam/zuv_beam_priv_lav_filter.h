// Video filter chains: decoded pictures in, pictures of exactly the wanted
// pixel format, size and frame rate out, as sample buffers whose pixel buffers
// wrap FFmpeg's output pictures without copying them.
#pragma once

#include "beam/CFTypes.h"
#include "beam/Time.h"
#include "beam/zuv_beam_priv_packet.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFilterInOut;
struct AVFrame;
struct AVStream;
}

namespace zuv::beam {

namespace utils {
// A pixel-format or codec code as its four characters, most significant byte first.
std::string four_char_code_text(uint32_t code);
// Names one open end of a filter graph for the chain parser: pad 0 of the filter.
void set_open_end(AVFilterInOut *end, const char *name, AVFilterContext *filter);
// A video format's field count (1 when it declares none) and field detail ("" when none).
int64_t field_count(ZUVFormatDescriptionRef format, bool *present = nullptr);
std::string field_detail(ZUVFormatDescriptionRef format);
// No field detail, or temporal top first.
bool top_field_first(ZUVFormatDescriptionRef format);
} // namespace utils

class SampleFilter {
  public:
    virtual ~SampleFilter();
    // Frames by which the output lags the input.
    virtual int64_t latency_num_frames() const = 0;
    // A picture of the sample-buffer form; null signals the end of the stream.
    virtual void put_sample(ZUVSampleBufferRef sample) = 0;
    // A decoded frame, which the caller keeps; null signals the end of the stream.
    virtual void put_sample(const AVFrame *frame) = 0;
    // The next finished picture (owned by the caller), or null when none is ready.
    virtual cpp_utils::CFSharedPtr<ZUVSampleBufferRef> copy_sample_from_output() = 0;
    virtual bool eof_has_been_signaled() const = 0;
};

namespace lav {

class Filter : public SampleFilter {
  public:
    // From a decoded stream: the decoder's stream and codec context; converts
    // size and pixel format and resamples to the output frame duration.
    Filter(const AVStream *inputStream, const AVCodecContext *codecContext, ZUVMediaTime sourceFrameDuration,
           ZUVMediaTime outputFrameDuration, ZUVFormatDescriptionRef outputFormat,
           const std::string &extraFilterChain);
    // From pictures in sample buffers: may deinterlace, then converts size and pixel format.
    Filter(ZUVFormatDescriptionRef inputFormat, ZUVMediaTime inputTimeBase, ZUVMediaTime outputFrameDuration,
           ZUVFormatDescriptionRef outputFormat, const std::string &extraFilterChain);
    ~Filter() override;
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    int64_t latency_num_frames() const override { return latency_; }
    void put_sample(ZUVSampleBufferRef sample) override;
    void put_sample(const AVFrame *frame) override;
    cpp_utils::CFSharedPtr<ZUVSampleBufferRef> copy_sample_from_output() override;
    bool eof_has_been_signaled() const override { return eof_signaled_; }

    ZUVFormatDescriptionRef output_format() const { return output_format_.get(); }
    const std::string &filter_chain() const { return chain_; }

    void tic();
    void toc();

    // The FFmpeg pixel format of a pixel-format code, or -1 (AV_PIX_FMT_NONE).
    static int32_t av_pix_fmt_from_cm(uint32_t pixelFormat);

  private:
    struct GraphDeleter {
        void operator()(AVFilterGraph *graph) const;
    };
    struct InOutDeleter {
        void operator()(AVFilterInOut *list) const;
    };

    std::string converter_pieces(int inputWidth, int inputHeight, int32_t inputPixelFormat, int outputWidth,
                                 int outputHeight, int32_t outputPixelFormat, bool fromStream);
    std::string deinterlacing_piece(ZUVFormatDescriptionRef inputFormat,
                                    ZUVFormatDescriptionRef outputFormat);
    void allocate_graph();
    void use_single_thread_scaler(bool resized);
    void create_source(const std::string &arguments);
    void create_sink_and_configure();
    void signal_end_of_stream();
    void note_end_of(const AVFrame *frame);

    std::unique_ptr<AVFilterGraph, GraphDeleter> graph_;
    AVFilterContext *source_ = nullptr;
    AVFilterContext *sink_ = nullptr;
    std::unique_ptr<AVFilterInOut, InOutDeleter> open_inputs_;
    std::unique_ptr<AVFilterInOut, InOutDeleter> open_outputs_;
    int64_t latency_ = 0;
    cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> input_format_;
    int32_t input_pixel_format_ = -1;
    bool input_interlaced_ = false;
    bool input_top_field_first_ = false;
    ZUVMediaTime input_time_base_ = kZUVMediaTimeInvalid;
    ZUVMediaTime output_frame_duration_ = kZUVMediaTimeInvalid;
    cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> output_format_;
    int32_t output_pixel_format_ = -1;
    bool output_interlaced_ = false;
    bool output_top_field_first_ = false;
    bool eof_signaled_ = false;
    // Where the pictures given so far end, in input ticks; the end of the
    // stream is signalled there so that the last picture is not dropped.
    int64_t end_pts_;
    int64_t frame_ticks_ = 0; // one input frame, in input ticks
    std::string chain_;

    uint64_t timed_frames_ = 0;
    std::chrono::steady_clock::time_point last_report_;
    std::chrono::steady_clock::time_point frame_start_;
    std::chrono::nanoseconds accumulated_{0};
};

} // namespace lav
} // namespace zuv::beam
