#include "beam/tests/OutputStreamTestSupport.h"
#include "beam/QJOutputStream.h"
#include "platform/media/ZUVFormatDescription.h"
#include "beam/zuv_beam_priv_ipp_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace zuv::beam;
using namespace zuv::beam::test;
using zuv::Value;

namespace {

const Time kFrame(1, 25);

FormatHolder interlaced(int32_t width, int32_t height) {
    return format_with_fields(ZUVPixelFormat_2vuy, width, height, 2, kZUVFormatDescriptionFieldDetail_TemporalTopFirst);
}

FormatHolder progressive_420v(int32_t width, int32_t height) {
    return format_with_fields(ZUVPixelFormat_420v, width, height, 1);
}

// A picture at frame n whose bytes are set per pixel by the writer (row, column, pixel bytes).
SampleBufferHolder picture(ZUVFormatDescriptionRef format, int64_t n, int bytesPerPixel,
                           const std::function<void(int32_t, int32_t, uint8_t *)> &write,
                           const Value *caption = nullptr) {
    SampleBufferHolder sample = video_sample(format, kFrame * int32_t(n), kFrame);
    ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(sample.get());
    const ZUVVideoDimensions size = ZUVVideoFormatDescriptionGetDimensions(format);
    {
        zuv::media::PixelBufferLock lock(pixels);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                write(y, x, lock.bytes() + size_t(y) * ZUVPixelBufferGetBytesPerRow(pixels) + x * bytesPerPixel);
    }
    if (caption) {
        ZUVValueRef ref = zuv::createValueRef(*caption);
        ZUVSampleBufferSetAttachment(sample.get(), kQJCMSampleBufferAttachmentKey_CEA708CCData, ref);
        ZUVValueRelease(ref);
    }
    return sample;
}

// '2vuy' with a luma per row and one chroma: each pixel writes its half of a Cb Y Cr Y pair.
std::function<void(int32_t, int32_t, uint8_t *)> cbycr(std::function<uint8_t(int32_t)> luma, uint8_t cb,
                                                       uint8_t cr) {
    return [=](int32_t y, int32_t x, uint8_t *pixel) {
        pixel[0] = x % 2 == 0 ? cb : cr;
        pixel[1] = luma(y);
    };
}

uint8_t luma_at(ZUVSampleBufferRef sample, int32_t row, int32_t column) {
    ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(sample);
    zuv::media::PixelBufferLock lock(pixels, ZUVPixelBufferLock_ReadOnly);
    return static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(pixels, 0))
        [size_t(row) * ZUVPixelBufferGetBytesPerRowOfPlane(pixels, 0) + size_t(column)];
}

std::pair<uint8_t, uint8_t> chroma_at(ZUVSampleBufferRef sample, int32_t row, int32_t column) {
    ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(sample);
    zuv::media::PixelBufferLock lock(pixels, ZUVPixelBufferLock_ReadOnly);
    const uint8_t *pair = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(pixels, 1)) +
                          size_t(row) * ZUVPixelBufferGetBytesPerRowOfPlane(pixels, 1) + size_t(column) * 2;
    return {pair[0], pair[1]};
}

