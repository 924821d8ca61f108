#include "beam/tests/OutputStreamTestSupport.h"
#include "beam/QJOutputStream.h"
#include "platform/media/ZUVCompressionProperties.h"
#include "beam/zuv_beam_priv_output_stream.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <thread>
#include <cstring>

using namespace zuv::beam;
using namespace zuv::beam::test;
using zuv::Value;

namespace {

const Time kFrame(1, 25);

FormatHolder interlaced_2vuy() {
    Value extensions{Value::Dictionary{}};
    extensions[kZUVFormatDescriptionExtension_FieldCount] = Value(2);
    extensions[kZUVFormatDescriptionExtension_FieldDetail] = Value(kZUVFormatDescriptionFieldDetail_TemporalTopFirst);
    ZUVValueRef ref = zuv::createValueRef(std::move(extensions));
    ZUVFormatDescriptionRef format = nullptr;
    ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_2vuy, 320, 180, ref, &format);
    ZUVValueRelease(ref);
    return zuv::cpp_utils::make_cfshared_and_release(format);
}

SampleBufferHolder tone(ZUVFormatDescriptionRef format, int64_t first, int64_t count) {
    SampleBufferHolder sample = audio_sample(format, Time(first, 48000), count);
    char *bytes = nullptr;
    ZUVBlockBufferGetDataPointer(ZUVSampleBufferGetDataBuffer(sample.get()), 0, nullptr, nullptr, &bytes);
    for (int64_t i = 0; i < count; ++i) {
        const float value = float(0.3 * std::sin(2 * M_PI * 440 * double(first + i) / 48000));
        std::memcpy(bytes + i * 8, &value, 4);
        std::memcpy(bytes + i * 8 + 4, &value, 4);
    }
    return sample;
}

// Streams 3 s of interlaced pictures and a tone to the URL and answers the diagnostics at the end.
QJOutputStreamDiagnostics stream_three_seconds(const std::string &url, int32_t format) {
    ManualClock clock;
    const FormatHolder video = interlaced_2vuy();
    const FormatHolder audio = audio_format();
    ZUVValueRef videoProperties = zuv::createValueRef(Value(Value::Dictionary{
        {kZUVCompressionPropertyKey_ProfileLevel, Value("H264_Main_4_1")},
        {kZUVCompressionPropertyKey_AverageBitRate, Value(500000)}}));
    ZUVValueRef audioProperties =
        zuv::createValueRef(Value(Value::Dictionary{{kQJAudioCodecPropertyKey_BitRate, Value(128000)}}));
    ZUVValueRef streamProperties = zuv::createValueRef(Value(Value::Dictionary{
        {kQJOutputStreamPropertyKey_MasterClock, zuv::media::clockToValue(clock.clock)},
        {kQJOutputStreamPropertyKey_InputVideoQueueSize, Value(32)},
        {kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark, Value(4)},
        {kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames, Value(2048)}}));
    QJOutputStreamRef stream = nullptr;
    EXPECT_EQ(QJOutputStreamCreate(url.c_str(), format, kFrame.to_cmtime(), ZUVVideoDimensions{320, 180}, video.get(),
                                   kQJOutputStreamVideoCodec_H264, videoProperties, audio.get(),
                                   kQJOutputStreamAudioCodec_LavAAC, audioProperties, streamProperties, nullptr,
                                   nullptr, &stream),
              0);
    QJOutputStreamDiagnostics diagnostics{};
    if (!stream) return diagnostics;
    ZUVValueRelease(videoProperties);
    ZUVValueRelease(audioProperties);
    ZUVValueRelease(streamProperties);

    Time now = Time::kZero();
    auto tick = [&] {
        const uint64_t parserBefore = stream->input_parser->num_ticks_done();
        const uint64_t muxerBefore = stream->muxer->num_ticks_done();
        now += kFrame;
        clock.set(now);
        return zuv::test::waitUntil([&] {
            return stream->input_parser->num_ticks_done() > parserBefore && stream->muxer->num_ticks_done() > muxerBefore;
        });
    };
    for (int64_t i = 0; i < 75; ++i) {
        SampleBufferHolder picture = video_sample(video.get(), kFrame * int32_t(i), kFrame);
        ZUVValueRef caption = zuv::createValueRef(Value(cc_data({{0x94, 0x20}, {uint8_t(0xC1 + i % 26), 0x80}})));
        ZUVSampleBufferSetAttachment(picture.get(), kQJCMSampleBufferAttachmentKey_CEA708CCData, caption);
        ZUVValueRelease(caption);
        EXPECT_EQ(QJOutputStreamPutVideo(stream, picture.get()), 0);
        EXPECT_EQ(QJOutputStreamPutAudio(stream, tone(audio.get(), i * 1920, 1920).get()), 0);
        EXPECT_TRUE(tick());
        // The clock runs faster than real time here: each frame is compressed
        // before the next slot, as a real-time encoder would do in one frame.
        stream->video_encoder->flush();
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(tick());
        stream->video_encoder->flush();
    }
    EXPECT_EQ(QJOutputStreamGetDiagnostics(stream, &diagnostics), 0);
    QJOutputStreamDestroy(stream);
    EXPECT_GT(diagnostics.numWrittenVideoPackets, 60);
    EXPECT_GT(diagnostics.numWrittenAudioPackets, 100);
    EXPECT_GT(diagnostics.numBytesMuxedVideo, 0);
    return diagnostics;
}

void expect_stream(const std::string &path, const QJOutputStreamDiagnostics &diagnostics) {
    const ReadBack written = read_back(path);
    ASSERT_TRUE(written.opened);
    EXPECT_EQ(written.codecs, (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
    EXPECT_EQ(written.video_packets, diagnostics.numWrittenVideoPackets);
    EXPECT_TRUE(written.increasing_dts);
    // Every given picture carries its caption through the deinterlacer and the
    // encoder; only the stand-ins for missing pictures come without one.
    EXPECT_EQ(written.decoded_pictures, diagnostics.numWrittenVideoPackets);
    EXPECT_GT(written.captioned_pictures, 60);
    EXPECT_LE(written.decoded_pictures - written.captioned_pictures, diagnostics.numMissedVideoFrames);
}

TEST(OutputStreamEndToEnd, StreamsThreeSecondsToAnMPEGTSFile) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("stream.ts");
    expect_stream(path, stream_three_seconds(path, 1));
}

TEST(OutputStreamEndToEnd, StreamsFLVToALoopbackSocket) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("received.flv");
    int port = 0;
    const int listener = loopback_listener(&port);
    ASSERT_GE(listener, 0);
    std::thread receiver([&] {
        const int connection = accept(listener, nullptr, nullptr);
        FILE *file = std::fopen(path.c_str(), "wb");
        char buffer[65536];
        ssize_t got;
        while (connection >= 0 && (got = read(connection, buffer, sizeof buffer)) > 0)
            std::fwrite(buffer, 1, size_t(got), file);
        std::fclose(file);
        if (connection >= 0) close(connection);
    });
    const QJOutputStreamDiagnostics diagnostics =
        stream_three_seconds("tcp://127.0.0.1:" + std::to_string(port), 0);
    receiver.join();
    close(listener);
    expect_stream(path, diagnostics);
}

} // namespace
