// The in-process clip reader and the asset reader under it, on clips made
// here with FFmpeg's encoders: H.264 with two stereo AAC tracks, ProRes 4444,
// a movie with a CEA-608 caption track, a clip without video and one at 29.97.
#include "beam/testsupport/ClipMaker.h"
#include "preview/ZUVAVFoundationAsset.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using zuv::beam::test::makeClip;

constexpr uint32_t kAvc1 = 0x61766331u, kAp4h = 0x61703468u;

ZUVAudioStreamDescription engineAudio() {
    ZUVAudioStreamDescription audio{};
    audio.sampleRate = 48000;
    audio.formatID = ZUVAudioFormat_LinearPCM;
    audio.formatFlags = ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked;
    audio.bitsPerChannel = 16;
    audio.bytesPerFrame = 2;
    audio.framesPerPacket = 1;
    audio.bytesPerPacket = 2;
    audio.channelsPerFrame = 2;
    return audio;
}

// The weave of a child at a frame rate, as setupCommonParams makes it.
struct Weave {
    std::vector<uint32_t> table = std::vector<uint32_t>(16);
    AudioHelper helper{};
    explicit Weave(double frameRate) {
        helper.audioWeave = table.data();
        helper.audioWeaveCount = int32_t(table.size());
        audioPacketWeaveForVideoFrames(&helper, 48000, frameRate);
    }
};

class AVFoundationAssetTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new zuv::test::TempFolder;
        std::string error;
        ASSERT_TRUE(makeClip(path("h264.mov"), zuv::beam::test::h264MovieWithTwoTracks(50), &error)) << error;
        ASSERT_TRUE(makeClip(path("prores.mov"), zuv::beam::test::proRes4444Movie(5), &error)) << error;
        ASSERT_TRUE(makeClip(path("captions.mov"), zuv::beam::test::captionedMovie(8, 3), &error)) << error;
        ASSERT_TRUE(makeClip(path("sound.mov"), zuv::beam::test::soundMovie(25), &error)) << error;
        ASSERT_TRUE(makeClip(path("ntsc.mov"), zuv::beam::test::ntscMovie(305), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path(const std::string &name) { return folder_->file(name); }
    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *AVFoundationAssetTest::folder_ = nullptr;

// What one handed-out frame showed.
struct Seen {
    bool handed = false;
    bool picture = false;
    uint32_t pixelFormat = 0;
    double seconds = -1;
    CCParams captions{};
    std::vector<std::vector<uint8_t>> audio;
};

Seen take(ZUVAVFoundationAsset &asset) {
    Seen seen;
    seen.handed = asset.outputFrame([&](ZUVAVFoundationFrame &frame) {
        seen.picture = frame.pixelbuffer() != nullptr;
        if (seen.picture) seen.pixelFormat = ZUVPixelBufferGetPixelFormatType(frame.pixelbuffer());
        if (frame.samplebuffer())
            seen.seconds = ZUVMediaTimeGetSeconds(ZUVSampleBufferGetPresentationTimeStamp(frame.samplebuffer()));
        seen.captions = frame.ccParams();
        if (const ZUVAudioBufferList *list = frame.audioBuffer())
            for (uint32_t i = 0; i < list->numberBuffers; ++i) {
                const auto *bytes = static_cast<const uint8_t *>(list->buffers[i].data);
                seen.audio.emplace_back(bytes, bytes + list->buffers[i].dataByteSize);
            }
    });
    return seen;
}

bool silent(const std::vector<uint8_t> &bytes) {
    for (uint8_t byte : bytes)
        if (byte) return false;
    return true;
}

TEST_F(AVFoundationAssetTest, TimeBaseFollowsTheFrameRateTable) {
    struct Case {
        double rate;
        int32_t timescale;
        int64_t sampleDuration;
    };
    const Case cases[] = {{24000.0 / 1001, 24000, 1001}, {24, 2400, 100}, {25, 2500, 100},
                          {30000.0 / 1001, 30000, 1001}, {30, 3000, 100}, {50, 5000, 100},
                          {60000.0 / 1001, 60000, 1001}, {60, 6000, 100}, {12, 0, 0}};
    for (const Case &c : cases) {
        auto asset = ZUVAVFoundationAsset::initWithURL(path("prores.mov"), true, nullptr, nullptr, c.rate, false);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->timescale(), c.timescale) << c.rate;
        EXPECT_EQ(asset->sampleDuration(), c.sampleDuration) << c.rate;
    }
}

TEST_F(AVFoundationAssetTest, UnreadableFilesGiveNoAsset) {
    const std::string text = path("not-a-movie.mov");
    std::ofstream(text) << "no movie here";
    EXPECT_FALSE(ZUVAVFoundationAsset::initWithURL(text, true, nullptr, nullptr, 25, false));
    EXPECT_FALSE(ZUVAVFoundationAsset::initWithURL(path("missing.mov"), true, nullptr, nullptr, 25, false));
}

TEST_F(AVFoundationAssetTest, StandInListsTracksByMediaTypeWithTheirFormats) {
    auto asset = ZUVAsset::assetWithPath(path("h264.mov"));
    ASSERT_TRUE(asset);
    EXPECT_NEAR(ZUVMediaTimeGetSeconds(asset->duration()), 2.0, 0.05);
    const auto video = asset->tracksWithMediaType(ZUVMediaType_Video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(ZUVFormatDescriptionGetMediaSubType(video[0]->formatDescriptions().at(0)), kAvc1);
    const auto sound = asset->tracksWithMediaType(ZUVMediaType_Audio);
    ASSERT_EQ(sound.size(), 2u);
    EXPECT_EQ(ZUVAudioFormatDescriptionGetStreamBasicDescription(sound[1]->formatDescriptions().at(0))
                  ->channelsPerFrame,
              2u);
    EXPECT_TRUE(asset->tracksWithMediaType(ZUVMediaType_ClosedCaption).empty());
    auto captioned = ZUVAsset::assetWithPath(path("captions.mov"));
    ASSERT_TRUE(captioned);
    EXPECT_EQ(captioned->tracksWithMediaType(ZUVMediaType_ClosedCaption).size(), 1u);
}

TEST_F(AVFoundationAssetTest, StandInHandsOutCaptionSamplesAsStoredAtoms) {
    auto asset = ZUVAsset::assetWithPath(path("captions.mov"));
    ASSERT_TRUE(asset);
    auto reader = ZUVAssetReader::create(asset);
    auto output = ZUVAssetReaderTrackOutput::create(asset->tracksWithMediaType(ZUVMediaType_ClosedCaption).at(0), 0);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    ZUVSampleBufferRef sample = output->copyNextSampleBuffer();
    ASSERT_TRUE(sample);
    EXPECT_NEAR(ZUVMediaTimeGetSeconds(ZUVSampleBufferGetPresentationTimeStamp(sample)), 3 / 25.0, 1e-6);
    ZUVBlockBufferRef data = ZUVSampleBufferGetDataBuffer(sample);
    ASSERT_EQ(ZUVBlockBufferGetDataLength(data), 10u);
    uint8_t bytes[10];
    ZUVBlockBufferCopyDataBytes(data, 0, sizeof bytes, bytes);
    const auto pair = zuv::beam::test::captionPair(3);
    const uint8_t expected[10] = {0, 0, 0, 10, 'c', 'd', 'a', 't', pair.first, pair.second};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
    ZUVSampleBufferRelease(sample);
}

TEST_F(AVFoundationAssetTest, ProRes4444DecodesToARGBAndOtherCodecsTo2vuy) {
    struct Case {
        const char *clip;
        uint32_t codec;
        uint32_t pixelFormat;
    };
    for (const Case &c : {Case{"prores.mov", kAp4h, ZUVPixelFormat_32ARGB}, Case{"h264.mov", kAvc1, ZUVPixelFormat_2vuy}}) {
        auto asset = ZUVAVFoundationAsset::initWithURL(path(c.clip), true, nullptr, nullptr, 25, false);
        ASSERT_TRUE(asset);
        asset->prepareToReadFromFrame(0);
        EXPECT_EQ(asset->codec(), c.codec) << c.clip;
        EXPECT_EQ(asset->pixelFormat(), c.pixelFormat) << c.clip;
        const Seen seen = take(*asset);
        ASSERT_TRUE(seen.picture) << c.clip;
        EXPECT_EQ(seen.pixelFormat, c.pixelFormat) << c.clip;
    }
}

TEST_F(AVFoundationAssetTest, PreparingTwiceAtOneFrameKeepsTheReader) {
    auto asset = ZUVAVFoundationAsset::initWithURL(path("prores.mov"), true, nullptr, nullptr, 25, false);
    ASSERT_TRUE(asset);
    asset->prepareToReadFromFrame(2);
    asset->prepareToReadFromFrame(2);
    EXPECT_EQ(asset->readerOpenCount(), 1);
    EXPECT_NEAR(take(*asset).seconds, 2 / 25.0, 1e-6);
    // Once a frame went out, the same frame is a new position.
    asset->prepareToReadFromFrame(2);
    EXPECT_EQ(asset->readerOpenCount(), 2);
    EXPECT_NEAR(take(*asset).seconds, 2 / 25.0, 1e-6);
}

TEST_F(AVFoundationAssetTest, At2997AFrameNumberStartsAtItsNtscTime) {
    auto asset = ZUVAVFoundationAsset::initWithURL(path("ntsc.mov"), true, nullptr, nullptr, 30000.0 / 1001, false);
    ASSERT_TRUE(asset);
    asset->prepareToReadFromFrame(300);
    const Seen seen = take(*asset);
    ASSERT_TRUE(seen.picture);
    EXPECT_NEAR(seen.seconds, 300 * 1001 / 30000.0, 1e-4);
}

TEST_F(AVFoundationAssetTest, TwoStereoTracksGiveFourChannelBuffersPerFrame) {
    const ZUVAudioStreamDescription audio = engineAudio();
    Weave weave(25);
    auto asset = ZUVAVFoundationAsset::initWithURL(path("h264.mov"), true, &audio, &weave.helper, 25, false);
    ASSERT_TRUE(asset);
    asset->prepareToReadFromFrame(0);
    EXPECT_EQ(asset->audioChannels(), 4);
    RemoteDecoderMediaHeader header{};
    asset->queryMediaInfo(&header);
    EXPECT_EQ(header.audioChannels, 4);
    EXPECT_EQ(header.maximumAudioBytesPerChannel, 1920 * 2);
    EXPECT_EQ(header.codec, kAvc1);
    EXPECT_EQ(header.hasClosedCaptions, 0);
    for (int i = 0; i < 3; ++i) {
        const Seen seen = take(*asset);
        ASSERT_TRUE(seen.picture);
        ASSERT_EQ(seen.audio.size(), 4u);
        for (const auto &channel : seen.audio)
            EXPECT_EQ(channel.size(), 1920u * 2);
        if (i > 0) { // the encoder's priming makes the very start quiet
            EXPECT_FALSE(silent(seen.audio[0]) || silent(seen.audio[2])) << i;
        }
    }
}

TEST_F(AVFoundationAssetTest, ACaptionLaterThanThePictureStaysPending) {
    auto asset = ZUVAVFoundationAsset::initWithURL(path("captions.mov"), true, nullptr, nullptr, 25, false);
    ASSERT_TRUE(asset);
    asset->prepareToReadFromFrame(0);
    ASSERT_TRUE(asset->hasClosedCaptions());
    for (int i = 0; i < 6; ++i) {
        const Seen seen = take(*asset);
        ASSERT_TRUE(seen.picture) << i;
        EXPECT_TRUE(seen.captions.bUseCC);
        EXPECT_EQ(seen.captions.type, kCCParamsType608);
        if (i < 3) {
            EXPECT_EQ(seen.captions.dataSize, 4) << i;
            const uint8_t null[4] = {0x80, 0x80, 0x80, 0x80};
            EXPECT_EQ(std::memcmp(seen.captions.data, null, 4), 0) << i;
        } else {
            const auto pair = zuv::beam::test::captionPair(i);
            EXPECT_EQ(seen.captions.dataSize, 2) << i;
            EXPECT_EQ(seen.captions.data[0], oddParityByte(pair.first)) << i;
            EXPECT_EQ(seen.captions.data[1], oddParityByte(pair.second)) << i;
        }
    }
}

TEST_F(AVFoundationAssetTest, AFinishedFileHandsOutNothingAfterItsLastPicture) {
    auto asset = ZUVAVFoundationAsset::initWithURL(path("prores.mov"), true, nullptr, nullptr, 25, false);
    ASSERT_TRUE(asset);
    asset->prepareToReadFromFrame(0);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(take(*asset).picture) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(take(*asset).handed) << i;
}

TEST_F(AVFoundationAssetTest, ASoundClipDeliversAudioWithoutPictures) {
    const ZUVAudioStreamDescription audio = engineAudio();
    Weave weave(30000.0 / 1001);
    auto asset = ZUVAVFoundationAsset::initWithURL(path("sound.mov"), false, &audio, &weave.helper, 30000.0 / 1001,
                                                   false);
    ASSERT_TRUE(asset);
    asset->prepareToReadFromFrame(0);
    EXPECT_EQ(asset->codec(), 0u);
    const uint32_t weaveBytes[] = {1602 * 2, 1602 * 2, 1602 * 2, 1601 * 2, 1601 * 2};
    for (int i = 0; i < 5; ++i) {
        const Seen seen = take(*asset);
        ASSERT_TRUE(seen.handed);
        EXPECT_FALSE(seen.picture);
        ASSERT_EQ(seen.audio.size(), 2u);
        EXPECT_EQ(seen.audio[0].size(), weaveBytes[i]) << i;
    }
}

TEST_F(AVFoundationAssetTest, SampleAudioBufferListPointsIntoTheRetainedBlock) {
    auto asset = ZUVAsset::assetWithPath(path("sound.mov"));
    ASSERT_TRUE(asset);
    ZUVAudioStreamDescription wanted = engineAudio();
    wanted.formatFlags |= ZUVAudioFormatFlag_IsNonInterleaved;
    auto reader = ZUVAssetReader::create(asset);
    auto output = ZUVAssetReaderAudioMixOutput::create(asset->tracksWithMediaType(ZUVMediaType_Audio).at(0), wanted,
                                                       nullptr);
    ASSERT_TRUE(output);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    ZUVSampleBufferRef sample = output->copyNextSampleBuffer();
    ASSERT_TRUE(sample);
    EXPECT_EQ(ZUVSampleBufferGetNumSamples(sample), kZUVAssetReaderAudioFramesPerSample);
    size_t needed = 0;
    ZUVBlockBufferRef block = nullptr;
    EXPECT_NE(ZUVSampleBufferGetAudioBufferListWithRetainedBlockBuffer(sample, &needed, nullptr, 0, &block),
              ZUVSampleBufferSuccess);
    auto list = zuv::media::makeAudioBufferList(2);
    ASSERT_EQ(needed, sizeof(ZUVAudioBufferList) + 2 * sizeof(ZUVAudioBufferListEntry));
    ASSERT_EQ(ZUVSampleBufferGetAudioBufferListWithRetainedBlockBuffer(sample, nullptr, list.get(), needed, &block),
              ZUVSampleBufferSuccess);
    ZUVSampleBufferRelease(sample);
    ASSERT_EQ(list->numberBuffers, 2u);
    EXPECT_EQ(list->buffers[0].dataByteSize, uint32_t(kZUVAssetReaderAudioFramesPerSample * 2));
    EXPECT_EQ(static_cast<uint8_t *>(list->buffers[1].data) - static_cast<uint8_t *>(list->buffers[0].data),
              kZUVAssetReaderAudioFramesPerSample * 2);
    EXPECT_FALSE(silent(std::vector<uint8_t>(static_cast<uint8_t *>(list->buffers[1].data),
                                             static_cast<uint8_t *>(list->buffers[1].data) + 4096)));
    ZUVBlockBufferRelease(block);
    // A description the mix output cannot make gives no output.
    wanted.bitsPerChannel = 24;
    wanted.bytesPerFrame = 3;
    EXPECT_FALSE(ZUVAssetReaderAudioMixOutput::create(asset->tracksWithMediaType(ZUVMediaType_Audio).at(0), wanted,
                                                      nullptr));
}

} // namespace
