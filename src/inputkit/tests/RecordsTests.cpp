/*
 * Checks the records that describe capture input: frames, channels, video modes and audio formats.
 * The channel, mode and audio tests run tables of cases through the factory functions and compare
 * the resulting fields, with a label in each failure message to tell the row. The frame tests are
 * about sharing: a getter hands out a shared pointer to a buffer, and a setter puts another buffer
 * in its place without touching the old one, also while a second thread reads. Each test builds
 * its own objects, so their order doesn't matter.
 */
#include "inputkit/VRQChannel.h"
#include "inputkit/VRQDevice.h"
#include "inputkit/VRQFrame.h"
#include "inputkit/VRQVideoMode.h"
#include "inputkit/ZUVAudioProperties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

namespace {

TEST(VRQFrame, ANewFrameIsAllZeroWithEveryTimecodeInvalid) {
    VRQFrame::Ptr frame = VRQFrame::create();
    EXPECT_FALSE(frame->videoData());
    EXPECT_FALSE(frame->audioData());
    EXPECT_FALSE(frame->closedCaptionData());
    EXPECT_FALSE(frame->validRP188LTCTimecode());
    EXPECT_FALSE(frame->validRP188VITCTimecode());
    EXPECT_FALSE(frame->validLTCTimecode());
    EXPECT_FALSE(frame->validRS422Timecode());
    EXPECT_EQ(frame->flags(), 0u);
    EXPECT_EQ(frame->referenceFlags(), 0u);
    EXPECT_EQ(frame->LTCFlags(), 0u);
    EXPECT_EQ(frame->closedCaptionLineNumber(), 0);
    // Values joined with OR are zero only when each one is zero, so a single check covers them
    // all, though a failure won't tell which field was set.
    EXPECT_EQ(frame->width() | frame->height() | frame->pixelFormat() | frame->bytesPerRow(), 0u);
    EXPECT_EQ(frame->timestamp() | frame->duration() | frame->hardwareReferenceClockTimestamp() |
                  frame->hardwareReferenceClockDuration(),
              0);
    EXPECT_EQ(frame->RP188LTCTimecode() | frame->RP188VITCTimecode() | frame->LTCTimecode() | frame->RS422Timecode(),
              0u);
}

TEST(VRQFrame, KeepsItsBuffersWhileAReaderHoldsThem) {
    VRQFrame::Ptr frame = VRQFrame::create();
    frame->setVideoData(VRQFrame::makeData({1, 2, 3}));
    frame->setClosedCaptionData(VRQFrame::makeData({0x94, 0x2C}));
    frame->setFlags(kVRQFrameFlagHardwareFrame | kVRQFrameFlagCEA608);
    // This second reference keeps the first buffer alive and unchanged when the next line gives
    // the frame a new one.
    VRQFrame::Data held = frame->videoData();
    frame->setVideoData(VRQFrame::makeData({9}));
    EXPECT_EQ(*held, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(*frame->videoData(), (std::vector<uint8_t>{9}));
    EXPECT_EQ(*frame->closedCaptionData(), (std::vector<uint8_t>{0x94, 0x2C}));
    // A weak pointer watches the buffer without owning it. The shared pointer returned here ends
    // with the statement, which leaves the frame as the only owner, so reset() must free the
    // buffer.
    std::weak_ptr<const std::vector<uint8_t>> captions = frame->closedCaptionData();
    frame.reset();
    EXPECT_TRUE(captions.expired()); // releasing the frame released its buffers
}

// A capture thread replaces a frame's buffers while the receiver reads them.
TEST(VRQFrame, BuffersAreReadAndReplacedAtomically) {
    VRQFrame::Ptr frame = VRQFrame::create();
    // Set before the writer starts, so the reader can use the audio without a null check. Video
    // isn't set yet, which is why its read below is guarded.
    frame->setAudioData(VRQFrame::makeData(std::vector<uint8_t>(64, 0)));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Runs from 1 to 199, which fits in a byte, so the last audio buffer is filled with 199.
        for (uint8_t round = 1; round < 200; ++round) {
            frame->setAudioData(VRQFrame::makeData(std::vector<uint8_t>(64, round)));
            // The length equals the value: round 5 stores five bytes of 5. A reader can thus check
            // size against content, and starting from round 1 means there is always a first byte
            // to look at.
            frame->setVideoData(VRQFrame::makeData(std::vector<uint8_t>(round, round)));
        }
        done = true;
    });
    size_t reads = 0;
    // The second condition forces at least one read even when the writer finishes before this loop
    // begins.
    while (!done || reads == 0) {
        // Fetched once and kept for all the checks below; a second call could return a newer
        // buffer.
        VRQFrame::Data audio = frame->audioData();
        ASSERT_EQ(audio->size(), 64u);
        EXPECT_EQ(std::set<uint8_t>(audio->begin(), audio->end()).size(), 1u); // one whole buffer, never a mix
        if (VRQFrame::Data video = frame->videoData()) {
            EXPECT_EQ(video->size(), size_t(video->front()));
        }
        ++reads;
    }
    // After the join no more changes can come, so the final value is settled.
    writer.join();
    EXPECT_EQ(frame->audioData()->front(), 199);
}

