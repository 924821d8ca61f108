/*
 * Tests codec name and frame-size lookups, YCbCr to RGB conversion, and converting, clearing,
 * deinterlacing, scaling and saving pixel buffers. Buffer owns one pixel buffer and copies rows in
 * and out under a short lock, so a test can set a row, run an operation and compare the result.
 * Operations that make a new buffer write it into the ref of a default-made Buffer, which then
 * releases it. The fixed-point conversion is compared with a floating-point reference, and other
 * tests use the conversion functions to work out expected pixels.
 */
#include "core/tests/CallerErrorExpectations.h"
#include "core/cs/ZUVCSCodec.h"
#include "core/cs/ZUVCSPixelBuffer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Packs the first character into the top byte, so "avc1" becomes 0x61766331. The uint8_t casts
// keep a negative char from spreading its sign into the upper bits.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// A buffer owned by the test, released at the end of the scope.
struct Buffer {
    // Null until the constructor or an operation given &ref fills it; the destructor passes it on
    // for release even when it is still null.
    ZUVPixelBufferRef ref = nullptr;
    Buffer() = default;
    Buffer(int32_t width, int32_t height, uint32_t format) {
        EXPECT_EQ(ZUVPixelBufferCreate(width, height, format, &ref), ZUVPixelBufferSuccess);
    }
    ~Buffer() { ZUVPixelBufferRelease(ref); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    size_t bytesPerRow() const { return ZUVPixelBufferGetBytesPerRow(ref); }
    // The bytes of one row (the buffer is locked only while they are copied or written).
    std::vector<uint8_t> row(int32_t y) const {
        // The row is copied at its full stride, so padding after the last pixel is part of the
        // result: a 6-pixel 2vuy row gives 16 bytes, 12 of them pixels.
        zuv::media::PixelBufferLock lock(ref);
        const uint8_t *p = lock.bytes() + size_t(y) * bytesPerRow();
        return {p, p + bytesPerRow()};
    }
    // Bytes after the given ones stay as they were. The size is not checked, so callers must pass
    // at most bytesPerRow() bytes.
    void setRow(int32_t y, const std::vector<uint8_t> &bytes) {
        zuv::media::PixelBufferLock lock(ref);
        std::memcpy(lock.bytes() + size_t(y) * bytesPerRow(), bytes.data(), bytes.size());
    }
};

// Taking int lets literals and uint8_t values be mixed in one list; the vector's range constructor
// then narrows them to bytes.
std::vector<uint8_t> bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

// The BT.601 video-range conversion in floating point, to check the fixed-point one against.
void referenceRGB(int y, int cb, int cr, double rgb[3]) {
    // The factor is 255/219: it stretches video luma 16..235 to 0..255, so y = 235 gives 219 *
    // 1.164383, about 255.
    const double l = 1.164383 * (y - 16);
    rgb[0] = l + 1.596024 * (cr - 128);
    rgb[1] = l - 0.391754 * (cb - 128) - 0.812973 * (cr - 128);
    rgb[2] = l + 2.017227 * (cb - 128);
    for (int i = 0; i < 3; ++i) rgb[i] = std::fmin(255, std::fmax(0, rgb[i]));
}
} // namespace

