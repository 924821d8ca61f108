/*
 * Drives InputParser one clock tick at a time and checks what reaches two recording encoders.
 * Samples enter through put_video and put_audio. The tick that finds enough queued video just
 * starts the parser; each later tick handles one slot of 1/25 s, beginning at time zero, and sends
 * the matching frame or a replacement together with the audio that is due. Missing video and audio
 * are tracked by separate counters, and log lines are captured for comparison. The tests without
 * the fixture cover constructor checks, the audio queue size and text conversion.
 */
#include "beam/tests/OutputStreamTestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace zuv::beam;
using namespace zuv::beam::test;

namespace {

const Time kFrame(1, 25);

// Working defaults, so that a test sets just the values it is about. The filters are unique
// pointers, which makes the struct move-only; that is why tests pass it on with std::move.
struct ParserSetup {
    uint64_t queue_size = 8;
    uint64_t watermark = 1;
    uint64_t audio_min = 512;
    uint64_t audio_max = 2048;
    uint32_t pixel_format = ZUVPixelFormat_2vuy;
    InputParser::MissingFramePolicy policy = InputParser::kRepeatLast;
    std::vector<std::unique_ptr<SampleFilter>> filters;
    std::shared_ptr<InputQueueNotificationFifo> notifications;
};

class InputParserTest : public ::testing::Test {
  protected:
    void make(ParserSetup setup = {}) {
        // Set before the parser is built, which needs it, and also used by frame(). A test
        // therefore has to call make() before it creates frames.
        vformat = video_format(setup.pixel_format);
        parser = std::make_unique<InputParser>(setup.queue_size, setup.watermark, setup.audio_min, setup.audio_max,
                                               Time::kZero(), kFrame, clock.clock, aformat.get(), vformat.get(),
                                               audio, video, std::move(setup.filters), setup.policy,
                                               setup.notifications);
    }
    // Moves the clock one frame on and waits for the tick it fires.
    void tick() { ASSERT_TRUE(clock.tick(*parser, kFrame)); }
    void put_frame(int64_t index) { ASSERT_TRUE(parser->put_video(frame(index).get())); }
    // Frame n starts at n/25 s. A negative index gives a frame from before the first slot.
    SampleBufferHolder frame(int64_t index) { return video_sample(vformat.get(), kFrame * int32_t(index), kFrame); }

