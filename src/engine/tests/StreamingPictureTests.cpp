// What a player sees of the streaming sink's stream: the pixels' aspect of the output format (16:15 for a
// 625-line 4:3 picture, 64:45 at 16:9, square in other formats), every picture
// from the first one sent, and with fixed key frames a key frame exactly every
// second, wherever the pictures cut from one scene to the next.
#include "engine/ZUVFrameCompressorBeam.h"
#include "preview/ZUVFrame.h"
#include "platform/media/movie/testsupport/ZUVStreamReadBack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using zuv::media::test::readBackStream;
using zuv::media::test::StreamReadBack;

// The stream's configuration: MPEG-TS to the file at the render size, with a
// stereo sound track the tests leave silent.
zuv::XMLNodePtr configuration(const std::string &path, const std::string &more = "") {
    return zuv::parseXML("<streaming><container>0</container><destination>" + path +
                         "</destination><videoResolution>0</videoResolution><videoBitRate>1500</videoBitRate>"
                         "<audioChannels>2</audioChannels>" + more + "</streaming>");
}

ZUVFrameCompressorBeam::Setup setupFor(int32_t width, int32_t height, int32_t interlaceMode, int32_t aspectWidth,
                                       int32_t aspectHeight) {
    ZUVFrameCompressorBeam::Setup setup;
    setup.frameRate = 25;
    setup.interlaceMode = interlaceMode;
    setup.renderWidth = width;
    setup.renderHeight = height;
    setup.displayAspectWidth = aspectWidth;
    setup.displayAspectHeight = aspectHeight;
    setup.audioFormat = ZUVAudioFormat::initWithChannels(2);
    return setup;
}

// The rows of the bars at the top of a picture.
int barRows(int height) { return height / 6; }

// A '2vuy' picture whose top rows show the frame index as eight vertical bars
// (bit 7 at the left, white for 1) over noise that stays the same within a
// scene: a cut to the next scene is one the encoder can see.
ZUVPixelBufferRef picture(int width, int height, int index, uint32_t scene) {
    ZUVPixelBufferRef buffer = nullptr;
    if (ZUVPixelBufferCreate(width, height, ZUVPixelFormat_2vuy, &buffer) != 0) return nullptr;
    zuv::media::PixelBufferLock lock(buffer);
    const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(buffer);
    std::minstd_rand noise(scene + 1);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = lock.bytes() + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const int bit = 7 - x * 8 / width;
            const uint8_t grain = uint8_t(16 + noise() % 220);
            row[x * 2] = 128; // Cb or Cr
            row[x * 2 + 1] = y < barRows(height) ? ((index >> bit) & 1 ? 235 : 16) : grain;
        }
    }
    return buffer;
}

// Hands the sink the pictures in real time, as the output stage does, and ends the stream.
void stream(ZUVFrameCompressorBeam &sink, int width, int height, int frames,
            const std::function<uint32_t(int)> &sceneOf) {
    auto frame = ZUVFrame::create(width, height, zuv::Value(), nullptr);
    sink.start();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        ZUVPixelBufferRef pixels = picture(width, height, i, sceneOf(i));
        ASSERT_TRUE(pixels);
        frame->timecode()->takeValues(*ZUVProjectTimecode::timecodeWithFrames(uint32_t(250 + i)));
        sink.compressFrame(pixels, i, 1);
        sink.sendFrame(frame.get());
        ZUVPixelBufferRelease(pixels);
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(40 * (i + 1)));
    }
    sink.stop();
}

} // namespace

TEST(StreamingPictures, TheStreamSignalsTheFormatsPixelAspectAndBeginsWithTheFirstPicture) {
    zuv::test::TempFolder folder;
    const struct {
        const char *format;
        int32_t width, height, aspectWidth, aspectHeight;
        std::pair<int, int> expected;
    } cases[] = {
        {"625 lines 4:3", 720, 576, 4, 3, {16, 15}},
        {"625 lines 16:9", 720, 576, 16, 9, {64, 45}},
        {"square pixels", 640, 360, 0, 0, {1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = folder.file(std::string(c.format) + ".ts");
        ZUVFrameCompressorBeam sink(setupFor(c.width, c.height, 2, c.aspectWidth, c.aspectHeight),
                                    *configuration(path));
        ASSERT_TRUE(sink.hasStream());
        // The input starts with twelve pictures queued, the muxer with twelve
        // encoded; the last two dozen are still on their way when the stream ends.
        stream(sink, c.width, c.height, 40, [](int) { return 1u; });
        const StreamReadBack written = readBackStream(path, barRows(c.height) / 2);
        EXPECT_EQ(written.sampleAspectNum, c.expected.first);
        EXPECT_EQ(written.sampleAspectDen, c.expected.second);
        ASSERT_FALSE(written.pictures.empty());
        EXPECT_EQ(written.pictures[0].index, 0);
    }
}

// An interlaced 625-line channel: the deinterlacer gives out its first
// picture too, and the scene cuts make no key frames off the grid.
TEST(StreamingPictures, FixedKeyFramesComeEverySecondWhereverTheScenesCut) {
#if defined(__SANITIZE_THREAD__)
    // The encoder keeps real time: under ThreadSanitizer it drops most of the
    // hundred pictures, and the grid cannot be read from what is left.
    GTEST_SKIP() << "a thread-sanitized encoder cannot keep real time; the plain and address-sanitizer runs cover this";
#endif
    zuv::test::TempFolder folder;
    const std::string path = folder.file("fixed.ts");
    ZUVFrameCompressorBeam sink(setupFor(720, 576, 0, 4, 3),
                                *configuration(path, "<videoFixedKeyFrames>1</videoFixedKeyFrames>"
                                                     "<videoKeyFrame>1</videoKeyFrame>"));
    ASSERT_TRUE(sink.hasStream());
    const std::vector<int> cuts = {7, 19, 33, 41, 58, 63};
    stream(sink, 720, 576, 100, [&](int frame) {
        return uint32_t(std::count_if(cuts.begin(), cuts.end(), [&](int cut) { return cut <= frame; }));
    });
    const StreamReadBack written = readBackStream(path, barRows(576) / 2);
    ASSERT_GT(written.pictures.size(), 50u);
    // A key frame at every whole second of the stream's time from its first
    // picture, and nowhere else.
    EXPECT_EQ(written.pictures[0].index, 0);
    std::vector<int> keys, grid;
    for (const auto &picture : written.pictures) {
        const int frame = int(std::lround((picture.seconds - written.pictures[0].seconds) * 25));
        if (picture.key) keys.push_back(frame);
        if (frame % 25 == 0) grid.push_back(frame);
    }
    EXPECT_EQ(keys, grid);
}
