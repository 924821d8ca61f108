// The reading side end to end, through the exported functions only.
#include "beam/tests/BeamTestSupport.h"
#include "beam/testsupport/ClipMaker.h"
#include "beam/QJInputStream.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <sched.h>
#include <thread>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

using zuv::Value;
using zuv::beam::test::LogCapture;

namespace {

// Generates real clips and reads them back through the exported C calls, checking result codes,
// presentation times and log records together. The fixture makes the shared clips once for the
// suite; a test then opens a stream, prepares it, and copies or seeks, and TearDown destroys what
// is left in stream_. The results seen here are 0 for success, 1 for a failure reported in the
// log, 2 for a bad argument, 9 before preparing, 10 at the end of the file and 11 after a
// cancellation. LogCapture has to exist before the call whose records a test looks for. The last
// two tests need no stream: one exercises the log listeners, the other loads the library and looks
// up its symbols.
ZUVMediaTime seconds(int64_t value, int32_t timescale = 1) {
    return ZUVMediaTimeMake(value, timescale);
}

// A value handle released with the holder.
struct ValueHolder {
    // One holder stands for one release. Pass ref on rather than copying the holder, because a
    // copy would carry the same handle and release it a second time.
    explicit ValueHolder(Value value) : ref(zuv::createValueRef(std::move(value))) {}
    ~ValueHolder() { ZUVValueRelease(ref); }
    ZUVValueRef ref;
};

// The sample width follows from the kind: 32 bits for float, 16 for integer. The description is
// wrapped as a Value so that it can be an entry of the audio format dictionary given to prepare.
Value pcm_format(uint32_t channels, bool isFloat, bool nonInterleaved) {
    return zuv::media::audioStreamDescriptionToValue(
        zuv::beam::test::pcm_description(channels, isFloat ? 32 : 16, isFloat, nonInterleaved));
}

class InputStreamTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder comes first because the path helpers below dereference folder_.
        folder_ = new zuv::test::TempFolder;
        zuv::beam::test::ClipSpec ts; // MPEG-TS, two audio streams, 11 s
        ts.width = 160;
        ts.height = 120;
        // 275 pictures at 25 per second make the 11 s, so the seeks to 10 s still land inside the
        // clip.
        ts.frames = 275;
        ts.videoCodec = "mpeg2video";
        ts.audioCodec = "mp2";
        ts.audioStreams = 2;
        ASSERT_TRUE(zuv::beam::test::makeClip(tsPath(), ts));
        zuv::beam::test::ClipSpec silent; // MP4 without audio, 2 s
        silent.audioStreams = 0;
        ASSERT_TRUE(zuv::beam::test::makeClip(silentPath(), silent));
        zuv::beam::test::ClipSpec audioOnly;
        audioOnly.videoStreams = 0;
        ASSERT_TRUE(zuv::beam::test::makeClip(audioOnlyPath(), audioOnly));
        // The spec of the silent MP4 again, so this clip has no audio either. The named pipe test
        // sends its bytes.
        ASSERT_TRUE(zuv::beam::test::makeClip(aviPath(), silent));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string tsPath() { return folder_->file("two-audio.ts"); }
    static std::string silentPath() { return folder_->file("silent.mp4"); }
    static std::string audioOnlyPath() { return folder_->file("audio-only.mp4"); }
    static std::string aviPath() { return folder_->file("clip.avi"); }

    void TearDown() override {
        // stream_ is null when a test opened nothing or has already destroyed its stream, and then
        // there is nothing to do.
        if (stream_) QJInputStreamDestroy(stream_);
    }

    // ASSERT_EQ needs a function returning void and leaves only this helper: after a failed open
    // the test body still goes on.
    void open(const std::string &path) { ASSERT_EQ(QJInputStreamCreate(path.c_str(), &stream_, nullptr), 0); }