// The size depends on codec and height, and 0 means that none is known, as for ProRes 422 at 1088
// lines. DV NTSC gives 120000 even at height 1234. Uncompressed 10-bit takes 1920 bytes a line, so
// 486 lines need 1920 * 486 = 933120, and 480 lines give that same size.
TEST(Codec, SizesNamesAndCodes) {
    struct Case {
        const char *name;
        int32_t height;
        uint32_t bytes;
    } cases[] = {
        {"ProRes 422 (HQ)", 1080, 1050000},   {"Uncompressed 10-bit", 486, 933120}, {"Uncompressed 10-bit", 480, 933120},
        {"ProRes 422 (PROXY)", 720, 350000},  {"ProRes 422 (PROXY)", 1080, 225000}, {"ProRes 422", 1088, 0},
        {"DV NTSC", 1234, 120000},            {"DNxHD", 1080, 917504},              {"Photo JPEG", 0, 0},
        {"Uncompressed 8-bit", 576, 829440},
    };
    for (const auto &c : cases) {
        uint32_t code = 0;
        ASSERT_EQ(zuvCSCodec_getFourCCFromString(c.name, &code), ZUVPLUGIN_NOERR) << c.name;
        EXPECT_EQ(_zuvCSCodec_getVideoSampleSize(c.height, code), c.bytes) << c.name << " " << c.height;
    }
    EXPECT_EQ(_zuvCSCodec_getVideoSampleSize(1080, fourCC("avc1")), 0u);

    uint32_t code = 0;
    EXPECT_EQ(zuvCSCodec_getFourCCFromString("DV PAL", &code), ZUVPLUGIN_NOERR);
    EXPECT_EQ(code, fourCC("dvcp"));
    EXPECT_EQ(zuvCSCodec_getFourCCFromString("dv pal", &code), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSCodec_getFourCCFromString(nullptr, &code), ZUVPLUGIN_PARAM_ERR);

    // Nine bytes for a stated size of 8: the last '#' shows a write past the end. "DV NTSC" and
    // its terminator fill exactly eight, and the explicit length of 9 makes the comparison go on
    // past that zero byte.
    char buffer[9];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(zuvCSCodec_getStringFromFourCC(fourCC("dvc "), buffer, 8), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(buffer, 9), std::string("DV NTSC\0#", 9));
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(zuvCSCodec_getStringFromFourCC(fourCC("dvpp"), buffer, 8), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(buffer, 9), "DVCPRO 2#") << "no terminator when the name fills the buffer";
    EXPECT_EQ(zuvCSCodec_getStringFromFourCC(fourCC("xxxx"), buffer, 8), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSCodec_getStringFromFourCC(fourCC("dvpp"), nullptr, 8), ZUVPLUGIN_PARAM_ERR);
}

