// The streaming sink: the configuration into a stream of the streaming
// library, written to local files in each container, and the password kept
// out of every log line and description.
#include "engine/tests/EngineTestLog.h"
#include "engine/tests/StreamingSinkStreams.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace enginetest;

namespace {

// The profile and level of the first sequence parameter set in an Annex B
// byte stream (an MPEG-TS file holds one before its first picture).
std::optional<std::pair<int, int>> profileAndLevel(const std::string &bytes) {
    for (size_t at = 0; at + 6 < bytes.size(); ++at)
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && (uint8_t(bytes[at + 3]) & 0x1f) == 7)
            return std::make_pair(int(uint8_t(bytes[at + 4])), int(uint8_t(bytes[at + 6])));
    return std::nullopt;
}

} // namespace

TEST(StreamingSink, FrameDurationsOfTheOutputRates) {
    const std::pair<float, ZUVMediaTime> cases[] = {
        {23.976f, ZUVMediaTimeMake(1001, 24000)}, {24, ZUVMediaTimeMake(1000, 24000)},
        {29.97f, ZUVMediaTimeMake(1001, 30000)},  {30, ZUVMediaTimeMake(1000, 30000)},
        {50, ZUVMediaTimeMake(1000, 50000)},      {59.94f, ZUVMediaTimeMake(1001, 60000)},
        {60, ZUVMediaTimeMake(1000, 60000)},      {25, ZUVMediaTimeMake(1000, 25000)},
        {12, ZUVMediaTimeMake(1000, 25000)},
    };
    for (const auto &[rate, expected] : cases) {
        const ZUVMediaTime got = ZUVFrameCompressorBeam::getRate(rate);
        EXPECT_EQ(got.value, expected.value) << rate;
        EXPECT_EQ(got.timescale, expected.timescale) << rate;
    }
}

TEST(StreamingSink, ContainersZeroOneAndTwoWriteMPEGTSFLVAndMP4) {
    zuv::test::TempFolder folder;
    struct Case {
        const char *container, *file;
        int32_t outputFormat;
    };
    for (const Case &c : {Case{"0", "out.ts", 1}, Case{"1", "out.flv", 0}, Case{"2", "out.mp4", 2}}) {
        SCOPED_TRACE(c.file);
        const std::string path = folder.file(c.file);
        ZUVFrameCompressorBeam sink(smallSetup(), *streamingConfig(c.container, path));
        EXPECT_EQ(sink.outputFormat(), c.outputFormat);
        ASSERT_TRUE(sink.hasStream());
        EXPECT_EQ(sink.expectedFormat(), uint32_t(ZUVPixelFormat_2vuy));
        EXPECT_EQ(sink.sendFlags(), 3u);
        EXPECT_EQ(sink.videoDescription(), "H.264, 64x36, p25, 300kbps");
        EXPECT_EQ(sink.audioDescription(), "AAC, 2 channels, 48kHz, 64kbps");
        EXPECT_EQ(sink.outputDescription(), path);
        streamFrames(sink);
        EXPECT_TRUE(sink.streaming());
        const std::string bytes = zuv::test::readFile(path);
        ASSERT_GT(bytes.size(), 400u);
        if (c.outputFormat == 1) {
            EXPECT_EQ(uint8_t(bytes[0]), 0x47);
            EXPECT_EQ(uint8_t(bytes[188]), 0x47);
        } else if (c.outputFormat == 0) {
            EXPECT_EQ(bytes.substr(0, 3), "FLV");
        } else {
            EXPECT_EQ(bytes.substr(4, 4), "ftyp");
        }
    }
}

