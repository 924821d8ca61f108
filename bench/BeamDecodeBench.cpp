// Decoding speed of the streaming library against FFmpeg itself, on one
// 10-second 1080p25 H.264 clip with a long GOP and B-frames and one stereo
// AAC stream, made once in a temporary folder. Items per second are frames per
// second; one channel plays 25 of them a second. FFmpeg's own conversion to
// '2vuy' takes the scaler path the library's does.
#include "bench/BenchClip.h"
#include "beam/Demuxer.h"
#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "beam/QJInputStream.h"
#include "platform/media/ZUVFormatDescription.h"
#include "beam/zuv_beam_priv_lav_decoder.h"
#include "beam/zuv_beam_priv_video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times five ways of turning the same 250 pictures into decoded or converted output, from FFmpeg's
// bare decoder up to the exported reader with sound. Each benchmark fetches the shared clip before
// its timed loop, then opens, drains and closes it afresh in every iteration. The picture count
// goes to a common check, so a run that loses pictures shows as an error and not as a speed.
constexpr int kWidth = 1920, kHeight = 1080;

// The clip, made on first use and removed with its folder when the program ends.
struct Clip {
    static const std::string &path() {
        static const BenchClip clip("BeamDecodeBench", "clip.mp4", [] {
            zuv::beam::test::ClipSpec spec = hdClipSpec(250, "testsrc2");
            // Replaces the 25 that hdClipSpec sets: at 25 pictures a second, 250 spans the whole
            // 10 seconds.
            spec.gopSize = 250;
            spec.bFrames = 3;
            return spec;
        }());
        return clip.path();
    }
};

// Called once per iteration. The 250 must match the count given to hdClipSpec; ffmpegDecode's -1
// for a file that does not open is caught here too. SetItemsProcessed overwrites the total, so the
// earlier sum is added back: three iterations give 750.
void report(benchmark::State &state, int64_t frames) {
    if (frames != 250) state.SkipWithError("not every frame was decoded");
    state.SetItemsProcessed(state.items_processed() + frames);
}

void BM_FFmpegDecode(benchmark::State &state) {
    Clip::path();
    for (auto _ : state)
        report(state, ffmpegDecode(Clip::path(), [](AVFrame *frame) { benchmark::DoNotOptimize(frame->data[0]); }));
}

void BM_FFmpegDecodeAndScaleToUyvy(benchmark::State &state) {
    Clip::path();
    uint8_t *pixels[4] = {};
    int rows[4] = {};
    // UYVY is one packed plane, so only pixels[0] and rows[0] matter: 1920 x 2 = 3840 bytes a row,
    // already a multiple of 32. The buffer is reused for every picture.
    av_image_alloc(pixels, rows, kWidth, kHeight, AV_PIX_FMT_UYVY422, 32);
    for (auto _ : state) {
        SwsContext *scaler = nullptr;
        report(state, ffmpegDecode(Clip::path(), [&](AVFrame *frame) {
                   // The first picture creates the context; later ones with the same size and
                   // format get it back, so setup is paid once per iteration.
                   scaler = sws_getCachedContext(
                       scaler, frame->width, frame->height, AVPixelFormat(frame->format), kWidth, kHeight,
                       AV_PIX_FMT_UYVY422, kSuiteScalerFlags, nullptr, nullptr, nullptr);
                   sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, pixels, rows);
                   benchmark::DoNotOptimize(pixels[0]);
               }));
        sws_freeContext(scaler);
    }
    av_freep(&pixels[0]);
}

void BM_BeamDecoder(benchmark::State &state) {
    Clip::path();
    using namespace zuv::beam;
    for (auto _ : state) {
        auto demuxer = std::make_shared<lav::Demuxer>(Clip::path().c_str(), false);
        lav::Decoder decoder(demuxer, uint32_t(demuxer->best_video_stream_index()));
        demuxer->start();
        int64_t frames = 0;
        for (;;) {
            lav::Frame frame = decoder.read_from_decoder_queue();
            // Read before the move below, after which the frame's content can't be relied on.
            const bool end = frame.type() == kMediaTypeFlushEofCommand;
            // Adds 1 for a picture and 0 for any other type, the end marker included.
            frames += frame.type() == kMediaTypeVideo;
            decoder.put_back_to_decoder_queue(std::move(frame));
            if (end) break;
        }
        report(state, frames);
    }
}

