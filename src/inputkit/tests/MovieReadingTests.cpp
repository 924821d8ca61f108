// The simulated device's movie reading: caption samples, the audio weave and
// ring, time-code samples, and movies made here with FFmpeg read frame by
// frame through the asset and its frame pool.
#include "inputkit/tests/VirtualDeviceTestSupport.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "inputkit/ZUVVDAVFoundationAsset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

using inputkittest::atom;
using inputkittest::writeMovie;
using inputkittest::movieFor;

constexpr uint32_t kARGB = ZUVPixelFormat_32ARGB, k2vuy = ZUVPixelFormat_2vuy, kV210 = ZUVPixelFormat_v210;

// Takes only the first dataSize bytes, so whatever lies behind them in the record's array can't
// affect a comparison.
std::vector<uint8_t> recordBytes(const CCParams &record) {
    return std::vector<uint8_t>(record.data, record.data + record.dataSize);
}

// A caption distribution packet of `size` bytes: its length in its third byte.
std::vector<uint8_t> packet(size_t size) {
    std::vector<uint8_t> bytes(size, 0x11);
    bytes[0] = 0x96;
    bytes[1] = 0x69;
    // The length byte can hold up to 255, so the 249-byte packet below still states its true size
    // and is refused for that size, not for a wrong length.
    bytes[2] = uint8_t(size);
    return bytes;
}

