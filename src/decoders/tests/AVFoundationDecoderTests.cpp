// ZUVAVFoundationDecoder as its parents run it: a real child started through
// the task server, commands written and replies read back with the parent's
// record reader, on movies made here with FFmpeg's encoders.
#include "beam/testsupport/ClipMaker.h"
#include "decoders/ZUVRemoteDecoderChild.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using zuv::beam::test::ClipSpec;
using zuv::beam::test::makeClip;

// 25 frames per second unless told otherwise.
class Child : public ZUVRemoteDecoderChild {
  public:
    Child(const std::string &clip, const ZUVAudioStreamDescription *audio, bool wantsVideo = true,
          int32_t frameRateIndex = 2)
        : ZUVRemoteDecoderChild(ZUV_AVFOUNDATION_DECODER_PATH, clip, audio, frameRateIndex, std::chrono::seconds(60),
                                wantsVideo) {}
};

class AVFoundationDecoderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new zuv::test::TempFolder;
        std::string error;
        // The tests rely on the picture counts: 10 here, 3 in prores.mov and 6 in captions.mov,
        // where the captions begin at picture 2.
        ASSERT_TRUE(makeClip(path("h264.mov"), zuv::beam::test::h264MovieWithTwoTracks(10), &error)) << error;
        ASSERT_TRUE(makeClip(path("prores.mov"), zuv::beam::test::proRes4444Movie(3), &error)) << error;
        ASSERT_TRUE(makeClip(path("captions.mov"), zuv::beam::test::captionedMovie(6, 2), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Usable only after SetUpTestSuite has made the folder.
    static std::string path(const std::string &name) { return folder_->file(name); }
    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *AVFoundationDecoderTest::folder_ = nullptr;

TEST_F(AVFoundationDecoderTest, ServesPicturesAndBothTracksBehindOneHeader) {
    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    Child child(path("h264.mov"), &audio);
    ASSERT_TRUE(child.started());
    // Starts at a value the child is not expected to send, so a 0 afterwards must come from the
    // reply.
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    EXPECT_EQ(status, 0);
    std::vector<std::vector<uint8_t>> pictures;
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        EXPECT_EQ(frame.status, 0);
        ASSERT_TRUE(frame.hasPicture);
        EXPECT_FALSE(frame.hasCaptions);
        // 48000 samples a second at 25 frames a second are 1920 samples for each frame, at four
        // bytes each.
        EXPECT_EQ(frame.audioBytesPerChannel, 1920u * 4);
        EXPECT_EQ(frame.audio.size(), 4u) << "two tracks of two channels";
        pictures.push_back(frame.picture);
    }
    // Read after the frames, since the header arrives with the first of them and stays valid for
    // the rest.
    const RemoteDecoderMediaHeader &header = child.reader().header();
    EXPECT_EQ(header.frameWidth, 96);
    EXPECT_EQ(header.frameHeight, 64);
    EXPECT_EQ(header.pixelFormat, ZUVPixelFormat_2vuy);
    EXPECT_EQ(header.codec, 0x61766331u); // 'avc1'
    EXPECT_EQ(header.audioChannels, 4);
    EXPECT_EQ(header.maximumAudioBytesPerChannel, 1920 * 4);
    EXPECT_NE(pictures[0], pictures[1]) << "the pictures move";

    // Preparing at frame 1 goes back there.
    ASSERT_TRUE(child.prepare(1, status));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(child.next(frame)) << child.log();
    // Byte for byte the picture served second before. Pictures 0 and 1 were shown to differ, so
    // this proves that the child went back to frame 1 and not to the start.
    EXPECT_EQ(frame.picture, pictures[1]);
    ASSERT_TRUE(child.send({kRemoteDecoderQuit}));
    EXPECT_EQ(child.waitForEnd(), 0);
}

TEST_F(AVFoundationDecoderTest, PrepareIsAnsweredZeroEvenBeyondTheEnd) {
    Child child(path("prores.mov"), nullptr);
    ASSERT_TRUE(child.started());
    // Far beyond the end, the first frame after the three pictures, then a valid one: a start out
    // of range must not keep the child from taking the next command.
    for (uint32_t frame : {1000u, 3u, 0u}) {
        uint8_t status = 9;
        ASSERT_TRUE(child.prepare(frame, status)) << frame << child.log();
        EXPECT_EQ(status, 0) << frame;
    }
    // The status is 0 either way, so only the log tells. The log calls in the failure messages
    // above run only on a failure, so the text is still unread here.
    EXPECT_NE(child.log().find("Request to start AVF asset reading beyond the asset's duration"), std::string::npos);
}

TEST_F(AVFoundationDecoderTest, AfterTheLastPictureFramesComeBackEmptyWithTheWeavesCount) {
    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    Child child(path("prores.mov"), &audio);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status));
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        EXPECT_EQ(frame.status, 0) << i;
    }
    // Asked repeatedly, the child keeps answering with status 1 and does not end by itself.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        EXPECT_EQ(frame.status, 1) << i;
        // The silence is as long as the sound of one frame, 48000 / 25 samples, so the audio can
        // go on at the same pace.
        EXPECT_EQ(frame.silenceSamples, 1920u) << i;
    }
}