    QJResult prepare(ZUVMediaTime start, ZUVValueRef audioFormats = nullptr) {
        // A start of kZUVMediaTimeInvalid reads from the beginning of the clip, and null
        // audioFormats asks for no audio.
        return prepare_stream(stream_, start, audioFormats);
    }
    // Prepares for 160x120 '2vuy' pictures at 25 frames per second.
    static QJResult prepare_stream(QJInputStreamRef stream, ZUVMediaTime start, ZUVValueRef audioFormats = nullptr) {
        ZUVFormatDescriptionRef format = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_2vuy, 160, 120, nullptr, &format), 0);
        const QJResult result =
            QJInputStreamPrepareToRead(stream, start, seconds(1, 25), format, audioFormats, nullptr);
        // The description is released whether or not the prepare succeeded, so callers have only
        // the result to deal with.
        ZUVFormatDescriptionRelease(format);
        return result;
    }

    // Copies one picture; answers its presentation time (invalid when none came).
    std::pair<QJResult, ZUVMediaTime> copy_video() { return copy_from(stream_); }
    // Static and given its stream, so that worker threads with streams of their own can use it as
    // well as the fixture.
    static std::pair<QJResult, ZUVMediaTime> copy_from(QJInputStreamRef stream) {
        ZUVSampleBufferRef buffer = nullptr;
        const QJResult result = QJInputStreamCopyNextVideoBuffer(stream, &buffer);
        // The time is read before the release below, after which the buffer must not be touched.
        ZUVMediaTime pts = buffer ? ZUVSampleBufferGetPresentationTimeStamp(buffer) : kZUVMediaTimeInvalid;
        if (buffer) {
            EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(ZUVSampleBufferGetImageBuffer(buffer)),
                      ZUVPixelFormat_2vuy);
            ZUVSampleBufferRelease(buffer);
        }
        return {result, pts};
    }

    // Shared by the tests of the suite: made before the first, deleted after the last.
    static zuv::test::TempFolder *folder_;
    QJInputStreamRef stream_ = nullptr;
};
zuv::test::TempFolder *InputStreamTest::folder_ = nullptr;

TEST_F(InputStreamTest, AFileWithoutVideoCannotBeOpened) {
    LogCapture log;
    // A recognisable pointer that is never dereferenced. Had the failing create stored anything,
    // even nullptr, the comparison below would show it.
    auto *sentinel = reinterpret_cast<QJInputStreamRef>(uintptr_t(0x1234));
    QJInputStreamRef stream = sentinel;
    EXPECT_EQ(QJInputStreamCreate(audioOnlyPath().c_str(), &stream, nullptr), 1);
    EXPECT_EQ(stream, sentinel);
    EXPECT_TRUE(
        log.contains("Creating a new QJInputStream failed with an exception: 'Could not find best video "
                     "stream.'.",
                     2));
    // The silent clip can be opened, so the missing output pointer is the cause here. It answers
    // 1, where a null argument to the calls tested below answers 2.
    EXPECT_EQ(QJInputStreamCreate(silentPath().c_str(), nullptr, nullptr), 1);
    EXPECT_TRUE(log.contains("'Pointer to stream output variable is nullptr.'", 2));
}

