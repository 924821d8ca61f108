/*
 * Plays a generated clip through a demuxer into an AudioOutput and checks its ring buffer, read
 * position, seeks and accepted formats. The clip is made once for the suite, while each test gets
 * its own demuxer on it. A test builds the output first and then starts the demuxer, which decodes
 * in the background. For that reason the tests wait for a seek count or for audible samples before
 * they check results.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/testsupport/ClipMaker.h"
#include "beam/Demuxer.h"
#include "beam/LavInit.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "beam/zuv_beam_priv_audio_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace zuv::beam;
using zuv::audio_engine::Time;

namespace {

ZUVAudioStreamDescription pcm(uint32_t channels, uint32_t bits, bool isFloat, bool nonInterleaved) {
    return test::pcm_description(channels, bits, isFloat, nonInterleaved);
}

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one. The returned pointer owns the created format.
zuv::cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> format_of(const ZUVAudioStreamDescription &d) {
    ZUVFormatDescriptionRef format = nullptr;
    EXPECT_EQ(ZUVAudioFormatDescriptionCreate(&d, 0, nullptr, nullptr, &format), ZUVFormatDescriptionSuccess);
    return zuv::cpp_utils::make_cfshared_and_release(format);
}

class AudioOutputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lav::Init::initialize();
        folder_ = new zuv::test::TempFolder;
        test::ClipSpec clip; // 11 s with a 48 kHz stereo tone
        clip.width = 160;
        clip.height = 120;
        // 275 frames make 11 s at 25 frames a second, long enough for the seek to 10 s below.
        clip.frames = 275;
        ASSERT_TRUE(test::makeClip(path(), clip));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path() { return folder_->file("tone.mp4"); }

    // Built with each test object, which happens after SetUpTestSuite(), so the clip already
    // exists when it is opened.
    std::shared_ptr<lav::Demuxer> demuxer_ = std::make_shared<lav::Demuxer>(path().c_str(), false);
    int32_t audio_stream() const { return demuxer_->get_stream_idx_for_nth_audio_stream(0); }

    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *AudioOutputTest::folder_ = nullptr;

// Two seconds at 48 kHz are 96000 frames; 65536 is too small, so the capacity becomes 131072.
TEST_F(AudioOutputTest, RingHoldsTheRingDurationRoundedUpToAPowerOfTwo) {
    auto format = format_of(pcm(2, 16, false, false));
    AudioOutput output(demuxer_, format.get(), Time(2, 1), audio_stream(),
                       AudioOutput::kTimeStampModeStreamTime);
    EXPECT_EQ(output.ring_buffer_capacity(), 131072u);
    EXPECT_EQ(output.read_position(), 0);
}

TEST_F(AudioOutputTest, ASeekMovesTheReadPositionAndReadingMovesItOn) {
    auto format = format_of(pcm(2, 16, false, false));
    // Created before the output because the filter line is logged during construction.
    test::LogCapture log;
    AudioOutput output(demuxer_, format.get(), Time(2, 1), audio_stream(),
                       AudioOutput::kTimeStampModeStreamTime);
    EXPECT_TRUE(log.contains(
        "Output of audio stream " + std::to_string(audio_stream()) +
            " is going to apply the filter "
            "'atrim=start_pts=0,aformat=sample_fmts=s16:sample_rates=48000:channel_layouts=stereo'.",
        0));
    demuxer_->start();
    demuxer_->seek(Time(9, 1), Time(10, 1));
    // The seek is processed on another thread, so the read position may be checked only after this
    // wait. It follows the second time given to seek(): 10 s at 48 kHz is 480000.
    ASSERT_TRUE(output.wait_for_seek_count(1));
    EXPECT_EQ(output.read_position(), 480000);
    EXPECT_TRUE(log.contains("atrim=start_pts=480000,", 0));

    std::vector<int16_t> samples(1920 * 2, 0);
    auto list = zuv::media::makeAudioBufferList(1);
    list->buffers[0] = {2, uint32_t(samples.size() * 2), samples.data()};
    // 1920 stereo frames of 16 bits need 7680 bytes; one byte less must be refused without moving
    // the read position.
    list->buffers[0].dataByteSize -= 1;
    EXPECT_EQ(test::failure_of<std::invalid_argument>([&] { output.read(list.get(), 1920); }),
              "Buffer list's buffer is too small.");
    EXPECT_EQ(output.read_position(), 480000);
    list->buffers[0].dataByteSize += 1;
    EXPECT_EQ(output.read(list.get(), 1920), 1920u);
    // The 1920 frames just read are added to 480000.
    EXPECT_EQ(output.read_position(), 481920);
}

TEST_F(AudioOutputTest, StoresTheToneForTheReader) {
    auto format = format_of(pcm(2, 32, true, true));
    // Nothing paces the decoding here; a ring longer than the clip keeps all of it.
    AudioOutput output(demuxer_, format.get(), Time(20, 1), audio_stream(),
                       AudioOutput::kTimeStampModeStreamTime);
    demuxer_->start();
    // Every read moves the read position on; a silent read is stepped back so that a slow decoder
    // (a loaded machine, a sanitizer) is not outrun past the end of the clip.
    std::vector<float> left(4800), right(4800);
    // Non-interleaved samples need one buffer per channel, here 4800 floats or 19200 bytes each,
    // which is 0.1 s.
    auto list = zuv::media::makeAudioBufferList(2);
    auto *buffers = list.get();
    buffers->buffers[0] = {1, uint32_t(left.size() * 4), left.data()};
    buffers->buffers[1] = {1, uint32_t(right.size() * 4), right.data()};
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        output.read(buffers, 4800);
        float peak = 0;
        for (float sample : left)
            peak = std::max(peak, sample);
        // Silence stays below 0.2, so a higher peak means that decoded sound has arrived.
        if (peak > 0.2f) return true;
        // Undoes the step of the silent read, so each attempt asks for frames 0 to 4799 again.
        // This is why the position ends at 4800 however many attempts were needed.
        output.advance_ring_buffer_sample_time(-4800);
        return false;
    }));
    EXPECT_EQ(output.read_position(), 4800);
    // Both channels carry the same tone, up to the encoder's loss.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], right[i], 0.02) << i;
}

// Covers two separate refusals: a sample size of 24 bits, and nine channels, for which no layout
// is found although 16 bits are fine.
TEST_F(AudioOutputTest, RefusesFormatsOutsideSixteenBitIntegersAndFloats) {
    struct Case {
        ZUVAudioStreamDescription description;
        std::string failure;
    } cases[] = {
        {pcm(2, 24, false, false), "Incompatible audio format description"},
        {pcm(9, 16, false, false), "Audio channel layout could not be derived."},
    };
    for (const auto &c : cases) {
        // Each refused output gets a demuxer of its own, so demuxer_ is still unused when the
        // six-channel output is built on it. The stream index fits both, as they open the same
        // file.
        auto demuxer = std::make_shared<lav::Demuxer>(path().c_str(), false);
        auto format = format_of(c.description);
        EXPECT_EQ(test::failure_of<std::runtime_error>([&] {
                      AudioOutput(demuxer, format.get(), Time(2, 1), audio_stream(),
                                  AudioOutput::kTimeStampModeStreamTime);
                  }),
                  c.failure);
    }
    auto format = format_of(pcm(6, 16, false, false));
    test::LogCapture log;
    AudioOutput sixChannels(demuxer_, format.get(), Time(1, 1), audio_stream(),
                            AudioOutput::kTimeStampModeStreamTime);
    // The clip is stereo; the filter's output layout follows the requested format, not the source.
    EXPECT_TRUE(log.contains("channel_layouts=5.1'.", 0));
}

TEST_F(AudioOutputTest, WaitingForASeekReturnsOnceItWasProcessed) {
    auto format = format_of(pcm(2, 16, false, false));
    AudioOutput output(demuxer_, format.get(), Time(2, 1), audio_stream(),
                       AudioOutput::kTimeStampModeStreamTime);
    // Returns before the demuxer has even started, since a count of 0 is already reached.
    EXPECT_TRUE(output.wait_for_seek_count(0));
    demuxer_->start();
    for (uint64_t seek = 1; seek <= 3; ++seek) {
        demuxer_->seek(Time(0, 1), Time(int64_t(seek), 1));
        // Waiting after each seek keeps just one outstanding, which is what lets the next line
        // expect an exact count.
        EXPECT_TRUE(output.wait_for_seek_count(seek));
        EXPECT_EQ(output.seek_count(), seek);
    }
}

} // namespace
