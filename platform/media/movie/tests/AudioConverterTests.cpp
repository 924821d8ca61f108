/*
 * Checks linear PCM conversion through the C-style converter interface: which format pairs get a
 * converter, what the converted samples are, and how wrong buffer sizes are answered. A test
 * describes two formats with pcm, makes a Converter from them, wraps its own sample vectors with
 * listOver and converts a number of frames. The lists point into those vectors, so results are
 * read straight from the vectors, while dataByteSize in the output list tells how much was
 * written.
 */
#include "platform/media/movie/ZUVAudioConverterRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

enum Kind { Int16, Int24High, Int32, Float32, Int24Packed };

// Builds a description whose sizes agree with each other. The container size is kept apart from
// bitsPerChannel: Int24High has 24 valid bits in 4 bytes, Int24Packed 24 bits in 3.
ZUVAudioStreamDescription pcm(Kind kind, uint32_t channels, bool planar, double rate = 48000) {
    ZUVAudioStreamDescription d{};
    d.sampleRate = rate;
    d.formatID = ZUVAudioFormat_LinearPCM;
    uint32_t bytes = 4;
    switch (kind) {
    case Int16: d.bitsPerChannel = 16, bytes = 2, d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger; break;
    case Int24High:
        d.bitsPerChannel = 24, d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsAlignedHigh;
        break;
    case Int32: d.bitsPerChannel = 32, d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger; break;
    case Float32: d.bitsPerChannel = 32, d.formatFlags = ZUVAudioFormatFlag_IsFloat; break;
    case Int24Packed: d.bitsPerChannel = 24, bytes = 3, d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger; break;
    }
    d.formatFlags |= ZUVAudioFormatFlag_IsPacked | (planar ? uint32_t(ZUVAudioFormatFlag_IsNonInterleaved) : 0u);
    d.channelsPerFrame = channels;
    d.framesPerPacket = 1;
    // In planar layouts a frame size covers one channel, as each buffer holds a single channel.
    // Int16 with 2 channels gives 2 * 2 = 4 bytes interleaved and 2 bytes planar.
    d.bytesPerFrame = d.bytesPerPacket = bytes * (planar ? 1 : channels);
    return d;
}

// A converter that is disposed of at the end of the test.
struct Converter {
    // Members are initialised in declaration order. Were ref declared after status, its nullptr
    // initialiser would run after ZUVAudioConverterNew and wipe the new converter.
    Converter(const ZUVAudioStreamDescription &in, const ZUVAudioStreamDescription &out)
        : status(ZUVAudioConverterNew(&in, &out, &ref)) {}
    ~Converter() {
        // Stays null when creation was refused, so there is nothing to dispose of.
        if (ref) ZUVAudioConverterDispose(ref);
    }
    ZUVAudioConverterRef ref = nullptr; // before status: the constructor fills it
    int32_t status;
};

// A list over caller-owned buffers.
template <typename Sample> zuv::media::AudioBufferListPtr listOver(std::vector<std::vector<Sample>> &buffers,
                                                                    uint32_t channelsPerBuffer) {
    auto list = zuv::media::makeAudioBufferList(uint32_t(buffers.size()));
    // dataByteSize starts as the room in the vector, which is what the converter checks sizes
    // against. The list holds raw pointers, so the vectors must outlive it and must not be resized
    // meanwhile.
    for (size_t i = 0; i < buffers.size(); ++i)
        list->buffers[i] = {channelsPerBuffer, uint32_t(buffers[i].size() * sizeof(Sample)), buffers[i].data()};
    return list;
}