TEST(CaptionSamples, AtomsBecomeRecordsAndWhatDoesNotParseLeavesTheDefault) {
    // The records carry odd parity that the samples lack. 0x14 has two one bits and becomes 0x94,
    // while 0x2C has three and stays; in field 2, 0x15 stays and 0x2D becomes 0xAD.
    const std::vector<uint8_t> field1 = atom("cdat", {0x14, 0x2C});
    std::vector<uint8_t> bothFields = field1;
    const std::vector<uint8_t> field2 = atom("cdt2", {0x15, 0x2D});
    bothFields.insert(bothFields.end(), field2.begin(), field2.end());
    // The two sizes sit on either side of the limit. A record holds the packet with the eight
    // bytes before it, so 248 gives 256 bytes and is taken, while 249 would need 257 and is
    // refused.
    const std::vector<uint8_t> fits = packet(248), tooLong = packet(249);
    const std::vector<uint8_t> fitting = atom("ccdp", fits), overlong = atom("ccdp", tooLong);
    std::vector<uint8_t> cut = field1;
    // Byte 3 is the low byte of the atom's big-endian size. The sample holds 10 bytes, 8 of header
    // and 2 of data, but now claims 40.
    cut[3] = 40; // the atom claims more than the sample holds

    struct Case {
        const char *what;
        std::vector<uint8_t> sample;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    // For the first packet of a sample the eight bytes in front are the atom's own header, so the
    // expected record is the entire atom.
    std::vector<uint8_t> withHeader(fitting.begin(), fitting.end());
    const std::vector<uint8_t> defaults = {0x80, 0x80, 0x80, 0x80};
    const Case cases[] = {
        {"field 1", field1, kCCParamsType608, {0x94, 0x2C}},
        {"both fields", bothFields, kCCParamsType608, {0x94, 0x2C, 0x15, 0xAD}},
        {"248-byte packet", fitting, kCCParamsType708, withHeader},
        {"249-byte packet", overlong, kCCParamsType608, defaults},
        {"cut atom", cut, kCCParamsType608, defaults},
        {"eight bytes", {0, 0, 0, 8, 'c', 'd', 'a', 't'}, kCCParamsType608, defaults},
    };
    for (const Case &c : cases) {
        CCParams record{};
        // The default goes in first because outputCCpacket leaves the record alone when nothing
        // parses. The refused cases therefore expect these four 0x80 bytes and the 608 type, and
        // bUseCC stays true for them too.
        ZUVVDClosedCaptionMedia::default608Packet(&record);
        ZUVVDClosedCaptionMedia::outputCCpacket(c.sample.data(), uint32_t(c.sample.size()), &record, 0);
        EXPECT_TRUE(record.bUseCC) << c.what;
        EXPECT_EQ(record.type, c.type) << c.what;
        EXPECT_EQ(recordBytes(record), c.bytes) << c.what;
    }
    CCParams cleared{};
    ZUVVDClosedCaptionMedia::clear608Packet(&cleared);
    EXPECT_EQ(recordBytes(cleared), (std::vector<uint8_t>{0x94, 0x2C, 0x94, 0x2C}));
}

TEST(CaptionSamples, ALaterPacketCarriesTheEightBytesBeforeIt) {
    // Both packets share one atom, so the second can only be found by stepping over the first by
    // its length. It starts at 8 + 20 = 28 in the sample.
    std::vector<uint8_t> packets = packet(20);
    const std::vector<uint8_t> second = packet(16);
    packets.insert(packets.end(), second.begin(), second.end());
    const std::vector<uint8_t> sample = atom("ccdp", packets);
    CCParams record{};
    ZUVVDClosedCaptionMedia::outputCCpacket(sample.data(), uint32_t(sample.size()), &record, 1);
    ASSERT_EQ(record.type, kCCParamsType708);
    ASSERT_EQ(record.dataSize, 24);
    // The record begins at byte 20, eight before the second packet, and runs for 8 + 16 = 24
    // bytes. Those leading eight are the tail of the first packet here, not an atom header.
    EXPECT_EQ(recordBytes(record), std::vector<uint8_t>(sample.begin() + 8 + 20 - 8, sample.end()));
}

// At 48000 samples a second, 29.97 frames need 1601.6 samples each, which no single frame can
// have. Five frames together need exactly 8008, and 3 x 1602 + 2 x 1601 gives that, so the cycle
// never drifts. 25 and 23.976 divide evenly into 1920 and 2002 and need one entry.
TEST(AudioWeave, SampleFramesPerVideoFrameCycleInWholeSamples) {
    const ZUVVDAudioFormat::Ptr format = ZUVVDAudioFormat::initWithChannels(16);
    struct Case {
        double rate;
        std::vector<uint32_t> weave;
    };
    const Case cases[] = {{25, {1920}},
                          {30000.0 / 1001, {1602, 1602, 1602, 1601, 1601}},
                          {24000.0 / 1001, {2002}}};
    for (const Case &c : cases) {
        ZUVVDAudioHelper helper{};
        ASSERT_TRUE(ZUVVDHelpers::makeAudioWeave(&helper, format->streamDescriptionRef(), c.rate));
        EXPECT_EQ(std::vector<uint32_t>(helper.audioWeave, helper.audioWeave + helper.audioWeaveCount), c.weave);
        // The longer frames come first in the cycle, so the first entry is also the maximum that
        // buffers must be sized for.
        EXPECT_EQ(uint32_t(helper.audioWeaveMaximumSize), c.weave.front());
        ZUVAudioBufferList *list = ZUVVDHelpers::createAudioBufferList(&helper, format->streamDescriptionRef());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->numberBuffers, 16u);
        // Two bytes for each 16-bit sample: 1602 samples take 3204 bytes per channel.
        EXPECT_EQ(helper.maximumAudioBytesPerChannel, int32_t(c.weave.front() * 2));
        ZUVVDHelpers::freeAudioBufferList(list);
        ZUVVDHelpers::freeAudioWeave(&helper);
        // The pointer is cleared as well as freed, and the MovieReading fixture counts on this
        // when it frees the same helper more than once.
        EXPECT_EQ(helper.audioWeave, nullptr);
    }
    // A filled weave that is too short stays as it was.
    uint32_t table[1] = {7};
    // One entry is offered where 29.97 needs five. The table is on the stack, so this helper must
    // not be given to freeAudioWeave.
    ZUVVDAudioHelper shortHelper{table, 1, 0, 0, 0};
    EXPECT_FALSE(ZUVVDHelpers::audioPacketWeaveForVideoFrames(&shortHelper, format->streamDescriptionRef(),
                                                              30000.0 / 1001));
    EXPECT_EQ(table[0], 7u);
}

// Hands out `left` sample frames of value 1 on two channels.
class Source : public ZUVVDAudioBufferProvider {
  public:
    uint32_t left = 0;
    uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override {
        // Sizes are bytes per channel, with two bytes a sample: left = 1000 offers at most 2000.
        // The first buffer's size stands for them all, so the list must have equal buffers.
        const uint32_t bytes = std::min(list->buffers[0].dataByteSize, left * 2);
        for (uint32_t c = 0; c < list->numberBuffers; ++c) {
            auto *samples = static_cast<int16_t *>(list->buffers[c].data);
            for (uint32_t k = 0; k < bytes / 2; ++k) samples[k] = 1;
            // Cuts the size down to what was written, so a short delivery shows in the list as
            // well as in the return value.
            list->buffers[c].dataByteSize = bytes;
        }
        left -= bytes / 2;
        return bytes;
    }
};