TEST_F(InputStreamTest, DescribesTheClipAndIsReadyOnlyAfterPreparing) {
    open(silentPath());
    ZUVValueRef first = nullptr, second = nullptr;
    ASSERT_EQ(QJInputStreamGetDescriptionDictionary(stream_, &first), 0);
    ASSERT_EQ(QJInputStreamGetDescriptionDictionary(stream_, &second), 0);
    // Both calls hand out the same handle, and the test releases neither.
    EXPECT_EQ(first, second);
    const Value *description = zuv::valueOf(first);
    ASSERT_NE(description, nullptr);
    const Value *pixelFormat = description->find(kQJInputStreamDescriptionKey_PreferredOutputPixelFormat);
    ASSERT_NE(pixelFormat, nullptr);
    EXPECT_EQ(uint32_t(pixelFormat->toInteger()), ZUVPixelFormat_2vuy);
    EXPECT_EQ(description->find(kQJInputStreamDescriptionKey_NumberOfAudioStreams)->toInteger(), 0);

    // Starts as true, so that the false expected below proves the call wrote it.
    bool ready = true;
    EXPECT_EQ(QJInputStreamIsReadyToRead(stream_, &ready), 0);
    EXPECT_FALSE(ready);
    EXPECT_EQ(QJInputStreamIsReadyToRead(stream_, nullptr), 2);
    EXPECT_EQ(QJInputStreamIsReadyToRead(nullptr, &ready), 2);
    EXPECT_EQ(copy_video().first, 9);
    EXPECT_EQ(QJInputStreamSeekToTime(stream_, seconds(1), nullptr), 9);
    ZUVSampleBufferRef none = nullptr;
    // The stream is still unprepared, yet the answer is 2 and not 9: the argument check comes
    // before the state check.
    EXPECT_EQ(QJInputStreamCopyNextVideoBuffer(stream_, nullptr), 2);
    EXPECT_EQ(QJInputStreamCopyNextVideoBuffer(nullptr, &none), 2);

    ASSERT_EQ(prepare(kZUVMediaTimeInvalid), 0);
    EXPECT_EQ(QJInputStreamIsReadyToRead(stream_, &ready), 0);
    EXPECT_TRUE(ready);
    LogCapture log;
    EXPECT_EQ(prepare(kZUVMediaTimeInvalid), 1) << "a stream is prepared once";
    EXPECT_TRUE(log.contains("QJInputStreamPrepareToRead failed with an exception: 'Can't set demuxed buffer "
                             "duration in demuxer.'.",
                             2));
    // The first picture is still the one at 0, so the refused prepare neither replaced the reader
    // nor used up pictures.
    auto [result, pts] = copy_video();
    EXPECT_EQ(result, 0) << "the first reader stays usable";
    EXPECT_EQ(ZUVMediaTimeCompare(pts, seconds(0)), 0);
}

TEST_F(InputStreamTest, TheEndOfTheFileLatchesUntilASeek) {
    open(silentPath());
    ASSERT_EQ(prepare(kZUVMediaTimeInvalid), 0);
    // 2 s at 25 pictures per second are 50 pictures, the last at 49/25 = 1.96 s. The copy after
    // them is the first to meet the end.
    for (int frame = 0; frame < 50; ++frame) {
        auto [result, pts] = copy_video();
        ASSERT_EQ(result, 0) << frame;
        EXPECT_EQ(ZUVMediaTimeCompare(pts, seconds(frame, 25)), 0) << frame;
    }
    LogCapture log;
    EXPECT_EQ(copy_video().first, 10);
    // The library's threads may log meanwhile; the copy itself logs one record.
    std::ostringstream thisThread;
    // The thread id is printed as a pointer to match the text form kept in record.thread.
    thisThread << reinterpret_cast<const void *>(pthread_self());
    std::vector<zuv::beam::test::CapturedRecord> records;
    for (auto &record : log.records())
        if (record.thread == thisThread.str()) records.push_back(record);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Have reached EOF in input stream.");
    EXPECT_EQ(records[0].severity, 0);

    // The second copy past the end also answers 10, but by another path: the first logs a plain
    // record of severity 0, this one an exception of severity 2.
    EXPECT_EQ(copy_video().first, 10);
    EXPECT_TRUE(
        log.contains("QJInputStreamCopyNextVideoBuffer failed with an exception: 'Can't copy next video "
                     "frame, reached EOF, seek to get new frames.'.",
                     2));
    // A successful seek clears the end state, and copying resumes at the target.
    EXPECT_EQ(QJInputStreamSeekToTime(stream_, seconds(1), nullptr), 0);
    auto [result, pts] = copy_video();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ZUVMediaTimeCompare(pts, seconds(1)), 0);

    ZUVMediaTime achieved = kZUVMediaTimeInvalid;
    // 10 s lies beyond the 2 s clip, so the seek itself reports the end.
    EXPECT_EQ(QJInputStreamSeekToTime(stream_, seconds(10), &achieved), 10);
    EXPECT_TRUE(
        log.contains("QJInputStreamSeekToTime failed with Beam error: 'Reached EOF during seek.'.", 2));
    // Prepare accepts an invalid time as no start time, but a seek needs a target and treats it as
    // a bad argument.
    EXPECT_EQ(QJInputStreamSeekToTime(stream_, kZUVMediaTimeInvalid, &achieved), 2);
}

