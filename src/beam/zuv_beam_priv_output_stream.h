// The record behind an output stream handle, its parsed properties, and the
// parts that creation builds after its checks.
#pragma once

#include "beam/LavInit.h"
#include "beam/QJOutputStream.h"
#include "beam/zuv_beam_priv_input_parser.h"
#include "beam/zuv_beam_priv_lav_muxer.h"

#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zuv::beam {

struct OutputStreamProperties {
    OutputStreamProperties();

    int32_t input_video_queue_size = 8;
    int32_t input_video_queue_startup_watermark = 4;
    int32_t input_audio_max_number_of_frames = 1024;
    int32_t input_audio_min_number_of_frames = 512;
    cpp_utils::CFSharedPtr<ZUVClockRef> master_clock;
    audio_engine::Time first_input_presentation_time_stamp = audio_engine::Time::kZero();
    InputParser::MissingFramePolicy missing_video_policy = InputParser::kRepeatLast;
};

std::ostream &operator<<(std::ostream &out, const OutputStreamProperties &properties);

// Reads the stream property dictionary over the defaults; false (after
// logging the reason) on a bad value.
bool parse_output_stream_properties(const Value &dictionary, OutputStreamProperties &properties);

struct VideoEncoderSettings {
    int32_t width = 0;
    int32_t height = 0;
    audio_engine::Time frame_duration;
    uint64_t packet_queue_size = 0;
    const Value *codec_properties = nullptr; // completed with the defaults
};

struct AudioEncoderSettings {
    ZUVAudioStreamDescription input_description{};
    double sample_rate = 0;
    uint32_t channels = 0;
    int32_t bit_rate = 0;
    uint64_t packet_queue_size = 0;
    uint64_t max_input_frames = 0;
    audio_engine::Time delay;
};

// What creation builds between its checks and the input parser.
struct OutputStreamBuilder {
    std::function<std::shared_ptr<Encoder>(const VideoEncoderSettings &)> video_encoder;
    std::function<std::vector<std::unique_ptr<SampleFilter>>(
        ZUVFormatDescriptionRef input, ZUVFormatDescriptionRef encoderInput, const audio_engine::Time &frameDuration)>
        filters;
    std::function<std::shared_ptr<Encoder>(const AudioEncoderSettings &)> audio_encoder;
    // May be empty: the stream then has no output (tests of the pacing).
    std::function<std::unique_ptr<lav::Muxer>(const char *shortName, const char *url, const audio_engine::Time &frameDuration,
                                              ZUVClockRef clock, std::shared_ptr<Encoder> audio,
                                              std::shared_ptr<Encoder> video, uint64_t watermark,
                                              std::function<void(int)> failureHandler)>
        muxer;

    // The parts of the library (the H.264 and AAC encoders and the deinterlace filter).
    static OutputStreamBuilder library();
};

int32_t priv_create_output_stream(const char *url, int32_t format, ZUVMediaTime videoFrameDuration,
                                  ZUVVideoDimensions outputDimensions, ZUVFormatDescriptionRef inputVideoFormat,
                                  uint32_t videoCodec, ZUVValueRef videoCodecProperties,
                                  ZUVFormatDescriptionRef inputAudioFormat, uint32_t audioCodec,
                                  ZUVValueRef audioCodecProperties, ZUVValueRef streamProperties,
                                  QJOutputStreamInputQueueAlteredCallback callback, void *userData,
                                  QJOutputStreamRef *outStream, const OutputStreamBuilder &builder);

} // namespace zuv::beam

struct opaqueQJOutputStream {
    std::unique_ptr<zuv::beam::lav::Muxer> muxer;
    std::unique_ptr<zuv::beam::InputParser> input_parser;
    std::shared_ptr<zuv::beam::Encoder> video_encoder;
    std::shared_ptr<zuv::beam::Encoder> audio_encoder;
    std::atomic<int32_t> status{0};
    std::shared_ptr<zuv::beam::InputQueueNotificationFifo> notification_queue;
    std::thread notification_thread;
    QJOutputStreamInputQueueAlteredCallback callback = nullptr;
    void *user_data = nullptr;
};

// Called by the muxer on a non-recoverable error: the stream keeps the code
// and stops taking input.
void priv_handle_stream_error(QJOutputStreamRef stream, int32_t code);