    ManualClock clock;
    FormatHolder aformat = audio_format();
    FormatHolder vformat;
    std::shared_ptr<RecordingEncoder> audio = std::make_shared<RecordingEncoder>("audio");
    std::shared_ptr<RecordingEncoder> video = std::make_shared<RecordingEncoder>("video");
    // Declared after the clock, formats and encoders, so it is destroyed before them.
    std::unique_ptr<InputParser> parser;
    // Created with the fixture and so before make() runs, which lets it see messages from the
    // parser's constructor.
    LogCapture capture;
};

TEST_F(InputParserTest, WaitsForTheWatermarkThenParsesFromTheNextTick) {
    ParserSetup setup;
    setup.watermark = 4;
    make(std::move(setup));
    // Three frames are one short of the watermark of 4, so the tick that follows must not start
    // anything.
    for (int i = 0; i < 3; ++i)
        put_frame(i);
    tick();
    EXPECT_FALSE(parser->is_running());
    put_frame(3);
    tick();
    EXPECT_TRUE(parser->is_running());
    EXPECT_TRUE(capture.contains("Video queue in input parser reached '4' elements (4 required for startup). "
                                 "Starting to parse.",
                                 logging::kInfo));
    // The starting tick encodes nothing. The next one handles slot 0, and the tick spent waiting
    // is not counted as a missed frame.
    EXPECT_EQ(video->count(), 0u);
    tick();
    ASSERT_EQ(video->count(), 1u);
    EXPECT_EQ(video->encoded()[0].pts, Time::kZero());
    EXPECT_EQ(parser->num_missed_video_frames(), 0u);
}

TEST_F(InputParserTest, AFrameTooEarlyIsKeptAndAReplacementFillsItsSlot) {
    make();
    // Frame 1 begins at 1/25 s, which is where slot 0 ends, so it is too early for the first
    // parsing tick.
    const SampleBufferHolder late = frame(1);
    ASSERT_TRUE(parser->put_video(late.get()));
    tick(); // starts
    tick();
    ASSERT_EQ(video->count(), 1u);
    EXPECT_EQ(video->encoded()[0].pts, Time::kZero());
    // Comparing image buffer pointers shows that slot 0 got a different picture, and further down
    // that slot 1 got the very buffer that was put in.
    EXPECT_NE(video->encoded()[0].picture, ZUVSampleBufferGetImageBuffer(late.get()));
    EXPECT_EQ(parser->num_missed_video_frames(), 1u);
    tick();
    ASSERT_EQ(video->count(), 2u);
    EXPECT_EQ(video->encoded()[1].pts, kFrame);
    EXPECT_EQ(video->encoded()[1].picture, ZUVSampleBufferGetImageBuffer(late.get()));
    EXPECT_EQ(parser->num_missed_video_frames(), 1u);
}

TEST_F(InputParserTest, AnOldFrameIsDroppedAndTheNextOneExaminedInTheSameTick) {
    make();
    // Frame -1 lies before slot 0. It is discarded and frame 0 is taken in the same tick, so the
    // slot is filled and nothing counts as missed.
    put_frame(-1);
    put_frame(0);
    tick();
    tick();
    ASSERT_EQ(video->count(), 1u);
    EXPECT_EQ(video->encoded()[0].pts, Time::kZero());
    EXPECT_EQ(parser->num_missed_video_frames(), 0u);
}

TEST_F(InputParserTest, RepeatLastGivesBlackBeforeInputAndThenTheLastFrame) {
    make();
    put_frame(0);
    tick(); // starts; the queued frame is parsed next
    // Queued before the tick for slot 1, this frame is too early then and waits for slot 2.
    // Meanwhile slot 1 repeats frame 0.
    const SampleBufferHolder real = frame(2);
    tick(); // frame 0
    ASSERT_TRUE(parser->put_video(real.get()));
    tick(); // slot 1 missing: repeats frame 0
    tick(); // frame 2
    tick(); // slot 3 missing: repeats frame 2
    const auto encoded = video->encoded();
    ASSERT_EQ(encoded.size(), 4u);
    // A repeat reuses the same image buffer and gets the time of the slot it fills, 1/25 here and
    // not the 0 of the original.
    EXPECT_EQ(encoded[1].picture, encoded[0].picture);
    EXPECT_EQ(encoded[1].pts, kFrame);
    EXPECT_EQ(encoded[3].picture, ZUVSampleBufferGetImageBuffer(real.get()));
    // Slots 1 and 3 were filled by repeats, and each counts as missed.
    EXPECT_EQ(parser->num_missed_video_frames(), 2u);
}

TEST_F(InputParserTest, ReplacementColoursFollowThePolicy) {
    // The expected bytes follow each format's layout: red in BGRA is 0, 0, 255, 255, while opaque
    // black in ARGB starts with alpha, 255, 0, 0, 0. In '2vuy', black is neutral chroma 128 with
    // luma 16. The last row shows that repeating falls back to black when no frame has been sent
    // yet.
    struct Case {
        InputParser::MissingFramePolicy policy;
        uint32_t format;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {InputParser::kInsertRed, ZUVPixelFormat_BGRA, {0, 0, 255, 255}},
        {InputParser::kInsertWhite, ZUVPixelFormat_BGRA, {255, 255, 255, 255}},
        {InputParser::kInsertBlack, ZUVPixelFormat_32ARGB, {255, 0, 0, 0}},
        {InputParser::kRepeatLast, ZUVPixelFormat_2vuy, {128, 16, 128, 16}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.format);
        // A fresh recorder makes the count start at zero for each case.
        video = std::make_shared<RecordingEncoder>("video");
        ParserSetup setup;
        setup.policy = c.policy;
        setup.pixel_format = c.format;
        make(std::move(setup));
        put_frame(5); // starts the parser; slot 0 has no frame
        tick();
        tick();
        ASSERT_EQ(video->count(), 1u);
        EXPECT_EQ(video->encoded()[0].first_bytes, c.bytes);
        // Destroyed here because make() builds the new parser before it releases the old one, and
        // both would then share the clock.
        parser.reset();
    }
}

TEST_F(InputParserTest, VideoPutsAreChecked) {
    make();
    // The parser was built for frames of 1/25 s, so a frame of 1/30 s is refused even though its
    // start time fits.
    EXPECT_EQ(failure_of<std::runtime_error>([&] {
                  parser->put_video(video_sample(vformat.get(), Time::kZero(), Time(1, 30)).get());
              }),
              "Unexpected duration for video sample buffer.");
    EXPECT_EQ(failure_of<std::invalid_argument>([&] {
                  parser->put_video(video_sample(vformat.get(), Time(kZUVMediaTimeInvalid), kFrame).get());
              }),
              "PTS has to be valid.");
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { parser->put_video(nullptr); }), "Null-ptr sample buffer.");
    put_frame(0);
    // A repeated timestamp is logged but not refused: both frames end up in the queue.
    put_frame(0);
    EXPECT_EQ(capture.matching("Presentation timestamp is not monotonically increasing").size(), 1u);
    EXPECT_EQ(parser->input_video_queue_had_num_elements(), 2u);
}

