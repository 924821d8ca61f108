// Encoding speed of the live stream at 1080p25: interlaced 1920 x 1080 '2vuy'
// pictures go through the deinterlacing filter and the H.264 encoder with the
// engine's settings (Main 4.1, GOP 25, real-time mode), and 48 kHz stereo
// through the AAC encoder. One iteration is one second of media; the counter
// "media_per_wall" is seconds of media encoded per second of wall time, so 1
// or more keeps real time.
#include "beam/tests/OutputStreamTestSupport.h"
#include "platform/media/ZUVCompressionProperties.h"
#include "beam/zuv_beam_priv_aac_encoder.h"
#include "beam/zuv_beam_priv_h264_encoder.h"
#include "beam/zuv_beam_priv_ipp_filter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zuv::beam;
using namespace zuv::beam::test;
using zuv::Value;

constexpr int kWidth = 1920, kHeight = 1080, kRate = 25;
const Time kFrame(1, kRate);

// Pictures with a moving ramp, so that the blend and the encoder have work.
std::vector<SampleBufferHolder> pictures(ZUVFormatDescriptionRef format, int64_t first) {
    std::vector<SampleBufferHolder> result;
    for (int64_t n = first; n < first + kRate; ++n) {
        SampleBufferHolder sample = video_sample(format, kFrame * int32_t(n), kFrame);
        ZUVPixelBufferRef pixels = ZUVSampleBufferGetImageBuffer(sample.get());
        zuv::media::PixelBufferLock lock(pixels);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t *row = lock.bytes() + size_t(y) * ZUVPixelBufferGetBytesPerRow(pixels);
            for (int x = 0; x < kWidth * 2; x += 2) {
                row[x] = 128;
                row[x + 1] = uint8_t(16 + (x / 2 + y + n * 8) % 220);
            }
        }
        result.push_back(std::move(sample));
    }
    return result;
}

void BM_Encode1080p25(benchmark::State &state) {
    logging::Core::get().set_verbosity_level(0);
    const FormatHolder input = format_with_fields(ZUVPixelFormat_2vuy, kWidth, kHeight, 2,
                                                  kZUVFormatDescriptionFieldDetail_TemporalTopFirst);
    const FormatHolder output = format_with_fields(ZUVPixelFormat_420v, kWidth, kHeight, 1);
    const Value properties(Value::Dictionary{{kZUVCompressionPropertyKey_ProfileLevel, Value("H264_Main_4_1")},
                                             {kZUVCompressionPropertyKey_AverageBitRate, Value(8000000)},
                                             {kZUVCompressionPropertyKey_MaxKeyFrameInterval, Value(kRate)}});
    IntelIppFilter filter(input.get(), output.get());
    AppleH264Encoder video(kWidth, kHeight, kFrame, 64, &properties);
    auto holder = std::make_shared<utils::AVCodecContextHolder>(avcodec_alloc_context3(nullptr));
    video.initialize_encoder(holder);
    const ZUVAudioStreamDescription description = pcm_description(2, 32, true, false);
    const FormatHolder audioFormat = audio_format();
    lav::AACExperimentalEncoder audio(&description, 48000, 2, 128000, 256, 2048, video.delay());
    auto audioHolder = std::make_shared<utils::AVCodecContextHolder>(avcodec_alloc_context3(audio.av_codec()));
    audio.initialize_encoder(audioHolder);
    const std::vector<SampleBufferHolder> second = pictures(input.get(), 0);

    int64_t frame = 0;
    Packet packet;
    for (auto _ : state) {
        for (const SampleBufferHolder &picture : second) {
            filter.put_sample(picture.get());
            while (SampleBufferHolder out = filter.copy_sample_from_output())
                video.encode(out.get());
            audio.encode(audio_sample(audioFormat.get(), Time(frame * 1920, 48000), 1920).get());
            ++frame;
        }
        video.flush();
        while (video.pop_packet(packet) || audio.pop_packet(packet)) {
        }
    }
    state.counters["media_per_wall"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Encode1080p25)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
