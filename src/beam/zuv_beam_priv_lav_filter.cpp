/*
 * Runs pictures through a libav filter graph that scales, converts, deinterlaces or changes the
 * frame rate, as the formats require. One constructor serves decoded libav frames, the other
 * platform sample buffers; both assemble a chain as text, then create the source, the sink and the
 * links between them. Pictures enter through put_sample and are fetched with
 * copy_sample_from_output, which wraps the result without copying the pixels. A null sample ends
 * the input, after which further input is refused while the remaining pictures can still be
 * fetched. The pixel memory is handed over by reference in both directions, and release callbacks
 * give it back.
 */
#include "beam/zuv_beam_priv_lav_filter.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVSampleBuffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <sstream>
#include <stdexcept>

namespace zuv::beam {

using audio_engine::Time;

namespace utils {
// Writes the code's bytes from the highest down: 0x34323076 becomes "420v". A small numeric code
// such as 32 yields three zero bytes and a space.
std::string four_char_code_text(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((code >> shift) & 0xFF);
    return text;
}

void set_open_end(AVFilterInOut *end, const char *name, AVFilterContext *filter) {
    // The name must come from libav's allocator, because freeing the list also frees the name.
    end->name = av_strdup(name);
    end->filter_ctx = filter;
    end->pad_idx = 0;
    end->next = nullptr;
}
// A format without the extension counts as progressive, with one field. The optional flag lets a
// caller tell this default from an explicit count of 1.
int64_t field_count(ZUVFormatDescriptionRef format, bool *present) {
    const Value *extensions = valueOf(ZUVFormatDescriptionGetExtensions(format));
    const Value *count = extensions ? extensions->find(kZUVFormatDescriptionExtension_FieldCount) : nullptr;
    if (present) *present = count != nullptr;
    return count ? count->toInteger() : 1;
}

// An empty result stands for a missing detail as well as for one that is not a string.
std::string field_detail(ZUVFormatDescriptionRef format) {
    const Value *extensions = valueOf(ZUVFormatDescriptionGetExtensions(format));
    const Value *detail = extensions ? extensions->find(kZUVFormatDescriptionExtension_FieldDetail) : nullptr;
    return detail && detail->isString() ? detail->toString() : std::string();
}

// Without a field detail, top field first is assumed; otherwise the temporal top-first value has
// to match exactly.
bool top_field_first(ZUVFormatDescriptionRef format) {
    const std::string detail = field_detail(format);
    return detail.empty() || detail == kZUVFormatDescriptionFieldDetail_TemporalTopFirst;
}
} // namespace utils

SampleFilter::~SampleFilter() = default;

namespace lav {

using utils::field_count;
using utils::field_detail;
using utils::top_field_first;

namespace {

// Six seconds between two reports of the average time.
constexpr auto kReportInterval = std::chrono::nanoseconds(6000000000LL);

// libav returns null for a format it does not know, which must not reach a stream or a string.
const char *pix_fmt_name(int32_t format) {
    const char *name = av_get_pix_fmt_name(AVPixelFormat(format));
    return name ? name : "<unknown>";
}

bool valid(const ZUVMediaTime &time) {
    return Time(time).is_valid();
}

// The libav picture a wrapping pixel buffer keeps referenced.
void release_wrapped_frame(void *context, void *) {
    if (!context) {
        ZUVBEAM_LOG(logging::kError)
            << "Cleanup routines of CVPixelBuffer wrapping AVBufferRef failed, because ref_con is nullptr.";
        return;
    }
    // av_frame_free drops the reference to the pixels and the frame itself. It also clears the
    // pointer it is given, hence the local variable.
    AVFrame *frame = static_cast<AVFrame *>(context);
    av_frame_free(&frame);
}

// The same release for two-plane buffers; its separate log text tells which kind of buffer failed.
void release_wrapped_planar_frame(void *context, void *) {
    if (!context) {
        ZUVBEAM_LOG(logging::kError) << "Cleanup routines of CVPixelBuffer wrapping AVBufferRef failed "
                                        "(planar), because ref_con is nullptr.";
        return;
    }
    AVFrame *frame = static_cast<AVFrame *>(context);
    av_frame_free(&frame);
}

// Ends libav's use of a locked input pixel buffer.
void unlock_input_pixel_buffer(void *opaque, uint8_t *) {
    auto pixelBuffer = static_cast<ZUVPixelBufferRef>(opaque);
    if (!pixelBuffer) {
        ZUVBEAM_LOG(logging::kError) << "Unexpected Null-ptr";
        return;
    }
    if (ZUVPixelBufferUnlockBaseAddress(pixelBuffer, 0) != ZUVPixelBufferSuccess)
        ZUVBEAM_LOG(logging::kError) << "Could not unlock pixel buffer base address.";
    // Drops the reference taken in put_sample. It has to follow the unlock, for which the buffer
    // must still exist.
    ZUVPixelBufferRelease(pixelBuffer);
}

// Logs one text and throws another, so the log can be more detailed than the exception.
[[noreturn]] void fail(const char *record, const char *error) {
    ZUVBEAM_LOG(logging::kError) << record;
    throw std::runtime_error(error);
}

} // namespace

void Filter::GraphDeleter::operator()(AVFilterGraph *graph) const {
    // libav wants the address of the pointer so that it can clear it; the parameter's own copy
    // serves for that.
    avfilter_graph_free(&graph);
}
void Filter::InOutDeleter::operator()(AVFilterInOut *list) const {
    avfilter_inout_free(&list);
}

// Maps a platform pixel format to libav's. An unknown format is logged and returned as
// AV_PIX_FMT_NONE rather than thrown; converter_pieces turns that into an exception while the
// filter is being built.
int32_t Filter::av_pix_fmt_from_cm(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case ZUVPixelFormat_24RGB:
        return AV_PIX_FMT_RGB24;
    case 32: // 32-bit ARGB
        return AV_PIX_FMT_ARGB;
    // Both packed 4:2:2 formats hold the same samples and differ in byte order: this one starts
    // with chroma, 'yuvs' further down with luma.
    case ZUVPixelFormat_2vuy:
        return AV_PIX_FMT_UYVY422;
    case ZUVPixelFormat_420v:
        return AV_PIX_FMT_NV12;
    case ZUVPixelFormat_ABGR:
        return AV_PIX_FMT_ABGR;
    case ZUVPixelFormat_BGRA:
        return AV_PIX_FMT_BGRA;
    case ZUVPixelFormat_yuvs:
        return AV_PIX_FMT_YUYV422;
    default:
        ZUVBEAM_LOG(logging::kError) << "No mapping for '" << utils::four_char_code_text(pixelFormat)
                                     << "' into libAV has been found.";
        return AV_PIX_FMT_NONE;
    }
}

// Returns the scaling and conversion part of the chain, empty when size and format already agree.
// Going from 1440x1080 in another format to 1920x1080 in '2vuy' gives
// "scale=1920:1080,format=uyvy422". The last parameter affects no more than the warning about
// interlaced material.
std::string Filter::converter_pieces(int inputWidth, int inputHeight, int32_t inputPixelFormat,
                                     int outputWidth, int outputHeight, int32_t outputPixelFormat,
                                     bool fromStream) {
    std::string pieces;
    if (inputWidth != outputWidth || inputHeight != outputHeight) {
        ZUVBEAM_LOG(logging::kInfo) << "Inserting lav-scaler to scale from '" << inputWidth << "/"
                                    << inputHeight << "' to '" << outputWidth << "/" << outputHeight << "'";
        if (fromStream) ZUVBEAM_LOG(logging::kWarning) << "Scaling is NOT interlace-aware at the moment.";
        pieces = "scale=" + std::to_string(outputWidth) + ":" + std::to_string(outputHeight);
    }
    // An unmapped format would otherwise reach libav as a missing name, or pass as equal when
    // neither side could be mapped.
    if (inputPixelFormat == AV_PIX_FMT_NONE)
        throw std::invalid_argument("Could not map CM format to LAV format (input).");
    if (outputPixelFormat == AV_PIX_FMT_NONE)
        throw std::invalid_argument("Could not map CM format to LAV format (output).");
    if (inputPixelFormat != outputPixelFormat) {
        ZUVBEAM_LOG(logging::kInfo) << "Inserting lav-convert from pix_fmt '"
                                    << pix_fmt_name(inputPixelFormat) << "' to '"
                                    << pix_fmt_name(outputPixelFormat) << "'";
        if (!pieces.empty()) pieces += ",";
        pieces += std::string("format=") + pix_fmt_name(outputPixelFormat);
    }
    return pieces;
}

// Compares the field structure of both formats and returns the deinterlacer's text, or nothing
// when the picture structure stays as it is. It also records the field settings that put_sample
// later stamps on its frames.
std::string Filter::deinterlacing_piece(ZUVFormatDescriptionRef inputFormat,
                                        ZUVFormatDescriptionRef outputFormat) {
    bool outputHasFieldCount = false;
    const int64_t inputFields = field_count(inputFormat);
    const int64_t outputFields = field_count(outputFormat, &outputHasFieldCount);
    // The refusal needs an output count that is really present; a missing one reads as 1 and so
    // asks for progressive output.
    if (outputHasFieldCount && inputFields == 1 && outputFields != 1)
        fail("Interlacing from progressive formats is not supported yet.", "Unsupported filter request.");
    const bool inputTopFirst = top_field_first(inputFormat), outputTopFirst = top_field_first(outputFormat);
    // Two interlaced formats may be connected only when their field order agrees, since the chain
    // has no step that swaps fields.
    if (inputFields == 2 && outputFields == 2 && inputTopFirst != outputTopFirst)
        fail("Changing field order between interlaced formats is not supported.",
             "Unsupported interlace configuration.");
    input_interlaced_ = inputFields == 2;
    input_top_field_first_ = inputTopFirst;
    output_interlaced_ = outputFields == 2;
    output_top_field_first_ = outputTopFirst;
    // From two fields to one. This also applies when the output format names no field count,
    // because the default is 1.
    if (inputFields == 2 && outputFields == 1) {
        ZUVBEAM_LOG(logging::kInfo) << "Inserting YADIF filter for deinterlacing.";
        const bool bottomFirst =
            field_detail(inputFormat) == kZUVFormatDescriptionFieldDetail_TemporalBottomFirst;
        // The three values are mode, parity and selection: one picture out for each picture in,
        // the given field first, and no exception for frames marked progressive. Bottom-first
        // input gives "yadif=0:1:0".
        return std::string("yadif=0:") + (bottomFirst ? "1" : "0") + ":0";
    }
    return std::string();
}

void Filter::allocate_graph() {
    open_inputs_.reset(avfilter_inout_alloc());
    open_outputs_.reset(avfilter_inout_alloc());
    graph_.reset(avfilter_graph_alloc());
    // One check is enough, because whatever did get allocated is already held by its owner and
    // freed with it.
    if (!open_inputs_ || !open_outputs_ || !graph_) throw std::bad_alloc();
}

// A decoded picture's conversion runs beside the decoder, one picture after
// the other, on the filter's own thread instead of spread over every core.
// Without a size change the scaler takes its bilinear fast path (the
// library's direct 4:2:0 to 4:2:2 packing); a picture that is resized keeps
// the bicubic default, whose quality shows.
void Filter::use_single_thread_scaler(bool resized) {
    // The thread count takes effect for filters added afterwards, so this has to run before
    // create_source.
    graph_->nb_threads = 1;
    if (resized) return;
    // The graph frees this string together with itself, so it must be a libav copy and not a
    // literal.
    graph_->scale_sws_opts = av_strdup("flags=fast_bilinear");
    if (!graph_->scale_sws_opts) throw std::bad_alloc();
}

// Creates the graph's entry. The arguments describe the pictures that will arrive; frames of
// another size or format do not fit them.
void Filter::create_source(const std::string &arguments) {
    const int result = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                                    arguments.c_str(), nullptr, graph_.get());
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Creation of 'buffer' filter for video source failed..",
             "Could not create LAV 'buffer' filter.");
    }
}