TEST_F(InputParserTest, TheVideoQueueRefusesWhenFull) {
    make();
    for (int i = 0; i < 8; ++i)
        put_frame(i);
    // Frames 0 to 7 fill the eight places. A full queue is answered with false, not with an
    // exception, so a caller has to look at the result.
    EXPECT_FALSE(parser->put_video(frame(8).get()));
    EXPECT_EQ(parser->input_video_queue_size(), 8u);
}

TEST_F(InputParserTest, AudioPutsAreCheckedAgainstTheLimits) {
    make();
    // The limits are inclusive: with 512 and 2048 configured, 511 and 2049 are refused while both
    // limits themselves are accepted below. Zero has its own message, separate from the one for
    // too few samples.
    struct Case {
        int64_t count;
        const char *text;
    } refused[] = {
        {0, "Unexpected number of samples in sample buffer."},
        {2049, "Too many input audio samples contained in sample buffer."},
        {511, "Too few input audio samples contained in sample buffer."},
    };
    for (auto &c : refused)
        EXPECT_EQ(failure_of<std::invalid_argument>(
                      [&] { parser->put_audio(audio_sample(aformat.get(), Time::kZero(), c.count).get()); }),
                  c.text);
    EXPECT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time::kZero(), 512).get()));
    // Starts at 512/48000, exactly where the previous buffer ends.
    EXPECT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time(512, 48000), 2048).get()));
    // The length of 512 is allowed; the buffer is refused for its timing, and with a different
    // exception type from the length checks.
    EXPECT_EQ(failure_of<std::runtime_error>(
                  [&] { parser->put_audio(audio_sample(aformat.get(), Time(1, 1), 512, 2).get()); }),
              "Audio sample buffer's timing information is too complex.");
}

TEST_F(InputParserTest, AudioGapsAreCountedOnce) {
    make();
    put_frame(0);
    put_frame(1);
    // 10 ms late, then covering up to 2/25 s.
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time(1, 100), 1440).get()));
    // At 48000 samples per second one slot is 1920 samples. The first buffer covers samples 480 to
    // 1920 and this one 1920 to 3840, so the gap is the 480 samples at the start of slot 0.
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time(1920, 48000), 1920).get()));
    tick();
    tick();
    EXPECT_EQ(parser->num_missed_audio_samples(), 480u);
    EXPECT_TRUE(capture.contains("Missing audio samples between '", logging::kWarning));
    ASSERT_EQ(audio->count(), 1u);
    // Slot 1 is completely covered, so the buffer is sent and the counter stays where it was.
    tick();
    EXPECT_EQ(audio->count(), 2u);
    EXPECT_EQ(parser->num_missed_audio_samples(), 480u);
    tick(); // no audio at all: one frame of samples
    // Slot 2 has no audio, which adds a full slot: 480 + 1920 = 2400.
    EXPECT_EQ(parser->num_missed_audio_samples(), 480u + 1920u);
}

