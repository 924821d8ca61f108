/*
 * Feeds a computed sample pattern in the AJA card's 24-bit layout through the converter and
 * compares the 16-bit result with the same pattern. A converter is made from an input and an
 * output description, then needs setNumberOfChannels before it converts: the full count for
 * interleaved output, 1 for one buffer per channel. It hands out the same output list again on
 * later calls, so tests copy samples they want to compare afterwards. A refused call must leave
 * both the caller's pointer and the earlier output as they were.
 */
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/ZUVEmvarAudioConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using inputkittest::LogCapture;

// The AJA card's format at 24 bits and the packed 16-bit format it is turned into.
ZUVAudioStreamDescription cardFormat(uint32_t channels) {
    return ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeAJA, 24, channels)->audioStreamBasicDescription();
}
// The properties describe interleaved audio, where a frame covers all channels, for example 16
// bytes for 8 of them. The other layout is derived by setting the flag and counting a single
// channel's bytes.
ZUVAudioStreamDescription sixteenBit(uint32_t channels, bool interleaved) {
    ZUVAudioStreamDescription d =
        ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeAJA, 16, channels)->audioStreamBasicDescription();
    if (!interleaved) {
        d.formatFlags |= ZUVAudioFormatFlag_IsNonInterleaved;
        d.bytesPerFrame = d.bytesPerPacket = 2; // of one channel
    }
    return d;
}

// The top 16 bits of sample c of frame f in CardAudio.
int16_t top(uint32_t f, uint32_t c) { return int16_t((f * 17 + c) & 0x7FFF); }