// Device type and board number take no part in the comparison. The second row differs in both and
// still counts as equal.
TEST(VRQChannel, EqualWhenSerialNameAndIteratorAreEqual) {
    auto channel = VRQChannel::create("AJA - 0X12 - 0", "0X12", 0, VRQDeviceTypeAJA);
    struct Case {
        const char *what;
        VRQChannel::Ptr other;
        bool equal;
    } cases[] = {
        {"the same fields", VRQChannel::create("AJA - 0X12 - 0", "0X12", 0, VRQDeviceTypeAJA), true},
        {"another type and board", VRQChannel::create("AJA - 0X12 - 0", "0X12", 0, VRQDeviceTypeBlackmagic, 4), true},
        {"another serial number", VRQChannel::create("AJA - 0X12 - 0", "0X13", 0, VRQDeviceTypeAJA), false},
        {"another name", VRQChannel::create("AJA - 0X12 - 1", "0X12", 0, VRQDeviceTypeAJA), false},
        {"another iterator", VRQChannel::create("AJA - 0X12 - 0", "0X12", 1, VRQDeviceTypeAJA), false},
        {"no serial number", VRQChannel::create("AJA - 0X12 - 0", std::nullopt, 0, VRQDeviceTypeAJA), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(channel->isEqualToChannel(*c.other), c.equal) << c.what;
        // Asked from the other side too, so the result can't depend on which channel does the
        // comparing, notably when just one of them has a serial number.
        EXPECT_EQ(c.other->isEqualToChannel(*channel), c.equal) << c.what;
    }
    EXPECT_TRUE(channel->isEqualToChannel(*channel));
}

// Without a serial number two such channels can't be told apart, so they count as different even
// when all their fields match. That goes as far as a channel not equalling itself, so a search
// through a list with isEqualToChannel won't find it.
TEST(VRQChannel, DeltacastChannelsWithoutSerialNumbersAreNeverEqual) {
    auto first = VRQChannel::create("Deltacast", std::nullopt, 0, VRQDeviceTypeDeltacast, 0);
    auto second = VRQChannel::create("Deltacast", std::nullopt, 0, VRQDeviceTypeDeltacast, 0);
    EXPECT_FALSE(first->isEqualToChannel(*second));
    EXPECT_FALSE(first->isEqualToChannel(*first));
}

TEST(VRQChannel, DescriptionAndXML) {
    auto channel = VRQChannel::create("Blackmagic 1", "BM-77", 3, VRQDeviceTypeBlackmagic, 0);
    // The type is printed as its number, and the board number is left out; the XML below carries
    // both.
    EXPECT_EQ(channel->description(), "Name: Blackmagic 1 Iterator: 3 Type: 1 Serial#: BM-77");
    EXPECT_EQ(channel->encodeToXML()->XMLString(),
              "<VideoInputChannel><name>Blackmagic 1</name><iterator>3</iterator><type>1</type>"
              "<boardIterator>0</boardIterator><serialNumber>BM-77</serialNumber></VideoInputChannel>");

    // The angle brackets check that a name with markup characters comes back from the node as
    // plain text.
    auto deltacast = VRQChannel::create("Delta <1>", std::nullopt, 2, VRQDeviceTypeDeltacast, 1);
    EXPECT_EQ(deltacast->description(), "Name: Delta <1> Iterator: 2 Type: 2 Serial#: (null)");
    zuv::XMLNodePtr xml = deltacast->encodeToXML();
    // The serialNumber element is present even when there is no number, so readers find the same
    // five children in the same order. The description writes (null) in that case, while the XML
    // leaves the element empty.
    ASSERT_EQ(xml->children().size(), 5u);
    const char *names[] = {"name", "iterator", "type", "boardIterator", "serialNumber"};
    const char *texts[] = {"Delta <1>", "2", "2", "1", ""};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(xml->children()[i]->name(), names[i]);
        EXPECT_EQ(xml->children()[i]->stringValue(), texts[i]) << names[i];
    }
    EXPECT_TRUE(xml->children()[4]->children().empty()); // no serial number: no text
}

