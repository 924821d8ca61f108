/*
 * Turns uncompressed RGB or 4:2:2 pictures into two-plane 4:2:0 sample buffers of the same size,
 * de-interlacing when the input has two fields and the output one. Construction checks both
 * formats and allocates the working planes and a small frame pool. Each picture given to
 * put_sample is converted to three planes, repacked into a pooled frame and queued in processed_.
 * Once enough frames are queued, one is blended or copied into a new sample in output_, and frame
 * storage returns to the pool when no later blend needs it. Callers collect results with
 * copy_sample_from_output.
 */
#include "beam/zuv_beam_priv_ipp_filter.h"

#include "beam/Logging.h"
#include "beam/QJOutputStream.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVSampleBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zuv::beam {

namespace ipp {

// Memory from here must be released with plane_free. A request below 32 bytes, zero included,
// still gets 32, so the result is never null; failure throws std::bad_alloc.
uint8_t *plane_malloc(size_t bytes) {
    void *plane = nullptr;
    if (posix_memalign(&plane, 32, std::max<size_t>(bytes, 32)) != 0) throw std::bad_alloc();
    return static_cast<uint8_t *>(plane);
}

void plane_free(void *plane) {
    std::free(plane);
}

namespace {

constexpr const char *kLibraryName = "ZUVBeam planar routines";
constexpr const char *kLibraryVersion = "1.0";

// Rounds a row length up to a multiple of 32 so that each row of an aligned plane starts aligned:
// 720 becomes 736, while 1920 stays 1920.
int32_t aligned_step(int32_t bytes) {
    return (bytes + 31) / 32 * 32;
}

bool aligned(const void *address) {
    return reinterpret_cast<uintptr_t>(address) % 32 == 0;
}

// Video-range BT.601 from 8-bit R'G'B'.
uint8_t luma_of(int r, int g, int b) {
    // The weights add up to 220, so white gives (56100 + 128) >> 8 = 219 and luma 235, and black
    // gives 16. The 128 inside the shift rounds to nearest.
    return uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
}
uint8_t cb_of(int r, int g, int b) {
    // The weights cancel for r = g = b, so any grey gives exactly 128. The sum may be negative and
    // relies on an arithmetic shift: pure yellow gives -28432 >> 8 = -112 and so 16, pure blue
    // 240.
    return uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
}
uint8_t cr_of(int r, int g, int b) {
    return uint8_t(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
}

// Packed RGB of any byte order (offsets of red, green, blue within a pixel) to planar 4:2:0.
void rgb_to_planar_420(const uint8_t *source, size_t sourceStep, int bytesPerPixel, int red, int green,
                       int blue, int32_t width, int32_t height, uint8_t *const planes[3], const int32_t steps[3]) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = source + size_t(y) * sourceStep;
        uint8_t *luma = planes[0] + size_t(y) * steps[0];
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *pixel = row + x * bytesPerPixel;
            luma[x] = luma_of(pixel[red], pixel[green], pixel[blue]);
        }
    }
    for (int32_t y = 0; y < height / 2; ++y) {
        const uint8_t *rows[2] = {source + size_t(2 * y) * sourceStep, source + size_t(2 * y + 1) * sourceStep};
        for (int32_t x = 0; x < width / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (const uint8_t *row : rows)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t *pixel = row + (2 * x + dx) * bytesPerPixel;
                    r += pixel[red], g += pixel[green], b += pixel[blue];
                }
            // Adding 2 before dividing rounds the mean of four: a sum of 1020 gives 255, a sum of
            // 6 gives 2. Averaging the RGB values first means one chroma conversion per block.
            r = (r + 2) / 4, g = (g + 2) / 4, b = (b + 2) / 4;
            planes[1][size_t(y) * steps[1] + x] = cb_of(r, g, b);
            planes[2][size_t(y) * steps[2] + x] = cr_of(r, g, b);
        }
    }
}