TEST_F(InputStreamTest, SeeksFrameExactlyAndResynchronisesEveryAudioStream) {
    open(tsPath());
    Value::Dictionary formats;
    // The keys are audio stream indices written as text. The two layouts differ on purpose: stream
    // 0 takes one interleaved buffer, stream 1 one buffer for each channel.
    formats["0"] = pcm_format(2, false, false);
    formats["1"] = pcm_format(2, true, true);
    ValueHolder audioFormats{Value(std::move(formats))};
    ASSERT_EQ(prepare(seconds(5), audioFormats.ref), 0);
    {
        auto [result, pts] = copy_video();
        ASSERT_EQ(result, 0);
        EXPECT_EQ(ZUVMediaTimeCompare(pts, seconds(5)), 0) << "the initial seek is frame-exact";
    }

    LogCapture log;
    ZUVMediaTime achieved = kZUVMediaTimeInvalid;
    ASSERT_EQ(QJInputStreamSeekToTime(stream_, seconds(10), &achieved), 0);
    EXPECT_EQ(ZUVMediaTimeCompare(achieved, seconds(10)), 0);
    EXPECT_TRUE(log.matching("Re-syncing audio #").empty()) << "no audio moves for an exact seek";
    EXPECT_EQ(ZUVMediaTimeCompare(copy_video().second, seconds(10)), 0);

    // 10.03 s falls between the pictures at 10.00 and 10.04, and the seek settles on the later
    // one. The audio must then move by the same 0.01 s, which is 480 samples at 48 kHz.
    ASSERT_EQ(QJInputStreamSeekToTime(stream_, seconds(1003, 100), &achieved), 0);
    EXPECT_EQ(ZUVMediaTimeCompare(achieved, seconds(1004, 100)), 0);
    EXPECT_TRUE(log.contains("Re-syncing audio #0 by 480 after seek.", 0));
    EXPECT_TRUE(log.contains("Re-syncing audio #1 by 480 after seek.", 0));
    // Steps of 4/100 s are one picture at 25 per second, so the run goes from 10.04 to 10.40 s
    // without a gap or a repeat.
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(ZUVMediaTimeCompare(copy_video().second, seconds(1004 + 4 * frame, 100)), 0) << frame;

    // Interleaved 16-bit audio of the first stream: the tone, not silence.
    std::vector<int16_t> samples(1920 * 2, 0);
    auto interleaved = zuv::media::makeAudioBufferList(1);
    interleaved->buffers[0] = {2, uint32_t(samples.size() * 2), samples.data()};
    EXPECT_EQ(QJInputStreamCopyNextAudioBuffer(stream_, 0, interleaved.get(), 1920), 0);
    int peak = 0;
    for (int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    // The buffer was filled with zeros, so a high peak shows that decoded sound was written into
    // it.
    EXPECT_GT(peak, 4000);

    // Two buffers for the non-interleaved float stream.
    std::vector<float> left(1920), right(1920);
    auto planarList = zuv::media::makeAudioBufferList(2);
    auto *planar = planarList.get();
    // Each buffer holds a single channel: 1920 floats of 4 bytes, again 7680 bytes.
    planar->buffers[0] = {1, uint32_t(left.size() * 4), left.data()};
    planar->buffers[1] = {1, uint32_t(right.size() * 4), right.data()};
    EXPECT_EQ(QJInputStreamCopyNextAudioBuffer(stream_, 1, planar, 1920), 0);
    EXPECT_EQ(QJInputStreamCopyNextAudioBuffer(stream_, 0, planar, 1920), 1) << "the wrong shape for stream 0";
    EXPECT_TRUE(log.contains("QJInputStreamCopyNextAudioBuffer failed with an exception: 'Buffer list contained "
                             "more buffers than necessary.'.",
                             2));
    // A count of zero and a null list are bad arguments and answer 2. An index with no stream
    // behind it is found only later, and answers 1 with a log record.
    EXPECT_EQ(QJInputStreamCopyNextAudioBuffer(stream_, 0, interleaved.get(), 0), 2);
    EXPECT_EQ(QJInputStreamCopyNextAudioBuffer(stream_, 5, interleaved.get(), 1920), 1);
    EXPECT_TRUE(log.contains("User-index for audio stream ('5') is invalid.", 2));
    EXPECT_EQ(QJInputStreamCopyNextAudioBuffer(stream_, 0, nullptr, 1920), 2);
}

TEST_F(InputStreamTest, SeeksFromFurtherBackUntilTheTargetFrameComesOut) {
    // MPEG-TS has no index and a key frame every 3 s here: a pre-roll of 20
    // frames often lands where the decoder has nothing to show before the target.
    zuv::beam::test::ClipSpec ts;
    ts.width = 160;
    ts.height = 120;
    ts.frames = 275;
    ts.videoCodec = "mpeg2video";
    ts.gopSize = 75;
    ts.audioStreams = 0;
    ts.container = "mpegts";
    const std::string path = folder_->file("long-gop.ts");
    ASSERT_TRUE(zuv::beam::test::makeClip(path, ts));
    open(path);
    ASSERT_EQ(prepare(kZUVMediaTimeInvalid), 0);
    LogCapture log;
    // With key frames at pictures 0, 75, 150 and 225, the target 5 s is picture 125 and its
    // pre-roll starts at 105. No key frame lies between the two, so decoding has to start further
    // back, at 75. The target 9 s is picture 225, itself a key frame; 10 s is picture 250, with a
    // pre-roll from 230 that just misses 225.
    for (int64_t target : {500, 900, 1000}) {
        ZUVMediaTime achieved = kZUVMediaTimeInvalid;
        ASSERT_EQ(QJInputStreamSeekToTime(stream_, seconds(target, 100), &achieved), 0) << target;
        EXPECT_EQ(ZUVMediaTimeCompare(achieved, seconds(target, 100)), 0) << target;
        EXPECT_EQ(ZUVMediaTimeCompare(copy_video().second, seconds(target, 100)), 0) << target;
    }
    // At least one seek had to retry, and none needed ten attempts. The full stop in the pattern
    // keeps #1 from matching #10.
    EXPECT_FALSE(log.matching("This is retry #1.").empty());
    EXPECT_TRUE(log.matching("This is retry #10.").empty());
    EXPECT_TRUE(log.contains("reached EOF before any frame, seeking again from further back.", 1));
    EXPECT_EQ(QJInputStreamSeekToTime(stream_, seconds(12), nullptr), 10) << "beyond the end";
}

namespace {

// Runs the work on the calling thread pinned to one processor: the library's
// threads, made by this one, inherit the pin.
void on_one_core(const std::function<void()> &work) {
    // Process id 0 means the calling thread. The first processor of its allowed set is used,
    // because processor 0 may be outside that set.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // The pin is not undone, so call this on a thread that ends soon afterwards, as the workers
    // below do. If an assertion here fails, work never runs, the outcome stays empty and the
    // comparison at the end reports it.
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    work();
}

} // namespace

// The 41st decode error of a stream (the errors of earlier passes count)
// cancels its queues. When that happens during a seek after a pass that
// reached the end, the seek succeeds or fails (1) as the race between the seek
// token and the cancellation goes, and every copy after it answers 11.
TEST_F(InputStreamTest, ACancelDuringASeekAfterTheEndAnswersCancelledToEveryLaterCopy) {
    // 75 pictures, each a packet of its own; packets 25 to 64 do not decode.
    zuv::beam::test::ClipSpec pictures;
    pictures.width = 160;
    pictures.height = 120;
    pictures.frames = 75;
    // Motion JPEG codes every picture on its own, so a ruined packet costs its own picture and no
    // other.
    pictures.videoCodec = "mjpeg";
    pictures.pixelFormat = "yuvj420p";
    pictures.audioStreams = 0;
    const std::string clean = folder_->file("pictures.avi"), broken = folder_->file("forty-bad.avi");
    ASSERT_TRUE(zuv::beam::test::makeClip(clean, pictures));
    // 40 ruined packets are one short of the 41 errors that cancel. The first pass therefore
    // reaches the end normally, and the next bad packet, met during the seek, is the one that
    // cancels.
    ASSERT_TRUE(zuv::beam::test::writeZeroedVideoPackets(clean, broken, 25, 40));

    // Several streams at once and repeated rounds vary the thread timing on which the race
    // depends.
    constexpr int kStreams = 4, kRounds = 3;
    struct Case {
        const char *what;
        ZUVMediaTime target; // the pre-roll starts 20 frames earlier
        bool oneCore;
    };
    // Target picture 60 has its pre-roll at 40, inside the ruined range 25 to 64, so the first
    // packet read is already the 41st error. Target 24 starts at picture 4 and is the last good
    // picture; packet 25 right behind it brings the error.
    for (const Case &c : {Case{"the error comes before any frame of the seek", seconds(60, 25), false},
                          Case{"the error follows the first frame of the seek", seconds(24, 25), false},
                          Case{"the error follows the first frame of the seek", seconds(24, 25), true}}) {
        for (int round = 0; round < kRounds; ++round) {
            // Sized before the threads start. Each thread writes only its own element and the
            // results are read after the joins, so no lock is needed.
            std::vector<std::string> outcomes(kStreams);
            std::vector<std::thread> threads;
            for (int i = 0; i < kStreams; ++i)
                threads.emplace_back([&, i] {
                    const auto read = [&] {
                        std::ostringstream outcome;
                        QJInputStreamRef stream = nullptr;
                        if (QJInputStreamCreate(broken.c_str(), &stream, nullptr) != 0 ||
                            prepare_stream(stream, kZUVMediaTimeInvalid) != 0) {
                            outcomes[i] = "not prepared";
                            if (stream) QJInputStreamDestroy(stream);
                            return;
                        }
                        QJResult result = 0;
                        // The limit is far above the 75 pictures and only keeps a stream that
                        // never reports its end from looping forever.
                        for (int copies = 0; copies < 500 && result == 0; ++copies) result = copy_from(stream).first;
                        outcome << "end " << result;
                        const QJResult seek = QJInputStreamSeekToTime(stream, c.target, nullptr);
                        // Both results of the race become the same text, so that one expected
                        // string fits; another code would appear as its number.
                        outcome << ", seek " << (seek == 0 || seek == 1 ? "0 or 1" : std::to_string(seek));
                        // Pictures queued before the cancellation may still come out.
                        result = 0;
                        for (int copies = 0; copies < 20 && result == 0; ++copies) result = copy_from(stream).first;
                        // One more copy after the loop shows that the cancelled state stays.
                        outcome << ", copy " << result << ", again " << copy_from(stream).first;
                        QJInputStreamDestroy(stream);
                        outcomes[i] = outcome.str();
                    };
                    if (c.oneCore) on_one_core(read);
                    else read();
                });
            for (std::thread &thread : threads) thread.join();
            for (int i = 0; i < kStreams; ++i)
                EXPECT_EQ(outcomes[i], "end 10, seek 0 or 1, copy 11, again 11")
                    << c.what << (c.oneCore ? " (one core)" : "") << ", round " << round << ", stream " << i;
        }
    }
}

TEST_F(InputStreamTest, AnAudioIndexBeyondTheStreamsFailsThePrepare) {
    open(tsPath());
    Value::Dictionary formats;
    // The clip has audio streams 0 and 1, so 2 is the first index out of bounds.
    formats["2"] = pcm_format(2, false, false);
    ValueHolder audioFormats{Value(std::move(formats))};
    LogCapture log;
    EXPECT_EQ(prepare(kZUVMediaTimeInvalid, audioFormats.ref), 1);
    EXPECT_TRUE(log.contains(
        "Error creating input stream instance: Audio index out-of-bounds.. Canceling demuxer.", 2));
    bool ready = true;
    EXPECT_EQ(QJInputStreamIsReadyToRead(stream_, &ready), 0);
    EXPECT_FALSE(ready);
}

TEST_F(InputStreamTest, ReaderPropertiesMustBeValidDurations) {
    open(silentPath());
    // A duration is expected in dictionary form, so a plain integer has the wrong type.
    ValueHolder properties{Value(
        Value::Dictionary{{kQJInputStreamReaderPropertyKey_DecodedMediaBufferDuration, Value(int32_t(1))}})};
    ZUVFormatDescriptionRef format = nullptr;
    // The format is made here because the prepare helper passes no reader properties.
    ASSERT_EQ(ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_2vuy, 160, 120, nullptr, &format), 0);
    LogCapture log;
    EXPECT_EQ(QJInputStreamPrepareToRead(stream_, kZUVMediaTimeInvalid, seconds(1, 25), format, nullptr,
                                         properties.ref),
              1);
    EXPECT_TRUE(log.contains(
        "Invalid value encountered for kQJInputStreamReaderPropertyKey_DecodedMediaBufferDuration: "
        "value is not of type CFDictionary.",
        2));
    EXPECT_TRUE(log.contains("'Could not parser reader properties dictionary.'", 2));
    EXPECT_EQ(
        QJInputStreamPrepareToRead(stream_, kZUVMediaTimeInvalid, seconds(1, 25), nullptr, nullptr, nullptr),
        1);
    EXPECT_TRUE(log.contains("'Video format argument is nullptr.'", 2));
    ZUVFormatDescriptionRelease(format);
}