// The first frame has no frame before it: it is its own previous frame and
// goes out once the one after it has come; each later frame follows the next.
TEST(IntelIppFilter, InterlacedFullHDSendsEveryFrameFromTheFirstAndKeepsTimesAndCaptions) {
    LogCapture capture;
    const FormatHolder input = interlaced(1920, 1080);
    const FormatHolder output = progressive_420v(1920, 1080);
    IntelIppFilter filter(input.get(), output.get(), IntelIppFilter::DeinterlaceMode::blend_three_fields);
    EXPECT_EQ(filter.latency_num_frames(), 3);
    EXPECT_TRUE(capture.contains("Configuring Intel IPP for de-interlacing, using method 'blend_three_fields'",
                                 logging::kInfo));
    const Value caption(cc_data({{0x94, 0x20}}));
    const auto white = cbycr([](int32_t) { return uint8_t(235); }, 128, 128);

    filter.put_sample(picture(input.get(), 0, 2, white).get());
    EXPECT_EQ(filter.copy_sample_from_output().get(), nullptr);
    filter.put_sample(picture(input.get(), 1, 2, white, &caption).get());
    const SampleBufferHolder first = filter.copy_sample_from_output();
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(filter.copy_sample_from_output().get(), nullptr);
    EXPECT_EQ(Time(ZUVSampleBufferGetPresentationTimeStamp(first.get())), Time::kZero());
    EXPECT_EQ(ZUVSampleBufferGetAttachment(first.get(), kQJCMSampleBufferAttachmentKey_CEA708CCData), nullptr);
    EXPECT_EQ(luma_at(first.get(), 1079, 1919), 235);
    filter.put_sample(picture(input.get(), 2, 2, white).get());
    const SampleBufferHolder second = filter.copy_sample_from_output();
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(filter.copy_sample_from_output().get(), nullptr);
    EXPECT_EQ(Time(ZUVSampleBufferGetPresentationTimeStamp(second.get())), kFrame);
    EXPECT_EQ(Time(ZUVSampleBufferGetDuration(second.get())), kFrame);
    ZUVValueRef attached = ZUVSampleBufferGetAttachment(second.get(), kQJCMSampleBufferAttachmentKey_CEA708CCData);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(*zuv::valueOf(attached), caption);
    ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(second.get());
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(pixels), uint32_t(ZUVPixelFormat_420v));
    EXPECT_EQ(ZUVPixelBufferGetWidth(pixels), 1920);
    EXPECT_EQ(luma_at(second.get(), 1079, 1919), 235);
    EXPECT_EQ(chroma_at(second.get(), 539, 959), std::make_pair(uint8_t(128), uint8_t(128)));

    // Frame 3 yields frame 2 without a caption; the end yields nothing more.
    filter.put_sample(picture(input.get(), 3, 2, white).get());
    const SampleBufferHolder third = filter.copy_sample_from_output();
    ASSERT_NE(third.get(), nullptr);
    EXPECT_EQ(Time(ZUVSampleBufferGetPresentationTimeStamp(third.get())), kFrame * 2);
    EXPECT_EQ(ZUVSampleBufferGetAttachment(third.get(), kQJCMSampleBufferAttachmentKey_CEA708CCData), nullptr);
    filter.put_sample(static_cast<ZUVSampleBufferRef>(nullptr));
    EXPECT_TRUE(filter.eof_has_been_signaled());
    EXPECT_EQ(filter.copy_sample_from_output().get(), nullptr);
    EXPECT_THROW(filter.put_sample(picture(input.get(), 4, 2, white).get()), std::runtime_error);
    EXPECT_TRUE(capture.contains("Can't accept new sample when EOF has already been reached.", logging::kError));
}

TEST(IntelIppFilter, BlendWeavesStillLinesAndInterpolatesMovingOnes) {
    const FormatHolder input = interlaced(64, 16);
    const FormatHolder output = progressive_420v(64, 16);
    // Top lines 200; bottom lines of the current picture 50, of its neighbours a and b.
    auto frame = [&](int64_t n, uint8_t bottom) {
        return picture(input.get(), n, 2, cbycr([=](int32_t y) { return uint8_t(y % 2 ? bottom : 200); }, 128, 128));
    };
    const struct {
        uint8_t previous, next, expected;
    } cases[] = {
        {50, 50, 95},    // still: 0.7 of the woven line, 0.3 of the interpolated one
        {0, 100, 200},   // moving beyond the high threshold: interpolated
    };
    for (const auto &c : cases) {
        IntelIppFilter filter(input.get(), output.get());
        filter.put_sample(frame(0, c.previous).get());
        filter.put_sample(frame(1, 50).get());
        ASSERT_NE(filter.copy_sample_from_output().get(), nullptr); // the first frame's
        filter.put_sample(frame(2, c.next).get());
        const SampleBufferHolder out = filter.copy_sample_from_output();
        ASSERT_NE(out.get(), nullptr);
        EXPECT_EQ(luma_at(out.get(), 4, 10), 200);
        EXPECT_EQ(luma_at(out.get(), 5, 10), c.expected) << int(c.previous) << " / " << int(c.next);
    }
}