// '2vuy' (Cb Y0 Cr Y1) to planar 4:2:0. Interlaced pictures take each chroma
// row from two lines of one field, so the fields keep their own colour.
void cbycr422_to_planar_420(const uint8_t *source, size_t sourceStep, int32_t width, int32_t height,
                            bool interlaced, uint8_t *const planes[3], const int32_t steps[3]) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = source + size_t(y) * sourceStep;
        uint8_t *luma = planes[0] + size_t(y) * steps[0];
        for (int32_t x = 0; x < width; ++x)
            luma[x] = row[2 * x + 1];
    }
    for (int32_t y = 0; y < height / 2; ++y) {
        int32_t first = 2 * y, second = 2 * y + 1;
        if (interlaced) {
            const int32_t field = y & 1;
            first = 4 * (y >> 1) + field;
            second = first + 2 < height ? first + 2 : first;
        }
        const uint8_t *a = source + size_t(first) * sourceStep;
        const uint8_t *b = source + size_t(second) * sourceStep;
        for (int32_t x = 0; x < width / 2; ++x) {
            // Each four-byte group holds Cb at 0 and Cr at 2 for two pixels, so chroma is already
            // halved across and only the two lines need averaging, rounded up at one half.
            planes[1][size_t(y) * steps[1] + x] = uint8_t((a[4 * x] + b[4 * x] + 1) / 2);
            planes[2][size_t(y) * steps[2] + x] = uint8_t((a[4 * x + 2] + b[4 * x + 2] + 1) / 2);
        }
    }
}

// Planar 4:2:0 to two planes (luma; Cb Cr pairs).
void planar_to_two_plane(uint8_t *const planes[3], const int32_t steps[3], int32_t width, int32_t height,
                         IppNV12Frame &frame) {
    // Copied row by row because the two steps are independent; only the picture's width is written
    // and the padding after it keeps whatever it held.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(frame.luma.get() + size_t(y) * frame.luma_step, planes[0] + size_t(y) * steps[0], size_t(width));
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t *pairs = frame.chroma.get() + size_t(y) * frame.chroma_step;
        for (int32_t x = 0; x < width / 2; ++x) {
            pairs[2 * x] = planes[1][size_t(y) * steps[1] + x];
            pairs[2 * x + 1] = planes[2][size_t(y) * steps[2] + x];
        }
    }
}

// Motion-adaptive three-field blend over a plane of bytes (one or two channels:
// each byte is blended with the bytes at the same place). The lines of the
// first field are kept; each line of the other field is woven from the current
// frame where the previous and next frames agree within the low threshold,
// interpolated from the lines around it where they differ by the high
// threshold or more, and mixed between. Static lines keep the share
// constants[1] of the woven line and constants[0] of the interpolated one.
void blend_three_fields(const uint8_t *previous, const uint8_t *current, const uint8_t *next, int32_t step,
                        uint8_t *destination, size_t destinationStep, int32_t widthBytes, int32_t height,
                        bool topFieldFirst, const int32_t thresholds[2], const double constants[2]) {
    // Parity of the lines copied unchanged: even lines when the top field comes first, odd lines
    // otherwise.
    const int32_t kept = topFieldFirst ? 0 : 1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = current + size_t(y) * step;
        uint8_t *out = destination + size_t(y) * destinationStep;
        if ((y & 1) == kept) {
            std::memcpy(out, row, size_t(widthBytes));
            continue;
        }
        const uint8_t *above = current + size_t(y > 0 ? y - 1 : y + 1) * step;
        const uint8_t *below = current + size_t(y + 1 < height ? y + 1 : y - 1) * step;
        const uint8_t *before = previous + size_t(y) * step;
        const uint8_t *after = next + size_t(y) * step;
        for (int32_t x = 0; x < widthBytes; ++x) {
            // Motion is judged between the frames on either side, at the same line and so in the
            // same field. The current line is not compared, since its own field was taken at a
            // different moment from its neighbours.
            const int motion = std::abs(int(before[x]) - int(after[x]));
            const double interpolated = (above[x] + below[x]) / 2.0;
            double share = 1.0; // of the interpolated line
            // The share rises linearly from constants[0] to 1 between the thresholds. With
            // thresholds 10 and 30 and constants[0] = 0.2, a motion of 20 gives 0.2 + 0.8 * 10 /
            // 20 = 0.6. Equal thresholds never reach the division, because a motion above the
            // first is then not below the second.
            if (motion <= thresholds[0])
                share = constants[0];
            else if (motion < thresholds[1])
                share = constants[0] + (1.0 - constants[0]) * double(motion - thresholds[0]) /
                                           double(thresholds[1] - thresholds[0]);
            const double value = share * interpolated + (1.0 - share) * row[x];
            // The cast truncates, so adding 0.5 first rounds to nearest, and the clamp keeps the
            // result within a byte.
            out[x] = uint8_t(std::clamp(value + 0.5, 0.0, 255.0));
        }
    }
}

