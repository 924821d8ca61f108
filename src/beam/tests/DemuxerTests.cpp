/*
 * Checks the demuxer from opening a file to shutting down its thread. Opening fills a description
 * of the streams, which the first tests compare with the known properties of generated clips. For
 * reading, a stream is registered with prepare_reading before start, and the demuxer's thread then
 * fills that stream's queue with packets and with seek and flush commands. Each item read has to
 * be paid for with a credit, and a reader that returns none stalls the thread. Log records serve
 * as evidence for steps that the interface does not show.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/testsupport/ClipMaker.h"
#include "beam/Demuxer.h"
#include "beam/LavInit.h"
#include "beam/QJInputStreamKeys.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/testsupport/ZUVTestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>

using namespace zuv::beam;
using zuv::Value;
using zuv::audio_engine::Time;
using zuv::test::waitUntil;

namespace {

// Clips made once for all demuxer tests.
class DemuxerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lav::Init::initialize();
        folder_ = new zuv::test::TempFolder;
        // The defaults give 50 video frames of 320x240 at 25 per second and one audio stream, the
        // figures that the description test expects.
        test::ClipSpec mp4;
        ASSERT_TRUE(test::makeClip(mp4Path(), mp4));
        test::ClipSpec twoVideo;
        twoVideo.videoCodec = "mpeg2video";
        // Two video streams force a choice between them, which the demuxer has to report.
        twoVideo.videoStreams = 2;
        twoVideo.audioCodec = "mp2";
        ASSERT_TRUE(test::makeClip(twoVideoPath(), twoVideo));
        test::ClipSpec silent;
        silent.audioStreams = 0;
        // The short length makes the packet count easy to check in the end-of-file test.
        silent.frames = 10;
        ASSERT_TRUE(test::makeClip(silentPath(), silent));
        test::ClipSpec elementary;
        // A bare video stream without a container has no duration to report, so the demuxer must
        // find it by scanning.
        elementary.videoCodec = "mpeg2video";
        elementary.audioStreams = 0;
        ASSERT_TRUE(test::makeClip(elementaryPath(), elementary));
        test::ClipSpec audioOnly;
        // Without video the demuxer can't be built, so this clip serves the failing case.
        audioOnly.videoStreams = 0;
        ASSERT_TRUE(test::makeClip(audioOnlyPath(), audioOnly));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string mp4Path() { return folder_->file("clip.mp4"); }
    static std::string twoVideoPath() { return folder_->file("two-video.ts"); }
    static std::string silentPath() { return folder_->file("silent.mp4"); }
    static std::string elementaryPath() { return folder_->file("elementary.m2v"); }
    static std::string audioOnlyPath() { return folder_->file("audio-only.mp4"); }

    static Time timeOf(const Value &description, const char *key) {
        ZUVMediaTime time = kZUVMediaTimeInvalid;
        const Value *value = description.find(key);
        // The null test comes first, so a missing key is reported as a failure instead of being
        // dereferenced. The failure is not fatal, and the caller then gets the invalid time.
        EXPECT_TRUE(value && zuv::media::mediaTimeFromValue(*value, time)) << key;
        return Time(time);
    }

    // Pops one item of the stream, waiting, and gives the credit back.
    static Packet next(lav::Demuxer &demuxer, uint32_t stream) {
        Packet packet;
        // With the wait flag set, the read blocks until the thread has delivered something, so
        // callers need no polling of their own.
        demuxer.read_packet_from_stream(stream, true, packet);
        // An empty packet of the same type goes back as the credit, while the one just read stays
        // with the caller. The thread may thus refill the place even if the caller keeps the
        // packet. Without the credit it would stall once the places were used up.
        Packet credit(packet.type());
        EXPECT_TRUE(demuxer.put_packet_back_to_stream(stream, std::move(credit)));
        return packet;
    }

    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *DemuxerTest::folder_ = nullptr;

TEST_F(DemuxerTest, DescribesAnMp4Clip) {
    // Opening logs from within the constructor, so the capture must be there before the demuxer.
    test::LogCapture capture;
    lav::Demuxer demuxer(mp4Path().c_str(), false);
    const Value &d = demuxer.get_description();
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_VideoWidth)->toInteger(), 320);
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_VideoHeight)->toInteger(), 240);
    EXPECT_EQ(timeOf(d, kQJInputStreamDescriptionKey_VideoFrameDuration), Time(1, 25));
    // 50 frames of 1/25 s each.
    EXPECT_EQ(timeOf(d, kQJInputStreamDescriptionKey_TotalDuration), Time(2, 1));
    EXPECT_EQ(timeOf(d, kQJInputStreamDescriptionKey_VideoFirstPresentationTime), Time(0, 1));
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_VideoCodecFourCC)->toInteger(), 0x6d703476); // 'mp4v'
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_VideoCodecShortNameString)->toString(), "mpeg4");
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_ContainerFormatString)->toString(), "QuickTime / MOV");
    EXPECT_TRUE(d.find(kQJInputStreamDescriptionKey_SupportsSeeking)->toBool());
    struct stat info {};
    // The expected size comes from the file system, since it depends on how the clip was encoded.
    stat(mp4Path().c_str(), &info);
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_ContainerTotalNumberOfBytes)->toInteger(), info.st_size);
    const Value *ratio = d.find(kQJInputStreamDescriptionKey_VideoSampleAspectRatio);
    ASSERT_TRUE(ratio);
    EXPECT_EQ(ratio->find(kZUVImageBufferPixelAspectRatioHorizontalSpacingKey)->toInteger(), 1);
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_NumberOfAudioStreams)->toInteger(), 1);
    EXPECT_EQ((*d.find(kQJInputStreamDescriptionKey_CodecsOfAudioStreams)->array())[0].toString(), "aac");
    ZUVAudioStreamDescription audio{};
    ASSERT_TRUE(zuv::media::audioStreamDescriptionFromValue(
        (*d.find(kQJInputStreamDescriptionKey_PreferredAudioStreamFormatDescriptions)->array())[0], audio));
    // The value for planar 32-bit float in the table of the sample format test below, the layout
    // that the AAC decoder delivers.
    EXPECT_EQ(audio.formatFlags, 0x29u);
    EXPECT_EQ(audio.sampleRate, 48000.0);
    EXPECT_EQ(demuxer.video_time_range().duration, Time(2, 1));
    // The key must be missing altogether, not present with an empty value.
    EXPECT_EQ(d.find(kQJInputStreamDescriptionKey_PreferredOutputPixelFormat), nullptr);
    EXPECT_TRUE(capture.contains("Opened URL '" + mp4Path() + "'.", 0));
    EXPECT_TRUE(capture.contains("Audio codec @ stream 1: 'aac'.", 0));
    // Counting audio streams starts at 0, while the result is the index in the container, where
    // the video stream takes 0. Asking for audio stream 1 is therefore already out of range.
    EXPECT_EQ(demuxer.get_stream_idx_for_nth_audio_stream(0), 1);
    EXPECT_THROW(demuxer.get_stream_idx_for_nth_audio_stream(1), std::invalid_argument);
    EXPECT_TRUE(
        capture.contains("Audio stream index out-of-bounds: 1. Only 1 audio streams are available.", 2));
    EXPECT_THROW(demuxer.get_stream(7), std::invalid_argument);
}

// An elementary stream reports no duration of its own: the demuxer scans it.
TEST_F(DemuxerTest, StreamWithoutDurationIsScanned) {
    test::LogCapture capture;
    // The scan runs inside the constructor, so its messages can be checked as soon as that
    // returns.
    lav::Demuxer scanned(elementaryPath().c_str(), false);
    EXPECT_TRUE(capture.contains("will try to seek for calculation of duration.", 0));
    EXPECT_TRUE(
        capture.contains("Seeking through file for duration in order to retrieve accurate duration.", 0));
    // From the first time stamp to the end of the last frame.
    EXPECT_NEAR(timeOf(scanned.get_description(), kQJInputStreamDescriptionKey_TotalDuration).seconds(), 2.0,
                0.041);
    // The scan leaves the file at its start.
    scanned.prepare_reading(0);
    scanned.start();
    // Had the scan left the file at its end, a flush command would arrive here instead of video.
    // The limit of 0.04 s is the length of one frame.
    Packet first = next(scanned, 0);
    EXPECT_EQ(first.type(), kMediaTypeVideo);
    EXPECT_LE(first.pts().seconds(), 0.04);
}

TEST_F(DemuxerTest, TwoVideoStreamsDescribeTheOneLibavPicks) {
    test::LogCapture capture;
    lav::Demuxer demuxer(twoVideoPath().c_str(), false);
    // The message is built from the index that the demuxer reports, so the test holds whichever of
    // the two streams libav prefers. Ignoring a stream is a warning, not an error.
    EXPECT_TRUE(capture.contains("More than one video stream (2) were found, using only stream with index '" +
                                     std::to_string(demuxer.best_video_stream_index()) +
                                     "'. Other streams are ignored.",
                                 1));
    EXPECT_EQ(
        demuxer.get_description().find(kQJInputStreamDescriptionKey_VideoCodecShortNameString)->toString(),
        "mpeg2video");
    EXPECT_EQ(demuxer.get_description().find(kQJInputStreamDescriptionKey_ContainerFormatString)->toString(),
              "MPEG-TS (MPEG-2 Transport Stream)");
}

TEST_F(DemuxerTest, ClipWithoutAudioAndFilesThatCannotBeOpened) {
    test::LogCapture capture;
    lav::Demuxer silent(silentPath().c_str(), false);
    EXPECT_TRUE(capture.contains("No audio streams were found, audio is disabled.", 0));
    EXPECT_EQ(silent.get_description().find(kQJInputStreamDescriptionKey_NumberOfAudioStreams)->toInteger(),
              0);
    // The list of codecs is present but empty, so users of the description can go through it
    // without a special case for silent clips.
    EXPECT_EQ(silent.get_description().find(kQJInputStreamDescriptionKey_CodecsOfAudioStreams)->size(), 0u);
    try {
        lav::Demuxer audioOnly(audioOnlyPath().c_str(), false);
        // Reached only if the constructor did not throw.
        ADD_FAILURE();
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Could not find best video stream.");
    }
    // A file that can't be opened is a runtime error, whereas a null path counts as a wrong
    // argument.
    EXPECT_THROW(lav::Demuxer(folder_->file("missing.mp4").c_str(), false), std::runtime_error);
    EXPECT_THROW(lav::Demuxer(nullptr, false), std::invalid_argument);
}

TEST(AudioFormatDescription, FromSampleFormats) {
    // The stream is put together by hand, so each sample format can be tried without a clip that
    // uses it.
    AVFormatContext *context = avformat_alloc_context();
    AVStream *stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->sample_rate = 48000;
    av_channel_layout_default(&stream->codecpar->ch_layout, 2);
    // Planar formats add 0x20 to the flags of their interleaved counterparts, such as 0x0C and
    // 0x2C for 16-bit integers. They also count the bytes of a single channel: interleaved 16-bit
    // stereo takes 2 * 16 / 8 = 4 bytes per frame, the planar form 2.
    const struct {
        AVSampleFormat format;
        uint32_t flags, bytesPerFrame, bits;
    } table[] = {{AV_SAMPLE_FMT_FLTP, 0x29, 4, 32}, {AV_SAMPLE_FMT_S16, 0x0C, 4, 16},
                 {AV_SAMPLE_FMT_S32, 0x0C, 8, 32},  {AV_SAMPLE_FMT_FLT, 0x09, 8, 32},
                 {AV_SAMPLE_FMT_S16P, 0x2C, 2, 16}, {AV_SAMPLE_FMT_S32P, 0x2C, 4, 32}};
    for (auto &row : table) {
        stream->codecpar->format = row.format;
        ZUVFormatDescriptionRef format = lav::Demuxer::create_audio_format_description_from_stream(stream);
        const ZUVAudioStreamDescription *d = ZUVAudioFormatDescriptionGetStreamBasicDescription(format);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->formatID, ZUVAudioFormat_LinearPCM);
        EXPECT_EQ(d->formatFlags, row.flags) << row.format;
        EXPECT_EQ(d->bytesPerFrame, row.bytesPerFrame) << row.format;
        // A linear PCM packet holds one frame, so both sizes are the same.
        EXPECT_EQ(d->bytesPerPacket, row.bytesPerFrame);
        EXPECT_EQ(d->bitsPerChannel, row.bits);
        EXPECT_EQ(d->channelsPerFrame, 2u);
        EXPECT_EQ(d->framesPerPacket, 1u);
        // The description belongs to the caller, and d points into it, so the release comes after
        // the last check.
        ZUVFormatDescriptionRelease(format);
    }
    test::LogCapture capture;
    // Double and unsigned 8-bit samples have no mapping and must throw instead of yielding a wrong
    // description.
    stream->codecpar->format = AV_SAMPLE_FMT_DBL;
    EXPECT_THROW(lav::Demuxer::create_audio_format_description_from_stream(stream), std::invalid_argument);
    EXPECT_TRUE(capture.contains("Can't map sample format of double to CoreAudio.", 2));
    stream->codecpar->format = AV_SAMPLE_FMT_U8;
    EXPECT_THROW(lav::Demuxer::create_audio_format_description_from_stream(stream), std::invalid_argument);
    // Frees the stream along with the context.
    avformat_free_context(context);
}

TEST_F(DemuxerTest, SeeksQueuedBeforeTheThreadRunsCollapseIntoOne) {
    test::LogCapture capture;
    auto demuxer = std::make_shared<lav::Demuxer>(mp4Path().c_str(), false);
    demuxer->prepare_reading(0);
    demuxer->prepare_reading(1);
    // A stream can be registered only once.
    EXPECT_THROW(demuxer->prepare_reading(0), std::logic_error);
    // The first time is where reading resumes, the second the target that readers are told. Both
    // seeks are queued before the thread exists, so it finds them together and must act on the
    // later one alone.
    demuxer->seek(Time(1, 2), Time(1, 2));
    demuxer->seek(Time(1, 1), Time(26, 25));
    demuxer->start();
    // Readers can't be added once the thread has been started.
    EXPECT_THROW(demuxer->prepare_reading(1), std::logic_error);
    EXPECT_TRUE(capture.contains("Requested reading prep in invalid state.", 2));
    // Each reader gets a single seek command with the later target, followed at once by media of
    // its own kind. A second command would show up in place of the media packet.
    for (uint32_t stream : {0u, 1u}) {
        Packet first = next(*demuxer, stream);
        EXPECT_EQ(first.type(), kMediaTypeSeekCommand);
        EXPECT_EQ(first.seek_time, Time(26, 25));
        EXPECT_EQ(next(*demuxer, stream).type(), stream == 0 ? kMediaTypeVideo : kMediaTypeAudio);
    }
    auto seeks = capture.matching("Will try to (pre)seek to ");
    ASSERT_EQ(seeks.size(), 1u);
    // In units of 1/12800 s the resume time of 1 s is 12800. The target of 26/25 s would be 13312,
    // so the file is positioned by the resume time and the target only goes to the readers.
    EXPECT_EQ(seeks[0].message, "Will try to (pre)seek to 12800 (tb=1/12800).");
    EXPECT_TRUE(capture.contains("Notifying all readers of demuxer with seek command, time=[26/25", 0));
}

TEST_F(DemuxerTest, EndOfFileSendsOneFlushPerReaderAndASeekRestarts) {
    auto demuxer = std::make_shared<lav::Demuxer>(silentPath().c_str(), false);
    demuxer->prepare_reading(0);
    demuxer->start();
    int videoPackets = 0;
    for (;;) {
        Packet packet = next(*demuxer, 0);
        // The flush command ends the loop. Everything before it has to be video, as no seek was
        // requested.
        if (packet.type() == kMediaTypeFlushEofCommand) break;
        ASSERT_EQ(packet.type(), kMediaTypeVideo);
        EXPECT_TRUE(packet.is_valid());
        ++videoPackets;
    }
    EXPECT_EQ(videoPackets, 10);
    // The thread changes its state on its own after sending the flush, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return demuxer->state() == lav::Demuxer::kAtEnd; }));
    Packet none;
    // At the end nothing more is produced, so an empty queue shows that the flush was sent just
    // once.
    EXPECT_FALSE(demuxer->read_packet_from_stream(0, false, none));
    // The thread outlives the end of the file and waits for a seek, which readers see as a command
    // ahead of the new packets.
    demuxer->seek(Time(0, 1), Time(0, 1));
    EXPECT_EQ(next(*demuxer, 0).type(), kMediaTypeSeekCommand);
    EXPECT_EQ(next(*demuxer, 0).type(), kMediaTypeVideo);
    demuxer->request_user_stop();
    // The thread may have stopped already by the second request; either way it is refused.
    test::LogCapture capture;
    // The capture begins after the first request, so a matching record must come from this one.
    demuxer->request_user_stop();
    EXPECT_TRUE(capture.contains("Demuxer was already requested to stop, ignoring second attempt.", 2) ||
                capture.contains("Demuxer has already stopped, won't stop again.", 1));
}

TEST_F(DemuxerTest, SeventhPendingSeekIsRefused) {
    lav::Demuxer demuxer(mp4Path().c_str(), false);
    test::LogCapture capture;
    // The thread was never started, so nothing takes seeks out of the queue and six fill it.
    for (int i = 0; i < 6; ++i)
        demuxer.seek(Time(i, 25), Time(i, 25));
    try {
        demuxer.seek(Time(1, 1), Time(1, 1));
        ADD_FAILURE();
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Seek FIFO is full.");
    }
    EXPECT_TRUE(capture.contains("Seek fifo overload.", 2));
    // The queue is still full, yet the error is the one for a bad argument: times are checked
    // before space.
    EXPECT_THROW(demuxer.seek(Time(0, 0), Time(1, 1)), std::invalid_argument);
}

TEST_F(DemuxerTest, AConsumerThatKeepsEveryPacketBlocksTheThreadUntilCancel) {
    test::LogCapture capture;
    auto demuxer = std::make_shared<lav::Demuxer>(mp4Path().c_str(), false);
    // At 25 frames per second, 4/25 s of video is four packets, and so is the number of places for
    // this stream.
    demuxer->set_demuxed_video_buffer_duration(Time(4, 25)); // N = 4
    demuxer->prepare_reading(0);
    demuxer->start();
    std::vector<Packet> kept(4);
    // Read directly instead of through next, so no credit goes back and all four places stay in
    // use.
    for (auto &packet : kept)
        ASSERT_TRUE(demuxer->read_packet_from_stream(0, true, packet));
    Packet fifth;
    // The thread can't deliver a fifth packet without a credit. The read must not wait here, or it
    // would block for good.
    EXPECT_FALSE(demuxer->read_packet_from_stream(0, false, fifth));
    // Canceling wakes the thread from its wait for a credit; it leaves through the exception and
    // ends as stopped.
    demuxer->cancel_all_reading();
    EXPECT_TRUE(waitUntil([&] { return demuxer->state() == lav::Demuxer::kStopped; }));
    EXPECT_TRUE(capture.contains(
        "Exception during demuxer thread: 'WaitingCircularFifo was canceled.', canceling downstream.", 2));
    // A canceled queue throws even for a read that does not wait, so a reader can tell it from one
    // that is merely empty.
    EXPECT_THROW(demuxer->read_packet_from_stream(0, false, fifth), zuv::frame_bender::CanceledFifoError);
    // The buffer length can no longer be changed at this point.
    EXPECT_THROW(demuxer->set_demuxed_video_buffer_duration(Time(1, 1)), std::runtime_error);
}

TEST_F(DemuxerTest, DestroyingARunningDemuxerStopsItsThread) {
    // Rounds with an even number destroy the demuxer right after the start, the others after one
    // packet, so the thread is caught at different stages of its work, possibly while waiting for
    // credits. Nothing requests a stop or cancels reading first: the destructor alone has to end
    // the thread.
    for (int round = 0; round < 20; ++round) {
        auto demuxer = std::make_shared<lav::Demuxer>(mp4Path().c_str(), false);
        demuxer->prepare_reading(0);
        demuxer->prepare_reading(1);
        demuxer->start();
        if (round % 2) next(*demuxer, 0);
        demuxer.reset();
    }
}

} // namespace
