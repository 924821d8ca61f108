/*
 * Checks lav::Filter through the libav chain text it builds, the latency it reports, the requests
 * it refuses and the pictures it returns. A filter is built either from a libav stream with its
 * codec context or from a format description, and its chain is compared as text. The picture tests
 * push '2vuy' buffers in with put_sample, signal the end with a null sample and collect results
 * from copy_sample_from_output until that returns an empty holder. The last test covers the pixel
 * format that VideoOutput recommends for a libav format.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/LavInit.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "beam/zuv_beam_priv_lav_filter.h"
#include "beam/zuv_beam_priv_video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace zuv::beam;
using zuv::Value;
using zuv::audio_engine::Time;
using test::format_with_fields;
using FormatHolder = zuv::cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>;

namespace {

// A decoded stream as the decoder describes it: a stream and its codec context.
struct StreamStandIn {
    // Members initialise in declaration order, so context has to stay ahead of stream, which is
    // allocated inside it.
    AVFormatContext *context = avformat_alloc_context();
    AVStream *stream = avformat_new_stream(context, nullptr);
    AVCodecContext *codec = avcodec_alloc_context3(nullptr);

    StreamStandIn(int width, int height, AVPixelFormat format) {
        // The fields set here are enough to describe a video stream; no codec is opened and no
        // packet is read. The 1/90000 time base differs on purpose-free grounds from the 1/25
        // handed to the filter, so the two must not be confused.
        stream->time_base = AVRational{1, 90000};
        codec->codec_type = AVMEDIA_TYPE_VIDEO;
        codec->width = width;
        codec->height = height;
        codec->pix_fmt = format;
    }
    ~StreamStandIn() {
        // The codec context was allocated separately and needs its own free. The stream has none,
        // because avformat_free_context releases the streams that belong to the context.
        avcodec_free_context(&codec);
        avformat_free_context(context);
    }
};

class FilterTest : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite, so the tests can build filters straight away.
    static void SetUpTestSuite() { lav::Init::initialize(); }
};

TEST_F(FilterTest, ChainsFromADecodedStream) {
    // A step appears in the chain when input and output differ. The first case changes both size
    // and pixel format, so it gets scale and format; the second already has 1280x720 and uyvy422,
    // so just the rate step remains. The rate is the inverse of the frame duration: 1001/30000 s
    // becomes fps=30000/1001. The comparison is on exact text, including the space before fps.
    struct Case {
        int width, height;
        AVPixelFormat input;
        uint32_t output;
        int outWidth, outHeight;
        ZUVMediaTime duration;
        std::string chain;
    } cases[] = {
        {1920, 1080, AV_PIX_FMT_YUV420P, ZUVPixelFormat_2vuy, 1280, 720, ZUVMediaTimeMake(1, 25),
         "scale=1280:720,format=uyvy422, fps=fps=25/1"},
        {1280, 720, AV_PIX_FMT_UYVY422, ZUVPixelFormat_2vuy, 1280, 720, ZUVMediaTimeMake(1001, 30000),
         "fps=fps=30000/1001"},
        {640, 480, AV_PIX_FMT_YUV420P, ZUVPixelFormat_420v, 640, 480, ZUVMediaTimeMake(1, 50),
         "format=nv12, fps=fps=50/1"},
    };
    for (const auto &c : cases) {
        StreamStandIn input(c.width, c.height, c.input);
        FormatHolder output = format_with_fields(c.output, c.outWidth, c.outHeight);
        // The capture exists before the filter is built, so that messages logged during
        // construction are seen.
        test::LogCapture log;
        lav::Filter filter(input.stream, input.codec, ZUVMediaTimeMake(1, 25), c.duration, output.get(), "");
        EXPECT_EQ(filter.filter_chain(), c.chain);
        EXPECT_TRUE(log.contains("Will use libAV filter chain '" + c.chain +
                                     "' on input video frames before providing to client.",
                                 0));
        // Scaling, format conversion and the rate step are reported as holding back no frames,
        // unlike the deinterlacer further down, which reports two.
        EXPECT_EQ(filter.latency_num_frames(), 0);
    }
}

TEST_F(FilterTest, AnOutputCodeOutsideTheTableIsRefused) {
    StreamStandIn input(320, 240, AV_PIX_FMT_YUV420P);
    FormatHolder output = format_with_fields(ZUVPixelFormat_v210, 320, 240);
    test::LogCapture log;
    // The filter is a temporary inside the lambda, so the exception has to come from its
    // constructor. The failure shows up in two places: the thrown text says which side could not
    // be mapped, and the log names the code itself.
    EXPECT_EQ(test::failure_of<std::invalid_argument>([&] {
                  lav::Filter(input.stream, input.codec, ZUVMediaTimeMake(1, 25), ZUVMediaTimeMake(1, 25),
                              output.get(), "");
              }),
              "Could not map CM format to LAV format (output).");
    EXPECT_TRUE(log.contains("No mapping for 'v210' into libAV has been found.", 2));
}

TEST_F(FilterTest, MapsExactlySevenPixelFormats) {
    // The first seven rows have a libav counterpart; the last two must give AV_PIX_FMT_NONE. The
    // codes 24 and 32 are plain integers, not four-character codes, and 32 maps to the alpha-first
    // layout. 'v210' in this table is the same code that makes the constructor throw in the test
    // above.
    struct Case {
        uint32_t code;
        int32_t format;
    } cases[] = {{24, AV_PIX_FMT_RGB24},
                 {32, AV_PIX_FMT_ARGB},
                 {ZUVPixelFormat_2vuy, AV_PIX_FMT_UYVY422},
                 {ZUVPixelFormat_420v, AV_PIX_FMT_NV12},
                 {ZUVPixelFormat_ABGR, AV_PIX_FMT_ABGR},
                 {ZUVPixelFormat_BGRA, AV_PIX_FMT_BGRA},
                 {ZUVPixelFormat_yuvs, AV_PIX_FMT_YUYV422},
                 {ZUVPixelFormat_v210, AV_PIX_FMT_NONE},
                 {0x79343230u /* 'y420' */, AV_PIX_FMT_NONE}};
    for (const auto &c : cases)
        EXPECT_EQ(lav::Filter::av_pix_fmt_from_cm(c.code), c.format) << utils::four_char_code_text(c.code);
}