// A live source: the late buffer is already queued behind the one that fills
// the tick. Its gap is counted and warned of once, naming where it lies.
TEST_F(InputParserTest, AGapBehindTheBufferThatFillsTheTickIsWarnedOfOnce) {
    make();
    for (int i = 0; i < 3; ++i)
        put_frame(i);
    // [0, 1/25), then 10 ms late: [1/20, 2/25).
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time::kZero(), 1920).get()));
    // Starts at sample 2400, or 0.05 s, while the first buffer ends at 1920, or 0.04 s. The
    // missing 480 samples lie in slot 1, behind the buffer that fills slot 0.
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time(2400, 48000), 1440).get()));
    tick();
    tick();
    // One buffer has gone out, yet the gap after it is already counted. The next tick must not
    // count it again.
    EXPECT_EQ(audio->count(), 1u);
    EXPECT_EQ(parser->num_missed_audio_samples(), 480u);
    std::vector<CapturedRecord> warnings = capture.matching("Missing audio samples between '");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].severity, logging::kWarning);
    const std::string &text = warnings[0].message;
    // The warning has to name the start of the gap before its end, hence the check on the order of
    // the two positions.
    const size_t from = text.find("(0.04 sec)"), to = text.find("(0.05 sec)");
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << text;

    tick(); // the late buffer goes out: nothing more is missing
    EXPECT_EQ(audio->count(), 2u);
    EXPECT_EQ(parser->num_missed_audio_samples(), 480u);
    EXPECT_EQ(capture.matching("Missing audio samples between '").size(), 1u);
}

TEST_F(InputParserTest, AudioAheadOfVideoSkipsTheTick) {
    ParserSetup setup;
    // Raised from 2048 so that a buffer longer than two video slots, 4096 samples against 3840, is
    // accepted.
    setup.audio_max = 8192;
    make(std::move(setup));
    for (int i = 0; i < 3; ++i)
        put_frame(i);
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time::kZero(), 4096).get()));
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time(4096, 48000), 2048).get()));
    // The skip message needs the higher verbosity. The logging core is shared through get(), so
    // the level is set back to 0 afterwards.
    logging::Core::get().set_verbosity_level(2);
    tick();
    tick(); // encodes the long buffer: audio reaches 4096 samples, video 1920
    tick(); // video 3840 < 4096: skipped
    EXPECT_EQ(audio->count(), 1u);
    EXPECT_EQ(capture.matching("Skipping audio parsing.").size(), 1u);
    tick(); // video 5760: the second buffer
    logging::Core::get().set_verbosity_level(0);
    EXPECT_EQ(audio->count(), 2u);
    // A skipped tick is not a gap: the long buffer already covers that time. The second buffer
    // carries audio on to sample 6144, past the 5760 reached by video.
    EXPECT_EQ(parser->num_missed_audio_samples(), 0u);
}

TEST_F(InputParserTest, AudioBeforeTheIntervalIsDroppedAndAfterItKept) {
    make();
    put_frame(0);
    put_frame(1);
    // Begins one second before slot 0 and lasts 1024 samples, so it ends long before the slot.
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time(-1, 1), 1024).get()));
    ASSERT_TRUE(parser->put_audio(audio_sample(aformat.get(), Time(1, 25), 1920).get()));
    tick();
    tick(); // interval [0, 1/25): the first is dropped, the second kept for later, the gap counted
    EXPECT_EQ(audio->count(), 0u);
    EXPECT_EQ(parser->num_missed_audio_samples(), 1920u);
    tick();
    ASSERT_EQ(audio->count(), 1u);
    EXPECT_EQ(audio->encoded()[0].pts, Time(1, 25));
    // The gap ended where the kept buffer begins, so sending that buffer adds nothing to the
    // count.
    EXPECT_EQ(parser->num_missed_audio_samples(), 1920u);
}

