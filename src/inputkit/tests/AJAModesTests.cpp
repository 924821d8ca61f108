// The AJA device's tables: modes with the card's formats, frame sizes,
// channel set-up per port and frame-buffer ranges.
#include "inputkit/VRQFrame.h"
#include "inputkit/ZUVAJAModes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Points into the table and copies nothing. Null means that no mode has the name; most tests below
// use the result directly and so depend on the exact spelling.
const ZUVAJAModeEntry *entryNamed(const std::string &name) {
    for (const ZUVAJAModeEntry &entry : supportedAJAModes())
        if (entry.mode.name == name) return &entry;
    return nullptr;
}

} // namespace

TEST(AJAModes, SixtyEightEntriesWithoutThe2KModes) {
    const auto &modes = supportedAJAModes();
    ASSERT_EQ(modes.size(), 68u);
    for (size_t i = 0; i < modes.size(); ++i) {
        // A mode's number is its position in the table, so inserting an entry renumbers those
        // after it.
        EXPECT_EQ(modes[i].mode.mode, i);
        // The spaces in " 10 " matter: "1080p25 8 Bit" also contains "10", but not as a word.
        // 10-bit modes have format 0, the others 1.
        EXPECT_EQ(modes[i].frameBufferFormat, modes[i].mode.name.find(" 10 ") != std::string::npos ? 0u : 1u)
            << modes[i].mode.name;
    }
    EXPECT_EQ(entryNamed("2K 1080p24 8 Bit"), nullptr);
}

TEST(AJAModes, CardFormatsOfTheModes) {
    const struct {
        const char *name;
        uint32_t format;
    } cases[] = {
        {"525i29.97 8 Bit", 32},   {"625i25 10 Bit", 33},      {"720p50 8 Bit", 17},       {"720p59.94 10 Bit", 4},
        {"1080p23.98 8 Bit", 11},  {"1080i25 10 Bit", 1},      {"1080i29.97 8 Bit", 2},    {"1080p60 10 A Bit", 25},
        {"1080p25 8 Bit", 10},     {"2160p23.98 10 Bit", 83},  {"2160p29.97 8 Bit", 92},   {"2160p30 10 Bit", 93},
        {"1080p50 B 8 Bit", 18},   {"1080p60 B 10 Bit", 20},   {"2160p59.94 8 Bit", 101},  {"525psf29.97 10 Bit", 36},
        {"625psf25 8 Bit", 37},    {"1080psf24 10 Bit", 7},    {"1080psf25 8 Bit", 1},     {"1080psf30 10 Bit", 3},
    };
    // Names and formats are not one to one: 1080psf25 shares format 1 with 1080i25, and both
    // depths of a mode have the same format.
    for (const auto &c : cases) {
        const ZUVAJAModeEntry *entry = entryNamed(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->videoFormat, c.format) << c.name;
    }
    EXPECT_TRUE(isAJA4KMode(entryNamed("2160p60 10 Bit")->mode));
    EXPECT_TRUE(isAJA4KMode(entryNamed("2160p23.98 8 Bit")->mode));
    EXPECT_FALSE(isAJA4KMode(entryNamed("1080p60 B 8 Bit")->mode));
    EXPECT_TRUE(isAJA1080BMode(entryNamed("1080p50 B 8 Bit")->mode));
    EXPECT_FALSE(isAJA1080BMode(entryNamed("1080p50 A 8 Bit")->mode));
}

TEST(AJAModes, FrameSizes) {
    // Sizes are row bytes times picture rows. 8-bit rows take 2 bytes a pixel: 720 * 2 * 486 =
    // 699840. 10-bit rows are filled up to blocks of 48 pixels in 128 bytes: 1280 pixels need 27
    // blocks, 3456 bytes, and 3456 * 720 = 2488320.
    EXPECT_EQ(ajaFrameSizeForVideoMode(entryNamed("525i29.97 8 Bit")->mode), 699840u);
    EXPECT_EQ(ajaFrameSizeForVideoMode(entryNamed("625i25 10 Bit")->mode), 1105920u);
    EXPECT_EQ(ajaFrameSizeForVideoMode(entryNamed("720p60 10 Bit")->mode), 2488320u);
    EXPECT_EQ(ajaFrameSizeForVideoMode(entryNamed("1080i29.97 8 Bit")->mode), 4147200u);
    EXPECT_EQ(ajaFrameSizeForVideoMode(entryNamed("2160p50 10 Bit")->mode), 22118400u);
    VRQVideoMode other = entryNamed("1080i29.97 8 Bit")->mode;
    // 1112 is the HD height with VANC rows; the function knows picture heights and answers 0 to
    // anything else, as it does to an unknown pixel format.
    other.height = 1112;
    EXPECT_EQ(ajaFrameSizeForVideoMode(other), 0u);
    other.height = 1080;
    other.pixelFormat = 0;
    EXPECT_EQ(ajaFrameSizeForVideoMode(other), 0u);
}

TEST(AJAModes, ChannelSpecsAndFrameRanges) {
    const uint32_t crosspoints[] = {2, 3, 8, 9, 14, 15, 16, 17};
    for (int64_t i = 0; i < 8; ++i) {
        ZUVAJAChannelSpec spec;
        ASSERT_TRUE(ajaChannelSpecForIterator(i, spec));
        EXPECT_EQ(spec.channel, uint32_t(i));
        EXPECT_EQ(spec.audioSystem, uint32_t(i));
        EXPECT_EQ(spec.crosspoint, crosspoints[i]);
    }
    ZUVAJAChannelSpec kept{5, 15, 5};
    EXPECT_FALSE(ajaChannelSpecForIterator(8, kept));
    EXPECT_FALSE(ajaChannelSpecForIterator(-1, kept));
    EXPECT_EQ(kept.crosspoint, 15u) << "another port leaves the set-up unchanged";

    // The last argument picks the first (true) or last (false) frame of a port's range. On the
    // IoXT port 1 has 5 to 9, following port 0's last frame 4; on other cards port 4 has 28 to 32.
    // A port beyond the device's range gives 0.
    EXPECT_EQ(ajaInputFrame(kAJADeviceIDIoXT, 1, true), 5u);
    EXPECT_EQ(ajaInputFrame(kAJADeviceIDIoXT, 1, false), 9u);
    EXPECT_EQ(ajaInputFrame(kAJADeviceIDIoXT, 0, false), 4u);
    EXPECT_EQ(ajaInputFrame(kAJADeviceIDIoXT, 3, true), 0u);
    EXPECT_EQ(ajaInputFrame(0, 0, false), 6u);
    EXPECT_EQ(ajaInputFrame(0, 4, true), 28u);
    EXPECT_EQ(ajaInputFrame(0, 4, false), 32u);
    EXPECT_EQ(ajaInputFrame(0, 7, false), 53u);
    EXPECT_EQ(ajaInputFrame(0, 8, true), 0u);
}
