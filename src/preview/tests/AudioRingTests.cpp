// Clip audio rings: format arithmetic, channel mappings, reads and writes
// across the ring's end and past 2^32 bytes, silence and skips booked to keep
// sound and picture together, and one writer and one reader on two threads.
#include "preview/ZUVAudioBuffer.h"
#include "preview/ZUVAudioMapping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using zuv::media::AudioBufferListPtr;
using zuv::media::makeAudioBufferList;

// Writes bytes numbered from `next` (per channel: number + channel) up to `limit` bytes in all.
class CountingProvider : public ZUVAudioBufferProvider {
  public:
    // Number of the next byte to hand out, and so also the count of bytes per channel produced so
    // far.
    uint64_t next = 0;
    // Counted over the provider's whole life, not per call: after 1000 bytes, raising it to 11000
    // releases 10000 more. It must not be set below next, or limit - next wraps to a huge number.
    uint64_t limit = UINT64_MAX;
    // Caps a single call, so that a piece can come back partly filled while the stream still has
    // bytes to give.
    uint32_t maxPerCall = UINT32_MAX;
    int calls = 0;
    uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override {
        ++calls;
        // The first buffer's size stands for all channels. The minimum is taken in 64 bits and
        // cannot exceed that 32-bit size, so the cast loses nothing.
        const auto n =
            uint32_t(std::min<uint64_t>({list->buffers[0].dataByteSize, limit - next, maxPerCall}));
        for (uint32_t ch = 0; ch < list->numberBuffers; ++ch) {
            auto *bytes = static_cast<uint8_t *>(list->buffers[ch].data);
            // The channel number shifts the pattern, so swapped channels show up: the first byte
            // is 0 in channel 0 and 1 in channel 1. The values repeat after 256 bytes.
            for (uint32_t i = 0; i < n; ++i)
                bytes[i] = uint8_t(next + i + ch);
            list->buffers[ch].dataByteSize = n;
        }
        next += n;
        return n;
    }
};

// An output list of the channels, each of the request's size.
AudioBufferListPtr outputList(uint32_t channels, uint32_t bytes) {
    auto list = makeAudioBufferList(channels, bytes);
    // The 0xEE fill makes silence provable: a zero found after a read was written by that read.
    for (uint32_t ch = 0; ch < channels; ++ch)
        std::memset(list->buffers[ch].data, 0xEE, bytes);
    return list;
}

const uint8_t *bytesOf(const AudioBufferListPtr &list, uint32_t channel) {
    return static_cast<const uint8_t *>(list->buffers[channel].data);
}

// The ring's standard form: 5 s of 16-bit 48 kHz, read size 5 s.
std::unique_ptr<ZUVAudioBuffer> standardRing(uint32_t channels) {
    return std::make_unique<ZUVAudioBuffer>(ZUVAudioFormat::initWithChannels(channels), 5.f, 5.f, channels);
}

// A standard ring holding the bytes numbered 0 ... count - 1.
std::unique_ptr<ZUVAudioBuffer> ringHolding(uint32_t channels, uint64_t count) {
    auto ring = standardRing(channels);
    CountingProvider provider;
    provider.limit = count;
    // One call is enough for any count up to the 480000 bytes per channel that the ring holds.
    ring->taskWithProvider(provider);
    return ring;
}