TEST_F(AVFoundationDecoderTest, ProRes4444ComesAsARGB) {
    Child child(path("prores.mov"), nullptr);
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status));
    ZUVRemoteDecoderRecordReader::Frame frame;
    ASSERT_TRUE(child.next(frame)) << child.log();
    ASSERT_TRUE(frame.hasPicture);
    const RemoteDecoderMediaHeader &header = child.reader().header();
    EXPECT_EQ(header.pixelFormat, uint32_t(ZUVPixelFormat_32ARGB));
    EXPECT_EQ(header.codec, 0x61703468u); // 'ap4h'
    // Only a lower bound, because rows may be padded.
    EXPECT_GE(header.bytesPerRow, 64 * 4);
}

TEST_F(AVFoundationDecoderTest, WithoutVideoFramesCarryNoPixelsBehindTheHeader) {
    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    Child child(path("h264.mov"), &audio, false);
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status));
    ZUVRemoteDecoderRecordReader::Frame frame;
    // The clip has 10 pictures. Without video their end does not end the frames: requests 10 and
    // 11 still give status 0 and four channels.
    for (int i = 0; i < 12; ++i) { // past the last picture too
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        EXPECT_EQ(frame.status, 0) << i;
        EXPECT_FALSE(frame.hasPicture);
        EXPECT_EQ(frame.audio.size(), 4u);
    }
    ASSERT_TRUE(child.reader().headerRead());
    // A header comes even without video; its zero height and row length say that no pixels will
    // follow.
    EXPECT_EQ(child.reader().header().frameHeight, 0);
    EXPECT_EQ(child.reader().header().bytesPerRow, 0);
}

TEST_F(AVFoundationDecoderTest, CaptionsFollowEachPictureFromTheirOwnTime) {
    Child child(path("captions.mov"), nullptr);
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status));
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        ASSERT_TRUE(frame.hasCaptions) << i;
        EXPECT_EQ(frame.captions.type, kCCParamsType608);
        // Before the first caption the child sends padding. 0x80 is a zero byte with odd parity:
        // zero has no bits set, so the top bit is added.
        if (i < 2) {
            EXPECT_EQ(frame.captions.dataSize, 4) << i;
            EXPECT_EQ(frame.captions.data[0], 0x80) << i;
        } else {
            const auto pair = zuv::beam::test::captionPair(i);
            // From picture 2 on there is one pair for each picture, both bytes with their parity
            // bit, and each must match its own picture's index.
            EXPECT_EQ(frame.captions.dataSize, 2) << i;
            EXPECT_EQ(frame.captions.data[0], oddParityByte(pair.first)) << i;
            EXPECT_EQ(frame.captions.data[1], oddParityByte(pair.second)) << i;
        }
    }
    EXPECT_EQ(child.reader().header().hasClosedCaptions, 1);
}

TEST_F(AVFoundationDecoderTest, WithoutAnAssetTheChildSaysSoAndEnds) {
    const std::string text = path("not-a-movie.mov");
    std::ofstream(text) << "no movie here";
    Child child(text, nullptr);
    // No command was sent, so the child ends on its own. It does so with status 0, which leaves
    // the log as the only sign of the cause.
    EXPECT_EQ(child.waitForEnd(), 0);
    // Read after the end, when the child has written all it will write.
    EXPECT_NE(child.log().find("AVFoundation decoder: No asset for " + text), std::string::npos);
}

} // namespace