TEST(VRQVideoMode, TheCommonTableHasNinetyEntriesWhoseFieldsFollowTheirNames) {
    const std::vector<VRQVideoMode> &modes = VRQVideoMode::commonModes();
    ASSERT_EQ(modes.size(), 90u);
    std::set<std::string> names;
    for (size_t i = 0; i < modes.size(); ++i) {
        const VRQVideoMode &m = modes[i];
        // A mode's number is its position in the table, so the order of the entries is part of the
        // contract; the case loop below uses the number as an index.
        EXPECT_EQ(m.mode, i);
        names.insert(m.name);
        EXPECT_TRUE(m.width && m.height && m.framerate && m.framerateNumerator && m.framerateDenominator) << m.name;
        // The exact rate rounds to the rate in hundredths (23.976 to 2398).
        EXPECT_EQ((m.framerateNumerator * 100 + m.framerateDenominator / 2) / m.framerateDenominator, m.framerate)
            << m.name;
    }
    // A set drops duplicates, so 90 names mean that each is unique, which a lookup by name depends
    // on.
    EXPECT_EQ(names.size(), 90u);

    const uint64_t p = VRQScanModeProgressive, i = VRQScanModeInterlaced, psf = VRQScanModeProgressiveSegmentedFrame;
    const uint64_t y8 = kVRQPixelFormat2vuy, y10 = kVRQPixelFormatV210;
    // Samples from the start, middle and end of the table. Names are compared letter by letter,
    // and the 1080p60 rows 24 and 25 really have the A after the number, unlike row 22.
    struct Case {
        uint64_t mode;
        const char *name;
        uint64_t width, height, framerate, scan, pixelFormat, numerator, denominator;
    } cases[] = {
        {0, "525i29.97 8 Bit", 720, 486, 2997, i, y8, 30000, 1001},
        {3, "625i25 10 Bit", 720, 576, 2500, i, y10, 25000, 1000},
        {9, "720p60 10 Bit", 1280, 720, 6000, p, y10, 60000, 1000},
        {10, "1080p23.98 8 Bit", 1920, 1080, 2398, p, y8, 24000, 1001},
        {22, "1080p59.94 A 8 Bit", 1920, 1080, 5994, p, y8, 60000, 1001},
        {24, "1080p60 8 A Bit", 1920, 1080, 6000, p, y8, 60000, 1000},
        {25, "1080p60 10 A Bit", 1920, 1080, 6000, p, y10, 60000, 1000},
        {37, "2160p23.98 10 Bit", 3840, 2160, 2398, p, y10, 24000, 1001},
        {47, "1080p60 B 10 Bit", 1920, 1080, 6000, p, y10, 60000, 1000},
        {54, "525psf29.97 8 Bit", 720, 486, 2997, psf, y8, 30000, 1001},
        {68, "2K 1080p23.98 8 Bit", 2048, 1080, 2398, p, y8, 24000, 1001},
        {89, "2K 1080psf25 10 Bit", 2048, 1080, 2500, psf, y10, 25000, 1000},
    };
    for (const Case &c : cases) {
        const VRQVideoMode &m = modes[c.mode];
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.width, c.width) << c.name;
        EXPECT_EQ(m.height, c.height) << c.name;
        EXPECT_EQ(m.framerate, c.framerate) << c.name;
        EXPECT_EQ(uint64_t(m.scanMode), c.scan) << c.name;
        EXPECT_EQ(m.pixelFormat, c.pixelFormat) << c.name;
        EXPECT_EQ(m.framerateNumerator, c.numerator) << c.name;
        EXPECT_EQ(m.framerateDenominator, c.denominator) << c.name;
    }
}

TEST(VRQVideoMode, ModesAreFoundByTheirExactNameOnly) {
    auto found = VRQVideoMode::modeWithName("1080p60 8 A Bit");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mode, 24u);
    EXPECT_EQ(*found, VRQVideoMode::commonModes()[24]);
    // Near misses: the words in the more usual order, lower case, a trailing space, a bare prefix
    // and an empty name. None is trimmed, folded or completed to a match.
    for (const char *name : {"1080p60 A 8 Bit", "1080p60 8 a bit", "1080p60 8 A Bit ", "2K 1080p60", ""})
        EXPECT_FALSE(VRQVideoMode::modeWithName(name)) << name;
    // At this rate the A does come before the depth, so neither word order can be assumed for a
    // name.
    EXPECT_EQ(VRQVideoMode::modeWithName("1080p50 A 8 Bit")->mode, 20u);
}