void BM_BeamVideoOutputTo2vuy(benchmark::State &state) {
    Clip::path();
    using namespace zuv::beam;
    ZUVFormatDescriptionRef format = nullptr;
    ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_2vuy, kWidth, kHeight, nullptr, &format);
    for (auto _ : state) {
        auto demuxer = std::make_shared<lav::Demuxer>(Clip::path().c_str(), false);
        VideoOutput output(demuxer, format, zuv::audio_engine::Time(1, 1), zuv::audio_engine::Time(1, 25));
        demuxer->start();
        int64_t frames = 0;
        // An empty holder ends the loop.
        while (VideoOutput::SampleHolder sample = output.read_from_queue()) {
            ++frames;
            output.put_back_to_queue(VideoOutput::SampleHolder());
        }
        // Answers the last read, the empty one, which never entered the loop body: 250 pictures
        // make 251 reads and 251 put-backs.
        output.put_back_to_queue(VideoOutput::SampleHolder());
        report(state, frames);
    }
    ZUVFormatDescriptionRelease(format);
}

// The exported reader as the decoder process uses it: one picture and one
// video frame's worth of 48 kHz audio per frame.
void BM_ExportedReaderTo2vuyWithAudio(benchmark::State &state) {
    Clip::path();
    ZUVFormatDescriptionRef format = nullptr;
    ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_2vuy, kWidth, kHeight, nullptr, &format);
    // Packed 16-bit stereo: 2 channels x 2 bytes = 4 bytes a frame, with one frame to a packet.
    ZUVAudioStreamDescription pcm{48000,
                                  ZUVAudioFormat_LinearPCM,
                                  ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked,
                                  4,
                                  1,
                                  4,
                                  2,
                                  16,
                                  0};
    ZUVValueRef audioFormats = zuv::createValueRef(
        zuv::Value(zuv::Value::Dictionary{{"0", zuv::media::audioStreamDescriptionToValue(pcm)}}));
    // 48000 / 25 = 1920 frames per picture, times 2 channels. The buffer list points into this
    // vector, so it must not be resized while the list is in use.
    std::vector<int16_t> samples(1920 * 2);
    auto list = zuv::media::makeAudioBufferList(1);
    list->buffers[0] = {2, uint32_t(samples.size() * 2), samples.data()};
    for (auto _ : state) {
        QJInputStreamRef stream = nullptr;
        if (QJInputStreamCreate(Clip::path().c_str(), &stream, nullptr) != 0 ||
            QJInputStreamPrepareToRead(stream, kZUVMediaTimeInvalid, ZUVMediaTimeMake(1, 25), format,
                                       audioFormats, nullptr) != 0) {
            state.SkipWithError("could not open the clip");
            break;
        }
        int64_t frames = 0;
        ZUVSampleBufferRef picture = nullptr;
        // Any non-zero result stops the loop, end or failure alike; the count in report tells them
        // apart.
        while (QJInputStreamCopyNextVideoBuffer(stream, &picture) == 0) {
            ZUVSampleBufferRelease(picture);
            QJInputStreamCopyNextAudioBuffer(stream, 0, list.get(), 1920);
            ++frames;
        }
        QJInputStreamDestroy(stream);
        report(state, frames);
    }
    ZUVValueRelease(audioFormats);
    ZUVFormatDescriptionRelease(format);
}

} // namespace

// Wall time is used because the calling thread's CPU time would miss work done on other threads.
// 250 frames in 500 ms read as 500 items per second, or 20 channels.
BENCHMARK(BM_FFmpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BeamDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FFmpegDecodeAndScaleToUyvy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BeamVideoOutputTo2vuy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportedReaderTo2vuyWithAudio)->Unit(benchmark::kMillisecond)->UseRealTime();