TEST(AudioRing, MissingSamplesAreSilentNowAndDroppedFromTheNextRead) {
    const ZUVVDAudioFormat::Ptr format = ZUVVDAudioFormat::initWithChannels(2);
    ZUVVDAudioBuffer ring(format, 5.0f, 5.0f, 2);
    Source source;
    source.left = 1000;
    ring.taskWithProvider(source);
    ASSERT_EQ(ring.availableBytes(), 2000u);

    // Asks for 1602 samples when 1000 are there. The other 602 come back as zeros, and the ring
    // remembers them as owed, so sound that arrives late doesn't push everything after it back.
    auto out = zuv::media::makeAudioBufferList(2, 1602 * 2);
    ring.fillBuffers(out.get(), nullptr);
    for (uint32_t c = 0; c < 2; ++c) {
        const auto *samples = static_cast<const int16_t *>(out->buffers[c].data);
        EXPECT_EQ(std::count(samples, samples + 1000, 1), 1000) << c;
        EXPECT_EQ(std::count(samples + 1000, samples + 1602, 0), 602) << c;
    }
    source.left = 2000;
    ring.taskWithProvider(source);
    EXPECT_EQ(ring.availableBytes(), 4000u);
    // The list's size fields tell the ring how much to read, so this makes the second read a small
    // one of 100 bytes per channel.
    for (uint32_t c = 0; c < 2; ++c) out->buffers[c].dataByteSize = 100;
    ring.fillBuffers(out.get(), nullptr);
    // The 602 missing samples are 1204 bytes, which leaves 4000 - 1204 - 100 = 2696.
    EXPECT_EQ(ring.availableBytes(), 4000u - 1204u - 100u); // 1204 dropped before the 100 read
}

// Builds a one-sample buffer with the given bytes and time-code subtype. Empty input makes no
// block at all, so the sample then has a format but no data. The caller owns the result and must
// release it.
ZUVSampleBufferRef timecodeSample(const std::vector<uint8_t> &bytes, uint32_t subtype) {
    ZUVBlockBufferRef block = nullptr;
    if (!bytes.empty())
        EXPECT_EQ(ZUVBlockBufferCreateWithMemoryBlock(nullptr, bytes.size(), nullptr, nullptr, &block),
                  ZUVBlockBufferSuccess);
    char *data = nullptr;
    if (block) ZUVBlockBufferGetDataPointer(block, 0, nullptr, nullptr, &data);
    // The block was created without source memory, so the bytes are copied in through its data
    // pointer before the sample is built on it.
    if (data && !bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    ZUVFormatDescriptionRef format = nullptr;
    ZUVFormatDescriptionCreate(ZUVMediaType_TimeCode, subtype, nullptr, &format);
    ZUVSampleBufferRef sample = nullptr;
    ZUVSampleBufferCreate(block, 1, format, 1, nullptr, &sample);
    ZUVFormatDescriptionRelease(format);
    ZUVBlockBufferRelease(block);
    return sample;
}

// 0x00107AC0 is 1080000. A fifth byte is ignored, three bytes are too few, and four good bytes
// under a caption subtype are refused. In each refused case the count keeps the zero it was set
// to.
TEST(TimecodeSamples, FourBigEndianBytesOfATimeCodeFormatGiveTheFrameCount) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t subtype;
        bool valid;
        uint32_t frames;
    };
    const Case cases[] = {{{0x00, 0x10, 0x7A, 0xC0}, ZUVTimeCodeFormatType_TimeCode32, true, 1080000},
                          {{0x00, 0x00, 0x00, 0x05, 0xFF}, ZUVTimeCodeFormatType_TimeCode32, true, 5},
                          {{0x00, 0x10, 0x7A}, ZUVTimeCodeFormatType_TimeCode32, false, 0},
                          {{}, ZUVTimeCodeFormatType_TimeCode32, false, 0},
                          {{0x00, 0x10, 0x7A, 0xC0}, ZUVClosedCaptionFormatType_CEA608, false, 0}};
    for (const Case &c : cases) {
        ZUVSampleBufferRef sample = timecodeSample(c.bytes, c.subtype);
        uint32_t frames = 0;
        EXPECT_EQ(ZUVVDAVFoundationAsset::hasValidTimecodeForSampleBuffer(sample, &frames), c.valid) << c.bytes.size();
        EXPECT_EQ(frames, c.frames);
        ZUVSampleBufferRelease(sample);
    }
    EXPECT_FALSE(ZUVVDAVFoundationAsset::hasValidTimecodeForSampleBuffer(nullptr, nullptr));
}