// The byte counts follow from sample size times channels. AJA at 24 bits keeps each sample in 4
// bytes, so 16 channels take 64 bytes a frame; packed to 3 bytes they take 48, and with eight
// channels 24. At 16 bits a sample is already packed, so the first two forms agree at 32.
TEST(ZUVAudioProperties, DeviceFormatsForEachDepth) {
    const uint32_t sgn = ZUVAudioFormatFlag_IsSignedInteger, packed = ZUVAudioFormatFlag_IsPacked,
                   high = ZUVAudioFormatFlag_IsAlignedHigh;
    struct Case {
        const char *what;
        int32_t type;
        uint64_t bits, channels;
        // Bytes one sample occupies in the device's own layout, which can be more than its bits
        // need. Deltacast stores 24 bits in 3 bytes, so packing changes its flags but leaves the
        // frame at 48 bytes.
        uint64_t bytes;
        uint32_t flags, bytesPerFrame;           // stream description
        uint32_t packedFlags, packedBytesPerFrame; // packed form
        uint32_t eightBytesPerFrame;               // forced eight
    } cases[] = {
        {"AJA 24", VRQDeviceTypeAJA, 24, 16, 4, sgn | high, 64, sgn | packed, 48, 24},
        {"AJA 16", VRQDeviceTypeAJA, 16, 16, 2, sgn | packed, 32, sgn | packed, 32, 16},
        {"Blackmagic 24", VRQDeviceTypeBlackmagic, 24, 8, 4, sgn | high, 32, sgn | packed, 24, 24},
        {"Blackmagic 16", VRQDeviceTypeBlackmagic, 16, 8, 2, sgn | packed, 16, sgn | packed, 16, 16},
        {"Deltacast 24", VRQDeviceTypeDeltacast, 24, 16, 3, sgn | high, 48, sgn | packed, 48, 24},
        {"simulated 24", VRQDeviceTypeVirtual, 24, 16, 4, sgn | high, 64, sgn | packed, 48, 24},
        {"simulated 16", VRQDeviceTypeVirtual, 16, 16, 2, sgn | packed, 32, sgn | packed, 32, 16},
    };
    for (const Case &c : cases) {
        auto properties = ZUVAudioProperties::propertiesForDevice(c.type, c.bits, c.channels);
        ASSERT_TRUE(properties) << c.what;
        EXPECT_EQ(properties->bytes(), c.bytes) << c.what;
        EXPECT_EQ(properties->scale(), 48000u) << c.what;
        EXPECT_EQ(properties->numberOfChannels(), c.channels) << c.what;
        // propertiesForDevice sets the native count to the channels asked for; initWithBitRate on
        // its own does not, as the last test shows.
        EXPECT_EQ(properties->nativeChannelCount(), c.channels) << c.what;

        const ZUVAudioStreamDescription d = properties->audioStreamBasicDescription();
        EXPECT_EQ(d.sampleRate, 48000.0) << c.what;
        EXPECT_EQ(d.formatID, ZUVAudioFormat_LinearPCM) << c.what;
        EXPECT_EQ(d.formatFlags, c.flags) << c.what;
        EXPECT_EQ(d.bytesPerFrame, c.bytesPerFrame) << c.what;
        // A packet is one frame in this uncompressed format, so the two sizes must stay equal.
        EXPECT_EQ(d.bytesPerPacket, c.bytesPerFrame) << c.what;
        EXPECT_EQ(d.framesPerPacket, 1u) << c.what;
        EXPECT_EQ(d.channelsPerFrame, c.channels) << c.what;
        EXPECT_EQ(d.bitsPerChannel, c.bits) << c.what;
        EXPECT_EQ(d.reserved, 0u) << c.what;

        const ZUVAudioStreamDescription packedForm = properties->packedInterleavedASBD();
        EXPECT_EQ(packedForm.formatFlags, c.packedFlags) << c.what;
        EXPECT_EQ(packedForm.bytesPerFrame, c.packedBytesPerFrame) << c.what;
        EXPECT_EQ(packedForm.bytesPerPacket, c.packedBytesPerFrame) << c.what;
        EXPECT_EQ(packedForm.channelsPerFrame, c.channels) << c.what;

        // The channel count is eight here whatever the device has, so a 16-channel format is cut
        // to half its packed frame size while its depth and flags stay the same.
        const ZUVAudioStreamDescription eight = properties->packedInterleavedASBDWithForcedEightChannelCount();
        EXPECT_EQ(eight.channelsPerFrame, 8u) << c.what;
        EXPECT_EQ(eight.bytesPerFrame, c.eightBytesPerFrame) << c.what;
        EXPECT_EQ(eight.bytesPerPacket, c.eightBytesPerFrame) << c.what;
        EXPECT_EQ(eight.formatFlags, c.packedFlags) << c.what;
        EXPECT_EQ(eight.bitsPerChannel, c.bits) << c.what;
    }
}

