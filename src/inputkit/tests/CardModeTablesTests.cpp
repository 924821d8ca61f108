// The Blackmagic and Deltacast mode tables: which common modes each offers
// and the card codes paired with them.
#include "inputkit/VRQFrame.h"
#include "inputkit/ZUVBlackmagicVideoDevice.h"
#include "inputkit/ZUVDeltacastVideoDevice.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "inputkit/drivers/ZUVDeckLinkDriver.h"

#include <gtest/gtest.h>

using zuv::decklink::code4;

TEST(BlackmagicModes, OffersCommonModesZeroToFortyOneThenFortyEightToFiftySeven)
{
    const auto &modes = supportedBlackmagicModes();
    ASSERT_EQ(modes.size(), 52u);
    for (size_t i = 0; i < modes.size(); ++i) {
        // The table skips six common modes after the first 42, so entry 42 is common mode 48 and
        // entry 51 is common mode 57. Past 41, a position in this table must not be used as a
        // common mode number.
        const uint64_t expected = i < 42 ? i : i + 6;
        EXPECT_EQ(modes[i].mode, VRQVideoMode::commonModes().at(expected)) << i;
        EXPECT_EQ(modes[i].pixelFormat, modes[i].mode.pixelFormat) << i;
    }
}

TEST(BlackmagicModes, PairsTheCardDisplayModes)
{
    struct Case {
        const char *name;
        uint32_t displayMode;
        uint32_t pixelFormat;
    };
    const Case cases[] = {
        {"525i29.97 8 Bit", code4("ntsc"), kVRQPixelFormat2vuy},
        {"625i25 10 Bit", code4("pal "), kVRQPixelFormatV210},
        {"1080i29.97 8 Bit", code4("Hi59"), kVRQPixelFormat2vuy},
        {"1080p60 10 A Bit", code4("Hp60"), kVRQPixelFormatV210},
        {"2160p29.97 10 Bit", code4("4k29"), kVRQPixelFormatV210},
        {"2160p59.94 8 Bit", code4("4k59"), kVRQPixelFormat2vuy},
        {"625psf25 10 Bit", code4("palp"), kVRQPixelFormatV210},
    };
    for (const Case &c : cases) {
        // Without this flag, a name missing from the table would run no comparison and the case
        // would pass unnoticed.
        bool found = false;
        for (const auto &entry : supportedBlackmagicModes()) {
            if (entry.mode.name != c.name)
                continue;
            // The loop does not stop here, so a second entry with the same name would be checked
            // as well.
            found = true;
            EXPECT_EQ(entry.displayMode, c.displayMode) << c.name;
            EXPECT_EQ(entry.pixelFormat, c.pixelFormat) << c.name;
        }
        EXPECT_TRUE(found) << c.name;
    }
    // The B modes are not offered.
    for (const auto &entry : supportedBlackmagicModes())
        EXPECT_EQ(entry.mode.name.find(" B "), std::string::npos) << entry.mode.name;
}

TEST(DeltacastModes, PairsStandardPackingAndClockDivisor)
{
    const auto &modes = supportedDeltacastModes();
    ASSERT_EQ(modes.size(), 42u);
    // Here position and common mode number are the same for all 42 entries, which lets the cases
    // below pick modes by index.
    for (size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(modes[i].mode, VRQVideoMode::commonModes().at(i)) << i;

    struct Case {
        size_t index;
        uint32_t standard, packing, divisor;
    };
    // No single column identifies a mode. Rows 22 and 25 share standard 9 but differ in packing
    // and divisor, and the device needs all three values to set up a board.
    const Case cases[] = {
        {0, 7, 0, 1},   {3, 6, 2, 0},   {4, 4, 0, 0},   {7, 5, 2, 1},   {8, 5, 0, 0},  {10, 8, 0, 1},
        {15, 2, 2, 0},  {16, 3, 0, 1},  {19, 3, 2, 0},  {21, 10, 2, 0}, {22, 9, 0, 1}, {25, 9, 2, 0},
        {26, 0, 0, 0},  {29, 1, 2, 1},  {32, 26, 0, 1}, {34, 27, 0, 0}, {36, 28, 0, 0}, {37, 26, 2, 1},
        {40, 28, 2, 1}, {41, 28, 2, 0},
    };
    for (const Case &c : cases) {
        const auto &entry = modes.at(c.index);
        EXPECT_EQ(entry.videoStandard, c.standard) << entry.mode.name;
        EXPECT_EQ(entry.bufferPacking, c.packing) << entry.mode.name;
        EXPECT_EQ(entry.clockDivisor, c.divisor) << entry.mode.name;
    }
}

TEST(DeltacastModes, NamesTheVideoStandards)
{
    EXPECT_EQ(GetNameVideoStandard(7), "SMPTE 259M - NTSC");
    EXPECT_EQ(GetNameVideoStandard(10), "SMPTE 274M - 1080p @ 50Hz");
    // Codes 26 and 28 are used by entries of the mode table, yet have no name here. The fallback
    // text therefore does not mean that a mode is unsupported.
    EXPECT_EQ(GetNameVideoStandard(26), "Unknown video standard");
    EXPECT_EQ(GetNameVideoStandard(28), "Unknown video standard");
}

TEST(DeltacastModes, NamesTheBoardTypes)
{
    // A type beyond the known ones gives an empty name, unlike the video standards, which have a
    // fallback text.
    const std::pair<uint32_t, const char *> cases[] = {{0, "HD"},  {1, "HD Key"}, {2, "SD"},     {3, "SD Key"}, {4, "DVI"},
                                                       {5, "CODEC"}, {6, "3G"}, {7, "3G Key"}, {8, ""}};
    for (const auto &[type, name] : cases)
        EXPECT_EQ(boardNameFromBoardType(type), name) << type;
}

TEST(BlackmagicDeck, CueUpCommandCarriesTheTimecodeInBCDWithItsChecksum)
{
    zuv::test::becomeLogHost();
    zuvCSTimecode_setFrameRate(ZUVCSFrameRate25); // fields are split at the process-wide rate
    ZUVCSTimecodeValue tc = 0;
    ASSERT_EQ(zuvCSTimecode_initWithTimecodeFields(&tc, 10, 20, 30, 15), 0);
    const std::array<uint8_t, 7> plain{0x24, 0x31, 0x15, 0x30, 0x20, 0x10, 0xCA};
    // The drop frame bit adds 0x40 to the frames byte and so to the checksum too: 0xCA + 0x40 =
    // 0x10A, cut to 0x0A.
    const std::array<uint8_t, 7> drop{0x24, 0x31, 0x55, 0x30, 0x20, 0x10, 0x0A};
    EXPECT_EQ(sonyCueUpWithData(tc, false), plain);
    EXPECT_EQ(sonyCueUpWithData(tc, true), drop);
}

TEST(BlackmagicAudio, ByteCountFollowsTheDepth)
{
    // A 24-bit sample takes four bytes, not three: 1920 * 8 * 4 = 61440. A 16-bit sample takes
    // two, so 1602 sample frames on 16 channels need 1602 * 16 * 2 = 51264.
    EXPECT_EQ(blackmagicAudioByteCount(24, 1920, 8), 61440u);
    EXPECT_EQ(blackmagicAudioByteCount(16, 1920, 8), 30720u);
    EXPECT_EQ(blackmagicAudioByteCount(16, 1602, 16), 51264u);
}
