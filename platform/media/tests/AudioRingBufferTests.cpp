/*
 * Drives the ring through Store, GetTimeBounds and Fetch, with positions given as absolute frame
 * numbers and not as offsets into the ring. The test buffers hold a running count, so a sample's
 * value tells which frame it came from. The single-threaded tests pin down capacity, time bounds,
 * zero-filling and wrapping. The last test puts a writer and a reader on separate threads, and two
 * atomics carry the progress of each to the other.
 */
#include "platform/media/ZUVAudioRingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

using zuv::media::AudioRingBuffer;

namespace {

// One interleaved buffer of 16-bit stereo frames (4 bytes a frame).
struct Frames {
    // The list is built by its default initialiser before this body runs, so buffers[0] can be
    // filled here. It points into samples, which must therefore not be resized while the list is
    // in use. Eight frames give 16 samples and a byte size of 32.
    explicit Frames(uint32_t count, int16_t first = 0) : samples(count * 2) {
        std::iota(samples.begin(), samples.end(), first);
        list->buffers[0] = {2, uint32_t(samples.size() * 2), samples.data()};
    }
    std::vector<int16_t> samples;
    zuv::media::AudioBufferListPtr list = zuv::media::makeAudioBufferList(1);
};

TEST(AudioRingBuffer, CapacityIsRoundedUpToAPowerOfTwo) {
    AudioRingBuffer ring;
    // 96000 lies between 65536 and 131072, so it goes up to the latter; 1024 is already a power of
    // two and stays. The second call also shows that a ring can be allocated again.
    ring.Allocate(1, 4, 96000);
    EXPECT_EQ(ring.capacity_frames(), 131072u);
    ring.Allocate(2, 4, 1024);
    EXPECT_EQ(ring.capacity_frames(), 1024u);
}

TEST(AudioRingBuffer, FetchesStoredFramesAndZerosOutsideTheStoredRange) {
    AudioRingBuffer ring;
    ring.Allocate(1, 4, 16);
    Frames written(8, 1);
    ASSERT_EQ(ring.Store(written.list.get(), 8, 100), AudioRingBuffer::kOK);
    int64_t start = 0, end = 0;
    ring.GetTimeBounds(start, end);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 108);

    Frames read(12, 500); // non-zero, so that zero-filling shows
    // Asks for frames 98 to 109 while only 100 to 107 are stored: two zero frames at the front,
    // two at the back, and still kOK.
    ASSERT_EQ(ring.Fetch(read.list.get(), 12, 98), AudioRingBuffer::kOK);
    for (int i = 0; i < 12; ++i) {
        const bool stored = i >= 2 && i < 10;
        EXPECT_EQ(read.samples[i * 2], stored ? written.samples[(i - 2) * 2] : 0) << i;
        EXPECT_EQ(read.samples[i * 2 + 1], stored ? written.samples[(i - 2) * 2 + 1] : 0) << i;
    }
}

TEST(AudioRingBuffer, KeepsTheNewestFramesAndRefusesMoreThanItHolds) {
    AudioRingBuffer ring;
    ring.Allocate(1, 4, 16);
    Frames tooMany(17);
    EXPECT_EQ(ring.Store(tooMany.list.get(), 17, 0), AudioRingBuffer::kTooMuch);

    Frames first(12, 0), second(12, 1000);
    ASSERT_EQ(ring.Store(first.list.get(), 12, 0), AudioRingBuffer::kOK);
    ASSERT_EQ(ring.Store(second.list.get(), 12, 12), AudioRingBuffer::kOK); // wraps, overwriting frames 0 to 7
    int64_t start = 0, end = 0;
    ring.GetTimeBounds(start, end);
    // The newest frame ends at 24 and the ring holds 16, so the oldest one left is 24 - 16 = 8.
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 24);
    Frames read(16, 7);
    ASSERT_EQ(ring.Fetch(read.list.get(), 16, 8), AudioRingBuffer::kOK);
    EXPECT_EQ(read.samples[0], first.samples[16]);    // frame 8
    EXPECT_EQ(read.samples[8], second.samples[0]);    // frame 12
    EXPECT_EQ(read.samples[31], second.samples[23]);  // frame 23

    // A gap is read as zeros; going back in time empties the ring.
    Frames later(2, 50);
    // Frames 24 and 25 were never stored, because this write starts at 26 while the ring ended at
    // 24.
    ASSERT_EQ(ring.Store(later.list.get(), 2, 26), AudioRingBuffer::kOK);
    Frames gap(2, 9);
    ASSERT_EQ(ring.Fetch(gap.list.get(), 2, 24), AudioRingBuffer::kOK);
    EXPECT_EQ(gap.samples, std::vector<int16_t>(4, 0));
    ASSERT_EQ(ring.Store(later.list.get(), 2, 4), AudioRingBuffer::kOK);
    ring.GetTimeBounds(start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 6);
}

TEST(AudioRingBuffer, OneWriterAndOneReaderRunConcurrently) {
    AudioRingBuffer ring;
    ring.Allocate(1, 4, 4096);
    constexpr int64_t kBlocks = 2000, kBlock = 64;
    std::atomic<int64_t> written{0}, consumed{0};
    std::thread writer([&] {
        for (int64_t block = 0; block < kBlocks; ++block) {
            // The writer keeps within half the ring of the reader, as the decoding pipeline does.
            while (block * kBlock - consumed.load(std::memory_order_acquire) > 2048)
                std::this_thread::yield();
            // The first sample of a block is its block number, which the reader checks; 1999 and
            // the count after it fit in 16 bits.
            Frames frames(kBlock, int16_t(block));
            ring.Store(frames.list.get(), kBlock, block * kBlock);
            // Released only after Store has returned; it pairs with the reader's acquire load, so
            // the reader never fetches a block that is still being written.
            written.store((block + 1) * kBlock, std::memory_order_release);
        }
    });
    int64_t position = 0;
    while (position < kBlocks * kBlock) {
        if (written.load(std::memory_order_acquire) < position + kBlock) continue;
        Frames read(kBlock, 0);
        ASSERT_EQ(ring.Fetch(read.list.get(), kBlock, position), AudioRingBuffer::kOK);
        EXPECT_EQ(read.samples[0], int16_t(position / kBlock));
        position += kBlock;
        consumed.store(position, std::memory_order_release);
    }
    writer.join();
}

} // namespace
