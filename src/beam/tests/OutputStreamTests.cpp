#include "beam/tests/OutputStreamTestSupport.h"
#include "beam/QJOutputStream.h"
#include "platform/media/ZUVCompressionProperties.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "beam/zuv_beam_priv_output_stream.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

using namespace zuv::beam;
using namespace zuv::beam::test;
using zuv::Value;
using zuv::test::waitUntil;

namespace {

const Time kFrame(1, 25);

struct ValueHolder {
    explicit ValueHolder(Value value) : ref(zuv::createValueRef(std::move(value))) {}
    ~ValueHolder() { ZUVValueRelease(ref); }
    ValueHolder(const ValueHolder &) = delete;
    ValueHolder &operator=(const ValueHolder &) = delete;
    ZUVValueRef ref;
};

// Creation's arguments, valid unless a test changes one.
struct CreateArguments {
    const char *url = "rtmp://user:secret@127.0.0.1/live";
    int32_t format = 1;
    ZUVMediaTime frame_duration = kFrame.to_cmtime();
    ZUVVideoDimensions dimensions{320, 180};
    FormatHolder video = video_format(ZUVPixelFormat_2vuy);
    uint32_t video_codec = kQJOutputStreamVideoCodec_H264;
    Value video_properties = Value(Value::Dictionary{});
    bool null_video_properties = false;
    FormatHolder audio = audio_format();
    uint32_t audio_codec = kQJOutputStreamAudioCodec_LavAAC;
    Value audio_properties = Value(Value::Dictionary{{kQJAudioCodecPropertyKey_BitRate, Value(128000)}});
    Value stream_properties = Value(Value::Dictionary{});
    QJOutputStreamInputQueueAlteredCallback callback = nullptr;
    void *user_data = nullptr;
    bool null_out = false;
};

// Records what creation built through it.
struct TestBuilder {
    std::weak_ptr<RecordingEncoder> video, audio;
    VideoEncoderSettings video_settings;
    Value video_properties;
    AudioEncoderSettings audio_settings;
    int64_t filter_latency = 0;