TEST(AudioConverter, MadeOnlyBetweenTheLinearPCMFormatsItConverts) {
    ZUVAudioStreamDescription bigEndian = pcm(Int16, 2, false);
    bigEndian.formatFlags |= ZUVAudioFormatFlag_IsBigEndian;
    ZUVAudioStreamDescription compressed = pcm(Int16, 2, false);
    compressed.formatID = 0x61616320; // 'aac '
    ZUVAudioStreamDescription lowAligned24 = pcm(Int24High, 2, false);
    // Leaves 24 valid bits in a 4-byte word without saying that they sit at the top, which differs
    // from packed 24, where the sample has 3 bytes.
    lowAligned24.formatFlags &= ~ZUVAudioFormatFlag_IsAlignedHigh;
    ZUVAudioStreamDescription unsignedInt = pcm(Int16, 2, false);
    unsignedInt.formatFlags &= ~ZUVAudioFormatFlag_IsSignedInteger;
    struct Case {
        const char *what;
        ZUVAudioStreamDescription in, out;
        bool made;
    } cases[] = {
        {"24 high to 16", pcm(Int24High, 16, false), pcm(Int16, 16, false), true},
        {"16 to 24 high, planar", pcm(Int16, 8, false), pcm(Int24High, 8, true), true},
        {"32 to float", pcm(Int32, 2, true), pcm(Float32, 2, false), true},
        {"float to 16", pcm(Float32, 1, false), pcm(Int16, 1, false), true},
        {"packed 24", pcm(Int24Packed, 2, false), pcm(Int16, 2, false), false},
        {"to packed 24", pcm(Int16, 2, false), pcm(Int24Packed, 2, false), false},
        {"24 low in 32", lowAligned24, pcm(Int16, 2, false), false},
        {"unsigned", unsignedInt, pcm(Int16, 2, false), false},
        {"big endian", bigEndian, pcm(Int16, 2, false), false},
        {"not PCM", compressed, pcm(Int16, 2, false), false},
        {"channel counts differ", pcm(Int16, 2, false), pcm(Int16, 8, false), false},
        {"sample rates differ", pcm(Int16, 2, false), pcm(Int16, 2, false, 44100), false},
        {"no channels", pcm(Int16, 0, false), pcm(Int16, 0, false), false},
    };
    // Status and reference must agree: a made converter has status 0 and a reference, a refused
    // pair has the format error and a null reference.
    for (const Case &c : cases) {
        Converter converter(c.in, c.out);
        EXPECT_EQ(converter.status == 0, c.made) << c.what;
        EXPECT_EQ(converter.ref != nullptr, c.made) << c.what;
        if (!c.made) {
            EXPECT_EQ(converter.status, ZUVAudioConverterErr_FormatNotSupported) << c.what;
        }
    }
    // Starts from a non-null junk value to show that a failed call clears the reference itself; it
    // is never used as a converter.
    ZUVAudioConverterRef ref = reinterpret_cast<ZUVAudioConverterRef>(1);
    EXPECT_EQ(ZUVAudioConverterNew(nullptr, &cases[0].out, &ref), ZUVAudioConverterErr_ParamError);
    EXPECT_EQ(ref, nullptr);
}

TEST(AudioConverter, KeepsTheTopSixteenBitsOfTwentyFourBitWords) {
    Converter converter(pcm(Int24High, 2, false), pcm(Int16, 2, false));
    ASSERT_EQ(converter.status, 0);
    // The values tell truncation from rounding: 0xFEDCBA00 would round to 0xFEDD but must give
    // 0xFEDC, and 0x7FFFFF00 would overflow to 0x8000 if rounded up.
    std::vector<std::vector<int32_t>> in{{0x12345600, int32_t(0xFEDCBA00), 0x7FFFFF00, int32_t(0x80000000)}};
    std::vector<std::vector<int16_t>> out{std::vector<int16_t>(4, 0x5555)};
    auto inList = listOver(in, 2), outList = listOver(out, 2);
    ASSERT_EQ(ZUVAudioConverterConvertComplexBuffer(converter.ref, 2, inList.get(), outList.get()), 0);
    EXPECT_EQ(out[0], (std::vector<int16_t>{0x1234, int16_t(0xFEDC), 0x7FFF, int16_t(0x8000)}));
    EXPECT_EQ(outList->buffers[0].dataByteSize, 8u);
}

TEST(AudioConverter, SplitsInterleavedSamplesIntoOneBufferPerChannel) {
    Converter converter(pcm(Int16, 3, false), pcm(Int16, 3, true));
    ASSERT_EQ(converter.status, 0);
    std::vector<std::vector<int16_t>> in{{1, 2, 3, 11, 12, 13}};
    // Room for 4 samples per channel while 2 frames are converted, so the -1 values left at the
    // end show that nothing is written past the frames asked for.
    std::vector<std::vector<int16_t>> out(3, std::vector<int16_t>(4, -1));
    auto inList = listOver(in, 3), outList = listOver(out, 1);
    ASSERT_EQ(ZUVAudioConverterConvertComplexBuffer(converter.ref, 2, inList.get(), outList.get()), 0);
    EXPECT_EQ(out[0], (std::vector<int16_t>{1, 11, -1, -1}));
    EXPECT_EQ(out[1], (std::vector<int16_t>{2, 12, -1, -1}));
    EXPECT_EQ(out[2], (std::vector<int16_t>{3, 13, -1, -1}));
    // The size shrinks from the 8 bytes of room to the 2 * 2 = 4 bytes written.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(outList->buffers[i].dataByteSize, 4u) << i;
}

