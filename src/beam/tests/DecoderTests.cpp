/*
 * Runs the decoder on clips made for the suite and checks what its consumer sees. A demuxer feeds
 * packets to the decoder, and the test takes frames from the decoder's queue and puts them back so
 * that their places can be used again. Seek and flush commands travel through the same queue as
 * the media frames, so they mark a position among them. Tests that hold frames back make the
 * decoder thread block, which is the state that destruction and seeking have to cope with.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/testsupport/ClipMaker.h"
#include "beam/Demuxer.h"
#include "beam/LavInit.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "beam/zuv_beam_priv_lav_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>

using namespace zuv::beam;
using zuv::audio_engine::Time;

namespace {

// The clips are made once and shared by the tests, which only read them. Spoilt variants are
// written as separate files, so no test changes the input of another.
class DecoderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lav::Init::initialize();
        folder_ = new zuv::test::TempFolder;
        test::ClipSpec withBFrames;
        // B-frames make the codec hold frames back, which the delay, ordering and flush tests
        // depend on.
        withBFrames.bFrames = 2;
        withBFrames.audioStreams = 0;
        ASSERT_TRUE(test::makeClip(bFramesPath(), withBFrames));
        test::ClipSpec plain;
        plain.audioStreams = 1;
        ASSERT_TRUE(test::makeClip(plainPath(), plain));
        test::ClipSpec pictures; // every packet a picture of its own
        // These pictures do not refer to each other, so a spoilt packet costs exactly one frame.
        pictures.videoCodec = "mjpeg";
        pictures.pixelFormat = "yuvj420p";
        pictures.audioStreams = 0;
        ASSERT_TRUE(test::makeClip(mjpegPath(), pictures));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string bFramesPath() { return folder_->file("b-frames.mp4"); }
    static std::string plainPath() { return folder_->file("plain.mp4"); }
    static std::string mjpegPath() { return folder_->file("pictures.avi"); }

    // A copy of the picture clip whose first count packets hold zeros only.
    static std::string corrupted(int count) {
        // The count is part of the name, which keeps the copies with 40 and 41 spoilt packets
        // apart. An empty result means that the copy could not be written.
        const std::string path = folder_->file("corrupted-" + std::to_string(count) + ".avi");
        return test::writeZeroedVideoPackets(mjpegPath(), path, 0, count) ? path : "";
    }

    // Reads frames, giving each back, until a command frame arrives; counts the media frames.
    static lav::Frame read_until_command(lav::Decoder &decoder, int &mediaFrames) {
        // The count is kept in the caller's variable, so it can still be read when the queue is
        // canceled and the read below throws.
        mediaFrames = 0;
        for (;;) {
            lav::Frame frame = decoder.read_from_decoder_queue();
            if (frame.type() == kMediaTypeFlushEofCommand || frame.type() == kMediaTypeSeekCommand) {
                // The frame itself must go back to the decoder, so the caller gets a stand-alone
                // one with just the type and the seek time, copied before the move.
                lav::Frame copy(frame.type());
                copy.seek_time = frame.seek_time;
                decoder.put_back_to_decoder_queue(std::move(frame));
                return copy;
            }
            ++mediaFrames;
            decoder.put_back_to_decoder_queue(std::move(frame));
        }
    }

    // A pointer, so that the folder is created after the library is initialized and deleted with
    // the suite.
    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *DecoderTest::folder_ = nullptr;

TEST_F(DecoderTest, DeliversEveryFrameThenOneFlushAndGivesEveryPlaceBack) {
    auto demuxer = std::make_shared<lav::Demuxer>(bFramesPath().c_str(), false);
    const uint32_t video = uint32_t(demuxer->best_video_stream_index());
    lav::Decoder decoder(demuxer, video);
    demuxer->start();

    int frames = 0;
    // The helper puts back the command frame as well as the media frames, so no place stays in use
    // afterwards.
    EXPECT_EQ(read_until_command(decoder, frames).type(), kMediaTypeFlushEofCommand);
    EXPECT_EQ(frames, 50) << "the codec's delayed frames come before the flush";
    // The flush command gave its place back before the codec was drained.
    EXPECT_EQ(demuxer->free_packet_count(video), demuxer->packet_queue_capacity(video));

    // A flush leaves the decoder usable: a seek brings the command frame, then frames again.
    demuxer->seek(Time(0, 1), Time(1, 1));
    lav::Frame command = read_until_command(decoder, frames);
    // The flush had emptied the decoder, so nothing may come before the seek command.
    EXPECT_EQ(frames, 0);
    ASSERT_EQ(command.type(), kMediaTypeSeekCommand);
    EXPECT_EQ(command.seek_time, Time(1, 1));
    EXPECT_EQ(read_until_command(decoder, frames).type(), kMediaTypeFlushEofCommand);
    EXPECT_EQ(frames, 50) << "the pre-roll from 0 decodes the whole clip again";
    EXPECT_EQ(demuxer->free_packet_count(video), demuxer->packet_queue_capacity(video));
    EXPECT_EQ(decoder.error_count(), 0u);
}

TEST_F(DecoderTest, FramesCarryTheBestEffortTimeStampInOrder) {
    auto demuxer = std::make_shared<lav::Demuxer>(bFramesPath().c_str(), false);
    lav::Decoder decoder(demuxer, uint32_t(demuxer->best_video_stream_index()));
    demuxer->start();
    // The first time stamp may be 0, so the start value must be lower for the strict comparison to
    // hold.
    int64_t previous = -1;
    // Twenty of the clip's 50 frames keep the loop clear of the flush command. In a clip with
    // B-frames packets are not stored in display order, so strictly rising time stamps show that
    // the frames come out reordered.
    for (int i = 0; i < 20; ++i) {
        lav::Frame frame = decoder.read_from_decoder_queue();
        ASSERT_EQ(frame.type(), kMediaTypeVideo);
        EXPECT_EQ(frame.av_frame()->pts, frame.av_frame()->best_effort_timestamp);
        EXPECT_GT(frame.av_frame()->pts, previous);
        previous = frame.av_frame()->pts;
        decoder.put_back_to_decoder_queue(std::move(frame));
    }
}

TEST_F(DecoderTest, MaxDelayCountsTheFramesTheCodecHoldsBack) {
    struct Case {
        std::string path;
        bool delayed;
    } cases[] = {{bFramesPath(), true}, {plainPath(), false}};
    for (const auto &c : cases) {
        auto demuxer = std::make_shared<lav::Demuxer>(c.path.c_str(), false);
        // The messages checked below are logged while the decoder is being built, so the capture
        // has to exist first.
        test::LogCapture log;
        lav::Decoder decoder(demuxer, uint32_t(demuxer->best_video_stream_index()));
        const AVCodecContext *codec = decoder.codec_context();
        // The codec counts its delay in frames, and at 25 frames per second each one is worth 1/25
        // s. The plain clip must give exactly zero.
        EXPECT_EQ(decoder.max_delay(), Time(int64_t(codec->delay + codec->has_b_frames), 25)) << c.path;
        EXPECT_EQ(decoder.max_delay() > Time::kZero(), c.delayed) << c.path;
        EXPECT_TRUE(log.contains("Decoder 'mpeg4' reports delay of ", 0));
        EXPECT_TRUE(log.contains("Will start thread to decode (video)", 0));
    }
}

TEST_F(DecoderTest, AudioStreamsDecodeToo) {
    auto demuxer = std::make_shared<lav::Demuxer>(plainPath().c_str(), false);
    // The decoder expects the index within the container, so the first audio stream has to be
    // translated.
    const uint32_t audio = uint32_t(demuxer->get_stream_idx_for_nth_audio_stream(0));
    lav::Decoder decoder(demuxer, audio);
    EXPECT_EQ(decoder.media_type(), kMediaTypeAudio);
    // The clip's video stream has no decoder here, and audio must arrive all the same.
    demuxer->start();
    lav::Frame frame = decoder.read_from_decoder_queue();
    EXPECT_EQ(frame.type(), kMediaTypeAudio);
    EXPECT_GT(frame.av_frame()->nb_samples, 0);
    decoder.put_back_to_decoder_queue(std::move(frame));
}

TEST_F(DecoderTest, DestructionWhileTheConsumerHoldsBackReturnsPromptly) {
    auto demuxer = std::make_shared<lav::Demuxer>(bFramesPath().c_str(), false);
    test::LogCapture log;
    auto decoder = std::make_unique<lav::Decoder>(demuxer, uint32_t(demuxer->best_video_stream_index()));
    demuxer->start();
    // Six frames are taken and never given back: the thread waits for a free frame.
    std::vector<lav::Frame> held;
    for (uint64_t i = 0; i < lav::Decoder::kFrameQueueCapacity; ++i)
        held.push_back(decoder->read_from_decoder_queue());
    // Destruction has to cancel the queue the thread is waiting on, or the thread would never
    // leave its wait. The held frames outlive the decoder and are freed with the vector.
    auto destroyed = std::async(std::launch::async, [&] { decoder.reset(); });
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // No stop was requested beforehand, so a warning is expected. The next check shows that the
    // thread ended through the cancellation.
    EXPECT_TRUE(log.contains("During destruction, decoder has not been stopped before destruction.", 1));
    EXPECT_TRUE(log.contains(
        "Decoding thread caught exception :'WaitingCircularFifo was canceled.', canceling queues.", 2));
}

TEST_F(DecoderTest, FortyDecodeErrorsAreToleratedAndTheFortyFirstEndsDecoding) {
    {
        // The inner scope ends this decoder and its log capture before the second run, whose
        // records would otherwise land in both captures.
        auto demuxer = std::make_shared<lav::Demuxer>(corrupted(40).c_str(), false);
        test::LogCapture log;
        lav::Decoder decoder(demuxer, uint32_t(demuxer->best_video_stream_index()));
        demuxer->start();
        int frames = 0;
        EXPECT_EQ(read_until_command(decoder, frames).type(), kMediaTypeFlushEofCommand);
        // Of the 50 packets the first 40 are spoilt, which leaves ten good pictures. At exactly 40
        // errors decoding still goes on to the normal flush.
        EXPECT_EQ(frames, 10);
        EXPECT_EQ(decoder.error_count(), 40u);
        EXPECT_EQ(log.matching("Error during decoding: '").size(), 40u);
    }
    auto demuxer = std::make_shared<lav::Demuxer>(corrupted(41).c_str(), false);
    test::LogCapture log;
    lav::Decoder decoder(demuxer, uint32_t(demuxer->best_video_stream_index()));
    demuxer->start();
    int frames = 0;
    // The decoder cancels its queues at the 41st error, and the consumer notices this as an
    // exception from its read. The spoilt packets come first, so no frame was delivered before.
    EXPECT_THROW(read_until_command(decoder, frames), zuv::frame_bender::CanceledFifoError);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(log.contains("Reached maximum number of tolerated decode errors (40). Bailing out.", 2));
    EXPECT_TRUE(
        log.contains("Decoding thread caught exception :'Too many decode errors.', canceling queues.", 2));
    // The thread sets its state by itself some time after canceling the queues, so the test has to
    // poll.
    EXPECT_TRUE(zuv::test::waitUntil([&] { return decoder.state() == lav::Decoder::kStopped; }));
}

TEST_F(DecoderTest, ASeekOvertakesThePacketsReadAhead) {
    auto demuxer = std::make_shared<lav::Demuxer>(bFramesPath().c_str(), false);
    const uint32_t video = uint32_t(demuxer->best_video_stream_index());
    test::LogCapture log;
    lav::Decoder decoder(demuxer, video);
    demuxer->start();
    // The consumer holds back, the decoder blocks and the demuxer fills the packet queue.
    std::vector<lav::Frame> held;
    for (uint64_t i = 0; i < lav::Decoder::kFrameQueueCapacity; ++i)
        held.push_back(decoder.read_from_decoder_queue());
    // Only with a full packet queue is it certain that there are packets for the seek to overtake.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return demuxer->free_packet_count(video) == 0; }));
    demuxer->seek(Time(0, 1), Time(2, 1));
    // Giving the frames back frees the blocked decoder, which can then reach the seek command.
    for (auto &frame : held)
        decoder.put_back_to_decoder_queue(std::move(frame));
    int frames = 0;
    lav::Frame command = read_until_command(decoder, frames);
    ASSERT_EQ(command.type(), kMediaTypeSeekCommand);
    EXPECT_EQ(command.seek_time, Time(2, 1));
    EXPECT_LT(frames, 50) << "only packets demuxed before the seek are decoded ahead of it";
    EXPECT_FALSE(log.matching(" elements from deferred cache.").empty());
    EXPECT_EQ(read_until_command(decoder, frames).type(), kMediaTypeFlushEofCommand);
    // The target of 2 s is the end of the clip, yet all 50 frames arrive: the decoder passes on
    // the frames between the pre-roll and the target.
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(demuxer->free_packet_count(video), demuxer->packet_queue_capacity(video));
}

} // namespace