// An inert sink ignores the frames that pass it: its stream's time begins
// with the first frame after the start (else the stream would start behind
// the output by the whole start delay).
TEST(StreamingSink, TheStreamsTimeBeginsWithTheFirstFrameAfterTheStart) {
    zuv::test::TempFolder folder;
    ZUVFrameCompressorBeam sink(smallSetup(), *streamingConfig("0", folder.file("out.ts")));
    ASSERT_TRUE(sink.hasStream());
    auto frame = ZUVFrame::create(64, 36, zuv::Value(), nullptr);
    for (int i = 0; i < 3; ++i) sink.sendFrame(frame.get());
    EXPECT_EQ(sink.presentationFrame(), 0);
    EXPECT_FALSE(sink.streaming());
    ZUVPixelBufferRef picture = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(64, 36, ZUVPixelFormat_2vuy, &picture), 0);
    sink.start();
    for (int i = 0; i < 2; ++i) {
        sink.compressFrame(picture, i, 1);
        sink.sendFrame(frame.get());
    }
    EXPECT_EQ(sink.presentationFrame(), 2);
    EXPECT_TRUE(sink.streaming());
    sink.stop();
    ZUVPixelBufferRelease(picture);
}

TEST(StreamingSink, ThePasswordGoesIntoTheURLButIntoNoLogLineOrDescription) {
    LogCapture log;
    // Nobody listens on this loopback port: the stream cannot be made, and the library says so.
    ZUVFrameCompressorBeam sink(smallSetup(), *streamingConfig("1", "rtmp://127.0.0.1:9/live/show", "anchor", "s3cr3t!pw"));
    EXPECT_EQ(sink.destination(), "rtmp://anchor:s3cr3t!pw@127.0.0.1:9/live/show");
    EXPECT_EQ(sink.outputDescription(), "rtmp://anchor:****@127.0.0.1:9/live/show");
    EXPECT_TRUE(log.contains("Streaming: URL with user/password is now rtmp://anchor:****@127.0.0.1:9/live/show"));
    EXPECT_EQ(log.text().find("s3cr3t!pw"), std::string::npos);
    EXPECT_EQ(sink.masked("open rtmp://anchor:s3cr3t!pw@x failed"), "open rtmp://anchor:****@x failed");

    zuv::test::TempFolder folder;
    const std::string plainPath = folder.file("no-scheme.ts");
    ZUVFrameCompressorBeam noScheme(smallSetup(), *streamingConfig("0", plainPath, "anchor", "s3cr3t!pw"));
    EXPECT_EQ(noScheme.destination(), plainPath);
    EXPECT_TRUE(log.contains("because scheme was not found in the destination: " + plainPath));
    EXPECT_EQ(log.text().find("s3cr3t!pw"), std::string::npos);
}

TEST(StreamingSink, TheProfileLevelIndexSetsTheStreamsProfileAndLevel) {
    zuv::test::TempFolder folder;
    // Baseline 3.2 and Main 3.2 of the table; H.264's profile numbers are 66 (Baseline) and 77 (Main).
    for (const auto &[index, profile, level] : {std::tuple{2, 66, 32}, std::tuple{6, 77, 32}}) {
        SCOPED_TRACE(index);
        const std::string path = folder.file("level" + std::to_string(index) + ".ts");
        ZUVFrameCompressorBeam sink(smallSetup(),
                                    *streamingConfig("0", path, "", "", "<videoProfileLevel>" + std::to_string(index) + "</videoProfileLevel>"));
        ASSERT_TRUE(sink.hasStream());
        streamFrames(sink);
        EXPECT_TRUE(sink.streaming());
        const auto found = profileAndLevel(zuv::test::readFile(path));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->first, profile);
        EXPECT_EQ(found->second, level);
    }
}

TEST(StreamingSink, AStreamThatFailsEveryFrameSaysSoOnceASecond) {
    LogCapture log;
    // Nothing listens at the port: every datagram of the connected socket is refused.
    const std::string destination = "udp://127.0.0.1:" + std::to_string(closedUDPPort()) + "?connect=1";
    ZUVFrameCompressorBeam sink(smallSetup(), *streamingConfig("0", destination));
    ASSERT_TRUE(sink.hasStream());
    const auto begin = std::chrono::steady_clock::now();
    // Sound in parts the stream takes, so that its muxer writes (and fails) from the start.
    streamFrames(sink, 100, 960);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string text = log.text();
    size_t lines = 0;
    for (size_t at = text.find("Streaming: QJOutputStreamPutVideo returned error "); at != std::string::npos;
         at = text.find("Streaming: QJOutputStreamPutVideo returned error ", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u) << text;
    EXPECT_LE(double(lines), seconds + 1) << text;
}