// A codec's frame size is found from the height inside the format description, so the format name
// must first be turned into a code and that into a description. A null description is refused even
// for a known codec name.
TEST(Codec, DescriptionUsesTheFormatHeight) {
    ZUVCSVideoFormat format = 0;
    ASSERT_EQ(zuvCSVideoFormat_getFormatForName("HD 1080i25", &format), ZUVPLUGIN_NOERR);
    ZUVCSVideoFormatDescription video;
    ASSERT_EQ(zuvCSVideoFormat_getDescription(format, &video), ZUVPLUGIN_NOERR);
    ZUVCSCodecDescription codec;
    ASSERT_EQ(zuvCSCodec_getDescription("ProRes 422 (LT)", &video, &codec), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(codec.name, "ProRes 422 (LT)");
    EXPECT_EQ(codec.fourCC, fourCC("apcs"));
    EXPECT_EQ(codec.bytesPerFrame, 700000u);
    EXPECT_EQ(zuvCSCodec_getDescription("ProRes 4444", &video, &codec), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSCodec_getDescription("DNxHD", nullptr, &codec), ZUVPLUGIN_PARAM_ERR);
}

// With neutral chroma (128) the colour terms vanish, so both matrices must give the same grey.
// Luma outside 16..235 is clamped: 255 would give about 278 and 0 about -19. Alpha moves from byte
// 0 to byte 3.
TEST(ColourConversion, LumaExtremesWithBothCoefficientSets) {
    struct Case {
        uint8_t y;
        uint8_t rgb;
    } cases[] = {{235, 255}, {16, 0}, {255, 255}, {0, 0}};
    for (const auto &c : cases) {
        const uint8_t in[4] = {0x42, 128, c.y, 128}; // alpha, Cr, Y, Cb
        for (auto convert : {SDConvertYCbCrtoRGB, HDConvertYCbCrtoRGB}) {
            uint8_t out[4] = {};
            convert(in, out);
            EXPECT_EQ(bytes({out[0], out[1], out[2], out[3]}), bytes({c.rgb, c.rgb, c.rgb, 0x42})) << int(c.y);
        }
    }
}

TEST(ColourConversion, FixedPointFollowsTheStandardDefinitionMatrix) {
    for (int y : {16, 81, 145, 235})
        for (int cb : {16, 90, 128, 240})
            for (int cr : {16, 110, 128, 240}) {
                const uint8_t in[4] = {0, uint8_t(cr), uint8_t(y), uint8_t(cb)};
                uint8_t out[4];
                SDConvertYCbCrtoRGB(in, out);
                double rgb[3];
                referenceRGB(y, cb, cr, rgb);
                // The output is in B, G, R order while rgb is R, G, B, hence the crossed indexes.
                // For y = 81, cb = 90, cr = 240 the reference is about (254.4, 0, 0), so a red of
                // 254 or 255 passes.
                EXPECT_NEAR(out[2], rgb[0], 1.0) << y << "," << cb << "," << cr;
                EXPECT_NEAR(out[1], rgb[1], 1.0) << y << "," << cb << "," << cr;
                EXPECT_NEAR(out[0], rgb[2], 1.0) << y << "," << cb << "," << cr;
            }
}

TEST(ColourConversion, RowsAverageChromaOfNeighbouringPairs) {
    // Two pairs with different chroma, then a lone last pixel of an odd width.
    const auto row = bytes({100, 60, 150, 70, 140, 80, 110, 90, 128, 235, 128, 16});
    std::vector<uint8_t> line(5 * 4, 0xEE);
    ConvertLinetoRGB(row.data(), line.data(), 5, 1);
    // Y, Cb and Cr wanted for each pixel. Even pixels keep their pair's chroma and odd ones take
    // the mean with the next pair: pixel 1 has Cb (100 + 140) / 2 = 120 and Cr (150 + 110) / 2 =
    // 130.
    const int expected[5][3] = {{60, 100, 150}, {70, 120, 130}, {80, 140, 110}, {90, 134, 119}, {235, 128, 128}};
    for (int x = 0; x < 5; ++x) {
        const uint8_t in[4] = {0, uint8_t(expected[x][2]), uint8_t(expected[x][0]), uint8_t(expected[x][1])};
        uint8_t want[4];
        SDConvertYCbCrtoRGB(in, want);
        EXPECT_EQ(bytes({line[x * 4], line[x * 4 + 1], line[x * 4 + 2], line[x * 4 + 3]}),
                  bytes({want[0], want[1], want[2], 0}))
            << "pixel " << x;
        uint8_t single[4] = {1, 1, 1, 1};
        ConvertPixeltoRGB(row.data(), single, x, 5, 1);
        EXPECT_EQ(0, std::memcmp(single, &line[x * 4], 4)) << "pixel " << x;
    }
    // The last pixel of a row keeps its own chroma: a white row stays white to the edge.
    const auto white = bytes({128, 235, 128, 235});
    uint8_t pair[8];
    ConvertLinetoRGB(white.data(), pair, 2, 0);
    EXPECT_EQ(bytes({pair[4], pair[5], pair[6]}), bytes({255, 255, 255}));
}

TEST(PixelBufferOps, ConvertsV210To2vuyAnd2vuyToRGBA) {
    // Width 8: sixteen components, so the last word is read for one of them.
    Buffer v210(8, 1, ZUVPixelFormat_v210);
    std::vector<uint8_t> words;
    std::vector<uint8_t> expected;
    for (int w = 0; w < 6; ++w) {
        uint32_t word = 0;
        for (int c = 0; c < 3; ++c) {
            // The values step by 37 from 100, so neighbours differ and a swapped component shows;
            // the largest, 729, still fits in 10 bits. Dropping the low two bits gives the 8-bit
            // value: 137 becomes 34.
            const uint32_t component = uint32_t(100 + 37 * (w * 3 + c)) & 0x3FF;
            word |= component << (10 * c);
            if (expected.size() < 16) expected.push_back(uint8_t(component >> 2));
        }
        for (int b = 0; b < 4; ++b) words.push_back(uint8_t(word >> (8 * b)));
    }
    v210.setRow(0, words);
    Buffer yuv;
    ASSERT_EQ(zuvCSPixelBuffer_convert(v210.ref, &yuv.ref, ZUVCSPixelBuffer_ConvertV210To2vuy), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(yuv.ref), ZUVPixelFormat_2vuy);
    EXPECT_EQ(ZUVPixelBufferGetWidth(yuv.ref), 8);
    auto row = yuv.row(0);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 16), expected);

    Buffer frame(4, 2, ZUVPixelFormat_2vuy);
    ASSERT_EQ(zuvCSPixelBuffer_clear(frame.ref, ZUVCSPixelBuffer_ClearWhite), ZUVPLUGIN_NOERR);
    Buffer rgba;
    ASSERT_EQ(zuvCSPixelBuffer_convert(frame.ref, &rgba.ref, ZUVCSPixelBuffer_Convert2vuyToRGBA), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(rgba.ref), ZUVPixelFormat_32RGBA);
    // Reading the second row shows that the conversion goes beyond the first. Alpha must be 255
    // here, unlike the 0 that the RGBA clear leaves.
    row = rgba.row(1);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 16), std::vector<uint8_t>(16, 255));

    // Refused conversions, whether of an unknown kind or from a source of the wrong format, must
    // leave the output null and the input unlocked.
    Buffer none;
    EXPECT_EQ(zuvCSPixelBuffer_convert(frame.ref, &none.ref, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPixelBuffer_convert(frame.ref, &none.ref, ZUVCSPixelBuffer_ConvertV210To2vuy), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPixelBuffer_convert(v210.ref, &none.ref, ZUVCSPixelBuffer_Convert2vuyToRGBA), ZUVPLUGIN_PARAM_ERR);
    EXPECT_CALLER_ERROR(zuvCSPixelBuffer_convert(nullptr, &none.ref, 0), "buffer");
    EXPECT_EQ(none.ref, nullptr);
    EXPECT_FALSE(ZUVPixelBufferIsLocked(frame.ref));
}