// Logs the detailed text and throws the second one as std::runtime_error. Being noreturn, it lets
// callers go on as if the failed condition could not hold.
[[noreturn]] void fail(const std::string &logged, const char *thrown) {
    ZUVBEAM_LOG(logging::kError) << logged;
    throw std::runtime_error(thrown);
}

} // namespace
} // namespace ipp

void IntelIppInit::initialize() {
    // Runs once per process however many filters are built, and concurrent first callers wait for
    // it to finish. The feature bits go only to the log; no conversion or blend in this file
    // chooses its path by them.
    static std::once_flag once;
    std::call_once(once, [] {
        ZUVBEAM_LOG(logging::kInfo) << "Initialized Intel IPP '" << ipp::kLibraryName << "', Version '"
                                    << ipp::kLibraryVersion << "'";
        uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d)) {
            // Entry i sets feature bit i, in the order of the labels in feature_report. The table
            // copies c and d here, before the later queries overwrite them. Entry 12 is a
            // placeholder, as that bit comes from the extended leaf below.
            const std::pair<unsigned, int> bits[] = {
                {d, 23}, {d, 25}, {d, 26}, {c, 0},  {c, 9},  {c, 22}, {c, 19}, {c, 20},
                {c, 28}, {c, 27}, {c, 25}, {c, 1},  {0, 0},  {c, 30}, {c, 29}};
            for (size_t i = 0; i < std::size(bits); ++i)
                if (i != 12 && (bits[i].first >> bits[i].second) & 1) features |= 1u << i;
        }
        if (__get_cpuid(0x80000001, &a, &b, &c, &d) && (c >> 5) & 1) features |= 1u << 12; // ABM
        // Leaf 7 may be read only when the processor reports it as available; otherwise the
        // registers returned would not describe these features.
        if (__get_cpuid_max(0, nullptr) >= 7) {
            __cpuid_count(7, 0, a, b, c, d);
            if ((b >> 5) & 1) features |= 1u << 15;
        }
#endif
        ZUVBEAM_LOG(logging::kInfo) << feature_report(features);
    });
}

std::string IntelIppInit::feature_report(uint32_t features) {
    // The position of a label is its bit number, so this list and the bits set in initialize()
    // must change together.
    static const char *const labels[16] = {
        "MMX : \t",   "SSE : \t",     "SSE2 : \t",  "SSE3 : \t", "SSSE3 : \t",       "MOVBE : \t",
        "SSE41 : \t", "SSE42 : \t",   "AVX : \t",   "ENABLEDBYOS : \t", "AES : \t", "CLMUL : \t",
        "ABR : \t",   "RDRRAND : \t", "F16C : \t",  "AVX2 : \t"};
    std::ostringstream text;
    text << "IPP enabled CPU features: \n";
    for (int bit = 0; bit < 16; ++bit)
        text << labels[bit] << ((features >> bit) & 1) << "\n";
    return text.str();
}

// Chroma has half the rows but the same step as luma: width / 2 pairs of two bytes fill width
// bytes again.
IppNV12Frame::IppNV12Frame(int32_t width, int32_t height)
    : width(width), height(height), luma(ipp::plane_malloc(size_t(ipp::aligned_step(width)) * height)),
      luma_step(ipp::aligned_step(width)),
      chroma(ipp::plane_malloc(size_t(ipp::aligned_step(width)) * (height / 2))),
      chroma_step(ipp::aligned_step(width)) {}

IppNV12Frame::~IppNV12Frame() = default;

IppNV12Frame::IppNV12Frame(IppNV12Frame &&other) noexcept {
    *this = std::move(other);
}