// count sample frames of channels 24-bit samples held high in 32-bit words,
// with something in their low 8 significant bits.
struct CardAudio {
    CardAudio(uint32_t count, uint32_t channels) : words(size_t(count) * channels) {
        // The 0xAB lies in the 8 bits that the conversion drops, and the lowest byte stays 0 as in
        // the card's words. The value 56 becomes 0x0038AB00 and must come out as 0x0038.
        for (uint32_t f = 0; f < count; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                words[size_t(f) * channels + c] = int32_t(uint32_t(top(f, c)) << 16 | 0xAB00);
        // The list points into words and copies nothing, so the samples have to stay where they
        // are for as long as the list is used.
        list->buffers[0] = {channels, uint32_t(words.size() * 4), words.data()};
    }
    std::vector<int32_t> words;
    zuv::media::AudioBufferListPtr list = zuv::media::makeAudioBufferList(1);
};

// The index counts samples, not frames: in an interleaved buffer, channel c of frame f is at f *
// channels + c.
int16_t sampleAt(const ZUVAudioBufferListEntry &buffer, size_t index) {
    return static_cast<const int16_t *>(buffer.data)[index];
}

TEST(ZUVEmvarAudioConverter, NonInterleavedOutputGetsOneBufferPerChannelOneAfterTheOther) {
    auto converter = ZUVEmvarAudioConverter::initWithInputASBD(cardFormat(16), sixteenBit(16, false));
    ASSERT_TRUE(converter);
    converter->setNumberOfChannels(1);
    CardAudio input(1920, 16);
    ZUVAudioBufferList *output = nullptr;
    ASSERT_TRUE(converter->convertInputBufferList(*input.list, &output, 1920, nullptr));
    ASSERT_TRUE(output);
    ASSERT_EQ(output->numberBuffers, 16u);
    for (uint32_t c = 0; c < 16; ++c) {
        const ZUVAudioBufferListEntry &buffer = output->buffers[c];
        EXPECT_EQ(buffer.numberChannels, 1u);
        EXPECT_EQ(buffer.dataByteSize, 1920u * 2);
        // All channels lie in one block, 1920 samples * 2 bytes = 3840 bytes apart.
        EXPECT_EQ(static_cast<uint8_t *>(buffer.data), static_cast<uint8_t *>(output->buffers[0].data) + c * 3840);
        // The top 16 bits of the 24-bit samples.
        EXPECT_EQ(sampleAt(buffer, 0), top(0, c));
        EXPECT_EQ(sampleAt(buffer, 7), top(7, c));
    }
}

TEST(ZUVEmvarAudioConverter, InterleavedOutputGetsOneBufferAndEachCallReusesIt) {
    auto converter = ZUVEmvarAudioConverter::initWithInputASBD(cardFormat(8), sixteenBit(8, true));
    ASSERT_TRUE(converter);
    converter->setNumberOfChannels(8);
    EXPECT_EQ(converter->numberOfChannels(), 8u);
    EXPECT_EQ(converter->inputASBD().bytesPerFrame, 32u);
    EXPECT_EQ(converter->outputASBD().bytesPerFrame, 16u);

    CardAudio first(1602, 8), second(1601, 8);
    for (int32_t &word : second.words) word = -word;
    ZUVAudioBufferList *once = nullptr, *twice = nullptr;
    ASSERT_TRUE(converter->convertInputBufferList(*first.list, &once, 1602, nullptr));
    ASSERT_EQ(once->numberBuffers, 1u);
    EXPECT_EQ(once->buffers[0].numberChannels, 8u);
    EXPECT_EQ(once->buffers[0].dataByteSize, 1602u * 16);
    EXPECT_EQ(sampleAt(once->buffers[0], 3 * 8 + 5), top(3, 5));

    ASSERT_TRUE(converter->convertInputBufferList(*second.list, &twice, 1601, nullptr));
    // The same list is returned, so once now describes the second conversion; its own values had
    // to be checked before this call.
    EXPECT_EQ(twice, once);
    EXPECT_EQ(twice->buffers[0].dataByteSize, 1601u * 16);
    // The top 16 bits of -(t << 16 | 0xAB00) are -t - 1.
    EXPECT_EQ(sampleAt(twice->buffers[0], 3 * 8 + 5), int16_t(-top(3, 5) - 1));
}

TEST(ZUVEmvarAudioConverter, MoreThanTwoThousandAndTwoSampleFramesAreRefused) {
    auto converter = ZUVEmvarAudioConverter::initWithInputASBD(cardFormat(2), sixteenBit(2, true));
    ASSERT_TRUE(converter);
    converter->setNumberOfChannels(2);
    // 2002 sample frames are one picture's worth of 48 kHz audio at 24000/1001 pictures a second;
    // 2003 is the first count refused.
    CardAudio fits(2002, 2), tooMany(2003, 2);
    ZUVAudioBufferList *output = nullptr;
    ASSERT_TRUE(converter->convertInputBufferList(*fits.list, &output, 2002, nullptr));
    ZUVAudioBufferList *const firstList = output;
    // A copy, because the list's memory belongs to the converter and the comparison below must
    // notice if the refused call writes there.
    const std::vector<int16_t> before(static_cast<int16_t *>(output->buffers[0].data),
                                      static_cast<int16_t *>(output->buffers[0].data) + 2002 * 2);
    EXPECT_EQ(before.back(), top(2001, 1));

    LogCapture log;
    ZUVAudioConverterError error;
    ZUVAudioBufferList *untouched = nullptr;
    EXPECT_FALSE(converter->convertInputBufferList(*tooMany.list, &untouched, 2003, &error));
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(error.domain, "ZUVAudioConverterErrorDomain");
    EXPECT_EQ(error.code, ZUVAudioConverterErr_InvalidOutputSize);
    EXPECT_TRUE(log.contains("Can't convert Audio Buffer! " + std::to_string(error.code) + ". Got 2003 samples"))
        << log.text();
    EXPECT_EQ(firstList->buffers[0].dataByteSize, 2002u * 4);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), static_cast<int16_t *>(firstList->buffers[0].data)));
    // Multiplied by the bytes of a frame this count would wrap around, so the count itself has to
    // be refused. The null error pointer shows that the caller may leave the details out.
    EXPECT_FALSE(converter->convertInputBufferList(*tooMany.list, &untouched, UINT64_MAX, nullptr));
}

