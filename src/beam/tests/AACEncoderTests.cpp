/*
 * Runs the AAC encoder on a generated tone with a real codec context and checks the times of the
 * packets that come out, then the exceptions for input it must refuse. The fixture sets up the
 * encoder, the matching sample format and the codec context; a test then calls encode(), flush()
 * and packet_times() in that order. Packet times are counted in samples at 48 kHz, so the expected
 * values can be worked out from sample counts.
 */
#include "beam/tests/OutputStreamTestSupport.h"
#include "beam/zuv_beam_priv_aac_encoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace zuv::beam;
using namespace zuv::beam::test;
using zuv::beam::lav::AACExperimentalEncoder;

namespace {

// count frames of a 1 kHz tone in the format at the sample time.
SampleBufferHolder tone(ZUVFormatDescriptionRef format, int64_t sampleTime, int64_t count) {
    SampleBufferHolder sample = audio_sample(format, Time(sampleTime, 48000), count);
    const ZUVAudioStreamDescription *d = ZUVAudioFormatDescriptionGetStreamBasicDescription(format);
    char *bytes = nullptr;
    // Points into the sample buffer's own data, so the loop below fills the buffer in place.
    ZUVBlockBufferGetDataPointer(ZUVSampleBufferGetDataBuffer(sample.get()), 0, nullptr, nullptr, &bytes);
    for (int64_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < d->channelsPerFrame; ++c) {
            // The phase follows the absolute sample time, not i, so consecutive buffers join
            // without a jump. A period is 48 samples and 1600 is no multiple of it, so restarting
            // at zero would break the wave.
            const double value = 0.5 * std::sin(2 * M_PI * 1000 * double(sampleTime + i) / 48000);
            if (d->formatFlags & ZUVAudioFormatFlag_IsFloat) {
                const float f = float(value);
                // Channels are interleaved: frame 10 of channel 1 in stereo is sample 21, at byte
                // 84 for floats and byte 42 for 16-bit integers.
                std::memcpy(bytes + (i * d->channelsPerFrame + c) * 4, &f, 4);
            } else {
                // Half amplitude peaks at 16383, well inside the 16-bit range.
                const int16_t s = int16_t(value * 32767);
                std::memcpy(bytes + (i * d->channelsPerFrame + c) * 2, &s, 2);
            }
        }
    return sample;
}

// The description is declared before the encoder because the encoder's constructor reads it
// through a pointer, and members are built in order of declaration. The 2048 is the largest number
// of frames accepted in one buffer.
struct AACFixture {
    explicit AACFixture(bool isFloat = true, const Time &offset = Time::kZero())
        : description(pcm_description(2, isFloat ? 32 : 16, isFloat, false)),
          encoder(&description, 48000, 2, 128000, 64, 2048, offset) {
        ZUVFormatDescriptionRef created = nullptr;
        ZUVAudioFormatDescriptionCreate(&description, 0, nullptr, nullptr, &created);
        format = zuv::cpp_utils::make_cfshared_and_release(created);
        holder = std::make_shared<utils::AVCodecContextHolder>(avcodec_alloc_context3(encoder.av_codec()));
        // Must come before the first encode(). The context is shared, so a test can look at the
        // settings the encoder made in it.
        encoder.initialize_encoder(holder);
    }
    // Empties the encoder's packet queue, so a second call returns only packets made since.
    std::vector<int64_t> packet_times() {
        std::vector<int64_t> times;
        Packet packet;
        while (encoder.pop_packet(packet))
            times.push_back(packet.av_packet()->pts);
        return times;
    }
    ZUVAudioStreamDescription description;
    AACExperimentalEncoder encoder;
    FormatHolder format;
    std::shared_ptr<utils::AVCodecContextHolder> holder;
};

// The 3200 samples hold three full chunks of 1024, starting at 48000, 49024 and 50048, and 128
// samples over. The last packet is expected at 50048, so the rest adds no later one.
TEST(AACExperimentalEncoder, ChunksBuffersIntoFramesOf1024) {
    AACFixture f;
    EXPECT_EQ(f.holder->context()->strict_std_compliance, FF_COMPLIANCE_EXPERIMENTAL);
    EXPECT_EQ(f.encoder.packet_duration(), Time(1024, 48000));
    f.encoder.encode(tone(f.format.get(), 48000, 1600).get());
    f.encoder.encode(tone(f.format.get(), 48000 + 1600, 1600).get());
    f.encoder.flush();
    const auto times = f.packet_times();
    ASSERT_FALSE(times.empty());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 1024);
    // Three chunks from 48000 on; the codec's priming frame comes first.
    EXPECT_EQ(times.back(), 48000 + 2048);
    EXPECT_GE(times.size(), 3u);
}

// The offset of 1/25 s is 1920 samples. Two chunks start at 0 and 1024, so the last packet is due
// at 2944. Passing false feeds 16-bit integers instead of floats.
TEST(AACExperimentalEncoder, TimesCarryTheOffsetAndIntegersAreConverted) {
    AACFixture f(false, Time(1, 25));
    f.encoder.encode(tone(f.format.get(), 0, 2048).get());
    f.encoder.flush();
    const auto times = f.packet_times();
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back(), 1024 + 1920);
}

TEST(AACExperimentalEncoder, RefusesBadInput) {
    const ZUVAudioStreamDescription d = pcm_description(2, 32, true, false);
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { AACExperimentalEncoder(&d, 48000, 2, 128000, 8, 0, Time::kZero()); }),
              "Invalid max. number of input frames.");
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { AACExperimentalEncoder(&d, 44100, 2, 128000, 8, 8, Time::kZero()); }),
              "Input sample rate is not equal to output sample rate.");
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { AACExperimentalEncoder(nullptr, 48000, 2, 1, 8, 8, Time::kZero()); }),
              "Null-ptr input ASBD.");
    ZUVAudioStreamDescription bigEndian = d;
    // This description passes the argument checks and fails only when the converter is created,
    // hence a runtime_error instead of an invalid_argument.
    bigEndian.formatFlags |= ZUVAudioFormatFlag_IsBigEndian;
    EXPECT_EQ(failure_of<std::runtime_error>(
                  [&] { AACExperimentalEncoder(&bigEndian, 48000, 2, 128000, 8, 8, Time::kZero()); }),
              "Could not create audio converter.");

    AACFixture f;
    // Accepted, and moves the write position to 6400. The next buffer starts at 6399, a single
    // sample too early.
    f.encoder.encode(tone(f.format.get(), 4800, 1600).get());
    EXPECT_EQ(failure_of<std::runtime_error>([&] { f.encoder.encode(tone(f.format.get(), 4800 + 1599, 1600).get()); }),
              "Invalid write input time (considering current write_pos): Would go backwards.");
    // Time 0 also lies before the write position, so the expected message shows that the size is
    // checked before the time.
    EXPECT_EQ(failure_of<std::runtime_error>([&] { f.encoder.encode(tone(f.format.get(), 0, 4096).get()); }),
              "Too many input audio samples contained in sample buffer.");
    EXPECT_EQ(failure_of<std::runtime_error>(
                  [&] { f.encoder.encode(audio_sample(f.format.get(), Time(1, 1), 512, 2).get()); }),
              "Unexpected number of sample timing infos.");
    const FormatHolder mono = audio_format(1);
    EXPECT_EQ(failure_of<std::runtime_error>([&] { f.encoder.encode(audio_sample(mono.get(), Time(1, 1), 512).get()); }),
              "Unexpected ASBD in sample buffer.");
}

} // namespace