// Creates the exit, links entry and exit through the text in chain_, and has libav settle the
// formats along the way. It needs create_source to have run and chain_ to hold at least one
// filter.
void Filter::create_sink_and_configure() {
    int result = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                              nullptr, graph_.get());
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Creation of 'buffersink' filter for video source failed..",
             "Could not create LAV 'buffersink' filter.");
    }
    // The names look swapped but are seen from the chain's side: the source's open output feeds
    // the chain's input "in", and the chain's output "out" feeds the sink's open input.
    utils::set_open_end(open_outputs_.get(), "in", source_);
    utils::set_open_end(open_inputs_.get(), "out", sink_);
    // The parser consumes both lists and hands back what stayed open.
    AVFilterInOut *inputs = open_inputs_.release(), *outputs = open_outputs_.release();
    result = avfilter_graph_parse_ptr(graph_.get(), chain_.c_str(), &inputs, &outputs, nullptr);
    // What comes back is taken into ownership before the result is tested, so a failed parse does
    // not leak the lists.
    open_inputs_.reset(inputs);
    open_outputs_.reset(outputs);
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Creation of filter graph failed.", "Could not create LAV filter graph.");
    }
    // Parsing merely builds the links; this step checks them and negotiates sizes, pixel formats
    // and time bases, so it has to come before the first picture.
    result = avfilter_graph_config(graph_.get(), nullptr);
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Configuration and validation of filter graph failed.",
             "Could not configure/validate filter graph.");
    }
}

