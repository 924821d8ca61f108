/*
 * Pins the exact bytes of the caption unit and the timing rules of the float cache. The caption
 * tests compare whole units, with and without the four-byte prefix, and check size limit and
 * escaping. The cache tests act as writer and reader on one thread: a write of 1600 planar stereo
 * frames, then reads of 1024-frame chunks, then finish before the next write. Samples hold their
 * own index, so the first value of a chunk tells which input frame it starts with.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/zuv_beam_priv_abl_float_cache.h"
#include "beam/zuv_beam_priv_cea708.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using namespace zuv::beam;
using zuv::beam::lav::ABLFloatCache;
using zuv::beam::test::failure_of;

namespace {

TEST(CEA708Utils, BuildsTheA53CaptionUnit) {
    const std::vector<uint8_t> data{0xFC, 0x94, 0x20};
    // The prefix ends in 0x10 = 16, the number of bytes after it. The size byte 0x0C = 12 counts
    // from 0xB5 through 0xFF: nine fixed bytes and the three of data.
    const std::vector<uint8_t> expected{0x00, 0x00, 0x00, 0x10, 0x06, 0x04, 0x0C, 0xB5, 0x00, 0x31,
                                        0x47, 0x41, 0x39, 0x34, 0x03, 0xFC, 0x94, 0x20, 0xFF, 0x80};
    EXPECT_EQ(CEA708Utils::create_atsc_53_h264_sei_nal_unit(&data, true), expected);
    const std::vector<uint8_t> bare(expected.begin() + 4, expected.end());
    EXPECT_EQ(CEA708Utils::create_atsc_53_h264_sei_nal_unit(&data, false), bare);
    EXPECT_EQ(failure_of<std::invalid_argument>([] { CEA708Utils::create_atsc_53_h264_sei_nal_unit(nullptr, true); }),
              "Argument of CC 708 data is nullptr.");
}

TEST(CEA708Utils, LongDataIsRefusedAndStartCodesAreEscaped) {
    const std::vector<uint8_t> longest(246, 0x11), tooLong(247, 0x11);
    const auto unit = CEA708Utils::create_atsc_53_h264_sei_nal_unit(&longest, true);
    // The 17 extra bytes are the prefix (4), the three bytes up to the size byte, the nine fixed
    // bytes it also counts, and the closing 0x80. With 246 bytes of data the size byte is 246 + 9
    // = 255, the most one byte holds, so 247 must be refused.
    EXPECT_EQ(unit.size(), 246u + 17u);
    EXPECT_EQ(unit[6], 255);
    EXPECT_THROW(CEA708Utils::create_atsc_53_h264_sei_nal_unit(&tooLong, true), std::invalid_argument);

    const std::vector<uint8_t> zeros{0xFA, 0x00, 0x00, 0x00, 0x00, 0x01};
    const auto escaped = CEA708Utils::create_atsc_53_h264_sei_nal_unit(&zeros, false);
    // Without the prefix the data starts at offset 11, and the last two bytes, 0xFF and 0x80, are
    // not part of it. After two zeros in a row a 0x03 is inserted, so the four zeros here take two
    // of them.
    const std::vector<uint8_t> body(escaped.begin() + 11, escaped.end() - 2);
    EXPECT_EQ(body, (std::vector<uint8_t>{0xFA, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01}));
    // This scan needs the unit without its prefix, whose own leading zeros would trip it.
    for (size_t i = 2; i < escaped.size(); ++i)
        EXPECT_FALSE(escaped[i - 2] == 0 && escaped[i - 1] == 0 && escaped[i] <= 2) << i;
}

// Planar stereo floats whose value is the sample's own index, left and right apart.
std::vector<float> planar_ramp(uint64_t frames, float first) {
    // The second half holds the negated ramp, so mixed-up channels show in the sign. A start value
    // of 1600 makes a second buffer continue the first.
    std::vector<float> data(frames * 2);
    for (uint64_t i = 0; i < frames; ++i) {
        data[i] = first + float(i);
        data[frames + i] = -(first + float(i));
    }
    return data;
}

TEST(ABLFloatCache, CutsWritesIntoChunksWithTheirTimes) {
    ABLFloatCache cache(1024, 1600, 2);
    std::vector<float> chunk(2048);
    std::vector<int64_t> times;
    int64_t time = 0;
    // The ramp starts with 0 at time 48000, so each chunk must begin with its own time minus
    // 48000. Calling finish comes after the last full chunk is read, as it throws while one is
    // still waiting.
    auto drain = [&] {
        int chunks = 0;
        while (cache.can_read()) {
            cache.copy_next(chunk.data(), chunk.size() * 4, time);
            times.push_back(time);
            EXPECT_EQ(chunk[0], float(time - 48000));
            EXPECT_EQ(chunk[1024], -float(time - 48000));
            ++chunks;
        }
        cache.finish();
        return chunks;
    };
    auto first = planar_ramp(1600, 0);
    cache.write(first.data(), first.size() * 4, 48000);
    EXPECT_EQ(drain(), 1);
    // 1600 - 1024 = 576 frames stay behind. With the next 1600 they make 2176, enough for two more
    // chunks and a rest of 128.
    EXPECT_EQ(cache.pending(), 576u);
    auto second = planar_ramp(1600, 1600);
    cache.write(second.data(), second.size() * 4, 48000 + 1600);
    EXPECT_EQ(drain(), 2);
    EXPECT_EQ(times, (std::vector<int64_t>{48000, 49024, 50048}));
    // The write position is now 48000 + 3200, so this time is one frame too early. Time 0 lies
    // before everything written and gets a different message.
    EXPECT_EQ(failure_of<std::runtime_error>([&] { cache.write(first.data(), first.size() * 4, 48000 + 3199); }),
              "Invalid write input time (considering current write_pos): Would go backwards.");
    EXPECT_EQ(failure_of<std::runtime_error>([&] { cache.write(first.data(), first.size() * 4, 0); }),
              "Invalid write input time: Would go backwards.");
}

TEST(ABLFloatCache, SmallGapsCloseUpAndLargeOnesRestart) {
    ABLFloatCache cache(1024, 1600, 2);
    std::vector<float> chunk(2048);
    int64_t time = 0;
    auto buffer = planar_ramp(1600, 0);
    cache.write(buffer.data(), buffer.size() * 4, 0);
    cache.copy_next(chunk.data(), chunk.size() * 4, time);
    cache.finish(); // 576 pending from 1024 on
    cache.write(buffer.data(), buffer.size() * 4, 1600 + 100); // offset 676: appended without a gap
    EXPECT_EQ(cache.pending(), 2176u);
    // The chunk begins with the 576 old samples, so index 576 is sample 0 of the new buffer. Times
    // run on from 1024 as if the 100 missing frames did not exist.
    cache.copy_next(chunk.data(), chunk.size() * 4, time);
    EXPECT_EQ(time, 1024);
    EXPECT_EQ(chunk[576], 0.0f); // the new buffer follows at once
    cache.copy_next(chunk.data(), chunk.size() * 4, time);
    cache.finish(); // 128 pending from 3072 on
    cache.write(buffer.data(), buffer.size() * 4, 3200 + 1100); // too far behind: restarts at the write
    // The 128 pending frames are dropped: had they been kept, chunk[0] would be 1472.
    cache.copy_next(chunk.data(), chunk.size() * 4, time);
    EXPECT_EQ(time, 4300);
    EXPECT_EQ(chunk[0], 0.0f);
    EXPECT_EQ(chunk[1], 1.0f);
}

TEST(ABLFloatCache, SizeChecks) {
    ABLFloatCache cache(1024, 1600, 2);
    std::vector<float> data(1601 * 2), chunk(2048);
    int64_t time = 0;
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { cache.write(data.data(), data.size() * 4, 0); }),
              "Invalid size in float cache write.");
    // The cache is still empty here, so the size is checked before the amount of data.
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { cache.copy_next(chunk.data(), 100, time); }),
              "Invalid size in float cache read.");
    EXPECT_EQ(failure_of<std::runtime_error>([&] { cache.copy_next(chunk.data(), chunk.size() * 4, time); }),
              "Attempted read operation when not enough data was available.");
    // 1600 frames of two 4-byte samples. A full chunk of 1024 is then unread, which is why finish
    // refuses.
    cache.write(data.data(), 1600 * 8, 0);
    EXPECT_EQ(failure_of<std::runtime_error>([&] { cache.finish(); }), "Finish called too early.");
}

} // namespace