TEST(PixelBufferOps, ClearWritesThePixelsOnly) {
    Buffer yuv(6, 2, ZUVPixelFormat_2vuy); // 12 bytes of pixels in 16-byte rows
    ASSERT_EQ(zuvCSPixelBuffer_clear(yuv.ref, ZUVCSPixelBuffer_ClearBlack), ZUVPLUGIN_NOERR);
    // Whole rows are compared, so the four padding bytes must still be 0 after the clear; black is
    // chroma 0x80 with luma 0x10.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(yuv.row(y), bytes({0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0, 0, 0, 0}));

    Buffer rgba(2, 1, ZUVPixelFormat_32RGBA);
    ASSERT_EQ(zuvCSPixelBuffer_clear(rgba.ref, ZUVCSPixelBuffer_ClearGrey), ZUVPLUGIN_NOERR);
    EXPECT_EQ(rgba.row(0), bytes({0x80, 0x80, 0x80, 0, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(zuvCSPixelBuffer_clear(rgba.ref, ZUVCSPixelBuffer_ClearWhite), ZUVPLUGIN_NOERR);
    EXPECT_EQ(rgba.row(0), bytes({0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_CALLER_ERROR(zuvCSPixelBuffer_clear(rgba.ref, ZUVCSPixelBuffer_ClearMAX),
                        "clearColour < ZUVCSPixelBuffer_ClearMAX");

    Buffer rgb(4, 1, ZUVPixelFormat_24RGB);
    EXPECT_EQ(zuvCSPixelBuffer_clear(rgb.ref, ZUVCSPixelBuffer_ClearWhite), ZUVPLUGIN_INVALID_PIXEL_FORMAT_ERR);
    EXPECT_EQ(rgb.row(0), std::vector<uint8_t>(16, 0)) << "nothing written";
}

TEST(PixelBufferOps, DeinterlaceDoublesEvenLinesAndKeepsAnOddLastLine) {
    Buffer frame(2, 5, ZUVPixelFormat_32RGBA);
    for (int y = 0; y < 5; ++y) frame.setRow(y, std::vector<uint8_t>(8, uint8_t(10 + y)));
    ASSERT_EQ(zuvCSPixelBuffer_deinterlace(frame.ref), ZUVPLUGIN_NOERR);
    // Source line of each result line: 1 repeats 0 and 3 repeats 2, while 4 has no partner below
    // and stays as it is.
    const int source[5] = {0, 0, 2, 2, 4};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(frame.row(y)[0], 10 + source[y]) << "line " << y;
    EXPECT_CALLER_ERROR(zuvCSPixelBuffer_deinterlace(nullptr), "buffer");
}

TEST(PixelBufferOps, ScaleSamplesNearestPixels) {
    Buffer rgba(6, 3, ZUVPixelFormat_32RGBA);
    for (int y = 0; y < 3; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 6; ++x) row.insert(row.end(), {uint8_t(y), uint8_t(x), 0, 255});
        rgba.setRow(y, row);
    }
    Buffer small;
    ASSERT_EQ(zuvCSPixelBuffer_scale(rgba.ref, &small.ref, 4, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(small.ref), ZUVPixelFormat_32RGBA);
    // Steps of 1.5 source pixels: columns 0, 1, 3, 4 of rows 0 and 1.
    for (int y = 0; y < 2; ++y) {
        const auto row = small.row(y);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(row[x * 4], y);
            EXPECT_EQ(row[x * 4 + 1], (x * 3) / 2) << x;
        }
    }
    EXPECT_FALSE(ZUVPixelBufferIsLocked(rgba.ref));

    Buffer yuv(4, 2, ZUVPixelFormat_2vuy);
    yuv.setRow(0, bytes({128, 235, 128, 16, 90, 81, 240, 81}));
    Buffer rgb;
    ASSERT_EQ(zuvCSPixelBuffer_scale(yuv.ref, &rgb.ref, 2, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(rgb.ref), ZUVPixelFormat_24RGB);
    const auto row = rgb.row(0);
    EXPECT_EQ(bytes({row[0], row[1], row[2]}), bytes({255, 255, 255}));
    // Going from 4 columns to 2 takes columns 0 and 2. Column 2 is converted directly as the
    // expected value and then reversed, because ConvertPixeltoRGB writes B, G, R and the 24-bit
    // buffer holds R, G, B.
    uint8_t red[4];
    ConvertPixeltoRGB(yuv.row(0).data(), red, 2, 4, 1);
    EXPECT_EQ(bytes({row[3], row[4], row[5]}), bytes({red[2], red[1], red[0]}));
}

// Both sides must shrink, so the first two calls keep one side equal and make the other smaller.
// Those are caller errors, while a zero width or a v210 source comes back as an error code.
TEST(PixelBufferOps, ScaleRefusesTargetsThatAreNotSmaller) {
    Buffer hd(1920, 1080, ZUVPixelFormat_2vuy);
    Buffer out;
    EXPECT_CALLER_ERROR(zuvCSPixelBuffer_scale(hd.ref, &out.ref, 1920, 540), "sourceWidth > scaleWidth");
    EXPECT_CALLER_ERROR(zuvCSPixelBuffer_scale(hd.ref, &out.ref, 960, 1080), "sourceHeight > scaleHeight");
    EXPECT_EQ(zuvCSPixelBuffer_scale(hd.ref, &out.ref, 0, 10), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(out.ref, nullptr);
    EXPECT_FALSE(ZUVPixelBufferIsLocked(hd.ref)) << "the input is unlocked after a failure";
    Buffer v210(64, 8, ZUVPixelFormat_v210);
    EXPECT_EQ(zuvCSPixelBuffer_scale(v210.ref, &out.ref, 32, 4), ZUVPLUGIN_PARAM_ERR);
    EXPECT_FALSE(ZUVPixelBufferIsLocked(v210.ref));
}

TEST(PixelBufferOps, SaveWritesTheConvertedRowsOrAnImage) {
    zuv::test::TempFolder folder;
    Buffer frame(6, 2, ZUVPixelFormat_2vuy);
    ASSERT_EQ(zuvCSPixelBuffer_clear(frame.ref, ZUVCSPixelBuffer_ClearGrey), ZUVPLUGIN_NOERR);
    Buffer rgba;
    ASSERT_EQ(zuvCSPixelBuffer_convert(frame.ref, &rgba.ref, ZUVCSPixelBuffer_Convert2vuyToRGBA), ZUVPLUGIN_NOERR);

    const std::string raw = folder.file("frame.raw");
    ASSERT_EQ(zuvCSPixelBuffer_save(frame.ref, raw.c_str(), 0), ZUVPLUGIN_NOERR);
    // The raw file holds the rows that the RGBA conversion gives, at full stride with their
    // padding.
    std::string expected;
    for (int y = 0; y < 2; ++y) {
        const auto row = rgba.row(y);
        expected.append(row.begin(), row.end());
    }
    EXPECT_EQ(zuv::test::readFile(raw), expected);

    const std::string png = folder.file("frame.png");
    ASSERT_EQ(zuvCSPixelBuffer_save(frame.ref, png.c_str(), 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuv::test::readFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const std::string jpeg = folder.file("frame.jpg");
    ASSERT_EQ(zuvCSPixelBuffer_save(frame.ref, jpeg.c_str(), 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuv::test::readFile(jpeg).substr(0, 2), "\xFF\xD8");

    // A file that cannot be opened is an error, not a silent success.
    EXPECT_EQ(zuvCSPixelBuffer_save(frame.ref, folder.file("missing/frame.raw").c_str(), 0), ZUVPLUGIN_FILE_WRITE_ERR);
    Buffer v210(6, 2, ZUVPixelFormat_v210);
    // The format is refused without leaving pixel data in the file, which reads back empty.
    EXPECT_EQ(zuvCSPixelBuffer_save(v210.ref, folder.file("v210.raw").c_str(), 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuv::test::readFile(folder.file("v210.raw")), "");
    EXPECT_FALSE(ZUVPixelBufferIsLocked(frame.ref));
}
