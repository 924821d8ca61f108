// The decoding pipeline of the FrameSession bundle over the MovieInputPlugIn
// bundle, on a movie made here: 30 frames at 25 fps, a sync sample every 5
// and two frames reordered between decode and display order.
#include "plugins/FrameSession/FrameSession.h"
#include "plugins/MovieInputPlugIn/MovieInputPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <vector>

using namespace zuv::test;

namespace {

// The tests start a session on a movie input with 'vifs', read frames by index with 'vigd' and
// hand them back with 'vifd'. The pictures show their own frame number as bars, so a test learns
// which source frame it got independently of the index it asked for. An engine listener counts
// sync-frame requests to tell a sequential read from a seek, and a separate FFmpeg decoding serves
// as the byte-exact reference. The movie is made once and shared by the suite, while the plug-ins
// are loaded anew for each test.
template <typename P> using Block = SelectorBlock<P>;
constexpr int kFrames = 30;

// The 'yuvu' picture (Y0 Cb Y1 Cr, chroma signed) as FFmpeg's YUYV 4:2:2 bytes, row after row.
std::vector<uint8_t> unsignedChroma(ZUVPixelBufferRef buffer) {
    // Pixels are read only between this lock and the unlock, which passes the same flag. The
    // result is a copy, so it stays usable after the caller releases the buffer.
    ZUVPixelBufferLockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    const auto *bytes = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(buffer);
    const size_t width = ZUVPixelBufferGetWidth(buffer), height = ZUVPixelBufferGetHeight(buffer);
    std::vector<uint8_t> out;
    // Only width * 2 bytes of each row are copied, which drops any row padding. Odd bytes are
    // chroma, and flipping their top bit turns signed into offset values: 0x00 becomes 0x80 and
    // 0x80 (-128) becomes 0x00.
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width * 2; ++x)
            out.push_back(bytes[y * rowBytes + x] ^ (x % 2 ? 0x80 : 0));
    ZUVPixelBufferUnlockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    return out;
}

// The frame index the picture's bars show.
int frameIndexOf(ZUVPixelBufferRef buffer) {
    const std::vector<uint8_t> yuyv = unsignedChroma(buffer);
    const int width = int(ZUVPixelBufferGetWidth(buffer)), height = int(ZUVPixelBufferGetHeight(buffer));
    std::vector<uint8_t> uyvy(yuyv.size());
    // Swapping each byte pair turns Y0 Cb Y1 Cr into Cb Y0 Cr Y1, the order the bar reader takes.
    // The rows have no padding by now, so its row length is width * 2.
    for (size_t i = 0; i + 1 < yuyv.size(); i += 2) {
        uyvy[i] = yuyv[i + 1];
        uyvy[i + 1] = yuyv[i];
    }
    return zuv::media::test::frameIndexOf2vuy(uyvy.data(), size_t(width) * 2, width, height);
}

