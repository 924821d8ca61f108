// The line-21 waveform: what the encoder draws the decoder reads back, and
// rows without a waveform give nothing.
#include "inputkit/ZUVLine21Captioner.h"

#include <gtest/gtest.h>

#include <vector>

// Each byte here has an odd number of one bits, 0x94 with three for example, because the decoder
// turns away bytes with even parity. A row takes two bytes per pixel, so 720 and 768 pixels give
// 1440 and 1536 bytes.
TEST(Line21Captioner, RoundTripsPairs) {
    const uint8_t pairs[][2] = {{0x80, 0x80}, {0x94, 0x2C}, {0xC1, 0x62}, {0x01, 0x7F}, {0xFE, 0xFE}};
    for (size_t width : {720u, 768u}) {
        for (const auto &pair : pairs) {
            std::vector<uint8_t> row(width * 2, 0);
            encodeLine21(row.data(), row.size(), pair[0], pair[1]);
            uint8_t decoded[2] = {0, 0};
            ASSERT_TRUE(decodeLine21(row.data(), row.size(), decoded)) << width << " " << int(pair[0]);
            EXPECT_EQ(decoded[0], pair[0]);
            EXPECT_EQ(decoded[1], pair[1]);
        }
    }
}

TEST(Line21Captioner, ReadsAWaveformWithAnOffsetAndNoise) {
    std::vector<uint8_t> clean(1440, 0);
    encodeLine21(clean.data(), clean.size(), 0x94, 0x2C);
    std::vector<uint8_t> row(1440, 128);
    const size_t shift = 9; // pixels later on the line
    // Only the odd bytes, the luma of each pixel, move; pixel 9 takes the luma of pixel 0, and the
    // even bytes stay at 128.
    for (size_t x = shift; x < 720; ++x) row[2 * x + 1] = clean[2 * (x - shift) + 1];
    for (size_t x = 0; x < shift; ++x) row[2 * x + 1] = 16;
    // Adds between -5 and +5 in a fixed pattern, so a failure repeats on each run: x = 0 gives -5,
    // x = 1 gives +2.
    for (size_t x = 0; x < 720; ++x) row[2 * x + 1] = uint8_t(row[2 * x + 1] + (x * 7 % 11) - 5);
    uint8_t decoded[2];
    ASSERT_TRUE(decodeLine21(row.data(), row.size(), decoded));
    EXPECT_EQ(decoded[0], 0x94);
    EXPECT_EQ(decoded[1], 0x2C);
}

TEST(Line21Captioner, RowsWithoutAValidWaveform) {
    uint8_t decoded[2];
    std::vector<uint8_t> black(1440, 16);
    EXPECT_FALSE(decodeLine21(black.data(), black.size(), decoded));

    std::vector<uint8_t> row(1440, 0);
    encodeLine21(row.data(), row.size(), 0x94, 0x2D); // 0x2D has even parity
    EXPECT_FALSE(decodeLine21(row.data(), row.size(), decoded));

    encodeLine21(row.data(), row.size(), 0x94, 0x2C);
    // 1438 bytes are 719 pixels, one short of the smallest row that decodes.
    EXPECT_FALSE(decodeLine21(row.data(), 1438, decoded)) << "a row under 720 pixels";
    std::vector<uint8_t> cut(row.begin(), row.begin() + 1440);
    for (size_t x = 500; x < 720; ++x) cut[2 * x + 1] = 16; // the data bits lost
    EXPECT_FALSE(decodeLine21(cut.data(), cut.size(), decoded));

    std::vector<uint8_t> bars(1440, 16);
    for (size_t x = 0; x < 720; ++x) bars[2 * x + 1] = (x / 90) % 2 ? 235 : 16; // wide bars, no run-in
    EXPECT_FALSE(decodeLine21(bars.data(), bars.size(), decoded));
}
