#include "OutputStreamTestSupport.h"
#include "QJOutputStream.h"
#include "ZUVCompressionProperties.h"
#include "zuv_beam_priv_output_stream.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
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

TEST(OutputStreamEndToEnd, StreamsThreeSecondsToAnMPEGTSFile) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("stream.ts");
    LogCapture capture;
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
    ASSERT_EQ(QJOutputStreamCreate(path.c_str(), 1, kFrame.to_cmtime(), ZUVVideoDimensions{320, 180}, video.get(),
                                   kQJOutputStreamVideoCodec_H264, videoProperties, audio.get(),
                                   kQJOutputStreamAudioCodec_LavAAC, audioProperties, streamProperties, nullptr,
                                   nullptr, &stream),
              0);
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
        ASSERT_EQ(QJOutputStreamPutVideo(stream, video_sample(video.get(), kFrame * int32_t(i), kFrame).get()), 0);
        ASSERT_EQ(QJOutputStreamPutAudio(stream, tone(audio.get(), i * 1920, 1920).get()), 0);
        ASSERT_TRUE(tick());
        // Let the encoder's thread hand the frame on before the next slot.
        const uint64_t encoded = stream->video_encoder->packet_queue_had_num_elements();
        zuv::test::waitUntil([&] { return stream->video_encoder->packet_queue_had_num_elements() >= encoded; },
                             std::chrono::milliseconds(200));
    }
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(tick());
    QJOutputStreamDiagnostics diagnostics;
    ASSERT_EQ(QJOutputStreamGetDiagnostics(stream, &diagnostics), 0);
    QJOutputStreamDestroy(stream);
    ASSERT_EQ(QJOutputStreamGetDiagnostics(nullptr, &diagnostics), 2);
    EXPECT_GT(diagnostics.numWrittenVideoPackets, 60);
    EXPECT_GT(diagnostics.numWrittenAudioPackets, 100);
    EXPECT_GT(diagnostics.numBytesMuxedVideo, 0);

    const ReadBack written = read_back(path);
    ASSERT_TRUE(written.opened);
    EXPECT_EQ(written.codecs, (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
    EXPECT_EQ(written.video_packets, diagnostics.numWrittenVideoPackets);
    EXPECT_TRUE(written.increasing_dts);
}

} // namespace
