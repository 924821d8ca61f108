/*
 * Checks how timestamps are converted into time bases, how packets take on memory and stamps, and
 * how an encoder queues packets. Packets come either from a byte count or from a sample buffer
 * that VideoSample builds with known bytes and times, so sizes, stamps and single bytes can be
 * predicted. Rejected input is compared by exception type and exact message, and a LogCapture has
 * to exist before the failing call whose log text is checked. The queue part needs a small
 * concrete subclass, because the queue under test lives in the encoder's base class.
 */
#include "beam/tests/BeamTestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "beam/zuv_beam_priv_encoder.h"
#include "beam/zuv_beam_priv_lav_frame.h"
#include "beam/zuv_beam_priv_packet.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

using namespace zuv::beam;
using zuv::audio_engine::Time;

namespace {

using zuv::beam::test::failure_of;

TEST(Timestamps, StrictConversionIntoTimeBases) {
    EXPECT_EQ(utils::get_timestamp_for_timebase(Time(2, 1), Time(1, 25)), 50);
    EXPECT_EQ(utils::get_timestamp_for_timebase(Time(4, 25), Time(2, 25)), 2);
    test::LogCapture capture;
    EXPECT_EQ(
        failure_of<std::invalid_argument>([] { utils::get_timestamp_for_timebase(Time(1, 3), Time(1, 25)); }),
        "Rounded timestamp when not allowed to do so.");
    EXPECT_EQ(failure_of<std::invalid_argument>(
                  [] { utils::get_timestamp_for_timebase(Time(3, 25), Time(2, 25)); }),
              "Rounded nominator of timestamp when not allowed to do so..");
    EXPECT_TRUE(
        capture.contains("Input time stamp had to be rounded in order to be converted to the time base: "
                         "Timebase = [1/25",
                         2));
    EXPECT_TRUE(capture.contains("' is not a multiple of the ' timebase's nominator ('[2/25", 2));
}

TEST(Packet, MovedFromPacketsAndFramesAreEmpty) {
    Packet source(size_t(16), kMediaTypeAudio, Time(1, 48000));
    EXPECT_TRUE(source.is_valid());
    Packet target(std::move(source));
    // Reading the moved-from object is deliberate: the null pointer and the false validity are
    // part of what a move promises here.
    EXPECT_FALSE(source.is_valid());
    EXPECT_EQ(source.av_packet(), nullptr);
    EXPECT_TRUE(target.is_valid());
    EXPECT_EQ(target.av_packet()->size, 16);
    // Starts as a video packet so that the audio type seen after the assignment can only have come
    // from the moved packet.
    Packet assigned(kMediaTypeVideo);
    assigned = std::move(target);
    EXPECT_FALSE(target.is_valid());
    EXPECT_TRUE(assigned.has_raw_buffer());
    EXPECT_EQ(assigned.type(), kMediaTypeAudio);

    lav::Frame frame(kMediaTypeVideo);
    lav::Frame moved(std::move(frame));
    EXPECT_EQ(frame.type(), kMediaTypeUnset);
    EXPECT_EQ(frame.av_frame(), nullptr);
    EXPECT_EQ(moved.type(), kMediaTypeVideo);
    EXPECT_STREQ(media_type_name(frame.type()), "<unknown>");
    EXPECT_STREQ(media_type_name(kMediaTypeSeekCommand), "seek_command");
}

TEST(Packet, ByteCountAndTimeBaseChecks) {
    test::LogCapture capture;
    EXPECT_EQ(failure_of<std::invalid_argument>([] { Packet(size_t(0), kMediaTypeVideo, Time(1, 25)); }),
              "Can't initialize a packet with byte size zero.");
    EXPECT_EQ(failure_of<std::invalid_argument>([] { Packet(size_t(4), kMediaTypeVideo, Time(0, 25)); }),
              "Invalid time base for packet.");
    EXPECT_TRUE(capture.contains("Time base for packet is not valid or zero.", 2));
    Packet packet(size_t(4), kMediaTypeVideo, Time(1, 25));
    // The raw stamp counts time base units, so 100 units of 1/25 read back as 100/25, which prints
    // as 4 sec.
    packet.av_packet()->pts = 100;
    EXPECT_EQ(packet.pts(), Time(100, 25));
    std::ostringstream out;
    out << packet;
    EXPECT_NE(out.str().find("\n[valid = true, \ntype = video, \nPTS = [100/25 (4 sec)"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("has backing raw buffer = true, \nhas backing CM block buffer = false]\n"),
              std::string::npos);
}

// A one-sample video sample buffer of the given bytes, optionally marked NotSync.
struct VideoSample {
    // Byte i holds i modulo 256, which lets a test tell from one byte where in the sample it came
    // from. Presentation and decode time are both 4 s and the duration is 1/25 s. A null notSync
    // leaves the attachment out altogether, which is a different case from storing false.
    VideoSample(size_t size, const zuv::Value *notSync) {
        ZUVBlockBufferCreateWithMemoryBlock(nullptr, size, nullptr, nullptr, &block);
        char *bytes = nullptr;
        ZUVBlockBufferGetDataPointer(block, 0, nullptr, nullptr, &bytes);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(i);
        ZUVVideoFormatDescriptionCreate(0x61766331u /* avc1 */, 64, 48, nullptr, &format);
        ZUVSampleTimingInfo timing{Time(1, 25).to_cmtime(), Time(4, 1).to_cmtime(), Time(4, 1).to_cmtime()};
        ZUVSampleBufferCreate(block, true, format, 1, &timing, &sample);
        if (notSync) {
            zuv::Value *array = zuv::valueOf(ZUVSampleBufferGetSampleAttachmentsArray(sample, true));
            (*array->array())[0][kZUVSampleAttachmentKey_NotSync] = *notSync;
        }
    }
    // Drops the references made in the constructor; a packet that still needs the bytes must hold
    // its own.
    ~VideoSample() {
        ZUVSampleBufferRelease(sample);
        ZUVFormatDescriptionRelease(format);
        ZUVBlockBufferRelease(block);
    }
    ZUVBlockBufferRef block = nullptr;
    ZUVFormatDescriptionRef format = nullptr;
    ZUVSampleBufferRef sample = nullptr;
};

// The key flag is the inverse of NotSync, and a missing attachment counts as a key frame. The
// offset of -1/25 shifts the decode stamp alone: 4 s gives a pts of 100, while the dts becomes 100
// - 1 = 99. With an empty prefix the packet stays backed by the sample's block buffer.
TEST(Packet, FromSampleBufferTakesKeyFlagAndStamps) {
    const zuv::Value yes(true), no(false);
    const struct {
        const zuv::Value *notSync;
        bool key;
    } cases[] = {{&yes, false}, {&no, true}, {nullptr, true}};
    for (auto &c : cases) {
        VideoSample video(100, c.notSync);
        bool prefixWritten = false;
        Packet packet(video.sample, Time(1, 25), Time(-1, 25), {}, prefixWritten);
        EXPECT_EQ(bool(packet.av_packet()->flags & AV_PKT_FLAG_KEY), c.key);
        EXPECT_FALSE(prefixWritten);
        EXPECT_EQ(packet.av_packet()->pts, 100);
        EXPECT_EQ(packet.av_packet()->dts, 99);
        EXPECT_EQ(packet.av_packet()->duration, 1);
        EXPECT_TRUE(packet.has_block_buffer());
    }
}

TEST(Packet, WithoutPrefixKeepsTheSampleBytesAlive) {
    auto video = std::make_unique<VideoSample>(64, nullptr);
    bool prefixWritten = false;
    Packet packet(video->sample, Time(1, 25), Time::kZero(), {}, prefixWritten);
    // Gives up the test's own references before the packet is read, so the bytes survive only if
    // the packet keeps the block alive.
    video.reset();
    ASSERT_EQ(packet.av_packet()->size, 64);
    EXPECT_EQ(packet.av_packet()->data[63], 63); // still readable (checked by ASan)
}

TEST(Packet, SampleBufferChecks) {
    test::LogCapture capture;
    bool written = false;
    EXPECT_EQ(
        failure_of<std::invalid_argument>([&] { Packet(nullptr, Time(1, 25), Time::kZero(), {}, written); }),
        "Null-ptr sample buffer");
    VideoSample video(10, nullptr);
    ZUVSampleBufferInvalidate(video.sample);
    EXPECT_EQ(failure_of<std::runtime_error>(
                  [&] { Packet(video.sample, Time(1, 25), Time::kZero(), {}, written); }),
              "Sample buffer is invalid.");
    VideoSample fragmented(10, nullptr);
    // The sample was built on this same block, so appending a second piece afterwards splits the
    // sample's own data into two memory ranges.
    ZUVBlockBufferAppendMemoryBlock(fragmented.block, nullptr, 10, nullptr, nullptr);
    EXPECT_EQ(failure_of<std::runtime_error>(
                  [&] { Packet(fragmented.sample, Time(1, 25), Time::kZero(), {}, written); }),
              "Returned block buffer doesn't have contiguos buffer data.");
    // The stamps would pass here, since 4 s is 100/25 or 50 units of 2/25. The duration of 1/25 is
    // what fails, because 1 is not a multiple of 2.
    VideoSample offGrid(10, nullptr);
    EXPECT_EQ(failure_of<std::invalid_argument>(
                  [&] { Packet(offGrid.sample, Time(2, 25), Time::kZero(), {}, written); }),
              "Rounded nominator of timestamp when not allowed to do so..");
}

TEST(Packet, PrefixedPacketsAreDumpedTwentyFiveTimes) {
    zuv::test::TempFolder folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The dumps land in the working directory, so the test moves into a temporary folder first and
    // returns before it looks at the files.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    const std::vector<uint8_t> prefix(12, 0xAB);
    // One packet more than the limit: packets 0 to 24 must leave a file and the 26th none. The
    // other tests here pass an empty prefix and so use up no dump numbers.
    for (int i = 0; i < 26; ++i) {
        VideoSample video(1000, nullptr);
        bool prefixWritten = false;
        Packet packet(video.sample, Time(1, 25), Time::kZero(), prefix, prefixWritten);
        EXPECT_TRUE(prefixWritten);
        // 12 prefix bytes and 1000 sample bytes make 1012, and byte 12 is the sample's first byte,
        // 0. Joined data lies in a buffer of its own, hence no block buffer.
        ASSERT_EQ(packet.av_packet()->size, 1012);
        EXPECT_EQ(packet.av_packet()->data[0], 0xAB);
        EXPECT_EQ(packet.av_packet()->data[12], 0);
        EXPECT_FALSE(packet.has_block_buffer());
    }
    ASSERT_EQ(chdir(previous), 0);
    struct stat info {};
    EXPECT_EQ(stat(folder.file("avc_data_mod_0.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1012);
    EXPECT_EQ(stat(folder.file("avc_data_mod_24.dat").c_str(), &info), 0);
    EXPECT_NE(stat(folder.file("avc_data_mod_25.dat").c_str(), &info), 0);
}

// Overrides just enough to be instantiated. Since encode does nothing, packets reach the queue
// only through push_packet; the 2 handed to the base is the queue's capacity.
struct CountingEncoder : Encoder {
    CountingEncoder() : Encoder("counting", 2) {}
    void initialize_encoder(CodecContextHolder) override {}
    Time packet_duration() const override { return Time(1, 25); }
    void encode(ZUVSampleBufferRef) override {}
    void flush() override {}
};

TEST(Encoder, BaseKeepsPacketsInItsQueue) {
    CountingEncoder encoder;
    EXPECT_EQ(encoder.packet_queue_size(), 2u);
    // The sizes 1, 2 and 3 tell the packets apart. The third push meets a full queue and is
    // refused without changing the count, and the pop then yields the oldest packet, size 1.
    EXPECT_TRUE(encoder.push_packet(Packet(size_t(1), kMediaTypeVideo, Time(1, 25))));
    EXPECT_TRUE(encoder.push_packet(Packet(size_t(2), kMediaTypeVideo, Time(1, 25))));
    EXPECT_FALSE(encoder.push_packet(Packet(size_t(3), kMediaTypeVideo, Time(1, 25))));
    EXPECT_EQ(encoder.packet_queue_had_num_elements(), 2u);
    Packet out;
    EXPECT_TRUE(encoder.pop_packet(out));
    EXPECT_EQ(out.av_packet()->size, 1);
    EXPECT_EQ(encoder.delay(), Time(0, 1));
    EXPECT_EQ(encoder.av_codec(), nullptr);
}

} // namespace
