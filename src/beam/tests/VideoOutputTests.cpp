/*
 * Plays a generated clip through a demuxer into VideoOutput and checks what arrives in its queue:
 * frames, seek tokens and the null entry that marks the end. Entries are taken through a helper
 * that returns the slot at once, since the decoding thread stops when the queue is full. A seek is
 * followed by reading on until its token appears, and the frames after it belong to the new
 * position. The clip is made once for the whole suite, while the demuxer is new for each test.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/testsupport/ClipMaker.h"
#include "beam/Demuxer.h"
#include "beam/LavInit.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "beam/zuv_beam_priv_video_output.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zuv::beam;
using zuv::Value;
using zuv::audio_engine::Time;
using Holder = VideoOutput::SampleHolder;

namespace {

class VideoOutputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lav::Init::initialize();
        folder_ = new zuv::test::TempFolder;
        // 275 frames at 25 per second last 11 s, so the last frame is number 274 at 10.96 s. The
        // tests rely on these numbers.
        test::ClipSpec longClip; // 11 s at 25 frames per second
        longClip.width = 160;
        longClip.height = 120;
        longClip.frames = 275;
        longClip.audioStreams = 0;
        ASSERT_TRUE(test::makeClip(longPath(), longClip));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string longPath() { return folder_->file("long.mp4"); }

    void SetUp() override {
        ZUVFormatDescriptionRef format = nullptr;
        ASSERT_EQ(ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_2vuy, 160, 120, nullptr, &format),
                  ZUVFormatDescriptionSuccess);
        // Takes over the reference from the create call, so nothing else has to release it.
        format_ = zuv::cpp_utils::make_cfshared_and_release(format);
        demuxer_ = std::make_shared<lav::Demuxer>(longPath().c_str(), false);
    }

    // Reads one entry and gives its slot back.
    static Holder next(VideoOutput &output) {
        // The entry is kept by the caller while an empty holder goes back in its place, which
        // frees the slot for the next frame.
        Holder entry = output.read_from_queue();
        output.put_back_to_queue(Holder());
        return entry;
    }
    static const Value *token_of(const Holder &entry) {
        // The end marker is a null entry and carries no attachment, so it counts as having no
        // token.
        return entry ? zuv::valueOf(ZUVSampleBufferGetAttachment(
                           entry.get(), VideoOutput::kCMSampleBufferAttachmentKey_ZUVBeamSeekToken))
                     : nullptr;
    }
    // Seeks and discards what was queued before the token; answers the token's value.
    Value seek(VideoOutput &output, const Time &preroll, const Time &target) {
        demuxer_->seek(preroll, target);
        // Old frames and old end markers are both skipped, as neither has a token. The loop has no
        // other way out, so it counts on a token following the seek.
        for (;;) {
            Holder entry = next(output);
            if (const Value *token = token_of(entry)) return *token;
        }
    }
    static Time pts_of(const Holder &entry) {
        return Time(ZUVSampleBufferGetPresentationTimeStamp(entry.get()));
    }
    static Time time_of(const Value &token) {
        // Starts out invalid, so a token that holds no time fails the expectation and cannot pass
        // for a real position.
        ZUVMediaTime time = kZUVMediaTimeInvalid;
        EXPECT_TRUE(zuv::media::mediaTimeFromValue(token, time));
        return Time(time);
    }

    static zuv::test::TempFolder *folder_;
    zuv::cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> format_;
    std::shared_ptr<lav::Demuxer> demuxer_;
};
zuv::test::TempFolder *VideoOutputTest::folder_ = nullptr;

TEST_F(VideoOutputTest, QueueHoldsTheDecodedBufferDurationRoundedUp) {
    struct Case {
        Time frameDuration;
        uint64_t entries;
    } cases[] = {{Time(1, 25), 25}, {Time(1001, 30000), 30}};
    // One second holds exactly 25 frames of 1/25 s, but 29.97 frames of 1001/30000 s, which needs
    // 30 entries. The capacity is settled in the constructor, before the demuxer has been started.
    for (const auto &c : cases) {
        auto demuxer = std::make_shared<lav::Demuxer>(longPath().c_str(), false);
        test::LogCapture log;
        VideoOutput output(demuxer, format_.get(), Time(1, 1), c.frameDuration);
        EXPECT_EQ(output.queue_capacity(), c.entries);
        EXPECT_TRUE(log.contains("Output video queue size : " + std::to_string(c.entries) + " elements.", 0));
    }
}

TEST_F(VideoOutputTest, SeeksKeepTheFirstFrameNoEarlierThanHalfAFrameBeforeTheTarget) {
    VideoOutput output(demuxer_, format_.get(), Time(1, 1), Time(1, 25));
    demuxer_->start();
    struct Case {
        Time target;
        Time reached;
        int severity;
    } cases[] = {
        {Time(1003, 100), Time(1004, 100), 1}, // 10.00 lies more than half a frame before 10.03
        {Time(1001, 100), Time(1000, 100), 1}, // 10.00 lies within half a frame of 10.01
        {Time(10, 1), Time(10, 1), 0},
        {Time(102, 10), Time(102, 10), 0},
    };
    // Half a frame is 0.02 s. For 10.03 the limit is 10.01, so the frame at 10.00 is dropped and
    // 10.04 comes first; for 10.01 the limit is 9.99 and 10.00 stays. All cases share one output,
    // so repeated seeks are tested as well.
    for (const auto &c : cases) {
        // A new capture per case keeps the message of an earlier seek from satisfying this one.
        test::LogCapture log;
        Value token = seek(output, Time(9, 1), c.target);
        EXPECT_EQ(time_of(token), c.reached) << c.target;
        Holder first = next(output);
        ASSERT_TRUE(first);
        EXPECT_EQ(pts_of(first), c.reached) << c.target;
        EXPECT_EQ(Time(ZUVSampleBufferGetDuration(first.get())), Time(1, 25));
        EXPECT_EQ(pts_of(next(output)), c.reached + Time(1, 25));
        if (c.severity == 1)
            EXPECT_TRUE(log.contains("Could not seek video exactly to seek point '", 1)) << c.target;
        else
            EXPECT_TRUE(log.contains("Successfully seeked to ", 0)) << c.target;
    }
}

TEST_F(VideoOutputTest, TheEndOfTheFileIsOneNullEntry) {
    VideoOutput output(demuxer_, format_.get(), Time(1, 1), Time(1, 25));
    demuxer_->start();
    Value token = seek(output, Time(9, 1), Time(10, 1));
    int frames = 0;
    // The null holder ends the loop. From 10 s on, frames 250 to 274 remain, which makes 25.
    while (Holder entry = next(output)) {
        EXPECT_EQ(token_of(entry), nullptr);
        EXPECT_EQ(pts_of(entry), Time(250 + frames, 25));
        ++frames;
    }
    EXPECT_EQ(frames, 25);
    // Nothing follows the end marker until the next seek; a seek past the end answers null.
    test::LogCapture log;
    // 20 s lies beyond the 11 s of the clip. The token still arrives, so a waiting reader is
    // released, but its value is null because no frame was reached.
    Value beyond = seek(output, Time(19, 1), Time(20, 1));
    EXPECT_TRUE(beyond.isNull());
    EXPECT_TRUE(log.contains("Seek reached EOF, seek point was probably beyond file's timerange.", 1));
    EXPECT_FALSE(next(output)) << "the end marker follows the null token";
}

TEST_F(VideoOutputTest, DestructionWhileTheReaderHoldsBackStopsTheThreads) {
    test::LogCapture log;
    {
        // 1/5 s at 1/25 s per frame gives a queue of five entries, small enough to fill quickly.
        // The inner scope runs the destructor before the log is examined.
        VideoOutput output(demuxer_, format_.get(), Time(1, 5), Time(1, 25));
        demuxer_->start();
        // One entry is taken and never given back; the thread fills the rest and waits.
        Holder first = output.read_from_queue();
        EXPECT_TRUE(first);
    }
    // The thread is waiting for a free slot that will not come, so the destructor has to cancel
    // the queues to wake it. The wait then ends in an exception, which the thread catches and
    // logs.
    EXPECT_TRUE(log.contains("VideoOutput has not been stopped while teardown, canceling queues now.", 1));
    EXPECT_TRUE(log.contains("Video output thread caught exception :'WaitingCircularFifo was canceled.", 2));
}

} // namespace