TEST_F(InputStreamTest, AnInputThatCannotSeekRefusesAStartTime) {
    // A named pipe: the bytes of an AVI clip (whose header gives the duration)
    // arrive as a stream that cannot seek.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string path = folder_->file("stream");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a named pipe blocks until the other end is opened too, so the writer needs its own
    // thread while this one opens the stream.
    std::thread writer([&] {
        const std::string bytes = zuv::test::readFile(aviPath());
        const int fd = ::open(path.c_str(), O_WRONLY);
        for (size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
            // With SIGPIPE ignored, writing to a pipe without a reader returns -1 instead of
            // ending the process.
            if (written <= 0) break; // the reader has gone
            done += size_t(written);
        }
        if (fd >= 0) ::close(fd);
    });
    open(path);
    ZUVValueRef description = nullptr;
    ASSERT_EQ(QJInputStreamGetDescriptionDictionary(stream_, &description), 0);
    EXPECT_FALSE(zuv::valueOf(description)->find(kQJInputStreamDescriptionKey_SupportsSeeking)->toBool());
    LogCapture log;
    EXPECT_EQ(prepare(seconds(5)), 1);
    EXPECT_TRUE(log.contains("Format does not support seeking, but seek time was specified.", 2));
    EXPECT_TRUE(
        log.contains("Error creating input stream instance: Seek time specified for unseekable format.. "
                     "Canceling demuxer.",
                     2));
    // The stream goes before the join: the writer may be blocked on a full pipe, and only the
    // closing of the reading end lets it finish. The exchange leaves stream_ null, so TearDown
    // does not destroy it again.
    QJInputStreamDestroy(std::exchange(stream_, nullptr));
    writer.join();
}