// Hands over the planes without copying pixels, which makes moving frames between pool_ and
// processed_ cheap. The source is left with zero sizes and steps, empty times and no caption;
// self-assignment changes nothing.
IppNV12Frame &IppNV12Frame::operator=(IppNV12Frame &&other) noexcept {
    if (this == &other) return *this;
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    luma = std::move(other.luma);
    luma_step = std::exchange(other.luma_step, 0);
    chroma = std::move(other.chroma);
    chroma_step = std::exchange(other.chroma_step, 0);
    presentation_time = std::exchange(other.presentation_time, ZUVMediaTime{});
    duration = std::exchange(other.duration, ZUVMediaTime{});
    caption_data = std::move(other.caption_data);
    other.caption_data = nullptr;
    return *this;
}

std::ostream &operator<<(std::ostream &out, IntelIppFilter::DeinterlaceMode mode) {
    return out << (mode == IntelIppFilter::DeinterlaceMode::blend_three_fields ? "blend_three_fields"
                                                                                : "<unknown>");
}

// The order matters: null checks come before the formats are queried, and width_ and height_ must
// be set and even before configure_deinterlacer sizes the planes from them. Any refusal is thrown
// as an exception, so a constructed filter has passed every check here.
IntelIppFilter::IntelIppFilter(ZUVFormatDescriptionRef inputFormat, ZUVFormatDescriptionRef outputFormat,
                               DeinterlaceMode mode)
    : mode_(mode), last_report_(std::chrono::steady_clock::now()) {
    if (!inputFormat) throw std::invalid_argument("input_format is nullptr.");
    if (!outputFormat) throw std::invalid_argument("output_format is nullptr.");
    input_format_ = cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>(inputFormat);
    output_format_ = cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>(outputFormat);
    input_pixel_format_ = ZUVFormatDescriptionGetMediaSubType(inputFormat);
    switch (input_pixel_format_) {
    case ZUVPixelFormat_24RGB:
    case ZUVPixelFormat_32ARGB:
    case ZUVPixelFormat_2vuy:
    case ZUVPixelFormat_BGRA:
        break;
    default:
        ZUVBEAM_LOG(logging::kError) << "Unsupported input pixel format '"
                                     << utils::four_char_code_text(input_pixel_format_) << "'.";
        throw std::invalid_argument("Invalid input format");
    }
    const uint32_t outputCode = ZUVFormatDescriptionGetMediaSubType(outputFormat);
    if (outputCode != ZUVPixelFormat_420v) {
        ZUVBEAM_LOG(logging::kError) << "Unsupported output pixel format '"
                                     << utils::four_char_code_text(outputCode) << "', ony supporting '"
                                     << "420v" << "'";
        throw std::invalid_argument("Invalid output format");
    }
    const ZUVVideoDimensions size = ZUVVideoFormatDescriptionGetDimensions(inputFormat);
    width_ = size.width;
    height_ = size.height;
    // Both chroma planes are half the picture in each direction, so an odd width or height would
    // leave pixels without a chroma sample.
    if (width_ % 2 != 0) {
        ZUVBEAM_LOG(logging::kError) << "Invalid input width, not divisable by two.";
        throw std::invalid_argument("Invalid width.");
    }
    if (height_ % 2 != 0) throw std::invalid_argument("Invalid height.");
    IntelIppInit::initialize();
    configure_deinterlacer();
    configure_scaling();
}

IntelIppFilter::~IntelIppFilter() = default;