// Builds the filter for a decoder's frames. The chain converts first, then applies the caller's
// extra filters, and ends with a frame rate filter that repeats or drops pictures to reach the
// output rate.
Filter::Filter(const AVStream *inputStream, const AVCodecContext *codecContext,
               ZUVMediaTime sourceFrameDuration, ZUVMediaTime outputFrameDuration,
               ZUVFormatDescriptionRef outputFormat, const std::string &extraFilterChain)
    : end_pts_(AV_NOPTS_VALUE), last_report_(std::chrono::steady_clock::now()) {
    Init::initialize();
    if (!inputStream) throw std::invalid_argument("Argument input_stream is nullptr.");
    if (!codecContext) throw std::invalid_argument("Codec context of passed stream is nullptr.");
    if (!valid(outputFrameDuration))
        throw std::invalid_argument("Invalid output video frame duration passed.");
    if (!outputFormat) throw std::invalid_argument("output_format is nullptr.");

    const ZUVVideoDimensions output = ZUVVideoFormatDescriptionGetDimensions(outputFormat);
    output_pixel_format_ = av_pix_fmt_from_cm(ZUVFormatDescriptionGetMediaSubType(outputFormat));
    const std::string converter =
        converter_pieces(codecContext->width, codecContext->height, codecContext->pix_fmt, output.width,
                         output.height, output_pixel_format_, true);
    input_pixel_format_ = codecContext->pix_fmt;

    // The rate is the inverse of the duration: 1001/30000 s per frame becomes
    // "fps=fps=30000/1001". Numerator and denominator are passed as they are, so no rounding
    // creeps in.
    const Time frameDuration(outputFrameDuration);
    chain_ = converter;
    for (const std::string &piece :
         {extraFilterChain, "fps=fps=" + std::to_string(frameDuration.denominator()) + "/" +
                                std::to_string(frameDuration.value())})
        if (!piece.empty()) chain_ += (chain_.empty() ? "" : ", ") + piece;
    ZUVBEAM_LOG(logging::kInfo) << "Will use libAV filter chain '" << chain_
                                << "' on input video frames before providing to client.";

    allocate_graph();
    // Any change of width or height counts as a resize and keeps the better scaler.
    use_single_thread_scaler(codecContext->width != output.width || codecContext->height != output.height);
    if (codecContext->codec_type != AVMEDIA_TYPE_VIDEO) {
        ZUVBEAM_LOG(logging::kError) << "Input stream is not a video stream.";
        throw std::invalid_argument("Input stream it not a video stream.");
    }
    const AVRational timeBase = inputStream->time_base;
    if (timeBase.num <= 0 || timeBase.den <= 0) {
        ZUVBEAM_LOG(logging::kError) << "Input time base is not valid.";
        throw std::invalid_argument("Invalid time base.");
    }
    const char *formatName = av_get_pix_fmt_name(codecContext->pix_fmt);
    if (!formatName) {
        ZUVBEAM_LOG(logging::kError) << "Could not get short name of LAV pix_fmt '" << codecContext->pix_fmt
                                     << "'.";
        throw std::runtime_error("Could not get LAV pix_fmt name.");
    }
    AVRational aspect = codecContext->sample_aspect_ratio;
    // The codec's own aspect ratio is preferred, then that of the container; a numerator of 0
    // means unknown.
    if (aspect.num == 0) aspect = inputStream->sample_aspect_ratio;
    if (aspect.num == 0) {
        ZUVBEAM_LOG(logging::kWarning) << "Could not determine sample aspect ratio, defaulting to 1:1.";
        aspect = AVRational{1, 1};
    }
    const Time source(sourceFrameDuration);
    std::ostringstream arguments;
    arguments << "width=" << codecContext->width << ":height=" << codecContext->height
              << ":pix_fmt=" << formatName << ":time_base=" << timeBase.num << "/" << timeBase.den
              << ":frame_rate=" << source.denominator() << "/" << source.value() << ":sar=" << aspect.num
              << "/" << aspect.den;
    create_source(arguments.str());
    create_sink_and_configure();

    // Length of one source frame in input ticks, used for frames without a duration of their own.
    // A duration of 1001/30000 s in a 1/90000 time base gives 3003.
    frame_ticks_ = av_rescale_q(source.value(), AVRational{1, source.denominator()}, timeBase);
    input_time_base_ = Time(timeBase.num, timeBase.den).to_cmtime();
    output_frame_duration_ = outputFrameDuration;
    output_format_ = cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>(outputFormat);
}