// Only 16 and 24 bits give a format, for any of the four device types tried. The types 7 and -1
// are refused even with a good depth of 16, and callers have to handle the null result in both
// cases.
TEST(ZUVAudioProperties, OtherDepthsAndTypesGiveNoFormat) {
    for (int32_t type : {0, 1, 2, 3}) {
        for (uint64_t bits : {0, 8, 20, 32}) EXPECT_FALSE(ZUVAudioProperties::propertiesForDevice(type, bits, 16));
    }
    EXPECT_FALSE(ZUVAudioProperties::propertiesForDevice(7, 16, 16));
    EXPECT_FALSE(ZUVAudioProperties::propertiesForDevice(-1, 16, 16));

    // Unlike propertiesForDevice, this call accepts a depth of 20. The refusal shows up later,
    // when the packed forms come back as all-zero descriptions.
    auto twenty = ZUVAudioProperties::initWithBitRate(20, 4, 48000, 2);
    const ZUVAudioStreamDescription zero{};
    const ZUVAudioStreamDescription packedForm = twenty->packedInterleavedASBD();
    // Compares the bytes of the two structs, so a single field left filled in would fail.
    EXPECT_EQ(std::memcmp(&zero, &packedForm, sizeof zero), 0);
    const ZUVAudioStreamDescription eight = twenty->packedInterleavedASBDWithForcedEightChannelCount();
    EXPECT_EQ(std::memcmp(&zero, &eight, sizeof zero), 0);
}

TEST(ZUVAudioProperties, InitCopyAndDescriptions) {
    auto properties = ZUVAudioProperties::initWithBitRate(24, 4, 48000, 16);
    // Starts at 2 although 16 channels were given, so code that needs the real count has to set
    // it.
    EXPECT_EQ(properties->nativeChannelCount(), 2u);
    EXPECT_EQ(properties->audioStreamBasicDescription().formatFlags, 0u); // every flag NO
    EXPECT_EQ(properties->writeBytes() | properties->audioAlignment(), 0u);

    properties->setNativeChannelCount(16);
    properties->setWriteBytes(3);
    properties->setAudioAlignment(8);
    properties->setAudioFormatFlagIsFloat(true);
    properties->setAudioFormatFlagIsBigEndian(true);
    properties->setAudioFormatFlagIsNonInterleaved(true);
    properties->setAudioFormatFlagIsNonMixable(true);
    // The four flags set above and no others, 0x63 in total; the packed and signed flags stay off.
    EXPECT_EQ(properties->audioStreamBasicDescription().formatFlags, 0x1u | 0x2u | 0x20u | 0x40u);

    // The original is changed right after copying. The copy must keep 24 bits and the float flag,
    // which shows that the two share no state.
    ZUVAudioProperties::Ptr copy = properties->copy();
    properties->setBitRate(16);
    properties->setAudioFormatFlagIsFloat(false);
    EXPECT_EQ(copy->bitRate(), 24u);
    EXPECT_EQ(copy->bytes(), 4u);
    EXPECT_EQ(copy->writeBytes(), 3u);
    EXPECT_EQ(copy->scale(), 48000u);
    EXPECT_EQ(copy->numberOfChannels(), 16u);
    EXPECT_EQ(copy->nativeChannelCount(), 16u);
    EXPECT_EQ(copy->audioAlignment(), 8u);
    EXPECT_TRUE(copy->audioFormatFlagIsFloat());
    EXPECT_TRUE(copy->audioFormatFlagIsBigEndian());
    EXPECT_TRUE(copy->audioFormatFlagIsNonInterleaved());
    EXPECT_TRUE(copy->audioFormatFlagIsNonMixable());
    EXPECT_FALSE(copy->audioFormatFlagIsPacked());

    EXPECT_EQ(copy->audioPropertiesString(), "48000 Hz, 24 Bit, 16 channels selected, total channel: 16");
    const std::string description = copy->description();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix. The address behind it changes from run to run, so the rest is looked for
    // separately, from the closing bracket on.
    EXPECT_EQ(description.rfind("<ZUVAudioProperties: 0x", 0), 0u) << description;
    EXPECT_NE(description.find("> - bitrate: 24, bytes 4, writeBytes 3, scale 48000, numberOfChannels 16, "
                               "nativechannelcount 16"),
              std::string::npos)
        << description;
}

} // namespace