void IntelIppFilter::configure_deinterlacer() {
    const int64_t inputFields = utils::field_count(input_format_.get());
    const int64_t outputFields = utils::field_count(output_format_.get());
    // Progressive output from two fields is the one change of scan allowed. Equal field counts
    // pass through without blending, but two interlaced formats must also agree on field order,
    // since nothing here swaps fields.
    if (inputFields == 1 && outputFields != 1) {
        ZUVBEAM_LOG(logging::kError) << "Interlacing from progressive formats is not supported yet.";
        throw std::runtime_error("Unsupported filter request.");
    }
    const bool inputTop = utils::top_field_first(input_format_.get());
    const bool outputTop = utils::top_field_first(output_format_.get());
    if (inputFields == 2 && outputFields == 2 && inputTop != outputTop) {
        ZUVBEAM_LOG(logging::kError) << "Changing field order between interlaced formats is not supported.";
        throw std::runtime_error("Unsupported interlace configuration.");
    }
    const int32_t widths[3] = {width_, width_ / 2, width_ / 2};
    const int32_t heights[3] = {height_, height_ / 2, height_ / 2};
    // Scratch planes shared by all pictures and overwritten by each convert_input. For a width of
    // 720 the steps are 736 for luma and 384 for each chroma plane.
    for (int plane = 0; plane < 3; ++plane) {
        intermediate_step_[plane] = ipp::aligned_step(widths[plane]);
        intermediate_[plane].reset(ipp::plane_malloc(size_t(intermediate_step_[plane]) * heights[plane]));
    }
    // Four frames suffice for a blend that holds three: the previous, the current and the next.
    // put_sample throws when the pool is empty rather than allocating more.
    for (int i = 0; i < 4; ++i)
        pool_.emplace_back(width_, height_);
    if (inputFields == 2 && outputFields == 1) {
        ZUVBEAM_LOG(logging::kInfo) << "Configuring Intel IPP for de-interlacing, using method '" << mode_
                                    << "'";
        if (mode_ != DeinterlaceMode::blend_three_fields) {
            ZUVBEAM_LOG(logging::kError) << "Invalid de-interlace mode";
            throw std::runtime_error("Invalid de-interlace mode.");
        }
        // The blend needs three queued frames once it is running; put_sample and
        // perform_deinterlacer_blend_mode both wait on this count.
        latency_frames_ += 3;
        // Any field detail other than temporal bottom first counts as top field first.
        top_field_first_ =
            utils::field_detail(input_format_.get()) == kZUVFormatDescriptionFieldDetail_TemporalBottomFirst ? 0
                                                                                                             : 1;
        deinterlacing_ = true;
    }
    input_interlaced_ = inputFields == 2;
    input_top_field_first_ = inputTop;
    output_interlaced_ = outputFields == 2;
    output_top_field_first_ = outputTop;
}

// Sets up nothing; it only insists that both formats have the same dimensions, because the later
// steps size their output from the input's width_ and height_.
void IntelIppFilter::configure_scaling() {
    const ZUVVideoDimensions output = ZUVVideoFormatDescriptionGetDimensions(output_format_.get());
    if (output.width != width_ || output.height != height_) {
        ZUVBEAM_LOG(logging::kError)
            << "Input resolution != output resolution, Intel IPP filter does not support scaling yet.";
        throw std::runtime_error("Scaling is not supported by Intel IPP filter implementation yet.");
    }
}