// Builds the filter for platform sample buffers, taking everything from the two format
// descriptions. Unlike the constructor for decoded frames it adds no frame rate step, and it can
// deinterlace.
Filter::Filter(ZUVFormatDescriptionRef inputFormat, ZUVMediaTime inputTimeBase,
               ZUVMediaTime outputFrameDuration, ZUVFormatDescriptionRef outputFormat,
               const std::string &extraFilterChain)
    : end_pts_(AV_NOPTS_VALUE), last_report_(std::chrono::steady_clock::now()) {
    Init::initialize();
    if (!inputFormat) throw std::invalid_argument("input_format is nullptr.");
    if (!outputFormat) throw std::invalid_argument("output_format is nullptr.");

    const std::string deinterlacer = deinterlacing_piece(inputFormat, outputFormat);
    const ZUVVideoDimensions input = ZUVVideoFormatDescriptionGetDimensions(inputFormat);
    const ZUVVideoDimensions output = ZUVVideoFormatDescriptionGetDimensions(outputFormat);
    input_pixel_format_ = av_pix_fmt_from_cm(ZUVFormatDescriptionGetMediaSubType(inputFormat));
    output_pixel_format_ = av_pix_fmt_from_cm(ZUVFormatDescriptionGetMediaSubType(outputFormat));
    const std::string converter = converter_pieces(input.width, input.height, input_pixel_format_,
                                                   output.width, output.height, output_pixel_format_, false);
    // Deinterlacing has to see the original lines. Scaling first would mix neighbouring lines,
    // which belong to different fields, and the two moments could no longer be separated.
    for (const std::string &piece : {deinterlacer, extraFilterChain, converter})
        if (!piece.empty()) chain_ += (chain_.empty() ? "" : ",") + piece;
    // The deinterlacer looks at neighbouring pictures, so its output trails the input; two frames
    // are reported as the latency.
    if (!deinterlacer.empty()) latency_ = 2;
    ZUVBEAM_LOG(logging::kInfo)
        << "Will use libAV filter chain (inserted in-between 'buffer' and 'buffersink'): '" << chain_ << "'";
    // Nothing to do: the graph passes pictures through unchanged.
    if (chain_.empty()) chain_ = "null";

    allocate_graph();
    if (ZUVFormatDescriptionGetMediaType(inputFormat) != ZUVMediaType_Video) {
        ZUVBEAM_LOG(logging::kError) << "Input format description does not describe a video stream.";
        throw std::invalid_argument("Invalid input format description");
    }
    const Time timeBase(inputTimeBase);
    // A time base of zero or below would make every stamp computed from it meaningless.
    if (!timeBase.is_valid() || timeBase.value() <= 0) {
        ZUVBEAM_LOG(logging::kError) << "Input time base is not valid.";
        throw std::invalid_argument("Invalid time base.");
    }
    ZUVBEAM_LOG(logging::kWarning) << "Assuming pixel aspect ratio of 1.";
    const Time frameDuration(outputFrameDuration);
    std::ostringstream arguments;
    arguments << "width=" << input.width << ":height=" << input.height
              << ":pix_fmt=" << pix_fmt_name(input_pixel_format_) << ":time_base=" << timeBase.value() << "/"
              << timeBase.denominator() << ":frame_rate=" << frameDuration.denominator() << "/"
              << frameDuration.value() << ":sar=1/1";
    create_source(arguments.str());
    create_sink_and_configure();

    input_time_base_ = inputTimeBase;
    // Frame length in input ticks: 1/25 s in a 1/600 time base gives 24. The test keeps a zero
    // duration out of the division; such a duration is rejected a few lines further down.
    if (frameDuration.value() > 0)
        frame_ticks_ = av_rescale_q(frameDuration.value(), AVRational{1, frameDuration.denominator()},
                                    AVRational{int(timeBase.value()), timeBase.denominator()});
    input_format_ = cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>(inputFormat);
    output_format_ = cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>(outputFormat);
    if (!valid(outputFrameDuration) || frameDuration.value() <= 0) {
        ZUVBEAM_LOG(logging::kError) << "Input expected output video frame duration is not valid.";
        throw std::invalid_argument("Invalid expected output video frame duration.");
    }
    output_frame_duration_ = outputFrameDuration;
    ZUVBEAM_LOG(logging::kInfo) << "Configuration of lav-filter is complete";
}

