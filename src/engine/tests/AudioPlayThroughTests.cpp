// The time-stamped ring and the live play-through.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestLog.h"
#include "platform/media/ZUVAudioDevices.h"
#include "engine/ZUVAudioPlayThrough.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace enginetest;

namespace {

// One channel of 32-bit floats.
struct Floats {
    explicit Floats(uint32_t frames, float first = 0, float step = 0)
        : list(zuv::media::makeAudioBufferList(1, frames * 4)) {
        for (uint32_t i = 0; i < frames; ++i) at(i) = first + step * float(i);
    }
    float &at(uint32_t i) { return static_cast<float *>(list->buffers[0].data)[i]; }
    zuv::media::AudioBufferListPtr list;
};

class PlayThrough : public CardsTest {
  protected:
    ZUVAudioDevice::Ptr nullDevice() { return ZUVAudioDevice::initWithDeviceID(zuv::AudioDevices::nullDeviceID()); }
};

} // namespace

TEST(AudioRingBuffer, TheCapacityIsAPowerOfTwo) {
    EXPECT_EQ(ZUVAudioRingBuffer(1, 4, 512 * 20).capacityFrames(), 16384u);
    EXPECT_EQ(ZUVAudioRingBuffer(2, 4, 16).capacityFrames(), 16u);
}

TEST(AudioRingBuffer, StoresFetchesAndReportsRangesOutsideTheBufferedOnes) {
    ZUVAudioRingBuffer ring(1, 4, 64);
    Floats tooMany(65);
    EXPECT_EQ(ring.storeBuffers(tooMany.list.get(), 65, 0), ZUVAudioRingBuffer::kTooMuch);
    Floats written(40, 1, 1);
    ASSERT_EQ(ring.storeBuffers(written.list.get(), 40, 100), ZUVAudioRingBuffer::kOK);
    int64_t start = 0, end = 0;
    ASSERT_EQ(ring.getTimeBounds(start, end), ZUVAudioRingBuffer::kOK);
    EXPECT_EQ(start, 76); // the range keeps the 64 frames before the end
    EXPECT_EQ(end, 140);

    struct Case {
        int64_t from, to;
        int32_t expected;
    };
    // With the buffered range [76, 140) after the start moved up to keep 64 frames.
    Floats more(20, 41, 1);
    ASSERT_EQ(ring.storeBuffers(more.list.get(), 20, 140), ZUVAudioRingBuffer::kOK);
    EXPECT_EQ(ring.startTime(), 96);
    EXPECT_EQ(ring.endTime(), 160);
    const Case cases[] = {{96, 160, 0}, {90, 100, -1}, {80, 90, -2}, {150, 170, 1}, {161, 170, 2}, {90, 170, 3}};
    for (const Case &c : cases) EXPECT_EQ(ring.checkTimeBounds(c.from, c.to), c.expected) << c.from << "-" << c.to;

    // A fetch across the wrap gives the stored frames in order.
    Floats read(30);
    ASSERT_EQ(ring.fetchBuffers(read.list.get(), 30, 125), ZUVAudioRingBuffer::kOK);
    for (uint32_t i = 0; i < 30; ++i) EXPECT_EQ(read.at(i), float(26 + i)) << i;
    EXPECT_EQ(read.list->buffers[0].dataByteSize, 120u);
    // A fetch straddling the start is refused without copying.
    read.at(0) = -7;
    EXPECT_EQ(ring.fetchBuffers(read.list.get(), 10, 90), ZUVAudioRingBuffer::kStartsBeforeStart);
    EXPECT_EQ(read.at(0), -7);

    // A store before the end discards everything buffered.
    Floats back(4, 9, 0);
    ASSERT_EQ(ring.storeBuffers(back.list.get(), 4, 150), ZUVAudioRingBuffer::kOK);
    EXPECT_EQ(ring.startTime(), 150);
    EXPECT_EQ(ring.endTime(), 154);
    // A store after the end zeroes the frames between.
    Floats later(2, 5, 0);
    ASSERT_EQ(ring.storeBuffers(later.list.get(), 2, 160), ZUVAudioRingBuffer::kOK);
    Floats gap(10);
    ASSERT_EQ(ring.fetchBuffers(gap.list.get(), 10, 152), ZUVAudioRingBuffer::kOK);
    EXPECT_EQ(gap.at(0), 9.0f);
    EXPECT_EQ(gap.at(2), 0.0f);
    EXPECT_EQ(gap.at(7), 0.0f);
    EXPECT_EQ(gap.at(8), 5.0f);
}