// A null sample marks the end of the stream, and any call after it throws, a second null included.
// One call adds at most one picture to output_. No lock is taken around the queues, so calls that
// feed and drain a filter must not overlap.
void IntelIppFilter::put_sample(ZUVSampleBufferRef sample) {
    tic();
    if (end_of_stream_) {
        ZUVBEAM_LOG(logging::kError) << "Can't accept new sample when EOF has already been reached.";
        throw std::runtime_error("Attempt to put sample while EOF reached.");
    }
    if (!sample) {
        end_of_stream_ = true;
    } else {
        ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(sample);
        if (!pixels)
            ipp::fail("The CVImageBuffer contained in the video sample buffer does is not a CVPixelBuffer.",
                      "Unexpected container for CVImageBuffer base class.");
        // The buffer itself is checked, not just the format given at construction, because
        // convert_input reads width_ by height_ pixels in the layout of input_pixel_format_ and
        // would misread or overrun any other buffer.
        if (ZUVPixelBufferGetWidth(pixels) != width_ || ZUVPixelBufferGetHeight(pixels) != height_)
            ipp::fail("Dimensions mismatch during deinterlacing.", "Dimensions mismatch during deinterlacing.");
        const uint32_t code = ZUVPixelBufferGetPixelFormatType(pixels);
        if (code != input_pixel_format_)
            ipp::fail("Codec mismatch during deinterlacing ('" + utils::four_char_code_text(code) + "' vs. '" +
                          utils::four_char_code_text(input_pixel_format_) + "'.",
                      "Codec mismatch during deinterlacing.");
        const ZUVMediaTime presentation = ZUVSampleBufferGetPresentationTimeStamp(sample);
        const ZUVMediaTime duration = ZUVSampleBufferGetDuration(sample);
        convert_input(pixels);

        // A frame leaves the pool only after the checks and the conversion have succeeded, so a
        // rejected sample does not use one up.
        if (pool_.empty()) ipp::fail("NV12 pool is out of frames.", "NV12 pool out of frames.");
        IppNV12Frame frame = std::move(pool_.back());
        pool_.pop_back();
        frame.presentation_time = presentation;
        frame.duration = duration;
        ZUVValueRef caption = ZUVSampleBufferGetAttachment(sample, kQJCMSampleBufferAttachmentKey_CEA708CCData);
        // Null is assigned on purpose when there is no caption: the frame is reused, and an old
        // caption would otherwise go out with this picture.
        frame.caption_data = caption ? cpp_utils::CFSharedPtr<ZUVValueRef>(caption) : nullptr;
        uint8_t *const planes[3] = {intermediate_[0].get(), intermediate_[1].get(), intermediate_[2].get()};
        ipp::planar_to_two_plane(planes, intermediate_step_, width_, height_, frame);
        // The newest frame is at the front and the oldest at the back, an order the blend's
        // indexing relies on.
        processed_.push_front(std::move(frame));
    }
    if (deinterlacing_) {
        // The first frame goes out once the one after it has come.
        const size_t needed = first_frame_blended_ ? latency_frames_ : 2;
        // With latency_frames_ at 3, the first sample yields nothing, the second brings out
        // picture 1, the third picture 2 and so on, one picture behind the input.
        if (!end_of_stream_ && processed_.size() >= needed) {
            if (mode_ != DeinterlaceMode::blend_three_fields) throw std::runtime_error("Invalid blend mode");
            perform_deinterlacer_blend_mode();
        }
    } else if (processed_.size() >= latency_frames_ && !processed_.empty() && !end_of_stream_) {
        append_nv12_to_output();
    }
    toc();
}

void IntelIppFilter::convert_input(ZUVPixelBufferRef pixels) {
    // The lock must outlive every read through base, so it lasts for the whole method.
    zuv::media::PixelBufferLock lock(pixels, ZUVPixelBufferLock_ReadOnly);
    const uint8_t *base = lock.bytes();
    if (!base) ipp::fail("Could not convert input format to intermediate format.", "Failed to execute IPP format conversion.");
    // Alignment affects only speed here, so an unaligned buffer is converted all the same and the
    // warning appears once per filter.
    if (!ipp::aligned(base) && !alignment_warning_shown_) {
        ZUVBEAM_LOG(logging::kWarning) << "Performance warning: memory is NOT aligned to 32 byte.";
        alignment_warning_shown_ = true;
    }
    const size_t step = ZUVPixelBufferGetBytesPerRow(pixels);
    uint8_t *const planes[3] = {intermediate_[0].get(), intermediate_[1].get(), intermediate_[2].get()};
    // The RGB conversion averages adjacent lines, which would mix the colours of two fields, so
    // interlaced input is accepted only as 2vuy. The constructor does not test this pair; it fails
    // at the first sample.
    if (input_interlaced_ && input_pixel_format_ != ZUVPixelFormat_2vuy)
        ipp::fail("Invalid internal pixel format / interlace combination.", "Invalid pixel format combination.");
    switch (input_pixel_format_) {
    case ZUVPixelFormat_24RGB:
        ipp::rgb_to_planar_420(base, step, 3, 0, 1, 2, width_, height_, planes, intermediate_step_);
        break;
    case ZUVPixelFormat_32ARGB: {
        // The swap below covers whole rows, padding included, in four-byte words, so the row
        // length must be a multiple of four.
        if (step % 4 != 0) ipp::fail("Byte per row is not aligned to 4-byte boundary.", "Unexpected byte alignment.");
        const size_t bytes = step * size_t(height_);
        if (!swap_buffer_) swap_buffer_.reset(ipp::plane_malloc(bytes));
        // A, R, G, B reversed in each 32-bit word reads B, G, R, A.
        for (size_t i = 0; i < bytes; i += 4)
            for (size_t k = 0; k < 4; ++k)
                swap_buffer_.get()[i + k] = base[i + 3 - k];
        // After the swap the bytes lie as in BGRA, hence the same offsets: red 2, green 1, blue 0.
        ipp::rgb_to_planar_420(swap_buffer_.get(), step, 4, 2, 1, 0, width_, height_, planes, intermediate_step_);
        break;
    }
    case ZUVPixelFormat_BGRA:
        ipp::rgb_to_planar_420(base, step, 4, 2, 1, 0, width_, height_, planes, intermediate_step_);
        break;
    // Only 2vuy gets here, since the constructor refuses any format outside the four.
    default:
        ipp::cbycr422_to_planar_420(base, step, width_, height_, input_interlaced_, planes, intermediate_step_);
    }
}