Filter::~Filter() = default;

// Remembers where the latest picture ends, for the closing stamp. A picture at 9000 without a
// duration and with 3003 ticks per frame ends at 12003. One without a stamp leaves the earlier
// value standing.
void Filter::note_end_of(const AVFrame *frame) {
    if (frame->pts == AV_NOPTS_VALUE) return;
    end_pts_ = frame->pts + (frame->pkt_duration > 0 ? frame->pkt_duration : frame_ticks_);
}

// Closes the input at the end of the last picture, not at its start, so that a frame rate filter
// can give that picture its full time. If no stamp was ever seen, a null frame signals the end
// without a time.
void Filter::signal_end_of_stream() {
    const int result = end_pts_ != AV_NOPTS_VALUE ? av_buffersrc_close(source_, end_pts_, 0)
                                                  : av_buffersrc_add_frame_flags(source_, nullptr, 0);
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Adding sample to LAV filter chain failed", "Adding sample to LAV filter chain failed");
    }
    // Set after libav has accepted the end, so a failed attempt does not block further input.
    eof_signaled_ = true;
    ZUVBEAM_LOG(logging::kInfo) << "Filter was signaled EOF.";
}

// Feeds a decoded frame; null ends the stream. The caller keeps its own frame, because the source
// is told to take a reference of its own, and that is also why the const can be cast away.
void Filter::put_sample(const AVFrame *frame) {
    if (eof_signaled_)
        fail("Can't insert sample to filter chain, because EOF has already been signaled.",
             "Attempt to add samples to filter that has already encountered EOF.");
    if (!frame) return signal_end_of_stream();
    const int result =
        av_buffersrc_add_frame_flags(source_, const_cast<AVFrame *>(frame), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) {
        ZUVBEAM_LOG(logging::kError) << "Writing av_Frame to buffer source failed: '"
                                     << utils::lav_error_text(result) << "'.";
        throw std::runtime_error("Writing av_frame to LAV filter chain failed");
    }
    // The end is noted once the source has taken the frame, so a rejected one does not move the
    // closing stamp.
    note_end_of(frame);
}