TEST(AudioRingBuffer, TheTimeBoundsQueueWrapsAfter32Updates) {
    ZUVAudioRingBuffer ring(1, 4, 64);
    for (int64_t i = 0; i < 100; ++i) ring.setTimeBounds(i, i + 10);
    int64_t start = 0, end = 0;
    ASSERT_EQ(ring.getTimeBounds(start, end), ZUVAudioRingBuffer::kOK);
    EXPECT_EQ(start, 99);
    EXPECT_EQ(end, 109);
    ring.clear();
    ASSERT_EQ(ring.getTimeBounds(start, end), ZUVAudioRingBuffer::kOK);
    EXPECT_EQ(end, 0);
}

// One writer and one reader on their own threads, the writer at most 12
// blocks ahead: every fetch gives the frames in order.
TEST(AudioRingBuffer, AWriterAndAReaderRunOnTwoThreads) {
    constexpr uint32_t kBlock = 64, kBlocks = 3000;
    ZUVAudioRingBuffer ring(2, 4, kBlock * 16);
    std::atomic<uint32_t> written{0}, read{0};
    std::atomic<int> failures{0};
    std::thread writer([&] {
        auto list = zuv::media::makeAudioBufferList(2, kBlock * 4);
        for (uint32_t b = 0; b < kBlocks; ++b) {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kBlock; ++i)
                    static_cast<float *>(list->buffers[c].data)[i] = float(b * kBlock + i) * (c ? -1.0f : 1.0f);
            while (b >= read.load() + 12) std::this_thread::yield();
            if (ring.storeBuffers(list.get(), kBlock, int64_t(b) * kBlock) != ZUVAudioRingBuffer::kOK) ++failures;
            written = b + 1;
        }
    });
    auto list = zuv::media::makeAudioBufferList(2, kBlock * 4);
    bool wrong = false;
    for (uint32_t b = 0; b < kBlocks; ++b) {
        while (written.load() < b + 1) std::this_thread::yield();
        if (ring.fetchBuffers(list.get(), kBlock, int64_t(b) * kBlock) != ZUVAudioRingBuffer::kOK) ++failures;
        for (uint32_t i = 0; i < kBlock; ++i)
            if (static_cast<float *>(list->buffers[1].data)[i] != -float(b * kBlock + i)) wrong = true;
        read = b + 1;
    }
    writer.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(wrong);
}

TEST_F(PlayThrough, ADelayStoresItsSilenceBeforeTheFirstRecordedFrame) {
    ZUVAudioPlayThrough through(nullDevice(), 0.12);
    ASSERT_EQ(through.setupError(), 0);
    EXPECT_EQ(through.delaySamples(), 5760);
    EXPECT_EQ(through.ringBuffer()->capacityFrames(), 16384u); // 20 buffers of 512
    std::vector<float> left(512, 0.25f), right(512, -0.25f);
    const float *channels[2] = {left.data(), right.data()};
    through.inputCallback({1000, 0}, channels, 2, 512);
    EXPECT_LE(through.ringBuffer()->startTime(), 1000);
    EXPECT_EQ(through.ringBuffer()->endTime(), 1000 + 5760 + 512);
    auto read = zuv::media::makeAudioBufferList(2, 5760 * 4);
    ASSERT_EQ(through.ringBuffer()->fetchBuffers(read.get(), 5760, 1000), ZUVAudioRingBuffer::kOK);
    for (uint32_t i : {0u, 5759u}) EXPECT_EQ(static_cast<float *>(read->buffers[0].data)[i], 0.0f);
    ASSERT_EQ(through.ringBuffer()->fetchBuffers(read.get(), 1, 1000 + 5760), ZUVAudioRingBuffer::kOK);
    EXPECT_EQ(static_cast<float *>(read->buffers[0].data)[0], 0.25f);
    EXPECT_EQ(static_cast<float *>(read->buffers[1].data)[0], -0.25f);
}