TEST_F(InputParserTest, InvalidatedParserIgnoresTicksAndStopsWithoutWaiting) {
    make();
    put_frame(0);
    tick();
    // After this the parser still accepts frames and the clock can still tick, but no tick leads
    // to encoding.
    parser->invalidate();
    put_frame(1);
    tick();
    EXPECT_EQ(video->count(), 0u);
    // The second argument comes from is_valid(), taken after the invalidation. The stop must
    // complete even though ticks no longer do work.
    parser->stop(true, parser->is_valid());
    EXPECT_FALSE(parser->is_running());
    EXPECT_TRUE(capture.contains("... done flushing.", logging::kInfo));
    EXPECT_EQ(failure_of<std::runtime_error>([&] { parser->put_video(frame(2).get()); }),
              "Attempt to put media while flushing.");
    EXPECT_EQ(failure_of<std::runtime_error>(
                  [&] { parser->put_audio(audio_sample(aformat.get(), Time::kZero(), 512).get()); }),
              "Attempt to put media while flushing.");
    // A second stop is harmless: it logs that the parser has already stopped and does not throw.
    parser->stop(true, true);
    EXPECT_TRUE(capture.contains("Did not stop input parser, already stopped.", logging::kInfo));
}

TEST_F(InputParserTest, FiltersDelayFramesAndAreDrainedByTheFlush) {
    ParserSetup setup;
    // This filter holds back two frames, so frame 0 appears when frame 2 goes in.
    setup.filters.push_back(std::make_unique<PassThroughFilter>(2));
    make(std::move(setup));
    for (int i = 0; i < 3; ++i)
        put_frame(i);
    // The first tick starts the parser and the next two feed frames 0 and 1, which stay inside the
    // filter.
    tick();
    tick();
    tick();
    EXPECT_EQ(video->count(), 0u);
    tick();
    ASSERT_EQ(video->count(), 1u);
    EXPECT_EQ(video->encoded()[0].pts, Time::kZero());
    // Stopping with a flush pushes out the two frames still held by the filter, which brings the
    // count from 1 to 3.
    parser->stop(true, false);
    ASSERT_EQ(video->count(), 3u);
    EXPECT_EQ(video->encoded()[2].pts, kFrame * 2);
}

TEST_F(InputParserTest, ConsumedFramesAreNotified) {
    ParserSetup setup;
    // Room for a single notification, so that the second frame consumed in one tick finds the
    // queue full.
    setup.notifications = std::make_shared<InputQueueNotificationFifo>(1);
    // Keeps a reference of its own, because setup is moved away in the next line.
    auto notifications = setup.notifications;
    make(std::move(setup));
    put_frame(-1);
    put_frame(0);
    tick();
    logging::Core::get().set_verbosity_level(2);
    tick(); // two popped, only one fits
    logging::Core::get().set_verbosity_level(0);
    InputQueueAlteredNotification note;
    ASSERT_TRUE(notifications->pop(note, false));
    // The notification that survives is the older one, for the frame that was dropped as too old.
    // Being consumed is reported whether or not a frame is encoded; the newer notification is lost
    // and logged.
    EXPECT_EQ(Time(note.presentation_time_stamp), Time(-1, 25));
    EXPECT_EQ(Time(note.duration), kFrame);
    EXPECT_TRUE(capture.contains("Dropped notification of input buffer being consumed for PTS = 0/25.", logging::kInfo));
}

TEST_F(InputParserTest, StatusLinesComeEveryFiveSeconds) {
    logging::Core::get().set_verbosity_level(1);
    make();
    put_frame(0);
    // 127 ticks of 1/25 s are 5.08 s. Two lines in that time mean that one comes early and the
    // next after five seconds; a third would need more ticks.
    for (int i = 0; i < 127; ++i)
        tick();
    logging::Core::get().set_verbosity_level(0);
    EXPECT_EQ(capture.matching("PIPE == Parser input: video = [").size(), 2u);
}