// Feeds a platform sample without copying its pixels: a libav frame is laid over the locked pixel
// buffer, and the buffer stays locked and retained until libav drops its last reference. Null ends
// the stream.
void Filter::put_sample(ZUVSampleBufferRef sample) {
    if (eof_signaled_)
        fail("Can't insert sample to filter chain, because EOF has already been signaled.",
             "Attempt to add samples to filter that has already encountered EOF.");
    if (!sample) return signal_end_of_stream();
    const Time pts(ZUVSampleBufferGetPresentationTimeStamp(sample));
    if (!pts.is_valid()) fail("Input sample buffer has an invalid PTS.", "Invalid input PTS");
    ZUVPixelBufferRef pixelBuffer = ZUVSampleBufferGetImageBuffer(sample);
    if (!pixelBuffer)
        fail("Input sample buffer does not contain an image buffer.", "No image in sample buffer.");
    // The base addresses read below are valid only while the lock is held. It is released by
    // unlock_input_pixel_buffer on the success and failure paths alike.
    if (ZUVPixelBufferLockBaseAddress(pixelBuffer, 0) != ZUVPixelBufferSuccess)
        fail("Could not lock input pixel buffer base address.",
             "Locking input pixel buffer base address failed.");
    // From here the lock and one reference belong to the libav buffer made below.
    ZUVPixelBufferRetain(pixelBuffer);
    AVFrame *frame = av_frame_alloc();
    AVBufferRef *wrapper = nullptr;
    try {
        if (!frame) throw std::bad_alloc();
        const size_t planes =
            ZUVPixelBufferIsPlanar(pixelBuffer) ? ZUVPixelBufferGetPlaneCount(pixelBuffer) : 1;
        if (planes > 4) fail("Maximum number of planes exceeded.", "Max number of planes exceeded.");
        // A packed buffer counts as one plane and is described by the buffer's overall address and
        // row length.
        for (size_t i = 0; i < planes; ++i) {
            const bool planar = ZUVPixelBufferIsPlanar(pixelBuffer);
            frame->data[i] =
                static_cast<uint8_t *>(planar ? ZUVPixelBufferGetBaseAddressOfPlane(pixelBuffer, i)
                                              : ZUVPixelBufferGetBaseAddress(pixelBuffer));
            frame->linesize[i] = int(planar ? ZUVPixelBufferGetBytesPerRowOfPlane(pixelBuffer, i)
                                            : ZUVPixelBufferGetBytesPerRow(pixelBuffer));
        }
        const int32_t format = av_pix_fmt_from_cm(ZUVPixelBufferGetPixelFormatType(pixelBuffer));
        // The source was created for one format. Laying the planes of another over it would make
        // the filters read with the wrong layout, so the change is refused.
        if (format != input_pixel_format_) {
            ZUVBEAM_LOG(logging::kError)
                << "Input pix format is different from previously configured input format: "
                   "input="
                << pix_fmt_name(format) << " vs configured=" << pix_fmt_name(input_pixel_format_);
            throw std::runtime_error("Unexpected input pix_fmt.");
        }
        // One libav buffer stands for the whole pixel buffer, whatever the number of planes.
        // Marking it read-only makes a filter that wants to write work on a copy, so the caller's
        // picture stays untouched.
        wrapper = av_buffer_create(frame->data[0], ZUVPixelBufferGetDataSize(pixelBuffer),
                                   unlock_input_pixel_buffer, pixelBuffer, AV_BUFFER_FLAG_READONLY);
        if (!wrapper) fail("Filter buffer is nullptr.", "Filter buffer is nullptr");
    } catch (...) {
        av_frame_free(&frame);
        // No wrapper exists on this path, so nobody else would undo the lock and the reference.
        unlock_input_pixel_buffer(pixelBuffer, nullptr);
        throw;
    }
    // From here on, freeing the frame also drops the wrapper, whose callback unlocks the pixel
    // buffer. Later failures therefore need no unlocking by hand.
    frame->buf[0] = wrapper;
    frame->format = input_pixel_format_;
    frame->width = ZUVPixelBufferGetWidth(pixelBuffer);
    frame->height = ZUVPixelBufferGetHeight(pixelBuffer);
    // The field flags travel with the picture; when it is not deinterlaced,
    // copy_sample_from_output reads them again for its attachments.
    frame->interlaced_frame = input_interlaced_;
    frame->top_field_first = input_interlaced_ && input_top_field_first_;
    frame->sample_aspect_ratio = AVRational{1, 1};
    try {
        // Converts the sample's time into ticks of the time base the source was configured with.
        // The call may throw, and the handler then frees the frame and with it the lock.
        frame->pts = utils::get_timestamp_for_timebase(pts, Time(input_time_base_));
    } catch (...) {
        av_frame_free(&frame);
        throw;
    }
    frame->pkt_pos = -1;
    // This must precede the next call, which takes over the frame's contents and leaves it reset.
    // No packet duration was set above, so the end is the stamp plus frame_ticks_.
    note_end_of(frame);
    const int result = av_buffersrc_add_frame_flags(source_, frame, 0);
    // After success this frees an empty shell; after a failure it also drops the wrapper and so
    // unlocks the pixel buffer.
    av_frame_free(&frame);
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Adding sample to LAV filter chain failed", "Adding sample to LAV filter chain failed");
    }
}

