#include "core/tests/CallerErrorExpectations.h"
#include "core/cs/ZUVCSPCMAudioConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
ZUVAudioStreamDescription pcm(uint32_t bits, uint32_t channels, uint32_t extraFlags = 0) {
    ZUVAudioStreamDescription d{};
    d.sampleRate = 48000;
    d.formatID = ZUVAudioFormat_LinearPCM;
    d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked | extraFlags;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = bits;
    d.bytesPerFrame = (extraFlags & ZUVAudioFormatFlag_IsNonInterleaved ? 1 : channels) * bits / 8;
    d.bytesPerPacket = d.bytesPerFrame;
    return d;
}

// Interleaved 16-bit little-endian stereo: left n * 3 - 1000, right -n * 5.
std::vector<uint8_t> stereo16(size_t frames) {
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < frames; ++n)
        for (int v : {int(n) * 3 - 1000, -int(n) * 5}) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
    return bytes;
}

int32_t read24LE(const uint8_t *p) { return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8; }
int16_t read16LE(const uint8_t *p) { return int16_t(p[0] | p[1] << 8); }
} // namespace

TEST(PCMAudioConverter, Stereo16To24Bits) {
    ZUVCSPCMAudioConverter converter;
    const auto format = pcm(16, 2);
    ASSERT_EQ(zuvCSPCMAudioConverter_init(&converter, &format, 0, 0, 24), ZUVPLUGIN_NOERR);
    EXPECT_EQ(converter.outputFormat.bitsPerChannel, 24u);
    EXPECT_EQ(converter.outputFormat.bytesPerFrame, 6u);
    EXPECT_EQ(converter.outputFormat.channelsPerFrame, 2u);

    uint32_t outBytes = 0, count = 0;
    ASSERT_EQ(zuvCSPCMAudioConverter_getOutputBytesForInputLength(&converter, 4800, &outBytes), ZUVPLUGIN_NOERR);
    EXPECT_EQ(outBytes, 7200u);
    ASSERT_EQ(zuvCSPCMAudioConverter_getSampleCountPerChannelForInputLength(&converter, 4800, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 1200u);

    const auto input = stereo16(1200);
    std::vector<uint8_t> output(7200 + 8, 0xAB);
    void *positions[1] = {};
    uint32_t bytesPerChannel = 0;
    ASSERT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 4800, output.data(), 1, positions,
                                             &bytesPerChannel),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(bytesPerChannel, 7200u);
    EXPECT_EQ(positions[0], output.data());
    for (size_t i = 0; i < 2400; ++i) ASSERT_EQ(read24LE(&output[i * 3]), read16LE(&input[i * 2]) * 256) << i;
    EXPECT_EQ(output[7200], 0xAB) << "wrote past the output";
    EXPECT_EQ(zuvCSPCMAudioConverter_free(&converter), ZUVPLUGIN_NOERR);
    EXPECT_EQ(converter.converter, nullptr);
    EXPECT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 4800, output.data(), 1, positions,
                                             &bytesPerChannel),
              ZUVPLUGIN_PARAM_ERR);
}

TEST(PCMAudioConverter, DeinterleavesIntoOnePlanePerChannel) {
    ZUVCSPCMAudioConverter converter;
    const auto format = pcm(16, 2);
    ASSERT_EQ(zuvCSPCMAudioConverter_init(&converter, &format, 1, 0, 0), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(converter.deinterleave);
    EXPECT_EQ(converter.outputFormat.channelsPerFrame, 1u);
    EXPECT_EQ(converter.outputFormat.bytesPerFrame, 2u);
    EXPECT_TRUE(converter.outputFormat.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved);

    const auto input = stereo16(1000);
    std::vector<uint8_t> output(4000, 0);
    void *positions[2] = {};
    uint32_t bytesPerChannel = 0;
    ASSERT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 4000, output.data(), 2, positions,
                                             &bytesPerChannel),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(bytesPerChannel, 2000u);
    EXPECT_EQ(positions[0], output.data());
    EXPECT_EQ(static_cast<uint8_t *>(positions[1]) - static_cast<uint8_t *>(positions[0]), 2000);
    for (size_t n = 0; n < 1000; ++n) {
        ASSERT_EQ(read16LE(static_cast<uint8_t *>(positions[0]) + n * 2), int16_t(int(n) * 3 - 1000)) << n;
        ASSERT_EQ(read16LE(static_cast<uint8_t *>(positions[1]) + n * 2), int16_t(-int(n) * 5)) << n;
    }
}