TEST_F(PlayThrough, TheOutputPlaysTheInputAtTheThroughOffsetWithItsVolume) {
    ZUVAudioPlayThrough through(nullDevice(), 0);
    ASSERT_EQ(through.setupError(), 0);
    through.setDeviceTime([](zuv::AudioTimeStamp *, double *rate) {
        *rate = 1.0;
        return true;
    });
    auto out = zuv::media::makeAudioBufferList(2, 512 * 4);
    auto sample = [&](uint32_t c, uint32_t i) { return static_cast<float *>(out->buffers[c].data)[i]; };
    // Before any input: silence.
    static_cast<float *>(out->buffers[0].data)[0] = 9;
    through.outputCallback({0, 0}, 512, out.get());
    EXPECT_EQ(sample(0, 0), 0.0f);

    std::vector<float> ramp(512);
    for (uint32_t i = 0; i < 512; ++i) ramp[i] = float(i) / 512;
    const float *channels[2] = {ramp.data(), ramp.data()};
    through.inputCallback({0, 0}, channels, 2, 512);
    through.inputCallback({512, 0}, channels, 2, 512);
    // The first output callback aligns: 2 × (safety offset + buffer) behind.
    through.outputCallback({0, 0}, 512, out.get());
    EXPECT_EQ(through.inToOutSampleOffset(), 1024.0);
    through.setVolume(0.5f);
    through.outputCallback({1024, 0}, 512, out.get());
    EXPECT_FLOAT_EQ(sample(0, 100), 0.5f * 100 / 512);
    EXPECT_FLOAT_EQ(sample(1, 511), 0.5f * 511 / 512);
    // A time the ring no longer (or not yet) holds: silence, realigned to the oldest frame.
    through.outputCallback({5000, 0}, 512, out.get());
    EXPECT_EQ(sample(0, 100), 0.0f);
    EXPECT_EQ(through.inToOutSampleOffset(), 5000.0);
    through.outputCallback({5000, 0}, 512, out.get());
    EXPECT_FLOAT_EQ(sample(0, 3), 0.5f * 3 / 512);
}

TEST_F(PlayThrough, ADifferentOutputRateIsFollowedByTheResampler) {
    ZUVAudioPlayThrough through(nullDevice(), 0);
    ASSERT_EQ(through.setupError(), 0);
    bool first = true;
    through.setDeviceTime([&](zuv::AudioTimeStamp *, double *rate) {
        *rate = first ? 2.0 : 1.0; // the input runs twice as fast as the output
        first = !first;
        return true;
    });
    std::vector<float> ramp(2048);
    for (uint32_t i = 0; i < 2048; ++i) ramp[i] = float(i);
    const float *channels[2] = {ramp.data(), ramp.data()};
    through.inputCallback({0, 0}, channels, 2, 2048);
    auto out = zuv::media::makeAudioBufferList(2, 256 * 4);
    through.outputCallback({0, 0}, 256, out.get());
    through.outputCallback({1024, 0}, 256, out.get());
    const auto *left = static_cast<float *>(out->buffers[0].data);
    EXPECT_FLOAT_EQ(left[0], 0.0f);
    EXPECT_FLOAT_EQ(left[10], 20.0f); // every second input frame
    // the next buffer goes on where the resampler stopped
    through.outputCallback({1280, 0}, 256, out.get());
    EXPECT_FLOAT_EQ(left[0], 512.0f);
}

TEST_F(PlayThrough, RunsOnTheNullDeviceUntilStopped) {
    ZUVAudioPlayThrough through(nullDevice(), 0.05);
    ASSERT_EQ(through.setupError(), 0);
    EXPECT_EQ(through.start(), 0);
    EXPECT_TRUE(through.isRunning());
    ASSERT_TRUE(zuv::test::waitUntil([&] { return through.ringBuffer()->endTime() > 4096; }));
    EXPECT_GE(through.firstInputTime(), 0.0);
    EXPECT_EQ(through.stop(), 0);
    EXPECT_FALSE(through.isRunning());
    EXPECT_LT(through.firstInputTime(), 0.0); // the alignment starts again
}

TEST_F(PlayThrough, ADeviceWithoutInputsLeavesItSilent) {
    LogCapture log;
    ZUVAudioPlayThrough through(nullptr, 0.1);
    EXPECT_EQ(through.setupError(), -10851);
    EXPECT_NE(through.start(), 0);
    // Without an input device there is nothing to play through: no error.
    EXPECT_TRUE(log.contains("<Info>: Audio Playthrough failed to initialize with error -10851")) << log.text();
}