// FFmpeg's own decoding of the file, each picture converted to YUYV 4:2:2.
std::vector<std::vector<uint8_t>> decodeWithFFmpeg(const std::string &path) {
    std::vector<std::vector<uint8_t>> pictures;
    AVFormatContext *format = nullptr;
    // A file that can't be opened gives an empty list, which the caller's check of the picture
    // count turns into a failure.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return pictures;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    codec->thread_count = 1;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *scaler = nullptr;
    auto receive = [&] {
        // One packet can yield no picture or several, because reordered frames wait inside the
        // decoder. The loop therefore runs until the decoder has nothing more to give, and
        // pictures come out in display order.
        while (avcodec_receive_frame(codec, frame) == 0) {
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr);
            // The destination has no row padding, so the bytes can be compared directly with those
            // of unsignedChroma.
            std::vector<uint8_t> picture(size_t(frame->width) * 2 * size_t(frame->height));
            uint8_t *planes[4] = {picture.data(), nullptr, nullptr, nullptr};
            int strides[4] = {frame->width * 2, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            pictures.push_back(std::move(picture));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    // A null packet makes the decoder drain. Without it the pictures still held for reordering
    // would be missing from the end of the list.
    avcodec_send_packet(codec, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return pictures;
}

// Counts the sync-frame requests the session makes of its input.
struct SeekCounter {
    std::atomic<int> seeks{0};
    // For a selector call the event's value is the selector, so other calls are ignored. The user
    // value carries the counter's address, which lets a static callback reach the current test's
    // count. The count is atomic because the session decodes on its own threads.
    static void listener(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t event, uintptr_t value, uintptr_t user) {
        if (event == kZUVPlugInEventCallSelector && value == kMovieInputGetVideoSyncFrame)
            ++reinterpret_cast<SeekCounter *>(user)->seeks;
    }
};

class FrameSessionDecoding : public BuiltPlugInTest {
  protected:
    static void SetUpTestSuite() {
        movies_ = new TempFolder;
        zuv::media::test::MovieSpec spec;
        spec.frames = kFrames;
        spec.gopSize = 5;
        spec.bFrames = 2;
        std::string error;
        ASSERT_TRUE(zuv::media::test::makeMovie(moviePath(), spec, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete movies_;
        movies_ = nullptr;
    }
    static std::string moviePath() { return movies_->file("bars.mov"); }

    void SetUp() override {
        loadInstance({"FrameSession", "MovieInputPlugIn"}, "FrameSession");
        ASSERT_EQ(ZUVPlugInEngine_addListener(&engine.engine, SeekCounter::listener, uintptr_t(&counter), &listener),
                  ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // The base teardown runs first, so that a leak reported during it is seen by the check
        // that follows.
        BuiltPlugInTest::TearDown();
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }

    // Opens a new movie input before handing it to the session, and returns the session's result
    // unchecked so that the test decides what to expect. The file name points into a local string
    // that outlives the call.
    ZUVErr start(int32_t inPoint, int32_t cache = 4) {
        ZUVPlugInEntry *input = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "MovieInputPlugIn", &input),
                  ZUVPLUGIN_NOERR);
        Block<MovieInputInitMovieParams> init;
        const std::string path = moviePath();
        init.p.m_filename = path.c_str();
        EXPECT_EQ(callSelector(&engine.engine, input, kMovieInputInitMovie, init), ZUVPLUGIN_NOERR);
        Block<FrameSessionStartParams> b;
        b.p = {input, cache, inPoint};
        return call(kFrameSessionStart, b);
    }
    // The record is passed out even with an error, because the end of the input gives both an
    // error and a record that must be released.
    ZUVErr get(int64_t index, FrameSessionDecodedFrame *&frame) {
        Block<FrameSessionGetDecodedParams> b;
        b.p = {index, nullptr};
        const ZUVErr err = call(kFrameSessionGetDecodedFrame, b);
        frame = copyOf(b.p.m_decodedFrame);
        return err;
    }
    ZUVErr release(FrameSessionDecodedFrame *frame) {
        Block<FrameSessionFrameParams> b;
        b.p.m_frame = frame;
        return call(kFrameSessionFreeDecodedFrame, b);
    }
    // The frame index shown by the frame at the position, which is returned.
    int shownAt(int64_t index) {
        FrameSessionDecodedFrame *frame = nullptr;
        const ZUVErr err = get(index, frame);
        EXPECT_EQ(err, ZUVPLUGIN_NOERR) << index;
        // -1 is no valid frame index, so a failed read can't pass for a picture.
        if (err || !frame) return -1;
        const int shown = frameIndexOf(static_cast<ZUVPixelBufferRef>(copyOf(frame->m_pixelBuffer)));
        EXPECT_EQ(release(frame), ZUVPLUGIN_NOERR);
        return shown;
    }

    static TempFolder *movies_;
    SeekCounter counter;
    ZUVPlugInListener *listener = nullptr;
};
TempFolder *FrameSessionDecoding::movies_ = nullptr;

TEST_F(FrameSessionDecoding, FramesAskedInOrderNeedOnlyTheSeekAtStart) {
    ASSERT_EQ(start(0), ZUVPLUGIN_NOERR);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shownAt(i), i);
    // The single request belongs to the start; reading positions 0, 1 and 2 adds none.
    EXPECT_EQ(counter.seeks.load(), 1);
}

TEST_F(FrameSessionDecoding, AJumpSeeksToTheSyncFrameOfInPointPlusIndex) {
    // In point 3 lies inside the group that starts at sync frame 0, so position 0 must show frame
    // 3, not frame 0.
    ASSERT_EQ(start(3), ZUVPLUGIN_NOERR);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shownAt(i), 3 + i);
    EXPECT_EQ(counter.seeks.load(), 1);
    // Frame 13 lies past the sync frame 10, whose frames 10 to 12 are dropped.
    EXPECT_EQ(shownAt(10), 13);
    EXPECT_EQ(counter.seeks.load(), 2);
    EXPECT_EQ(shownAt(11), 14);
    // Back to an earlier position: a seek again.
    EXPECT_EQ(shownAt(1), 4);
    // The count covers both reads since the last check. Position 11 follows 10 and adds nothing;
    // position 1 shows frame 4, which needs sync frame 0 again.
    EXPECT_EQ(counter.seeks.load(), 3);
}

TEST_F(FrameSessionDecoding, TheEndOfTheInputGivesAFrameWithoutPicture) {
    ASSERT_EQ(start(0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(shownAt(kFrames - 2), kFrames - 2);
    EXPECT_EQ(shownAt(kFrames - 1), kFrames - 1);
    // Positions 30 and 31 both lie past the last frame. Asking again after the end gives the same
    // answer, and each empty record is released like a normal one.
    for (int i = 0; i < 2; ++i) {
        FrameSessionDecodedFrame *frame = nullptr;
        EXPECT_EQ(get(kFrames + i, frame), ZUVPLUGIN_NO_FRAME_ERR);
        ASSERT_TRUE(frame);
        EXPECT_EQ(copyOf(frame->m_pixelBuffer), nullptr);
        EXPECT_EQ(release(frame), ZUVPLUGIN_NOERR);
    }
}

TEST_F(FrameSessionDecoding, DecodedFramesMatchFFmpegsOwnDecoding) {
    const auto expected = decodeWithFFmpeg(moviePath());
    // This must stop the test on a mismatch, since the loop below indexes the list up to frame 29.
    ASSERT_EQ(expected.size(), size_t(kFrames));
    ASSERT_EQ(start(0, 3), ZUVPLUGIN_NOERR);
    for (int i = 0; i < kFrames; ++i) {
        FrameSessionDecodedFrame *frame = nullptr;
        ASSERT_EQ(get(i, frame), ZUVPLUGIN_NOERR) << i;
        auto *buffer = static_cast<ZUVPixelBufferRef>(copyOf(frame->m_pixelBuffer));
        EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(buffer), ZUVPixelFormat_yuvu);
        // Comparing inside EXPECT_TRUE makes a failure print the frame number rather than picture
        // bytes.
        EXPECT_TRUE(unsignedChroma(buffer) == expected[size_t(i)]) << "frame " << i;
        EXPECT_EQ(frameIndexOf(buffer), i);
        EXPECT_EQ(release(frame), ZUVPLUGIN_NOERR);
    }
    FrameSessionDecodedFrame *frame = nullptr;
    EXPECT_EQ(get(kFrames, frame), ZUVPLUGIN_NO_FRAME_ERR) << "no more frames than FFmpeg's";
    EXPECT_EQ(release(frame), ZUVPLUGIN_NOERR);
}

TEST_F(FrameSessionDecoding, FreeingWhileAFrameIsHeldIsRefused) {
    ASSERT_EQ(start(0), ZUVPLUGIN_NOERR);
    FrameSessionDecodedFrame *frame = nullptr;
    ASSERT_EQ(get(0, frame), ZUVPLUGIN_NOERR);
    // The extra reference plays a consumer still using the picture. The record isn't handed back
    // with 'vifd' either, so the free request meets a frame in use.
    auto *held = ZUVPixelBufferRetain(static_cast<ZUVPixelBufferRef>(copyOf(frame->m_pixelBuffer)));
    Block<uint32_t> freeInstance;
    EXPECT_EQ(call(kZUVPlugInSelectorFreeInstance, freeInstance), ZUVPLUGIN_PARAM_ERR);
    // The consumer's reference and the session's are both still there.
    ZUVPixelBufferRelease(held);
    ZUVPixelBufferRelease(held);
}

TEST_F(FrameSessionDecoding, StartNeedsAnInput) {
    Block<FrameSessionStartParams> b;
    // The block is filled by hand because the start helper always supplies an input. After the
    // refused start, a read is refused too.
    b.p = {nullptr, 4, 0};
    EXPECT_EQ(call(kFrameSessionStart, b), ZUVPLUGIN_PARAM_ERR);
    FrameSessionDecodedFrame *frame = nullptr;
    EXPECT_EQ(get(0, frame), ZUVPLUGIN_PARAM_ERR);
}

// Many sessions started and freed while their decode threads run ahead.
TEST_F(FrameSessionDecoding, SessionsFreedWhileDecodingLeaveNothingBehind) {
    for (int round = 0; round < 8; ++round) {
        // Round 0 uses the instance loaded by SetUp; later rounds need a new one because the
        // previous round freed its own.
        if (round) ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "FrameSession", &instance),
                             ZUVPLUGIN_NOERR);
        // In points cycle through 0 to 3 and cache sizes through 2 to 4. Round 6, for example,
        // starts at 2 with a cache of 2, and position 6 shows frame 8.
        ASSERT_EQ(start(round % 4, 2 + round % 3), ZUVPLUGIN_NOERR);
        EXPECT_EQ(shownAt(round), round + round % 4);
        EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
        // Clearing the pointer keeps the teardown from using an instance that is already freed.
        instance = nullptr;
    }
}

} // namespace