TEST(ZUVEmvarAudioConverter, AChannelCountOtherThanOneOrAllIsRefused) {
    auto converter = ZUVEmvarAudioConverter::initWithInputASBD(cardFormat(4), sixteenBit(4, true));
    ASSERT_TRUE(converter);
    CardAudio input(10, 4);
    ZUVAudioBufferList *output = nullptr;
    ZUVAudioConverterError error;
    // Interleaved output needs exactly the format's 4 channels, so 1 is refused here too; the
    // layout with one buffer per channel accepts 1 and refuses 4, as checked below.
    for (uint8_t count : {0, 1, 2, 5}) {
        converter->setNumberOfChannels(count);
        EXPECT_FALSE(converter->convertInputBufferList(*input.list, &output, 10, &error)) << int(count);
        EXPECT_EQ(error.code, ZUVAudioConverterErr_ParamError) << int(count);
    }
    EXPECT_EQ(output, nullptr);
    converter->setNumberOfChannels(4);
    EXPECT_TRUE(converter->convertInputBufferList(*input.list, &output, 10, &error));

    auto planar = ZUVEmvarAudioConverter::initWithInputASBD(cardFormat(4), sixteenBit(4, false));
    planar->setNumberOfChannels(4); // one buffer per channel needs 1
    EXPECT_FALSE(planar->convertInputBufferList(*input.list, &output, 10, nullptr));
}

TEST(ZUVEmvarAudioConverter, AnInputShorterThanTheSampleCountIsAConversionError) {
    auto converter = ZUVEmvarAudioConverter::initWithInputASBD(cardFormat(2), sixteenBit(2, true));
    converter->setNumberOfChannels(2);
    CardAudio input(100, 2);
    ZUVAudioBufferList *output = nullptr;
    ZUVAudioConverterError error;
    // 101 is well under the limit of 2002, so the refusal comes from the input list, which holds
    // 100 sample frames.
    EXPECT_FALSE(converter->convertInputBufferList(*input.list, &output, 101, &error));
    EXPECT_EQ(error.domain, kZUVAudioConverterErrorDomain);
    EXPECT_EQ(error.code, ZUVAudioConverterErr_InvalidInputSize);
    EXPECT_EQ(output, nullptr);

    // After a good call the list the caller holds keeps that call's size and samples.
    ASSERT_TRUE(converter->convertInputBufferList(*input.list, &output, 100, &error));
    const std::vector<int16_t> converted(static_cast<int16_t *>(output->buffers[0].data),
                                         static_cast<int16_t *>(output->buffers[0].data) + 200);
    EXPECT_FALSE(converter->convertInputBufferList(*input.list, &output, 150, &error));
    EXPECT_EQ(output->buffers[0].dataByteSize, 100u * 4);
    EXPECT_TRUE(std::equal(converted.begin(), converted.end(), static_cast<int16_t *>(output->buffers[0].data)));
}

TEST(ZUVEmvarAudioConverter, FormatsWithoutAConverterGiveNoObject) {
    LogCapture log;
    ZUVAudioStreamDescription deltacast =
        ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeDeltacast, 24, 16)->audioStreamBasicDescription();
    EXPECT_FALSE(ZUVEmvarAudioConverter::initWithInputASBD(deltacast, sixteenBit(16, true))); // 3-byte samples
    EXPECT_TRUE(log.contains("Can't create Audio Converter! " + std::to_string(ZUVAudioConverterErr_FormatNotSupported)))
        << log.text();
    // The channel counts must agree: 16 channels are not reduced to 8.
    EXPECT_FALSE(ZUVEmvarAudioConverter::initWithInputASBD(cardFormat(16), sixteenBit(8, true)));
}

} // namespace
