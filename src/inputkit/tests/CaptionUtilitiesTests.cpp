/*
 * Checks the low-level caption helpers on small inputs whose results can be worked out by hand.
 * The unpacking tests build 'v210' rows from counting samples, so that a sample in the wrong plane
 * or position shows as a wrong number. The CEA-608 decoder returns nothing to compare, so its
 * tests capture the log and look for the expected line. The remaining tests cover byte swapping,
 * odd parity and the bit printer, and no state is carried from one test to the next.
 */
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/ZUVCaptionUtilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using inputkittest::LogCapture;

// Puts three 10-bit samples into one word, the first in the lowest bits: word(1, 2, 3) is
// 0x300801. The masks keep a count above 1023 from spilling into the next sample.
uint32_t word(uint32_t low, uint32_t middle, uint32_t high) {
    return (low & 0x3FF) | (middle & 0x3FF) << 10 | (high & 0x3FF) << 20;
}

// A 'v210' row of width pixels whose samples count up from 1 in the row's
// order (U0 Y0 V0 Y1 U1 Y2 ...), with a marker word after it.
std::vector<uint32_t> row(int width) {
    // Rounds up to whole groups of six pixels in four words, so 8 pixels need two groups, or 8
    // words.
    const int words = (width + 5) / 6 * 4;
    std::vector<uint32_t> out;
    uint32_t next = 1;
    for (int i = 0; i < words; ++i, next += 3) out.push_back(word(next, next + 1, next + 2));
    // A converter that reads beyond the row picks up samples of 0x3FF where the count expects
    // something else.
    out.push_back(0x3FFFFFFF);
    return out;
}

TEST(CaptionUtilities, V210RowsUnpackIntoThreePlanes) {
    struct Case {
        int width;
        size_t luma, chroma;
    } cases[] = {{720, 720, 360}, {1280, 1280, 640}, {12, 12, 6}, {8, 8, 4}, {10, 10, 5}};
    // Widths 8, 10 and 1280 are not multiples of six, so their last group is only partly used. 720
    // and 12 fill theirs.
    for (const Case &c : cases) {
        const std::vector<uint32_t> in = row(c.width);
        // 0xFFFF cannot be a 10-bit sample, so any element still holding it was never written. The
        // eight spare elements catch writes past the planes.
        std::vector<uint16_t> out(size_t(c.width) * 2 + 8, 0xFFFF);
        v210_convert(out.data(), in.data(), c.width);
        // Sample s (from 1) of the row is component s % 2 == 0 ? Y : alternately U and V.
        std::vector<uint16_t> y, u, v;
        // Luma is the last sample of each pair, so when the luma plane is full both chroma planes
        // are complete too.
        for (uint32_t s = 1; y.size() < c.luma; ++s) {
            const uint32_t position = s - 1;
            if (position % 2 == 1) {
                y.push_back(uint16_t(s & 0x3FF));
            } else {
                (position % 4 == 0 ? u : v).push_back(uint16_t(s & 0x3FF));
            }
        }
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + c.width), y) << c.width;
        EXPECT_EQ(std::vector<uint16_t>(out.begin() + c.width, out.begin() + c.width + c.chroma),
                  std::vector<uint16_t>(u.begin(), u.begin() + c.chroma))
            << c.width;
        // The planes lie one behind the other: for width 8, Y takes elements 0 to 7, U 8 to 11 and
        // V 12 to 15, and element 16 must be untouched.
        EXPECT_EQ(std::vector<uint16_t>(out.begin() + c.width * 3 / 2, out.begin() + c.width * 3 / 2 + c.chroma),
                  std::vector<uint16_t>(v.begin(), v.begin() + c.chroma))
            << c.width;
        EXPECT_EQ(out[size_t(c.width) * 2], 0xFFFF) << c.width; // nothing past the planes
    }
}