    OutputStreamBuilder builder() {
        OutputStreamBuilder b;
        b.video_encoder = [this](const VideoEncoderSettings &settings) {
            video_settings = settings;
            video_properties = *settings.codec_properties;
            auto encoder = std::make_shared<RecordingEncoder>("video", settings.packet_queue_size);
            video = encoder;
            return encoder;
        };
        b.filters = [this](ZUVFormatDescriptionRef, ZUVFormatDescriptionRef encoderFormat, const Time &) {
            EXPECT_EQ(ZUVFormatDescriptionGetMediaSubType(encoderFormat), ZUVPixelFormat_420v);
            std::vector<std::unique_ptr<SampleFilter>> filters;
            filters.push_back(std::make_unique<PassThroughFilter>(filter_latency));
            return filters;
        };
        b.audio_encoder = [this](const AudioEncoderSettings &settings) {
            audio_settings = settings;
            auto encoder = std::make_shared<RecordingEncoder>("audio", settings.packet_queue_size);
            audio = encoder;
            return encoder;
        };
        return b;
    }
};

int32_t create(CreateArguments &a, TestBuilder &built, QJOutputStreamRef *stream) {
    ValueHolder video(a.video_properties), audio(a.audio_properties), streamProperties(a.stream_properties);
    return priv_create_output_stream(a.url, a.format, a.frame_duration, a.dimensions, a.video.get(), a.video_codec,
                                     a.null_video_properties ? nullptr : video.ref, a.audio.get(), a.audio_codec,
                                     audio.ref, streamProperties.ref, a.callback, a.user_data,
                                     a.null_out ? nullptr : stream, built.builder());
}

TEST(OutputStream, CreationChecksArgumentsInOrder) {
    struct Case {
        std::function<void(CreateArguments &)> change;
        int32_t code;
        const char *message;
    } cases[] = {
        {[](CreateArguments &a) { a.url = nullptr; }, 2, "URL parameter is nullptr."},
        {[](CreateArguments &a) {
             a.frame_duration.flags = 0;
             a.dimensions = {0, 0};
         },
         2, "Output video frame duration is not valid."},
        {[](CreateArguments &a) { a.frame_duration = ZUVMediaTimeMake(0, 25); }, 2,
         "Output video frame duration is not valid."},
        {[](CreateArguments &a) { a.frame_duration = ZUVMediaTimeMake(-1, 25); }, 2,
         "Output video frame duration is not valid."},
        {[](CreateArguments &a) { a.frame_duration = ZUVMediaTimeMake(126, 25); }, 2,
         "Output video frame duration is not valid."},
        {[](CreateArguments &a) { a.dimensions = {1920, 0}; }, 2,
         "Invalid output video dimensions: width = 1920height = 0."},
        {[](CreateArguments &a) { a.video = FormatHolder(); }, 2, "Input video format is null."},
        {[](CreateArguments &a) { a.video = video_format(ZUVPixelFormat_yuvs); }, 3, "Unsupported pixel format: 'yuvs'."},
        {[](CreateArguments &a) { a.video_codec = 0x68766331; }, 2, "Unsupported video codec of type 'hvc1'."},
        {[](CreateArguments &a) { a.null_video_properties = true; }, 2,
         "No video codec properties dictionary is given."},
        {[](CreateArguments &a) { a.audio = FormatHolder(); }, 2, "Audio input format is nullptr."},
        {[](CreateArguments &a) { a.audio = video_format(ZUVPixelFormat_2vuy); }, 3,
         "Audio format does not describe an audio stream. Instead, its media type is 'vide'."},
        {[](CreateArguments &a) { a.audio_codec = 0x61616320; }, 2, "Unsupported audio codec of type 'aac '."},
        {[](CreateArguments &a) { a.audio_properties = Value(Value::Dictionary{}); }, 2,
         "The property kQJAudioCodecPropertyKey_BitRate is mandatory for the chosen audio encoder, but wasn't set."},
        {[](CreateArguments &a) { a.null_out = true; }, 2, "Can't create output stream with nullptr stream_out."},
        {[](CreateArguments &a) { a.format = 5; }, 3, "Invalid format '5', can't create output stream."},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture capture;
        CreateArguments arguments;
        c.change(arguments);
        TestBuilder built;
        QJOutputStreamRef stream = nullptr;
        EXPECT_EQ(create(arguments, built, &stream), c.code);
        EXPECT_EQ(stream, nullptr);
        EXPECT_TRUE(capture.contains(c.message, logging::kError));
        EXPECT_TRUE(built.video.expired() && built.audio.expired());
    }
}

TEST(OutputStream, AudioFormatsWithoutPCMOrStreamDescriptionAreRefused) {
    LogCapture capture;
    CreateArguments arguments;
    ZUVAudioStreamDescription description = pcm_description(2, 16, false, false);
    description.formatID = 0x61616320; // 'aac '
    ZUVFormatDescriptionRef format = nullptr;
    ZUVAudioFormatDescriptionCreate(&description, 0, nullptr, nullptr, &format);
    arguments.audio = zuv::cpp_utils::make_cfshared_and_release(format);
    TestBuilder built;
    QJOutputStreamRef stream = nullptr;
    EXPECT_EQ(create(arguments, built, &stream), 3);
    EXPECT_TRUE(capture.contains("Input audio format does not describe a PCM format. A PCM format is required.",
                                 logging::kError));
    CreateArguments codec;
    codec.video_codec = 0x68766331;
    EXPECT_EQ(create(codec, built, &stream), 2);
    EXPECT_TRUE(capture.contains("Only 'avc1' is supported at the moment.", logging::kInfo));
}

TEST(OutputStream, StreamPropertiesAreParsed) {
    struct Case {
        Value::Dictionary properties;
        bool ok;
        int32_t queue, watermark, minimum, maximum;
        const char *message;
    } cases[] = {
        {{}, true, 8, 4, 512, 1024, nullptr},
        {{{kQJOutputStreamPropertyKey_InputVideoQueueSize, Value(20)}}, true, 20, 10, 512, 1024, nullptr},
        {{{kQJOutputStreamPropertyKey_InputVideoQueueSize, Value(20)},
          {kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark, Value(20)}},
         true, 20, 20, 512, 1024, nullptr},
        {{{kQJOutputStreamPropertyKey_InputVideoQueueSize, Value(20)},
          {kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark, Value(21)}},
         false, 0, 0, 0, 0,
         "Invalid value encountered for kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark: 21, startup "
         "size can't be larger than the actual queue size (20)."},
        {{{kQJOutputStreamPropertyKey_InputVideoQueueSize, Value(0)}}, false, 0, 0, 0, 0,
         "Invalid value encountered for kQJOutputStreamPropertyKey_InputVideoQueueSize: 0."},
        {{{kQJOutputStreamPropertyKey_InputAudioMinNumberOfFrames, Value(2048)}}, true, 8, 4, 2048, 1024, nullptr},
        {{{kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames, Value(100)}}, false, 0, 0, 0, 0,
         "Invalid value encountered for kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames: 100, max number "
         "can't be less than the min number of audio frames (512)."},
        {{{kQJOutputStreamPropertyKey_MasterClock, Value(5)}}, false, 0, 0, 0, 0,
         "Invalid value encountered for kQJOutputStreamPropertyKey_MasterClock: value is not of type CMClock."},
        {{{kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp, Value(5)}}, false, 0, 0, 0, 0,
         "value is not of type CFDictionary."},
        {{{kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp,
           zuv::media::mediaTimeToValue(kZUVMediaTimeInvalid)}},
         false, 0, 0, 0, 0,
         "Time value passed as kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp is not valid."},
    };
    for (auto &c : cases) {
        LogCapture capture;
        OutputStreamProperties properties;
        EXPECT_EQ(parse_output_stream_properties(Value(c.properties), properties), c.ok);
        if (c.ok) {
            EXPECT_EQ(properties.input_video_queue_size, c.queue);
            EXPECT_EQ(properties.input_video_queue_startup_watermark, c.watermark);
            EXPECT_EQ(properties.input_audio_min_number_of_frames, c.minimum);
            EXPECT_EQ(properties.input_audio_max_number_of_frames, c.maximum);
        } else {
            EXPECT_TRUE(capture.contains(c.message, logging::kError)) << c.message;
        }
    }
}

TEST(OutputStream, ClockTimeAndPolicyPropertiesAreTaken) {
    ManualClock clock;
    Value::Dictionary dictionary{
        {kQJOutputStreamPropertyKey_MasterClock, zuv::media::clockToValue(clock.clock)},
        {kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp, zuv::media::mediaTimeToValue(ZUVMediaTimeMake(3, 25))},
        {kQJOutputStreamPropertyKey_MissingVideoPolicy, Value(kQJMissingVideoPolicy_InsertRed)},
    };
    OutputStreamProperties properties;
    ASSERT_TRUE(parse_output_stream_properties(Value(dictionary), properties));
    EXPECT_EQ(properties.master_clock.get(), clock.clock);
    EXPECT_EQ(properties.first_input_presentation_time_stamp, Time(3, 25));
    EXPECT_EQ(properties.missing_video_policy, InputParser::kInsertRed);

    dictionary[kQJOutputStreamPropertyKey_MissingVideoPolicy] = Value("MissingVideoPolicy_Unknown");
    OutputStreamProperties unknown;
    ASSERT_TRUE(parse_output_stream_properties(Value(dictionary), unknown));
    EXPECT_EQ(unknown.missing_video_policy, InputParser::kRepeatLast);
    EXPECT_EQ(properties.master_clock.get(), clock.clock);
}

TEST(OutputStream, MinimumAboveTheDefaultMaximumFailsInTheParser) {
    LogCapture capture;
    CreateArguments arguments;
    arguments.stream_properties = Value(Value::Dictionary{{kQJOutputStreamPropertyKey_InputAudioMinNumberOfFrames, Value(2048)}});
    TestBuilder built;
    QJOutputStreamRef stream = nullptr;
    EXPECT_EQ(create(arguments, built, &stream), 1);
    EXPECT_TRUE(capture.contains("Creating a new QJOutputStream failed with an exception: 'Max is less then min for "
                                 "audio input frames.'.",
                                 logging::kError));
}

TEST(OutputStream, RedactsThePasswordOfTheURL) {
    struct Case {
        const char *url, *shown;
    } cases[] = {
        {"rtmp://user:secret@127.0.0.1/live", "rtmp://user:****@127.0.0.1/live"},
        {"rtmp://user@127.0.0.1/live", "rtmp://user@127.0.0.1/live"},
        {"rtmp://127.0.0.1:1935/live", "rtmp://127.0.0.1:1935/live"},
        {"srt://a:b:c@host:9000?mode=caller", "srt://a:****@host:9000?mode=caller"},
        {"/tmp/out.ts", "/tmp/out.ts"},
        {"Connection to tcp://u:p@h:1/x failed; and rtmp://a:b@c/d", "Connection to tcp://u:****@h:1/x failed; and rtmp://a:****@c/d"},
    };
    for (auto &c : cases)
        EXPECT_EQ(utils::redact_url_password(c.url), c.shown);
}

struct Notifications {
    std::mutex mutex;
    std::vector<Time> times;
    std::atomic<size_t> count{0};
    QJOutputStreamRef stream = nullptr;
    static void callback(QJOutputStreamRef stream, void *userData, ZUVMediaTime pts, ZUVMediaTime) {
        auto *self = static_cast<Notifications *>(userData);
        std::lock_guard lock(self->mutex);
        self->stream = stream;
        self->times.push_back(Time(pts));
        self->count = self->times.size();
    }
};

class OutputStreamLive : public ::testing::Test {
  protected:
    void SetUp() override {
        arguments.stream_properties = Value(Value::Dictionary{
            {kQJOutputStreamPropertyKey_MasterClock, zuv::media::clockToValue(clock.clock)},
        });
    }
    void TearDown() override {
        if (stream) QJOutputStreamDestroy(stream);
    }
    void create_stream() { ASSERT_EQ(create(arguments, built, &stream), 0); }
    void tick() { ASSERT_TRUE(clock.tick(*stream->input_parser, kFrame)); }
    int32_t put_frame(int64_t index) {
        return QJOutputStreamPutVideo(stream, video_sample(arguments.video.get(), kFrame * int32_t(index), kFrame).get());
    }