TEST(PCMAudioConverter, SwapsByteOrderAndNarrowsTo16Bits) {
    // 24-bit big-endian mono to 16-bit little-endian: the top 16 bits are kept.
    ZUVCSPCMAudioConverter converter;
    const auto format = pcm(24, 1, ZUVAudioFormatFlag_IsBigEndian);
    ASSERT_EQ(zuvCSPCMAudioConverter_init(&converter, &format, 0, 1, 16), ZUVPLUGIN_NOERR);
    EXPECT_FALSE(converter.outputFormat.formatFlags & ZUVAudioFormatFlag_IsBigEndian);
    const std::vector<uint8_t> input = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00};
    std::vector<uint8_t> output(6, 0);
    void *positions[1];
    uint32_t bytesPerChannel = 0;
    ASSERT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 9, output.data(), 1, positions, &bytesPerChannel),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(bytesPerChannel, 6u);
    EXPECT_EQ(output, (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80}));

    // 16-bit stereo, byte order swapped only, and back again.
    const auto stereo = pcm(16, 2);
    ASSERT_EQ(zuvCSPCMAudioConverter_init(&converter, &stereo, 0, 1, 16), ZUVPLUGIN_NOERR);
    const auto samples = stereo16(4);
    std::vector<uint8_t> swapped(16), back(16);
    ASSERT_EQ(zuvCSPCMAudioConverter_convert(&converter, samples.data(), 16, swapped.data(), 1, positions,
                                             &bytesPerChannel),
              ZUVPLUGIN_NOERR);
    for (size_t i = 0; i < 16; i += 2) {
        EXPECT_EQ(swapped[i], samples[i + 1]);
        EXPECT_EQ(swapped[i + 1], samples[i]);
    }
    ZUVCSPCMAudioConverter reverse;
    ASSERT_EQ(zuvCSPCMAudioConverter_init(&reverse, &converter.outputFormat, 0, 1, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSPCMAudioConverter_convert(&reverse, swapped.data(), 16, back.data(), 1, positions, &bytesPerChannel),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(back, samples);
}

TEST(PCMAudioConverter, RefusesWhatItCannotConvert) {
    ZUVCSPCMAudioConverter converter;
    const auto stereo = pcm(16, 2);
    EXPECT_EQ(zuvCSPCMAudioConverter_init(&converter, &stereo, 0, 0, 20), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPCMAudioConverter_init(&converter, nullptr, 0, 0, 24), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPCMAudioConverter_init(nullptr, &stereo, 0, 0, 24), ZUVPLUGIN_PARAM_ERR);
    const auto planar = pcm(16, 2, ZUVAudioFormatFlag_IsNonInterleaved);
    EXPECT_EQ(zuvCSPCMAudioConverter_init(&converter, &planar, 1, 0, 24), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPCMAudioConverter_init(&converter, &planar, 0, 0, 24), ZUVPLUGIN_NOERR);
    EXPECT_EQ(converter.outputFormat.bytesPerFrame, 3u);

    auto unsupported = pcm(32, 2);
    EXPECT_EQ(zuvCSPCMAudioConverter_init(&converter, &unsupported, 0, 0, 16), ZUVPLUGIN_PARAM_ERR);
    unsupported = pcm(16, 2);
    unsupported.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsPacked;
    EXPECT_EQ(zuvCSPCMAudioConverter_init(&converter, &unsupported, 0, 0, 24), ZUVPLUGIN_PARAM_ERR);
    unsupported = pcm(24, 2);
    unsupported.bytesPerFrame = 8; // 24 bits in 4-byte containers
    EXPECT_EQ(zuvCSPCMAudioConverter_init(&converter, &unsupported, 0, 0, 16), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(converter.converter, nullptr) << "a refused set-up leaves a cleared record";

    // Deinterleaving with another channel count fails before anything is converted.
    ASSERT_EQ(zuvCSPCMAudioConverter_init(&converter, &stereo, 1, 0, 24), ZUVPLUGIN_NOERR);
    const auto input = stereo16(10);
    std::vector<uint8_t> output(60, 0x5A);
    void *positions[3] = {};
    uint32_t bytesPerChannel = 77;
    EXPECT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 40, output.data(), 1, positions, &bytesPerChannel),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 40, output.data(), 3, positions, &bytesPerChannel),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 38, output.data(), 2, positions, &bytesPerChannel),
              ZUVPLUGIN_PARAM_ERR)
        << "a cut frame";
    EXPECT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 40, output.data(), 2, positions, nullptr),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 40, output.data(), 0, positions, &bytesPerChannel),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_CALLER_ERROR(
        zuvCSPCMAudioConverter_convert(&converter, nullptr, 40, output.data(), 2, positions, &bytesPerChannel),
        "inputData");
    EXPECT_EQ(output, std::vector<uint8_t>(60, 0x5A));
    EXPECT_EQ(bytesPerChannel, 77u);
    EXPECT_EQ(positions[0], nullptr);

    ASSERT_EQ(zuvCSPCMAudioConverter_init(&converter, &stereo, 0, 0, 24), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSPCMAudioConverter_convert(&converter, input.data(), 40, output.data(), 2, positions, &bytesPerChannel),
              ZUVPLUGIN_PARAM_ERR)
        << "interleaved output is one block";
}