TEST_F(FilterTest, DeinterlacesBottomFirstInputAndRefusesToInterlace) {
    FormatHolder bottomFirst =
        format_with_fields(ZUVPixelFormat_2vuy, 720, 576, 2, kZUVFormatDescriptionFieldDetail_TemporalBottomFirst);
    FormatHolder topFirst =
        format_with_fields(ZUVPixelFormat_2vuy, 720, 576, 2, kZUVFormatDescriptionFieldDetail_TemporalTopFirst);
    FormatHolder progressive = format_with_fields(ZUVPixelFormat_2vuy, 720, 576, 1);
    // Leaving out the field count is a separate case from a count of 1: the description then says
    // nothing about fields.
    FormatHolder noFields = format_with_fields(ZUVPixelFormat_2vuy, 720, 576);
    const ZUVMediaTime timeBase = ZUVMediaTimeMake(1, 25), duration = ZUVMediaTimeMake(1, 25);

    lav::Filter deinterlacer(bottomFirst.get(), timeBase, duration, progressive.get(), "");
    // The middle number of the yadif arguments carries the field order: 1 for bottom first here, 0
    // for top first below. Size and pixel format are equal on both sides, so no other step joins
    // the chain, and this constructor adds no rate step.
    EXPECT_EQ(deinterlacer.filter_chain(), "yadif=0:1:0");
    EXPECT_EQ(deinterlacer.latency_num_frames(), 2);
    lav::Filter topDeinterlacer(topFirst.get(), timeBase, duration, progressive.get(), "");
    EXPECT_EQ(topDeinterlacer.filter_chain(), "yadif=0:0:0");

    test::LogCapture log;
    // Two refusals share an exception type but differ in text. Going from one field to two would
    // mean interlacing, while going from bottom first to top first would mean swapping the field
    // order.
    EXPECT_EQ(test::failure_of<std::runtime_error>(
                  [&] { lav::Filter(progressive.get(), timeBase, duration, topFirst.get(), ""); }),
              "Unsupported filter request.");
    EXPECT_TRUE(log.contains("Interlacing from progressive formats is not supported yet.", 2));
    EXPECT_EQ(test::failure_of<std::runtime_error>(
                  [&] { lav::Filter(bottomFirst.get(), timeBase, duration, topFirst.get(), ""); }),
              "Unsupported interlace configuration.");
    // An output without a field count is not asked to interlace.
    lav::Filter passThrough(noFields.get(), timeBase, duration, noFields.get(), "");
    EXPECT_EQ(passThrough.latency_num_frames(), 0);
}