TEST(AudioConverter, TwentyFourBitOutputKeepsTheLowByteClear) {
    Converter fromFloat(pcm(Float32, 1, false), pcm(Int24High, 1, false));
    ASSERT_EQ(fromFloat.status, 0);
    std::vector<std::vector<float>> in{{0.5f, -0.25f, 0.123456789f}};
    std::vector<std::vector<int32_t>> out{std::vector<int32_t>(3)};
    auto inList = listOver(in, 1), outList = listOver(out, 1);
    ASSERT_EQ(ZUVAudioConverterConvertComplexBuffer(fromFloat.ref, 3, inList.get(), outList.get()), 0);
    // Full scale is 2^31: 0.5 gives 0x40000000, and -0.25 gives -0x20000000, which is 0xE0000000
    // as a 32-bit pattern.
    EXPECT_EQ(out[0][0], 0x40000000);
    EXPECT_EQ(out[0][1], int32_t(0xE0000000));
    // This sample needs the clearing: scaled to 32 bits, the float nearest 0.123456789 ends in
    // 0xA0. Dropping that byte changes the value by less than 2^-23, well inside the tolerance
    // below.
    EXPECT_EQ(out[0][2] & 0xFF, 0);
    EXPECT_NEAR(out[0][2] / 2147483648.0, 0.123456789, 1e-6);
}

TEST(AudioConverter, RefusesListsTooSmallForTheSampleCountAndWritesNothing) {
    Converter converter(pcm(Int16, 2, false), pcm(Int16, 2, true));
    ASSERT_EQ(converter.status, 0);
    // Holds 3 stereo frames, while each output buffer below holds 2. Asking for 3 frames thus
    // breaks the output alone; asking for 4 breaks both, and the expected error shows that the
    // input is checked first.
    std::vector<std::vector<int16_t>> in{{1, 2, 3, 4, 5, 6}};
    std::vector<std::vector<int16_t>> out(2, std::vector<int16_t>(2, 7));
    auto inList = listOver(in, 2), outList = listOver(out, 1);
    EXPECT_EQ(ZUVAudioConverterConvertComplexBuffer(converter.ref, 3, inList.get(), outList.get()),
              ZUVAudioConverterErr_InvalidOutputSize);
    EXPECT_EQ(ZUVAudioConverterConvertComplexBuffer(converter.ref, 4, inList.get(), outList.get()),
              ZUVAudioConverterErr_InvalidInputSize);
    auto oneBuffer = listOver(in, 2);
    std::vector<std::vector<int16_t>> single{std::vector<int16_t>(8, 7)};
    auto singleList = listOver(single, 2);
    EXPECT_EQ(ZUVAudioConverterConvertComplexBuffer(converter.ref, 1, oneBuffer.get(), singleList.get()),
              ZUVAudioConverterErr_InvalidOutputSize); // planar output needs a buffer per channel
    // The fill value 7 and the byte size of 4 must survive the refusals, so sizes are checked
    // before anything is written.
    EXPECT_EQ(out, (std::vector<std::vector<int16_t>>(2, std::vector<int16_t>(2, 7))));
    EXPECT_EQ(outList->buffers[0].dataByteSize, 4u);
    EXPECT_EQ(ZUVAudioConverterConvertComplexBuffer(nullptr, 1, inList.get(), outList.get()),
              ZUVAudioConverterErr_ParamError);
    // The same lists work once the count fits, so a refusal leaves the converter usable.
    EXPECT_EQ(ZUVAudioConverterConvertComplexBuffer(converter.ref, 2, inList.get(), outList.get()), 0);
    EXPECT_EQ(out[0], (std::vector<int16_t>{1, 3}));
    EXPECT_EQ(out[1], (std::vector<int16_t>{2, 4}));
}

} // namespace