// Passed as userData, so it must outlive its registration; the test removes both listeners before
// returning.
struct Received {
    std::vector<std::string> messages;
};
void listen(int32_t, const char *, int32_t, const struct tm *, const char *, const char *message,
            uint32_t length, void *userData) {
    // The text is copied by its given length, so nothing here points into the logger's message
    // after the callback.
    static_cast<Received *>(userData)->messages.emplace_back(message, length);
}

TEST_F(InputStreamTest, ListenersAreKeyedByCallbackAndUserData) {
    Received first, second;
    ASSERT_EQ(QJLoggerAddListener(listen, &first), 0);
    ASSERT_EQ(QJLoggerAddListener(listen, &second), 0);
    // The same callback with different user data was accepted above; only a repeat of the whole
    // pair is refused.
    EXPECT_EQ(QJLoggerAddListener(listen, &first), 1);
    EXPECT_EQ(QJLoggerAddListener(nullptr, &first), 2);
    QJLoggerLogMessage(1, "one record");
    EXPECT_EQ(QJLoggerRemoveListener(listen, &first), 0);
    EXPECT_EQ(QJLoggerRemoveListener(listen, &second), 0);
    EXPECT_EQ(QJLoggerRemoveListener(listen, &second), 1);
    EXPECT_EQ(QJLoggerRemoveListener(nullptr, &second), 2);
    auto count = [](const Received &received, const std::string &text) {
        return std::count(received.messages.begin(), received.messages.end(), text);
    };
    // Exactly one copy each: the refused second registration did not make the first listener
    // receive records twice.
    EXPECT_EQ(count(first, "one record"), 1);
    EXPECT_EQ(count(second, "one record"), 1);
    // The refusal is itself logged, and the first listener hears of it because its original
    // registration is still in place.
    EXPECT_EQ(count(first,
                    "Adding a new log listener failed with an exception: Can't add logging client, already "
                    "exists.."),
              1);
    EXPECT_EQ(QJLoggerSetVerbosity(0), 0);
}