TEST(CaptionUtilities, V210WordsAndByteOrder) {
    const uint32_t packed = word(0x040, 0x3AC, 0x200);
    uint16_t *samples = v210To2vuy(&packed);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples[0], 0x040);
    EXPECT_EQ(samples[1], 0x3AC);
    EXPECT_EQ(samples[2], 0x200);
    // The helper's result is heap memory that the caller owns and releases with free().
    std::free(samples);

    uint16_t values[3] = {0x0102, 0xA0B0, 0x00FF};
    swapLEtoBE(values, 2);
    EXPECT_EQ(values[0], 0x0201);
    EXPECT_EQ(values[1], 0xB0A0);
    EXPECT_EQ(values[2], 0x00FF); // only count values

    uint8_t bytes[4] = {1, 2, 3, 4};
    SwapInt16(bytes);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 1);
    SwapInt32(bytes);
    // Works on what SwapInt16 left behind: {2, 1, 3, 4} reversed is {4, 3, 1, 2}.
    EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{4, 3, 1, 2}));
    EXPECT_EQ(av_le2ne32(0x11223344u), 0x11223344u);
}

TEST(CaptionUtilities, OddParity) {
    struct Case {
        uint8_t in, out;
    } cases[] = {{0x00, 0x80}, {0x01, 0x01}, {0x80, 0x80}, {0x03, 0x83}, {0x7F, 0x7F}, {0xFF, 0x7F}, {0x14, 0x94}};
    // Bit 7 is recomputed from the low seven bits and its old value is ignored. 0x03 has two ones
    // and gains the bit, giving 0x83. 0xFF has seven ones below bit 7 and loses it, giving 0x7F.
    for (const Case &c : cases) EXPECT_EQ(_oddParityByte(c.in), c.out) << int(c.in);
}

TEST(CaptionUtilities, DecodesCEA608PairsIntoTheLog) {
    struct Case {
        uint8_t first, second;
        const char *line; // null: nothing is logged
    } cases[] = {
        {0x94, 0x2C, "Control channel 0 = command erase displayed memory, line 21"},
        {0x15, 0x2F, "Control channel 0 = command end of caption, line 284"},
        {0x9C, 0x20, "Control channel 1 = command resume caption loading, line 21"},
        {0xC8, 0xE5, "Character pair He"},
        {0x11, 0x37, "Channel 0 special character Music note"},
        {0x19, 0x20, "Midrow channel 1 = attribute white, underline 0"},
        {0x13, 0x25, "Extended character 25"},
        {0x1A, 0x30, "Extended character 10"},
        {0x13, 0x45, "Preamble channel 0 = row 12, attribute blue, underline 1"},
        {0x94, 0x40, "Preamble channel 0 = row 14, attribute white, underline 0"},
        {0x97, 0x7D, "Preamble channel 0 = row 10, attribute indent 24, underline 1"},
        {0x11, 0x2E, "Midrow channel 0 = attribute italics, underline 0"},
        {0x97, 0x22, "Tab channel 0 = 2"},
        {0x10, 0x10, "? 10 10"},
        {0x80, 0x80, nullptr},
        {0x00, 0x00, nullptr},
    };
    for (const Case &c : cases) {
        // A fresh capture for each pair, so that a line logged for an earlier pair cannot satisfy
        // this one. The pairs come with and without parity bits: 0xC8 0xE5 is 0x48 0x65, "He",
        // once bit 7 is gone.
        LogCapture log;
        _decode608CCPair(c.first, c.second);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << log.text();
        } else {
            EXPECT_EQ(log.text(), "") << int(c.first);
        }
    }
}

TEST(CaptionUtilities, PrintBitsWritesEachByteMostSignificantBitFirst) {
    const uint8_t one = 0x05, two[] = {0x80, 0x0F};
    testing::internal::CaptureStdout();
    printBits(1, &one);
    // Bytes are printed in memory order, so 0x80 comes before 0x0F. They are not read as one
    // little-endian number.
    printBits(2, two);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CC BITS: 00000101\nCC BITS: 1000000000001111\n");
}

} // namespace