TEST(IntelIppFilter, ProgressiveInputOfEachFormatComesOutAtOnceAsVideoRangeYCbCr) {
    // Pure red: Y 82, Cb 90, Cr 240.
    const struct {
        uint32_t code;
        int bytes;
        std::function<void(int32_t, int32_t, uint8_t *)> write;
    } cases[] = {
        {ZUVPixelFormat_24RGB, 3, [](int32_t, int32_t, uint8_t *p) { p[0] = 255, p[1] = 0, p[2] = 0; }},
        {ZUVPixelFormat_32ARGB, 4, [](int32_t, int32_t, uint8_t *p) { p[0] = 255, p[1] = 255, p[2] = 0, p[3] = 0; }},
        {ZUVPixelFormat_BGRA, 4, [](int32_t, int32_t, uint8_t *p) { p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255; }},
        {ZUVPixelFormat_2vuy, 2, cbycr([](int32_t) { return uint8_t(82); }, 90, 240)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(utils::four_char_code_text(c.code));
        const FormatHolder input = format_with_fields(c.code, 32, 18);
        const FormatHolder output = progressive_420v(32, 18);
        IntelIppFilter filter(input.get(), output.get());
        EXPECT_EQ(filter.latency_num_frames(), 0);
        for (int64_t n = 0; n < 6; ++n) { // more than the pool of four
            filter.put_sample(picture(input.get(), n, c.bytes, c.write).get());
            const SampleBufferHolder out = filter.copy_sample_from_output();
            ASSERT_NE(out.get(), nullptr);
            EXPECT_EQ(Time(ZUVSampleBufferGetPresentationTimeStamp(out.get())), kFrame * int32_t(n));
            EXPECT_EQ(luma_at(out.get(), 17, 31), 82);
            EXPECT_EQ(chroma_at(out.get(), 8, 15), std::make_pair(uint8_t(90), uint8_t(240)));
        }
    }
}

TEST(IntelIppFilter, RefusesFormatsItCannotServe) {
    LogCapture capture;
    const FormatHolder output = progressive_420v(1920, 1080);
    const auto message = [](auto call) { return failure_of<std::exception>(call); };
    const FormatHolder odd = format_with_fields(ZUVPixelFormat_2vuy, 1919, 1080);
    EXPECT_EQ(message([&] { IntelIppFilter(odd.get(), progressive_420v(1919, 1080).get()); }), "Invalid width.");
    EXPECT_TRUE(capture.contains("Invalid input width, not divisable by two.", logging::kError));
    const FormatHolder small = interlaced(1280, 720);
    EXPECT_EQ(message([&] { IntelIppFilter(small.get(), output.get()); }),
              "Scaling is not supported by Intel IPP filter implementation yet.");
    const FormatHolder planar = progressive_420v(1920, 1080);
    EXPECT_EQ(message([&] { IntelIppFilter(planar.get(), output.get()); }), "Invalid input format");
    EXPECT_TRUE(capture.contains("Unsupported input pixel format '420v'.", logging::kError));
    const FormatHolder full = interlaced(1920, 1080);
    EXPECT_EQ(message([&] { IntelIppFilter(full.get(), full.get()); }), "Invalid output format");
    EXPECT_EQ(message([&] { IntelIppFilter(nullptr, output.get()); }), "input_format is nullptr.");

    IntelIppFilter filter(full.get(), output.get());
    const FormatHolder bgra = format_with_fields(ZUVPixelFormat_BGRA, 1920, 1080);
    EXPECT_EQ(message([&] { filter.put_sample(video_sample(bgra.get(), Time::kZero(), kFrame).get()); }),
              "Codec mismatch during deinterlacing.");
    EXPECT_TRUE(capture.contains("Codec mismatch during deinterlacing ('BGRA' vs. '2vuy'.", logging::kError));
    EXPECT_EQ(message([&] { filter.put_sample(static_cast<const AVFrame *>(nullptr)); }),
              "AVFrame-based input is not implemented in IPP filter yet.");
}

TEST(IntelIppInit, ReportsEachFeatureBitOnALineOfItsOwn) {
    const std::string report = IntelIppInit::feature_report((1u << 0) | (1u << 2) | (1u << 15));
    EXPECT_EQ(report.rfind("IPP enabled CPU features: \nMMX : \t1\nSSE : \t0\nSSE2 : \t1\nSSE3 : \t0\n", 0), 0u);
    EXPECT_NE(report.find("\nENABLEDBYOS : \t0\n"), std::string::npos);
    EXPECT_NE(report.find("\nRDRRAND : \t0\nF16C : \t0\nAVX2 : \t1\n"), std::string::npos);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 17);
}

} // namespace