TEST(ZUVBeamLibrary, ExportsItsCInterfaceOnly) {
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's names out of the global scope. The lookups below go through the handle.
    void *library = dlopen(ZUVBEAM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name :
         {"QJInputStreamCreate", "QJInputStreamGetDescriptionDictionary", "QJInputStreamPrepareToRead",
          "QJInputStreamIsReadyToRead", "QJInputStreamSeekToTime", "QJInputStreamCopyNextVideoBuffer",
          "QJInputStreamCopyNextAudioBuffer", "QJInputStreamDestroy", "QJLoggerAddListener",
          "QJLoggerRemoveListener", "QJLoggerSetVerbosity", "QJLoggerLogMessage",
          "kQJInputStreamDescriptionKey_VideoWidth", "kZUVBeamVersionMajor", "kZUVBeamGITFullTagName"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN3zuv4beam3lav4Init10initializeEv"), nullptr) << "internal units stay hidden";
    // dlsym gives the address of the exported variable, which is itself a pointer to characters;
    // hence the double pointer and the one dereference below.
    const char *const *width =
        static_cast<const char *const *>(dlsym(library, "kQJInputStreamDescriptionKey_VideoWidth"));
    ASSERT_NE(width, nullptr);
    // The text is checked as well as the symbol, since it does not simply repeat the constant's
    // name. It lives in the library, so it has to be read before dlclose.
    EXPECT_STREQ(*width, "InputStream_Description_Width");
    dlclose(library);
}

} // namespace