// Makes the movies once for all the tests, since encoding is the slow part, and gives each test
// its own description and weave. Tests open a movie with open() and pull frames out of it with
// take().
class MovieReading : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Time codes count at the host's frame rate.
        zuv::test::becomeLogHost();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame);
        // Must exist before the first path() call, which goes through this pointer; it is deleted
        // after the last test of the suite.
        folder_ = new zuv::test::TempFolder;
        // Twelve frames and three sound channels. Twelve is more than two rounds of the five-entry
        // audio weave, so the test sees the cycle start again.
        auto spec = movieFor(64, 48, true, 12, 3);
        spec.timecode = "10:00:00:00";
        spec.captions = true;
        writeMovie(path("ntsc.mov"), spec);
        // Three frames with an alpha plane and no sound, which also covers a file that has no
        // audio to weave.
        auto prores = movieFor(64, 48, false, 3, 0);
        prores.videoCodec = "prores_ks";
        prores.profile = 4;
        prores.pixelFormat = "yuva444p10le";
        prores.codecTag = "ap4h";
        writeMovie(path("prores.mov"), prores);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path(const std::string &name) { return folder_->file(name); }
    static zuv::test::TempFolder *folder_;

    // Runs after the test body, where the asset is a local variable, so the asset and its reading
    // thread are gone before the weave is freed.
    void TearDown() override { ZUVVDHelpers::freeAudioWeave(&helper); }

    // Returns null when the movie can't be opened; otherwise the asset is ready to give frame 0.
    // The description asks for 16 channels whatever the movie holds. It fills the fixture's one
    // helper, so a weave from an earlier call has to be freed first.
    ZUVVDAVFoundationAsset::Ptr open(const std::string &name, double rate, uint32_t pixelFormat) {
        description = {};
        ZUVVDAudioFormat::initWithChannels(16)->getStreamDescription(&description, 16);
        EXPECT_TRUE(ZUVVDHelpers::makeAudioWeave(&helper, &description, rate));
        auto asset = ZUVVDAVFoundationAsset::initWithURL(path(name), true, &description, &helper, rate, pixelFormat);
        if (asset) asset->prepareToReadFromFrame(0);
        return asset;
    }

    // The asset gets pointers to these two members, not values, so they have to outlive it.
    ZUVAudioStreamDescription description{};
    ZUVVDAudioHelper helper{};
};
zuv::test::TempFolder *MovieReading::folder_ = nullptr;

struct Seen {
    bool picture = false;
    uint32_t pixelFormat = 0;
    size_t bytesPerRow = 0;
    // Stays -1 unless the picture is 2vuy, the only layout from which the test frame number is
    // read.
    int index = -1;
    CCParams captions{};
    ZUVCSTimecodeValue timecode = 0;
    std::vector<uint32_t> channelBytes;
};

// Reads the next frame and copies out what the checks need, so nothing refers to the frame once
// the callback has ended. Past the last frame outputFrame is still expected to return true, with a
// frame that has no picture.
Seen take(ZUVVDAVFoundationAsset &asset) {
    Seen seen;
    EXPECT_TRUE(asset.outputFrame([&](ZUVVDAVFoundationFrame &frame) {
        if (ZUVPixelBufferRef picture = frame.pixelbuffer()) {
            seen.picture = true;
            seen.pixelFormat = ZUVPixelBufferGetPixelFormatType(picture);
            seen.bytesPerRow = ZUVPixelBufferGetBytesPerRow(picture);
            // The pixels may only be read while the buffer is locked; the lock lasts to the end of
            // this block and so covers the index read.
            zuv::media::PixelBufferLock lock(picture);
            if (seen.pixelFormat == k2vuy)
                seen.index = zuv::media::test::frameIndexOf2vuy(lock.bytes(), seen.bytesPerRow,
                                                               ZUVPixelBufferGetWidth(picture),
                                                               ZUVPixelBufferGetHeight(picture));
        }
        seen.captions = frame.ccParams();
        seen.timecode = frame.timecode();
        // A movie without sound gives a null list, which leaves channelBytes empty.
        if (const ZUVAudioBufferList *list = frame.audioBuffer())
            for (uint32_t i = 0; i < list->numberBuffers; ++i) seen.channelBytes.push_back(list->buffers[i].dataByteSize);
    }));
    return seen;
}