// Each picture gets a new buffer, so one still held by a consumer is not overwritten by later
// output.
cpp_utils::CFSharedPtr<ZUVPixelBufferRef> IntelIppFilter::new_output_buffer() const {
    ZUVPixelBufferRef pixels = nullptr;
    if (ZUVPixelBufferCreate(width_, height_, ZUVPixelFormat_420v, &pixels) != ZUVPixelBufferSuccess)
        ipp::fail("Could not allocate a CV pixel buffer.", "Failed CV pixel buffer allocation.");
    return cpp_utils::make_cfshared_and_release(pixels);
}

void IntelIppFilter::perform_deinterlacer_blend_mode() {
    const bool first = !first_frame_blended_;
    // The first blend needs the first frame and its successor; later ones need a frame on each
    // side.
    if (first ? processed_.size() < 2 : processed_.size() < 3 || processed_.size() < latency_frames_)
        ipp::fail("Input FIFO it not full enough for de-interlacing.", "Input FIFO is not full enough.");
    const size_t oldest = processed_.size() - 1;
    const IppNV12Frame &previous = processed_[oldest];
    // For the first picture, previous and current are both the oldest frame, so motion is measured
    // between frames 1 and 2. With three queued, later calls use index 2 as previous, 1 as current
    // and 0 as next.
    const IppNV12Frame &current = processed_[first ? oldest : oldest - 1];
    const IppNV12Frame &next = processed_[first ? oldest - 1 : oldest - 2];
    auto pixels = new_output_buffer();
    {
        // The inner scope ends the lock before push_output wraps the buffer in a sample.
        zuv::media::PixelBufferLock lock(pixels.get());
        if (!lock.locked()) ipp::fail("Could not allocate a CV pixel buffer.", "Failed CV pixel buffer allocation.");
        for (size_t plane = 0; plane < 2; ++plane)
            if (!ipp::aligned(ZUVPixelBufferGetBaseAddressOfPlane(pixels.get(), plane)))
                ZUVBEAM_LOG(logging::kWarning)
                    << "Memory is NOT aligned to 32 bytes. This results in less performance during processing.";
        ipp::blend_three_fields(previous.luma.get(), current.luma.get(), next.luma.get(), current.luma_step,
                                static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(pixels.get(), 0)),
                                ZUVPixelBufferGetBytesPerRowOfPlane(pixels.get(), 0), current.width,
                                current.height, top_field_first_ == 1, blend_thresholds_, blend_constants_);
        // The width is in bytes and equals that of luma, as each Cb Cr pair spans two pixels. The
        // same field order applies because chroma rows alternate between fields.
        ipp::blend_three_fields(previous.chroma.get(), current.chroma.get(), next.chroma.get(),
                                current.chroma_step,
                                static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(pixels.get(), 1)),
                                ZUVPixelBufferGetBytesPerRowOfPlane(pixels.get(), 1), current.width,
                                current.height / 2, top_field_first_ == 1, blend_thresholds_, blend_constants_);
    }
    push_output(pixels.get(), current);
    // The first frame stays: it is the previous frame of the second.
    if (first) {
        first_frame_blended_ = true;
        return;
    }
    // Only the oldest frame is finished with; the one just shown becomes the previous frame of the
    // next call. This must follow push_output, which still reads the current frame.
    pool_.push_back(std::move(processed_.back()));
    processed_.pop_back();
}