// A '2vuy' picture of one colour, in a sample buffer at frame n of 1/25.
zuv::cpp_utils::CFSharedPtr<ZUVSampleBufferRef> white_picture(int32_t width, int32_t height, int64_t n) {
    ZUVPixelBufferRef pixels = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(width, height, ZUVPixelFormat_2vuy, &pixels), ZUVPixelBufferSuccess);
    {
        // The inner scope unlocks the pixels before the buffer is wrapped in a sample.
        zuv::media::PixelBufferLock lock(pixels);
        uint8_t *bytes = lock.bytes();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width / 2; ++x) {
                // Four bytes describe two neighbouring pixels, hence width / 2 steps per row and a
                // stride of 4; the width has to be even. Rows are found through the bytes-per-row
                // value because they may be padded.
                uint8_t *pair = bytes + y * ZUVPixelBufferGetBytesPerRow(pixels) + x * 4;
                // In the byte order chroma, luma, chroma, luma, 128 is neutral chroma and 235 is
                // white in video range.
                pair[0] = 128, pair[1] = 235, pair[2] = 128, pair[3] = 235;
            }
    }
    // The duration comes first, then the presentation time n/25; the remaining stamp stays
    // invalid.
    ZUVSampleTimingInfo timing{ZUVMediaTimeMake(1, 25), ZUVMediaTimeMake(n, 25), kZUVMediaTimeInvalid};
    ZUVSampleBufferRef sample = nullptr;
    EXPECT_EQ(ZUVSampleBufferCreateForImageBuffer(pixels, nullptr, &timing, &sample), ZUVSampleBufferSuccess);
    // Drops the reference from the create call. The picture stays reachable through the sample
    // buffer, which is how the tests read it later.
    ZUVPixelBufferRelease(pixels);
    return zuv::cpp_utils::make_cfshared_and_release(sample);
}

TEST_F(FilterTest, OutputPicturesOutliveTheFilterAndEndAfterTheEndOfStream) {
    FormatHolder input = format_with_fields(ZUVPixelFormat_2vuy, 64, 48);
    FormatHolder output = format_with_fields(ZUVPixelFormat_BGRA, 32, 24);
    auto filter = std::make_unique<lav::Filter>(input.get(), ZUVMediaTimeMake(1, 25), ZUVMediaTimeMake(1, 25),
                                                output.get(), "");
    EXPECT_EQ(filter->filter_chain(), "scale=32:24,format=bgra");
    std::vector<zuv::cpp_utils::CFSharedPtr<ZUVSampleBufferRef>> pictures;
    for (int64_t n = 0; n < 3; ++n) {
        // The temporary holder lives until the end of this statement, so the raw pointer is valid
        // for the whole put_sample call.
        filter->put_sample(white_picture(64, 48, n).get());
        // Empties the output after each input. How many pictures come out per round does not
        // matter, since the total is checked at the end.
        while (auto picture = filter->copy_sample_from_output())
            pictures.push_back(std::move(picture));
    }
    test::LogCapture log;
    // A null sample marks the end of the stream; the cast gives the null a definite type. Pictures
    // still held inside come out in the loop below, and draining to the end produces the log line
    // checked after it.
    filter->put_sample(static_cast<ZUVSampleBufferRef>(nullptr));
    EXPECT_TRUE(filter->eof_has_been_signaled());
    while (auto picture = filter->copy_sample_from_output())
        pictures.push_back(std::move(picture));
    EXPECT_TRUE(log.contains("Libav filter-chain reached reached end-of-stream", 0));
    EXPECT_EQ(
        test::failure_of<std::runtime_error>([&] { filter->put_sample(white_picture(64, 48, 3).get()); }),
        "Attempt to add samples to filter that has already encountered EOF.");
    // Destroying the filter before the pictures are examined is the point of the test: their
    // memory must not depend on it.
    filter.reset();

    // Three pictures in must give three out, so none may be lost at the end of the stream. ASSERT
    // stops here, because the loop would otherwise check the wrong set.
    ASSERT_EQ(pictures.size(), 3u);
    for (size_t n = 0; n < pictures.size(); ++n) {
        ZUVSampleBufferRef sample = pictures[n].get();
        EXPECT_EQ(Time(ZUVSampleBufferGetPresentationTimeStamp(sample)), Time(int64_t(n), 25));
        EXPECT_EQ(Time(ZUVSampleBufferGetDuration(sample)), Time(1, 25));
        ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(sample);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(pixels), ZUVPixelFormat_BGRA);
        EXPECT_EQ(ZUVPixelBufferGetWidth(pixels), 32);
        // The output description was made without a field count, yet the picture must carry one,
        // with the value 1.
        const Value *fields = zuv::valueOf(ZUVPixelBufferGetAttachment(pixels, kZUVImageBufferFieldCountKey));
        ASSERT_NE(fields, nullptr);
        EXPECT_EQ(fields->toInteger(), 1);
        EXPECT_NE(ZUVPixelBufferGetAttachment(pixels, kZUVImageBufferPixelAspectRatioKey), nullptr);
        ZUVFormatDescriptionRef format = ZUVSampleBufferGetFormatDescription(sample);
        EXPECT_EQ(ZUVFormatDescriptionGetMediaSubType(format), ZUVPixelFormat_BGRA);
        // The filter is gone; the picture's bytes are still libav's, and white.
        zuv::media::PixelBufferLock lock(pixels);
        const uint8_t *bytes = lock.bytes();
        ASSERT_NE(bytes, nullptr);
        // Picks the centre of the 32x24 picture: row 12 and column 16, which is 64 bytes into the
        // row at 4 bytes per pixel.
        const uint8_t *middle = bytes + 12 * ZUVPixelBufferGetBytesPerRow(pixels) + 16 * 4;
        // Covers blue, green, red and alpha. Video-range white expands to about 255, and the limit
        // of 250 leaves room for rounding in the conversion.
        for (int i = 0; i < 4; ++i)
            EXPECT_GE(middle[i], 250) << i;
    }
}