TEST(InputParser, ConstructionChecks) {
    ManualClock clock;
    auto audio = std::make_shared<RecordingEncoder>("audio");
    auto video = std::make_shared<RecordingEncoder>("video");
    const FormatHolder aformat = audio_format();
    const FormatHolder vformat = video_format(ZUVPixelFormat_2vuy);
    // The filter tests map 'yuvs' to a libav format, but the parser does not take it as input.
    const FormatHolder yuvs = video_format(ZUVPixelFormat_yuvs);
    // Each row departs from a working set of arguments at the one being tested, so the expected
    // text identifies the check. The rows hold raw format references, which is why the holders
    // above must outlive the table.
    struct Case {
        uint64_t queue, watermark, min, max;
        Time duration;
        bool noAudioEncoder, noClock;
        ZUVFormatDescriptionRef audioFormat, videoFormat;
        const char *thrown;
    } cases[] = {
        {0, 1, 512, 1024, kFrame, false, false, aformat.get(), vformat.get(), "Invalid video queue size."},
        {8, 1, 0, 1024, kFrame, false, false, aformat.get(), vformat.get(),
         "Minimum number of audio input frames is invalid."},
        {8, 1, 2048, 1024, kFrame, false, false, aformat.get(), vformat.get(),
         "Max is less then min for audio input frames."},
        {8, 0, 512, 1024, kFrame, false, false, aformat.get(), vformat.get(),
         "Invalid video queue startup watermark level."},
        {8, 1, 512, 1024, Time(0, 25), false, false, aformat.get(), vformat.get(),
         "Invalid output video frame duration."},
        {8, 1, 512, 1024, kFrame, true, false, aformat.get(), vformat.get(), "Invalid audio encoder."},
        {8, 1, 512, 1024, kFrame, false, true, aformat.get(), vformat.get(), "Invalid output clock"},
        {8, 1, 512, 1024, kFrame, false, false, vformat.get(), vformat.get(), "Invalid audio input format description."},
        {8, 1, 512, 1024, kFrame, false, false, aformat.get(), nullptr, "Video input format is not valid."},
        {8, 1, 512, 1024, kFrame, false, false, aformat.get(), yuvs.get(), "Unsupported input video pixel format."},
    };
    for (auto &c : cases) {
        EXPECT_EQ(failure_of<std::invalid_argument>([&] {
                      InputParser parser(c.queue, c.watermark, c.min, c.max, Time::kZero(), c.duration,
                                         c.noClock ? nullptr : clock.clock, c.audioFormat, c.videoFormat,
                                         c.noAudioEncoder ? nullptr : audio, video, {}, InputParser::kRepeatLast,
                                         nullptr);
                  }),
                  c.thrown);
    }
}

TEST(InputParser, AudioQueueHoldsTheQueuedVideoSpan) {
    ManualClock clock;
    LogCapture capture;
    const FormatHolder aformat = audio_format();
    const FormatHolder vformat = video_format(ZUVPixelFormat_2vuy);
    InputParser parser(32, 12, 512, 1024, Time::kZero(), kFrame, clock.clock, aformat.get(), vformat.get(),
                       std::make_shared<RecordingEncoder>("a"), std::make_shared<RecordingEncoder>("v"), {},
                       InputParser::kInsertBlack, nullptr);
    // The queue of 32 frames spans 32 x 1920 = 61440 samples. In the smallest allowed buffers of
    // 512 samples that makes 120, and the expected size is one more.
    EXPECT_EQ(parser.input_audio_queue_size(), 121u);
    EXPECT_TRUE(capture.contains("Created input parser, using missing frame policy 'insert_black'.", logging::kInfo));
}

TEST(InputParser, PolicyNamesAndStringConversion) {
    std::ostringstream text;
    // The value 7 has no name in the enumeration and must print as a placeholder.
    text << InputParser::kRepeatLast << " " << InputParser::kInsertRed << " "
         << static_cast<InputParser::MissingFramePolicy>(7);
    EXPECT_EQ(text.str(), "repeat_last insert_red <unknown>");
    // The text has five characters but seven bytes in UTF-8, since two letters take two bytes
    // each; a conversion that sized its result by characters would cut it short.
    ZUVStringRef string = ZUVStringCreateWithUTF8("Grüße", size_t(-1));
    EXPECT_EQ(zuv::cpp_utils::make_string_from_cfstring(string), "Grüße");
    ZUVStringRelease(string);
    // A null string is an error here, not an empty result.
    EXPECT_EQ(failure_of<std::runtime_error>([] { zuv::cpp_utils::make_string_from_cfstring(nullptr); }),
              "CFString to std::string conversion failed.");
}

} // namespace