// Fetches the next finished picture and wraps it as a sample buffer with its field, aspect and
// timing information. Null means that no picture is ready or that the stream has ended; the log
// alone tells the two apart. The frame rate filter can turn one input into several pictures or
// none, so fetching is not tied one to one to put_sample.
cpp_utils::CFSharedPtr<ZUVSampleBufferRef> Filter::copy_sample_from_output() {
    AVFrame *picture = av_frame_alloc();
    if (!picture) throw std::bad_alloc();
    const int result = av_buffersink_get_frame(sink_, picture);
    if (result < 0) {
        av_frame_free(&picture);
        if (result == AVERROR_EOF) {
            ZUVBEAM_LOG(logging::kInfo) << "Libav filter-chain reached reached end-of-stream";
            return nullptr;
        }
        // The graph needs more input first, which is no error.
        if (result == AVERROR(EAGAIN)) return nullptr;
        utils::log_lav_error(result, logging::kError);
        fail("Fetching frame from buffersink failed", "Fetching frame from buffersink failed.");
    }
    // From here the pixel buffer made below owns the picture; until then this guard does.
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> owned(picture,
                                                        [](AVFrame *frame) { av_frame_free(&frame); });
    if (!picture->data[0])
        fail("Output buffer is nulltr, even though libavfilter did not results in any errors",
             "Output buffer of libav filter is unexpectedly nullptr.");
    if (picture->linesize[0] == 0)
        fail("Line byte size of output buffer is null", "Invalid line size of output buffer.");
    // The clock starts after the picture has been fetched, so the reported average covers the
    // wrapping and describing, not the fetch.
    tic();

    const uint32_t code = ZUVFormatDescriptionGetMediaSubType(output_format_.get());
    const ZUVVideoDimensions dimensions = ZUVVideoFormatDescriptionGetDimensions(output_format_.get());
    size_t planes = 0;
    // Packed formats fill one plane and '420v' two. Three-plane pictures also end up in the second
    // branch below and are refused there.
    while (planes < 4 && picture->data[planes])
        ++planes;
    ZUVPixelBufferRef pixelBuffer = nullptr;
    ZUVPixelBufferResult created = ZUVPixelBufferInvalidArgument;
    if (planes == 1) {
        // The row length comes from libav, which may pad its rows, and not from the width.
        created = ZUVPixelBufferCreateWithBytes(dimensions.width, dimensions.height, code, picture->data[0],
                                                size_t(picture->linesize[0]), release_wrapped_frame, picture,
                                                &pixelBuffer);
    } else {
        if (code != ZUVPixelFormat_420v || planes != 2)
            fail("Unsupported pixel format, only kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange is "
                 "supported atm.",
                 "Unsupported pixel format.");
        void *const bases[2] = {picture->data[0], picture->data[1]};
        // Chroma is halved in both directions and rounded up, so odd sizes keep their last column
        // and row: a width of 1919 gives 960 pairs.
        const int32_t widths[2] = {dimensions.width, (dimensions.width + 1) / 2};
        const int32_t heights[2] = {dimensions.height, (dimensions.height + 1) / 2};
        const size_t rows[2] = {size_t(picture->linesize[0]), size_t(picture->linesize[1])};
        created = ZUVPixelBufferCreateWithPlanarBytes(dimensions.width, dimensions.height, code, 2, bases,
                                                      widths, heights, rows, release_wrapped_planar_frame,
                                                      picture, &pixelBuffer);
    }
    if (created != ZUVPixelBufferSuccess)
        fail("Could not create CVPixelBuffer wrapping AVBufferRef", "Couldnot create CVPixelBuffer.");
    // The pixel buffer exists now and its callback will free the picture, so the guard lets go;
    // keeping both would free it twice. Before the success check this line would leak the picture
    // on failure. The picture stays readable below as long as the pixel buffer lives.
    owned.release();
    auto pixels = cpp_utils::make_cfshared_and_release(pixelBuffer);

    // Sets one attachment and gives up the local reference to its value. The attachments are put
    // on before the format description is made from the buffer.
    auto attach = [&](const char *key, Value value) {
        ZUVValueRef ref = createValueRef(std::move(value));
        ZUVPixelBufferSetAttachment(pixelBuffer, key, ref);
        ZUVValueRelease(ref);
    };
    // Two fields with their order for interlaced pictures, a plain count of 1 for progressive
    // ones, for which an order has no meaning.
    if (picture->interlaced_frame) {
        attach(kZUVImageBufferFieldCountKey, Value(int32_t(2)));
        attach(kZUVImageBufferFieldDetailKey,
               Value(std::string(picture->top_field_first ? kZUVImageBufferFieldDetailTemporalTopFirst
                                                          : kZUVImageBufferFieldDetailTemporalBottomFirst)));
    } else {
        attach(kZUVImageBufferFieldCountKey, Value(int32_t(1)));
    }
    AVRational aspect = picture->sample_aspect_ratio;
    // An unknown aspect ratio is reported as square pixels, so a consumer never gets a zero
    // spacing.
    if (aspect.num == 0 || aspect.den == 0) aspect = AVRational{1, 1};
    Value::Dictionary ratio;
    ratio[kZUVImageBufferPixelAspectRatioHorizontalSpacingKey] = int32_t(aspect.num);
    ratio[kZUVImageBufferPixelAspectRatioVerticalSpacingKey] = int32_t(aspect.den);
    attach(kZUVImageBufferPixelAspectRatioKey, Value(std::move(ratio)));

    // The buffer was described with the expected size, not the one delivered; a mismatch must not
    // leave this method as a valid sample. The same goes for the height.
    if (picture->width != dimensions.width) {
        ZUVBEAM_LOG(logging::kError) << "Output buffer width != expected width (" << picture->width << " vs. "
                                     << dimensions.width;
        throw std::runtime_error("Encountered unexpected output width.");
    }
    if (picture->height != dimensions.height) {
        ZUVBEAM_LOG(logging::kError) << "Output buffer height != expected height (" << picture->height
                                     << " vs. " << dimensions.height;
        throw std::runtime_error("Encountered unexpected output height.");
    }
    if (sink_->nb_inputs != 1)
        fail("Number of output pads/links expected to be one.", "Unexpected number of output pads/links.");
    const AVRational timeBase = av_buffersink_get_time_base(sink_);
    const AVRational rate = av_buffersink_get_frame_rate(sink_);
    // The duration is the inverse of the sink's rate, or invalid if the rate is unknown. The stamp
    // is ticks times time base: tick 90 at 1001/30000 becomes 90090/30000, which is 3.003 s. The
    // last field is left invalid.
    ZUVSampleTimingInfo timing{rate.num > 0 ? Time(rate.den, rate.num).to_cmtime() : kZUVMediaTimeInvalid,
                               Time(picture->pts * timeBase.num, timeBase.den).to_cmtime(),
                               kZUVMediaTimeInvalid};

    ZUVFormatDescriptionRef description = nullptr;
    if (ZUVVideoFormatDescriptionCreateForImageBuffer(pixelBuffer, &description) !=
        ZUVFormatDescriptionSuccess)
        fail("Failed to create format description for pixel buffer.",
             "Failed to create format description for pixel buffer.");
    // Owned from here, so the description is released whether or not the sample can be created.
    auto format = cpp_utils::make_cfshared_and_release(description);
    ZUVSampleBufferRef sample = nullptr;
    if (ZUVSampleBufferCreateForImageBuffer(pixelBuffer, description, &timing, &sample) !=
        ZUVSampleBufferSuccess)
        fail("Could not create sample buffer from AV-filter wrapper output buffer.",
             "Failed to create sample buffer from libav filter output.");
    toc();
    return cpp_utils::make_cfshared_and_release(sample);
}

// Starts the clock for one picture. There is one start time, so a call overwrites that of a
// picture which failed before reaching toc.
void Filter::tic() {
    frame_start_ = std::chrono::steady_clock::now();
}

// Adds the time since tic and, once more than six seconds have passed since the last report, logs
// the average per picture. The check happens only when a picture is finished, so an idle filter
// reports nothing.
void Filter::toc() {
    const auto now = std::chrono::steady_clock::now();
    accumulated_ += now - frame_start_;
    ++timed_frames_;
    if (now - last_report_ >= kReportInterval + std::chrono::nanoseconds(1)) {
        if (logging::Core::get().verbosity_level() > 0)
            ZUVBEAM_LOG(logging::kInfo)
                << "Libav Filter avg. time per frame: "
                << double(accumulated_.count() / 1000000) / double(timed_frames_) << " ms";
        // The sums restart even when the verbosity suppresses the log line, so a later report
        // covers its own interval and not the whole run.
        accumulated_ = std::chrono::nanoseconds(0);
        timed_frames_ = 0;
        last_report_ = now;
    }
}

} // namespace lav
} // namespace zuv::beam