// True when bytes [from, from + count) of the channel hold the numbers first, first + 1, ...
testing::AssertionResult holdsNumbers(const AudioBufferListPtr &list, uint32_t channel, uint32_t from,
                                      uint32_t count, uint64_t first) {
    for (uint32_t i = 0; i < count; ++i) {
        // The same sum as in CountingProvider, cut to 8 bits. To look for channel 0's bytes in
        // output 1, pass a first that is one lower, which cancels the channel number added here.
        const uint8_t expected = uint8_t(first + i + channel);
        if (bytesOf(list, channel)[from + i] != expected)
            return testing::AssertionFailure()
                   << "byte " << from + i << " is " << int(bytesOf(list, channel)[from + i]) << ", not "
                   << int(expected);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult holdsSilence(const AudioBufferListPtr &list, uint32_t channel, uint32_t from,
                                      uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (bytesOf(list, channel)[from + i] != 0) return testing::AssertionFailure() << "byte " << from + i;
    return testing::AssertionSuccess();
}

} // namespace

TEST(AudioFormat, TheStandardFormatIs48kHzSigned16BitOneBufferPerChannel) {
    auto format = ZUVAudioFormat::initWithChannels(6);
    const ZUVAudioStreamDescription &d = *format->streamDescriptionRef();
    EXPECT_EQ(d.sampleRate, 48000);
    EXPECT_EQ(d.formatID, 0x6C70636Du);
    EXPECT_EQ(d.formatFlags, 0x2Cu);
    EXPECT_EQ(d.bytesPerPacket, 2u);
    EXPECT_EQ(d.framesPerPacket, 1u);
    EXPECT_EQ(d.bytesPerFrame, 2u);
    EXPECT_EQ(d.channelsPerFrame, 6u);
    EXPECT_EQ(d.bitsPerChannel, 16u);
    EXPECT_EQ(format->channels(), 6u);
    // Sizes are for one channel even though the format has six: 5 s * 48000 samples * 2 bytes =
    // 480000.
    EXPECT_EQ(format->bytesForSeconds(5), 480000u);
    // As a float, 0.04 is slightly too small, so its exact product with 48000 lies just under 1920
    // frames. Cutting off the fraction would give 1919 frames, or 3838 bytes.
    EXPECT_EQ(format->bytesForSeconds(0.04f), 3840u);
    EXPECT_EQ(format->bytesForFrames(1601), 3202u);

    ZUVAudioStreamDescription wide = d;
    wide.bitsPerChannel = 24;
    wide.bytesPerFrame = 3;
    wide.channelsPerFrame = 2;
    auto copy = ZUVAudioFormat::initWithStreamDescription(wide);
    EXPECT_EQ(copy->channels(), 2u);
    ZUVAudioStreamDescription made{};
    // The channel count passed here, 8, replaces the format's own 2, while the sample width and
    // the flags are carried over.
    copy->getStreamDescription(&made, 8);
    EXPECT_EQ(made.channelsPerFrame, 8u);
    EXPECT_EQ(made.bytesPerFrame, 3u) << "bits per channel come from the format";
    EXPECT_EQ(made.formatFlags, 0x2Cu);
}

TEST(AudioMapping, TablesAnswerTheInputOfEachOutput) {
    auto standard = ZUVAudioMapping::defaultAudioMapping();
    auto mono = ZUVAudioMapping::monoToStereoMapping();
    // Outputs 0 to 2 of a one-channel and a two-channel source, and output 64.
    EXPECT_EQ(standard->inputChannelForOutput(0, 1), 0);
    // -1 stands for an output without an input: a one-channel source has nothing for output 1.
    EXPECT_EQ(standard->inputChannelForOutput(1, 1), -1);
    EXPECT_EQ(standard->inputChannelForOutput(1, 2), 1);
    // Here the mono mapping departs from the default one: output 1 takes channel 0 when the source
    // has a single channel. With two channels it takes channel 1 as usual.
    EXPECT_EQ(mono->inputChannelForOutput(1, 1), 0);
    EXPECT_EQ(mono->inputChannelForOutput(2, 1), -1);
    EXPECT_EQ(mono->inputChannelForOutput(1, 2), 1);
    EXPECT_EQ(mono->inputChannelForOutput(64, 1), -1);

    // k = 3: outputs 0-2 swap channels 0 and 1, output 2 takes channel 0 where there is no channel 2.
    auto mapped = ZUVAudioMapping::mappingWithValues({1.0, 0.0, 2.0, -1.0, 5.0, 0.0});
    // The output number, compared with the source's channel count, picks the half that answers:
    // the first k entries when it is lower, the next k otherwise. Output 2 of two channels reads
    // entry 3 + 2 and gets 0; of three channels it reads entry 2 and gets 2. Output 1 of one
    // channel reads entry 3 + 1, the 5, although entry 1 names a channel that exists.
    EXPECT_EQ(mapped->inputChannelForOutput(0, 2), 1);
    EXPECT_EQ(mapped->inputChannelForOutput(1, 2), 0);
    EXPECT_EQ(mapped->inputChannelForOutput(2, 2), 0);
    EXPECT_EQ(mapped->inputChannelForOutput(2, 3), 2);
    EXPECT_EQ(mapped->inputChannelForOutput(1, 1), -1) << "value 5 names no input";
    EXPECT_EQ(mapped->inputChannelForOutput(3, 4), 3) << "entries past k are the default's";

    // 64 and -1 lie just outside the table's 0 to 63, and both calls must leave the values below
    // as they were.
    mapped->setChannel(64, 0, 0);
    mapped->setChannel(-1, 0, 0);
    const ZUVProjectArray values = mapped->values();
    // The table is written out in full, 64 entries a half, whatever k it was made from. The second
    // half therefore moves from index 3 to index 64: the last 0.0 passed in is now at 64 + 2, and
    // 64 + 3 holds the default -1.
    ASSERT_EQ(values.size(), 128u);
    EXPECT_EQ(std::get<double>(values[0]), 1.0);
    EXPECT_EQ(std::get<double>(values[64 + 2]), 0.0);
    EXPECT_EQ(std::get<double>(values[64 + 3]), -1.0);
    // Reading the full form back gives k = 64, and the values must survive the round trip
    // unchanged.
    auto again = ZUVAudioMapping::mappingWithValues(values);
    EXPECT_EQ(again->values(), values);
}

TEST(AudioRing, AFiveSecondRingHoldsAndMovesAtMost480000BytesPerChannel) {
    auto ring = standardRing(2);
    EXPECT_EQ(ring->bufferSize(), 480000u);
    EXPECT_EQ(ring->maxReadBytes(), 480000u);
    CountingProvider provider;
    // The provider has no limit here, so the ring's free space alone decides how much one call
    // moves.
    ring->taskWithProvider(provider);
    EXPECT_EQ(ring->availableBytes(), 480000u);
    EXPECT_EQ(provider.next, 480000u);
    ring->taskWithProvider(provider);
    EXPECT_EQ(provider.next, 480000u) << "a full ring takes nothing";

    auto out = outputList(2, 3840);
    ring->fillBuffers(out.get(), nullptr);
    EXPECT_TRUE(holdsNumbers(out, 0, 0, 3840, 0));
    EXPECT_TRUE(holdsNumbers(out, 1, 0, 3840, 0));
    // The count is per channel: reading 3840 bytes from both channels lowers it by 3840, not 7680.
    EXPECT_EQ(ring->availableBytes(), 480000u - 3840u);
}

TEST(AudioRing, AnUnderrunIsSilenceNowAndASkipLater) {
    auto ring = standardRing(1);
    CountingProvider provider;
    provider.limit = 1000;
    ring->taskWithProvider(provider);
    auto out = outputList(1, 3840);
    ring->fillBuffers(out.get(), nullptr);
    EXPECT_TRUE(holdsNumbers(out, 0, 0, 1000, 0));
    EXPECT_TRUE(holdsSilence(out, 0, 1000, 2840));
    // The 2840 bytes that were missing, 3840 - 1000, are owed as a skip, so that sound arriving
    // late does not push all later sound behind the picture.
    EXPECT_EQ(ring->pendingSkipBytes(), 2840u);

    // This makes 10000 more bytes available. The skip and the next read need 2840 + 3840 = 6680 of
    // them, so no second underrun disturbs the result.
    provider.limit = 1000 + 10000;
    ring->taskWithProvider(provider); // bytes numbered 1000 ...
    ring->fillBuffers(out.get(), nullptr);
    // Bytes 1000 to 3839 belonged to the time already played as silence. The read starts at 3840,
    // where the sound would have been without the underrun.
    EXPECT_TRUE(holdsNumbers(out, 0, 0, 3840, 1000 + 2840)) << "the late audio was dropped";
    EXPECT_EQ(ring->pendingSkipBytes(), 0u);
}

TEST(AudioRing, BookedSilencePlaysBeforeTheNextAudio) {
    auto ring = ringHolding(2, 10000);
    ring->fillSamples(1601);
    EXPECT_EQ(ring->pendingFillBytes(), 3202u);
    // A read smaller than the 3202 booked bytes splits the silence over two calls: 3000 bytes in
    // the first, then 202 followed by 2798 bytes of audio in the second.
    auto out = outputList(2, 3000);
    ring->fillBuffers(out.get(), nullptr);
    EXPECT_TRUE(holdsSilence(out, 1, 0, 3000));
    ring->fillBuffers(out.get(), nullptr);
    EXPECT_TRUE(holdsSilence(out, 1, 0, 202));
    EXPECT_TRUE(holdsNumbers(out, 1, 202, 2798, 0));
    EXPECT_EQ(ring->pendingFillBytes(), 0u);
    // Silence takes nothing from the ring; the audio behind it is delayed, not lost.
    EXPECT_EQ(ring->availableBytes(), 10000u - 2798u);

    // At 25 frames a second one video frame is 1920 samples.
    ring->fillFrames(1);
    EXPECT_EQ(ring->pendingFillBytes(), 3840u);
    ring->skipFrames(2);
    // The skip is booked at its full size, 2 * 3840 bytes. It is neither set off against the 3840
    // bytes of silence still pending nor limited to the 7202 bytes the ring holds.
    EXPECT_EQ(ring->pendingSkipBytes(), 7680u);
    ring->reset();
    EXPECT_EQ(ring->availableBytes(), 0u);
    EXPECT_EQ(ring->pendingFillBytes(), 0u);
    EXPECT_EQ(ring->pendingSkipBytes(), 0u);
}

TEST(AudioRing, MonoToStereoFeedsTheFirstTwoOutputsFromOneChannel) {
    auto ring = ringHolding(1, 5000);
    auto mapping = ZUVAudioMapping::monoToStereoMapping();
    auto out = outputList(4, 1000);
    ring->fillBuffers(out.get(), mapping.get());
    EXPECT_TRUE(holdsNumbers(out, 0, 0, 1000, 0));
    // The helper adds the output number 1 to what it expects, so a first of -1 makes the expected
    // bytes start at 0, as in channel 0.
    EXPECT_TRUE(holdsNumbers(out, 1, 0, 1000, uint64_t(-1))) << "channel 0's bytes in output 1";
    EXPECT_TRUE(holdsSilence(out, 2, 0, 1000));
    EXPECT_TRUE(holdsSilence(out, 3, 0, 1000));
    // Without a mapping outputs the ring does not have are silent.
    ring->fillBuffers(out.get(), nullptr);
    // This read starts at byte 1000: the first one moved the ring on by 1000 bytes once, although
    // it copied channel 0 to two outputs.
    EXPECT_TRUE(holdsNumbers(out, 0, 0, 1000, 1000));
    EXPECT_TRUE(holdsSilence(out, 1, 0, 1000));
}

// Positions near the ring's end and near 2^32 bytes: regions come out whole and in order.
TEST(AudioRing, RegionsThatWrapComeOutInOrder) {
    // The first start is 100 bytes before the ring's end. The second crosses 2^32 in mid-ring, at
    // offset 407296, where a position cut to 32 bits would jump to offset 0. The third lies past
    // 2^32 and 7 bytes before the end, so the wrap also splits a 16-bit sample.
    for (uint64_t start : {uint64_t(480000 - 100), (uint64_t(1) << 32) - 1000, uint64_t(480000) * 8948 - 7}) {
        SCOPED_TRACE(start);
        auto ring = standardRing(2);
        // Writing and reading start from the same position, so the ring is still empty after this
        // call.
        ring->setHeadsForTesting(start);
        CountingProvider provider;
        provider.limit = 3000;
        ring->taskWithProvider(provider);
        EXPECT_EQ(ring->availableBytes(), 3000u);
        auto out = outputList(2, 3000);
        ring->fillBuffers(out.get(), nullptr);
        EXPECT_TRUE(holdsNumbers(out, 0, 0, 3000, 0));
        EXPECT_TRUE(holdsNumbers(out, 1, 0, 3000, 0));
        EXPECT_EQ(ring->availableBytes(), 0u);
        // A read that exactly empties the ring is not an underrun and books no skip.
        EXPECT_EQ(ring->pendingSkipBytes(), 0u);
    }
    auto ring = standardRing(1);
    auto source = makeAudioBufferList(1, ring->bufferSize());
    auto first = makeAudioBufferList(1), second = makeAudioBufferList(1);
    // The position counts on without wrapping: 1919900 modulo 480000 is 479900. That leaves 100
    // bytes up to the end, and the other 200 come from the ring's start. The two results point
    // into the source's memory.
    ring->getBuffersForPosition(480000 * 3 + 479900, 300, source.get(), first.get(), second.get());
    EXPECT_EQ(first->buffers[0].data, static_cast<uint8_t *>(source->buffers[0].data) + 479900);
    EXPECT_EQ(first->buffers[0].dataByteSize, 100u);
    EXPECT_EQ(second->buffers[0].data, source->buffers[0].data);
    EXPECT_EQ(second->buffers[0].dataByteSize, 200u);
    ring->getBuffersForPosition(10, 300, source.get(), first.get(), second.get());
    EXPECT_EQ(first->buffers[0].dataByteSize, 300u);
    // The lists are reused from the call above, so the second region has to be cleared when
    // nothing wraps, or it would still show the old 200 bytes.
    EXPECT_EQ(second->buffers[0].data, nullptr);
    EXPECT_EQ(second->buffers[0].dataByteSize, 0u);
}

// The piece after the ring's end continues the one before it only when that one was filled.
TEST(AudioRing, AShortWriteBeforeTheEndLeavesNoGap) {
    auto ring = standardRing(1);
    ring->setHeadsForTesting(480000 - 100);
    CountingProvider provider;
    provider.maxPerCall = 60;
    ring->taskWithProvider(provider);
    // The ring offers the 100 bytes before its end and gets 60. Asking for the piece after the end
    // as well would put byte 60 at offset 0 and leave 40 unwritten bytes in between.
    EXPECT_EQ(provider.calls, 1);
    EXPECT_EQ(ring->availableBytes(), 60u);
    // This call can fill the 40 bytes left before the end, so it may go on at the ring's start.
    ring->taskWithProvider(provider);
    ring->taskWithProvider(provider);
    auto out = outputList(1, 160);
    ring->fillBuffers(out.get(), nullptr);
    // Byte 100 of this read is the first one stored after the ring's end; consecutive numbers
    // across it show that nothing was left out.
    EXPECT_TRUE(holdsNumbers(out, 0, 0, 160, 0));
}

// One writer that also books silence, one reader, ten minutes of numbered
// 16-bit samples on two channels. The reader asks only when a whole block is
// there (as an output fed in time would), so nothing is skipped; each
// silence is played whole, between the samples read and the samples written
// when it was booked.
TEST(AudioRing, TenMinutesOfSamplesPassFromOneThreadToAnotherInOrder) {
    constexpr uint32_t kBlock = 1920;                      // samples a read: one 25 fps frame
    // 28800000 samples, or 57600000 bytes a channel, which takes both threads around the ring 120
    // times.
    constexpr uint64_t kTotal = uint64_t(48000) * 60 * 10; // samples a channel
    auto ring = standardRing(2);

    struct Booking {
        // The two positions bound where the silence may be heard: not before what the reader had
        // taken when it was booked, and not after what had been written by then.
        uint64_t readSample, writtenSample, samples;
    };
    // Guards the list of bookings and nothing else. The ring is used from both threads without it.
    std::mutex bookingsLock;
    std::vector<Booking> bookings;
    // Lets the reader fetch the last samples when they no longer fill a whole block.
    std::atomic<bool> writerDone{false};

    // Sample n (counting from 0) holds n mod 65535 + 1, never 0; channel 1 the complement.
    class SampleProvider : public ZUVAudioBufferProvider {
      public:
        uint64_t next = 0, limit = 0;
        uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override {
            const auto n = uint32_t(std::min<uint64_t>(list->buffers[0].dataByteSize / 2, limit - next));
            auto *left = static_cast<uint16_t *>(list->buffers[0].data);
            auto *right = static_cast<uint16_t *>(list->buffers[1].data);
            for (uint32_t i = 0; i < n; ++i) {
                left[i] = uint16_t((next + i) % 65535 + 1);
                // The complement of 65535 is 0, so channel 1 does hold zeros in places. The reader
                // therefore looks for silence in channel 0 alone.
                right[i] = uint16_t(~left[i]);
            }
            list->buffers[0].dataByteSize = list->buffers[1].dataByteSize = 2 * n;
            next += n;
            return 2 * n;
        }
    };

    std::thread writer([&] {
        SampleProvider provider;
        uint32_t block = 0;
        while (provider.next < kTotal) {
            // Writes go in steps of 1601 samples and reads in steps of 1920, so the block borders
            // of the two threads keep shifting against each other.
            provider.limit = std::min(kTotal, provider.next + 1601);
            while (provider.next < provider.limit) {
                const uint64_t before = provider.next;
                ring->taskWithProvider(provider);
                // No progress means that the ring had no room; the writer gives way until the
                // reader has made some.
                if (provider.next == before) std::this_thread::yield();
            }
            // Now and then a picture without sound: its silence is booked, once the last is played.
            if (++block % 97 == 0 && ring->pendingFillBytes() == 0) {
                // Lengths from 500 to 3499 samples, shorter and longer than one read, so some
                // silences spread over several blocks.
                const uint64_t samples = 500 + block % 3000;
                {
                    std::lock_guard lock(bookingsLock);
                    const uint64_t written = provider.next;
                    // Samples written minus samples still in the ring gives those already read.
                    // The reader may move on meanwhile, so this is a lower bound.
                    bookings.push_back({written - ring->availableBytes() / 2, written, samples});
                }
                // This must come after the entry is in the list. The other way round, the reader
                // could meet the silence before finding its booking.
                ring->fillSamples(uint32_t(samples));
            }
        }
        writerDone = true;
    });

    auto out = makeAudioBufferList(2, kBlock * 2);
    uint64_t received = 0;   // numbered samples
    uint64_t silenceRun = 0; // zero samples since the last numbered one
    size_t bookingIndex = 0;
    bool inOrder = true;
    while (received < kTotal && inOrder) {
        // Booked silence counts as readable, since a read plays it before any audio. Asking for
        // more than the sum would underrun and book a skip, which would lose samples.
        const bool ready = ring->availableBytes() + ring->pendingFillBytes() >= kBlock * 2;
        if (!ready && !writerDone) {
            std::this_thread::yield();
            continue;
        }
        // The list is reused, so the size of the request is set again before each read.
        out->buffers[0].dataByteSize = out->buffers[1].dataByteSize = kBlock * 2;
        ring->fillBuffers(out.get(), nullptr);
        const auto *left = static_cast<const uint16_t *>(out->buffers[0].data);
        const auto *right = static_cast<const uint16_t *>(out->buffers[1].data);
        for (uint32_t i = 0; i < kBlock && received < kTotal; ++i) {
            if (left[i] == 0) {
                ++silenceRun;
                continue;
            }
            // The first numbered sample after a run of zeros ends the silence, and only now is its
            // length known. The run is counted across block borders, and bookings are used up in
            // the order they were made.
            if (silenceRun > 0) {
                std::lock_guard lock(bookingsLock);
                ASSERT_LT(bookingIndex, bookings.size()) << "silence nobody booked at sample " << received;
                const Booking &b = bookings[bookingIndex++];
                EXPECT_EQ(silenceRun, b.samples) << "booking " << bookingIndex;
                // At this point received is the number of samples heard before the silence, so it
                // can be compared directly with the bounds stored at booking.
                EXPECT_GE(received, b.readSample);
                EXPECT_LE(received, b.writtenSample);
                silenceRun = 0;
            }
            const auto expected = uint16_t(received % 65535 + 1);
            if (left[i] != expected || right[i] != uint16_t(~expected)) {
                ADD_FAILURE() << "sample " << received << " is " << left[i] << ", not " << expected;
                inOrder = false;
                break;
            }
            ++received;
        }
    }
    writer.join();
    EXPECT_EQ(received, kTotal);
    // There are 17989 blocks, and every 97th may book, which gives at most 185 silences. Some are
    // passed over because the previous one is still pending.
    EXPECT_GT(bookingIndex, 100u) << "the writer booked silence along the way";
}