TEST_F(FilterTest, TwoPlaneOutputWrapsBothPlanes) {
    FormatHolder input = format_with_fields(ZUVPixelFormat_2vuy, 64, 48);
    FormatHolder output = format_with_fields(ZUVPixelFormat_420v, 64, 48);
    lav::Filter filter(input.get(), ZUVMediaTimeMake(1, 25), ZUVMediaTimeMake(1, 25), output.get(), "");
    filter.put_sample(white_picture(64, 48, 0).get());
    filter.put_sample(static_cast<ZUVSampleBufferRef>(nullptr));
    auto picture = filter.copy_sample_from_output();
    ASSERT_TRUE(picture);
    ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(picture.get());
    ASSERT_EQ(ZUVPixelBufferGetPlaneCount(pixels), 2u);
    // Chroma is halved in both directions, so a 64x48 picture has a second plane of 32x24 pairs.
    EXPECT_EQ(ZUVPixelBufferGetWidthOfPlane(pixels, 1), 32);
    EXPECT_EQ(ZUVPixelBufferGetHeightOfPlane(pixels, 1), 24);
    // Declared after picture, so it unlocks before the picture's reference is dropped.
    zuv::media::PixelBufferLock lock(pixels);
    const auto *luma = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(pixels, 0));
    const auto *chroma = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(pixels, 1));
    ASSERT_TRUE(luma && chroma);
    // Both formats use video range, so the white input keeps its values: 235 for luma and 128 for
    // chroma.
    EXPECT_EQ(luma[0], 235);
    EXPECT_EQ(chroma[0], 128);
}

TEST_F(FilterTest, InputPicturesMustMatchTheConfiguredFormat) {
    FormatHolder input = format_with_fields(ZUVPixelFormat_BGRA, 64, 48);
    FormatHolder output = format_with_fields(ZUVPixelFormat_2vuy, 64, 48);
    lav::Filter filter(input.get(), ZUVMediaTimeMake(1, 25), ZUVMediaTimeMake(1, 25), output.get(), "");
    // Held in a variable, not passed as a temporary, so that the same buffer can be inspected
    // after the throw. Its size matches the configured 64x48; just the pixel format differs.
    auto picture = white_picture(64, 48, 0);
    EXPECT_EQ(test::failure_of<std::runtime_error>([&] { filter.put_sample(picture.get()); }),
              "Unexpected input pix_fmt.");
    // The refused picture is unlocked again.
    EXPECT_EQ(ZUVPixelBufferIsLocked(ZUVSampleBufferGetImageBuffer(picture.get())), 0);
}

TEST_F(FilterTest, RecommendsBGRAOnlyForFormatsWithAlpha) {
    // The last row passes -1, the value of AV_PIX_FMT_NONE, and expects the same fallback as
    // formats without alpha.
    struct Case {
        int32_t format;
        uint32_t code;
    } cases[] = {{AV_PIX_FMT_YUVA420P, ZUVPixelFormat_BGRA},
                 {AV_PIX_FMT_BGRA, ZUVPixelFormat_BGRA},
                 {AV_PIX_FMT_YUV420P, ZUVPixelFormat_2vuy},
                 {AV_PIX_FMT_UYVY422, ZUVPixelFormat_2vuy},
                 {-1, ZUVPixelFormat_2vuy}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoOutput::get_preferred_cm_pix_format_for_lav(c.format), c.code) << c.format;
    // Starts after the loop, so the message must come from the single call below, whose result is
    // not needed.
    test::LogCapture log;
    VideoOutput::get_preferred_cm_pix_format_for_lav(AV_PIX_FMT_YUVA420P);
    EXPECT_TRUE(log.contains("Recommending CoreMedia pix_fmt 'BGRA' for lav-format 'yuva420p'.", 0));
}

} // namespace