void IntelIppFilter::append_nv12_to_output() {
    // Takes the oldest frame, so pictures leave in the order they came. The reference stays in use
    // until push_output returns, so the frame goes back to the pool last.
    IppNV12Frame &frame = processed_.back();
    auto pixels = new_output_buffer();
    {
        zuv::media::PixelBufferLock lock(pixels.get());
        if (!lock.locked()) ipp::fail("Could not allocate a CV pixel buffer.", "Failed CV pixel buffer allocation.");
        const uint8_t *sources[2] = {frame.luma.get(), frame.chroma.get()};
        const int32_t steps[2] = {frame.luma_step, frame.chroma_step};
        const int32_t rows[2] = {frame.height, frame.height / 2};
        for (size_t plane = 0; plane < 2; ++plane) {
            auto *destination = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(pixels.get(), plane));
            if (!ipp::aligned(destination))
                ZUVBEAM_LOG(logging::kWarning)
                    << "Memory is NOT aligned to 32 bytes. This results in less performance during processing.";
            const size_t destinationStep = ZUVPixelBufferGetBytesPerRowOfPlane(pixels.get(), plane);
            // Rows are copied singly because the pixel buffer chooses its own step. Both planes
            // hold width bytes per row.
            for (int32_t y = 0; y < rows[plane]; ++y)
                std::memcpy(destination + y * destinationStep, sources[plane] + size_t(y) * steps[plane],
                            size_t(frame.width));
        }
    }
    push_output(pixels.get(), frame);
    pool_.push_back(std::move(processed_.back()));
    processed_.pop_back();
}

// Carries the source frame's times and caption over to the new sample, so the output keeps the
// timing of the input picture.
void IntelIppFilter::push_output(ZUVPixelBufferRef pixels, const IppNV12Frame &frame) {
    ZUVFormatDescriptionRef description = nullptr;
    if (ZUVVideoFormatDescriptionCreateForImageBuffer(pixels, &description) != ZUVFormatDescriptionSuccess)
        ipp::fail("Failed to create format description for pixel buffer.",
                  "Failed to create format description for pixel buffer.");
    auto format = cpp_utils::make_cfshared_and_release(description);
    ZUVSampleTimingInfo timing{frame.duration, frame.presentation_time, kZUVMediaTimeInvalid};
    ZUVSampleBufferRef sample = nullptr;
    if (ZUVSampleBufferCreateForImageBuffer(pixels, description, &timing, &sample) != ZUVSampleBufferSuccess)
        ipp::fail("Could not create create sample buffer for de-interlaced frame.", "Could not create sample buffer.");
    // Ownership is taken before the caption is attached, so every way out of the method releases
    // the sample.
    auto owned = cpp_utils::make_cfshared_and_release(sample);
    if (frame.caption_data)
        ZUVSampleBufferSetAttachment(sample, kQJCMSampleBufferAttachmentKey_CEA708CCData, frame.caption_data.get());
    output_.push_front(std::move(owned));
}

void IntelIppFilter::put_sample(const AVFrame *) {
    throw std::runtime_error("AVFrame-based input is not implemented in IPP filter yet.");
}

cpp_utils::CFSharedPtr<ZUVSampleBufferRef> IntelIppFilter::copy_sample_from_output() {
    // Null means that no picture is ready yet, not that the stream has ended. Samples enter at the
    // front and leave at the back, first in, first out.
    if (output_.empty()) return nullptr;
    auto sample = std::move(output_.back());
    output_.pop_back();
    return sample;
}

void IntelIppFilter::tic() {
    frame_start_ = std::chrono::steady_clock::now();
}

// Closes the interval opened by tic(). A put_sample that throws never gets here, so it is not
// counted in the average.
void IntelIppFilter::toc() {
    const auto now = std::chrono::steady_clock::now();
    total_time_ += now - frame_start_;
    ++frame_count_;
    // Reports at most about every six seconds. The totals restart even when verbosity suppresses
    // the message, so each average covers only its own interval.
    if (now - last_report_ > std::chrono::nanoseconds(6000000000LL)) {
        if (logging::Core::get().verbosity_level() > 0)
            ZUVBEAM_LOG(logging::kInfo) << "Intel IPP Filter avg. time per frame: "
                                        << double(total_time_.count() / 1000000) / double(frame_count_) << " ms";
        last_report_ = now;
        total_time_ = std::chrono::nanoseconds(0);
        frame_count_ = 0;
    }
}

} // namespace zuv::beam