TEST_F(MovieReading, FramesCarryPictureWovenAudioCaptionsAndTheTimeCodeTrack) {
    auto asset = open("ntsc.mov", 30000.0 / 1001, k2vuy);
    ASSERT_TRUE(asset);
    EXPECT_NEAR(asset->frameRate(), 29.97, 0.01);
    EXPECT_EQ(asset->audioChannels(), 3);
    EXPECT_TRUE(asset->hasClosedCaptions());
    const uint32_t weave[] = {1602, 1602, 1602, 1601, 1601};
    for (int i = 0; i < 12; ++i) {
        const Seen seen = take(*asset);
        ASSERT_TRUE(seen.picture) << i;
        EXPECT_EQ(seen.index, i);
        // Three channels of equal size, as in the movie, not the 16 asked for. Frame 3 has 1601
        // samples, so 3202 bytes each.
        EXPECT_EQ(seen.channelBytes, std::vector<uint32_t>(3, weave[i % 5] * 2)) << i;
        // The low 32 bits hold the frame count. 10:00:00:00 is 36000 seconds, and at 30 counts a
        // second with no numbers dropped that is 1080000.
        EXPECT_EQ(uint32_t(seen.timecode & 0xFFFFFFFFu), 1080000u + uint32_t(i)) << i;
        EXPECT_EQ(seen.captions.type, kCCParamsType608);
        // The pair is made from the frame number, so captions that slipped to a neighbouring frame
        // would fail here.
        const auto pair = uint8_t(0x80 | i);
        EXPECT_EQ(recordBytes(seen.captions), (std::vector<uint8_t>{zuvCSClosedCaptions_oddParityByte(pair),
                                                                    zuvCSClosedCaptions_oddParityByte(pair)}))
            << i;
    }
    // Asked only after frames have been read, when caption samples have gone by.
    EXPECT_TRUE(asset->captionFormatValid());
    EXPECT_EQ(asset->captionFormat(), kCCParamsType608);
    EXPECT_FALSE(take(*asset).picture); // the end of the movie
}

TEST_F(MovieReading, ProRes4444DecodesToARGBWhateverTheModeAsks) {
    for (uint32_t asked : {k2vuy, kV210}) {
        auto asset = open("prores.mov", 25, asked);
        ASSERT_TRUE(asset);
        const Seen seen = take(*asset);
        EXPECT_TRUE(seen.picture);
        // Callers have to ask the asset for its format instead of relying on the one they passed
        // in, since the two can differ.
        EXPECT_EQ(asset->pixelFormat(), kARGB);
        EXPECT_EQ(seen.pixelFormat, kARGB);
        EXPECT_TRUE(seen.channelBytes.empty()); // a movie without sound
        // The pool's thread reads the weave while it decodes ahead: the asset goes first.
        asset.reset();
        // The next turn's open() fills the same helper again.
        ZUVVDHelpers::freeAudioWeave(&helper);
    }
}

TEST_F(MovieReading, TenBitModesGetV210Rows) {
    auto asset = open("ntsc.mov", 30000.0 / 1001, kV210);
    ASSERT_TRUE(asset);
    const Seen seen = take(*asset);
    EXPECT_TRUE(seen.picture);
    EXPECT_EQ(seen.pixelFormat, kV210);
    EXPECT_EQ(seen.bytesPerRow, 256u); // 64 pixels: one group of 48 and a started one, 128 bytes each
}

TEST_F(MovieReading, UnreadableFilesGiveNoAsset) {
    const std::string text = path("not-a-movie.mov");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the asset tries to open it.
    std::ofstream(text) << "no movie here";
    EXPECT_FALSE(ZUVVDAVFoundationAsset::initWithURL(text, true, nullptr, nullptr, 25, k2vuy));
    EXPECT_FALSE(ZUVVDAVFoundationAsset::initWithURL(path("missing.mov"), true, nullptr, nullptr, 25, k2vuy));
}

} // namespace