    LogCapture capture;
    ManualClock clock;
    CreateArguments arguments;
    TestBuilder built;
    QJOutputStreamRef stream = nullptr;
};

TEST_F(OutputStreamLive, BuildsThePipelineWithTheDefaults) {
    built.filter_latency = 3;
    create_stream();
    EXPECT_EQ(built.video_properties.find(kZUVCompressionPropertyKey_MaxKeyFrameInterval)->toInteger(), 25);
    EXPECT_EQ(built.video_properties.find(kZUVCompressionPropertyKey_AverageBitRate)->toInteger(), 2000000);
    EXPECT_EQ(built.video_settings.packet_queue_size, 8u);
    // (25 + 1 + 8 + 3) frames of 1920 samples in frames of 1024, plus one.
    EXPECT_EQ(built.audio_settings.packet_queue_size, 37u * 1920u / 1024u + 1u);
    EXPECT_EQ(built.audio_settings.bit_rate, 128000);
    EXPECT_EQ(built.audio_settings.delay, kFrame);
    EXPECT_TRUE(capture.contains("Targeting URL 'rtmp://user:****@127.0.0.1/live'.", logging::kInfo));
    EXPECT_TRUE(capture.matching("secret").empty());
    EXPECT_TRUE(capture.contains("Output stream properties: [input_video_queue_size = 8, "
                                 "input_video_queue_startup_watermark = 4, input_audio_min_number_of_frames = 512, "
                                 "input_audio_max_number_of_frames = 1024, master_clock = ",
                                 logging::kInfo));
}

TEST_F(OutputStreamLive, TheNinthFrameBeforeParsingIsRefusedAsFull) {
    create_stream();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(put_frame(i), 0);
    EXPECT_EQ(put_frame(8), 4);
    QJOutputStreamDiagnostics d;
    ASSERT_EQ(QJOutputStreamGetDiagnostics(stream, &d), 0);
    EXPECT_EQ(d.inputVideoQueueNumElements, 8);
    EXPECT_EQ(d.inputVideoQueueSize, 8u);
    EXPECT_EQ(d.videoEncoderQueueSize, 8u);
    EXPECT_EQ(d.usesHardwareEncoder, 0);
    EXPECT_EQ(QJOutputStreamGetDiagnostics(stream, nullptr), 2);
    EXPECT_EQ(QJOutputStreamGetDiagnostics(nullptr, &d), 2);
}

TEST_F(OutputStreamLive, RefusedBuffersReturnOne) {
    create_stream();
    EXPECT_EQ(QJOutputStreamPutVideo(stream, video_sample(arguments.video.get(), Time::kZero(), Time(1, 30)).get()), 1);
    EXPECT_TRUE(capture.contains("Adding video sample failed with exception 'Unexpected duration for video sample "
                                 "buffer.'.",
                                 logging::kError));
    EXPECT_EQ(QJOutputStreamPutAudio(stream, audio_sample(arguments.audio.get(), Time::kZero(), 100).get()), 1);
    EXPECT_EQ(QJOutputStreamPutAudio(stream, audio_sample(arguments.audio.get(), Time::kZero(), 1024).get()), 0);
}

TEST_F(OutputStreamLive, AfterAStreamErrorPutsReturnTheCode) {
    create_stream();
    priv_handle_stream_error(stream, 7);
    EXPECT_EQ(QJOutputStreamPutVideo(stream, nullptr), 7);
    EXPECT_EQ(QJOutputStreamPutAudio(stream, nullptr), 7);
    QJOutputStreamDiagnostics d;
    EXPECT_EQ(QJOutputStreamGetDiagnostics(stream, &d), 0);
    EXPECT_FALSE(stream->input_parser->is_valid());
    priv_handle_stream_error(nullptr, 1);
    EXPECT_TRUE(capture.contains("Internal error-handler received invalid stream (nullptr).", logging::kError));
    QJOutputStreamDestroy(stream); // does not wait for the queues
    stream = nullptr;
    EXPECT_TRUE(built.video.expired() && built.audio.expired());
}

TEST_F(OutputStreamLive, ConsumedFramesReachTheCallback) {
    Notifications notifications;
    arguments.callback = &Notifications::callback;
    arguments.user_data = &notifications;
    arguments.stream_properties[kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark] = Value(2);
    create_stream();
    ASSERT_EQ(put_frame(0), 0);
    ASSERT_EQ(put_frame(1), 0);
    tick();
    tick();
    tick();
    ASSERT_TRUE(waitUntil([&] { return notifications.count.load() == 2; }));
    {
        std::lock_guard lock(notifications.mutex);
        EXPECT_EQ(notifications.stream, stream);
        EXPECT_EQ(notifications.times, (std::vector<Time>{Time::kZero(), kFrame}));
    }
    auto video = built.video.lock();
    EXPECT_EQ(video->count(), 2u);
    video.reset();
    QJOutputStreamDestroy(stream);
    stream = nullptr;
    EXPECT_TRUE(capture.contains("has been canceled.", logging::kInfo));
}

TEST(OutputStream, DiagnosticsLayoutAndExports) {
    EXPECT_EQ(sizeof(QJOutputStreamDiagnostics), 136u);
    EXPECT_EQ(offsetof(QJOutputStreamDiagnostics, usesHardwareEncoder), 128u);
    EXPECT_STREQ(kQJOutputStreamPropertyKey_InputVideoQueueSize, "OutputStream_InputVideoQueueSize");
    EXPECT_STREQ(kQJCMSampleBufferAttachmentKey_CEA708CCData, "QJCMSampleBufferAttachmentKey_CEA708CCData");
    void *library = dlopen(ZUVBEAM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"QJOutputStreamCreate", "QJOutputStreamPutVideo", "QJOutputStreamPutAudio",
                             "QJOutputStreamGetDiagnostics", "QJOutputStreamDestroy",
                             "kQJOutputStreamPropertyKey_MasterClock", "kQJMissingVideoPolicy_InsertRed",
                             "kQJVideoCodecPropertyKey_ForceSoftwareEncoding", "kQJAudioCodecPropertyKey_BitRate",
                             "kQJCMSampleBufferAttachmentKey_CEA708CCData"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "priv_handle_stream_error"), nullptr);
    auto destroy = reinterpret_cast<void (*)(QJOutputStreamRef)>(dlsym(library, "QJOutputStreamDestroy"));
    destroy(nullptr); // logs and returns
    dlclose(library);
}

} // namespace
