/*
 * Turns PCM sample buffers into AAC packets through libavcodec. The constructor checks the input
 * format and looks up the codec, and initialize_encoder must then supply a codec context before
 * encode can work. encode validates a buffer, converts it to planar floats and lets float_cache_
 * divide it into chunks of kFrameSize, which encode_chunk sends to the codec. receive_packets
 * shifts the resulting timestamps and queues the packets. Calls on the codec context run under the
 * holder's mutex. Bad input throws, while a full queue merely costs a packet.
 */
#include "beam/zuv_beam_priv_aac_encoder.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <stdexcept>

namespace zuv::beam::lav {

using audio_engine::Time;

namespace {

using logging::log_and_throw_invalid_argument;
using logging::log_and_throw_runtime_error;

bool is_float32(const ZUVAudioStreamDescription &d) {
    return (d.formatFlags & ZUVAudioFormatFlag_IsFloat) && d.bitsPerChannel == 32;
}
// The float flag must be absent and the signed flag present, so unsigned 16-bit data fits neither
// this test nor is_float32.
bool is_int16(const ZUVAudioStreamDescription &d) {
    return !(d.formatFlags & ZUVAudioFormatFlag_IsFloat) && (d.formatFlags & ZUVAudioFormatFlag_IsSignedInteger) &&
           d.bitsPerChannel == 16;
}

// Every field compared must match exactly. encode depends on this, because convert_to_planar_float
// reads the bytes by the format stored at construction, not by the one the buffer carries.
bool same_description(const ZUVAudioStreamDescription &a, const ZUVAudioStreamDescription &b) {
    return a.sampleRate == b.sampleRate && a.formatID == b.formatID && a.formatFlags == b.formatFlags &&
           a.bytesPerPacket == b.bytesPerPacket && a.framesPerPacket == b.framesPerPacket &&
           a.bytesPerFrame == b.bytesPerFrame && a.channelsPerFrame == b.channelsPerFrame &&
           a.bitsPerChannel == b.bitsPerChannel;
}

int32_t verbosity() {
    return logging::Core::get().verbosity_level();
}

} // namespace

// Checks and stores the settings without touching a codec context. The pointer test comes first
// because the checks after it read through inputFormat.
AACExperimentalEncoder::AACExperimentalEncoder(const ZUVAudioStreamDescription *inputFormat, double outputSampleRate,
                                               uint64_t outputChannels, int bitRate, uint64_t packetQueueSize,
                                               uint64_t maxInputFrames, const Time &timestampOffset)
    : Encoder("AACExperimentalEncoder", packetQueueSize), sample_rate_(outputSampleRate), channels_(outputChannels),
      bit_rate_(bitRate), packet_duration_(kFrameSize, int32_t(outputSampleRate)), max_input_frames_(maxInputFrames),
      timestamp_offset_(timestampOffset) {
    if (!inputFormat) log_and_throw_invalid_argument("Input ASBD is nullptr.", "Null-ptr input ASBD.");
    // Nothing in this class resamples, so 44100 Hz input for 48000 Hz output is refused.
    if (inputFormat->sampleRate != outputSampleRate)
        log_and_throw_invalid_argument("Sample rate conversion are not supported (input = " + std::to_string(inputFormat->sampleRate) +
                   ", output = " + std::to_string(outputSampleRate) + ".",
               "Input sample rate is not equal to output sample rate.");
    if (outputChannels == 0) log_and_throw_invalid_argument("Number of output channels must not be 0.", "Number of output channels must not be 0.");
    if (bitRate < 1)
        log_and_throw_invalid_argument("Invalid output AAC bit rate '" + std::to_string(bitRate) + ".", "Invalid output AAC bit rate.");
    if (maxInputFrames == 0) log_and_throw_invalid_argument("Invalid max. number of input frames.", "Invalid max. number of input frames.");
    // Kept as a copy, so the caller's description need not outlive the constructor.
    input_format_ = *inputFormat;
    // The converter: native-endian 16-bit integers or 32-bit floats, interleaved or not, of the output's channels.
    if (input_format_.formatID != ZUVAudioFormat_LinearPCM || (input_format_.formatFlags & ZUVAudioFormatFlag_IsBigEndian) ||
        input_format_.channelsPerFrame != outputChannels || !(is_float32(input_format_) || is_int16(input_format_)))
        log_and_throw_runtime_error("Could not create audio converter for the AAC encoder's input.", "Could not create audio converter.");
    Init::initialize();
    codec_ = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec_) log_and_throw_runtime_error("Could not find lav AAC encoder.", "Error opening lav AAC encoder.");
    // Converted to samples once, so that receive_packets can add a plain integer. Half a second at
    // 48000 Hz becomes 24000.
    timestamp_offset_samples_ = timestamp_offset_.rescale(int32_t(sample_rate_)).value();
}

AACExperimentalEncoder::~AACExperimentalEncoder() = default;

// Configures and opens the supplied context. The members encode and flush test for, float_cache_
// and holder_, are set after the last check, so a first attempt that throws leaves the object
// uninitialized: encode still refuses to run and flush returns at once.
void AACExperimentalEncoder::initialize_encoder(CodecContextHolder holder) {
    if (!holder || !holder->context()) throw std::invalid_argument("Codec context holder is nullptr.");
    AVCodecContext *context = holder->context();
    {
        std::lock_guard lock(holder->mutex());
        // These fields must be in place before avcodec_open2, which reads them.
        context->bit_rate = bit_rate_;
        context->sample_rate = int(sample_rate_);
        // Planar floats, the layout convert_to_planar_float produces.
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->profile = FF_PROFILE_AAC_LOW;
        // One tick per sample, so encode_chunk can pass sample positions as pts without rescaling.
        context->time_base = AVRational{1, int(sample_rate_)};
        context->codec_type = AVMEDIA_TYPE_AUDIO;
        av_channel_layout_default(&context->ch_layout, int(channels_));
        context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        const int result = avcodec_open2(context, codec_, nullptr);
        if (result < 0) {
            utils::log_lav_error(result, logging::kError);
            throw std::runtime_error("Error opening the AAC codec.");
        }
        if (codec_->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) {
            ZUVBEAM_LOG(logging::kInfo) << "Audio codec supports variable frame sizes, setting it to " << kFrameSize;
        } else {
            ZUVBEAM_LOG(logging::kInfo) << "Audio codec requires frame size of " << context->frame_size << ".";
            frame_size_ = context->frame_size;
        }
    }
    // The cache and the frame buffer below are sized by kFrameSize. A codec that demands another
    // size could not be fed from them, so setup stops here.
    if (frame_size_ != kFrameSize) {
        ZUVBEAM_LOG(logging::kError) << "Assuming a frame size of " << kFrameSize
                                     << ". This is known issue and will be fixed soon.";
        throw std::runtime_error("Broken assumptions in AAC frame size.");
    }
    packet_duration_ = Time(kFrameSize, int32_t(sample_rate_));
    float_cache_ = std::make_unique<ABLFloatCache>(uint64_t(kFrameSize), max_input_frames_, channels_);
    // Room for one chunk with the channels one after another, which for stereo is twice kFrameSize
    // floats.
    frame_buffer_.assign(size_t(kFrameSize) * channels_, 0.0f);
    holder_ = std::move(holder);
}

// Writes all samples of channel 0, then all of channel 1 and so on, whatever the input layout.
void AACExperimentalEncoder::convert_to_planar_float(ZUVSampleBufferRef sampleBuffer, int64_t frames,
                                                     std::vector<float> &out) const {
    // bytesPerFrame covers all channels in interleaved data but a single one in non-interleaved
    // data. For 1024 frames of stereo float both ways give 8192 bytes: 1024 * 8, or 1024 * 4 * 2.
    const size_t bytes = size_t(frames) * input_format_.bytesPerFrame *
                         ((input_format_.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved) ? channels_ : 1);
    ZUVBlockBufferRef block = ZUVSampleBufferGetDataBuffer(sampleBuffer);
    // A block that is too short is refused, since the loop would run out of data. A longer one is
    // accepted and its tail ignored.
    if (!block || ZUVBlockBufferGetDataLength(block) < bytes)
        log_and_throw_runtime_error("Sample buffer holds fewer bytes than its samples need.", "Unexpected data size in AAC encoder.");
    std::vector<uint8_t> raw(bytes);
    ZUVBlockBufferCopyDataBytes(block, 0, bytes, raw.data());
    out.assign(size_t(frames) * channels_, 0.0f);
    const bool planar = input_format_.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved;
    const bool isFloat = is_float32(input_format_);
    for (uint64_t c = 0; c < channels_; ++c)
        for (int64_t i = 0; i < frames; ++i) {
            // With 4 stereo frames, sample 2 of channel 1 is element 6 in planar input and element
            // 5 in interleaved input.
            const size_t index = planar ? size_t(c * uint64_t(frames) + uint64_t(i)) : size_t(uint64_t(i) * channels_ + c);
            float value;
            if (isFloat) {
                // memcpy reads a float out of a byte array without breaking alignment or aliasing
                // rules.
                std::memcpy(&value, raw.data() + index * 4, 4);
            } else {
                int16_t sample;
                std::memcpy(&sample, raw.data() + index * 2, 2);
                // Maps -32768 to exactly -1.0 and 16384 to 0.5, while 32767 ends just below 1.0.
                value = float(sample) / 32768.0f;
            }
            out[size_t(c * uint64_t(frames) + uint64_t(i))] = value;
        }
}

// All checks come before the first change to the cache or the codec, so a rejected buffer leaves
// the encoder's state as it was and the next one can still be encoded.
void AACExperimentalEncoder::encode(ZUVSampleBufferRef sampleBuffer) {
    if (!sampleBuffer) log_and_throw_invalid_argument("Uncompresed sample buffer is nullptr.", "Sample buffer argument is nullptr.");
    if (!ZUVSampleBufferIsValid(sampleBuffer)) log_and_throw_runtime_error("Sample buffer is not valid.", "Sample buffer is invalid.");
    if (!ZUVSampleBufferDataIsReady(sampleBuffer))
        log_and_throw_runtime_error("Data is not ready in sample buffer.", "Data was not ready in sample buffer.");
    const int64_t count = ZUVSampleBufferGetNumSamples(sampleBuffer);
    if (count <= 0)
        log_and_throw_runtime_error("Sample buffer does not contain any samples.", "Unexpected number of samples in sample buffer.");
    // float_cache_ was created with this same limit, so larger buffers must not reach it.
    if (uint64_t(count) > max_input_frames_)
        log_and_throw_runtime_error("Sample buffer contains " + std::to_string(count) +
                 " of audio samples which is larger than the user-specified maximum possible number of audio frames (" +
                 std::to_string(max_input_frames_) + ").",
             "Too many input audio samples contained in sample buffer.");
    ZUVFormatDescriptionRef format = ZUVSampleBufferGetFormatDescription(sampleBuffer);
    if (!format) throw std::runtime_error("Could not get format description.");
    if (ZUVFormatDescriptionGetMediaType(format) != ZUVMediaType_Audio)
        log_and_throw_invalid_argument("Only audio media type is supported for sample buffer.", "Invalid media type in sample buffer.");
    const ZUVAudioStreamDescription *asbd = ZUVAudioFormatDescriptionGetStreamBasicDescription(format);
    if (!asbd) log_and_throw_runtime_error("Could not get asbd from sample buffer.", "Could not get asbd from sample buffer.");
    const Time pts(ZUVSampleBufferGetPresentationTimeStamp(sampleBuffer));
    if (!pts.is_valid()) log_and_throw_runtime_error("Sample buffer's PTS is not valid.", "Invalid sample buffer PTS.");
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "TS == Encode audio '" << name() << "': " << " PTS = " << pts << ".";
    if (!same_description(*asbd, input_format_))
        log_and_throw_runtime_error("Sample buffer contained an unexpected ASBD.", "Unexpected ASBD in sample buffer.");
    // A single entry applies to all samples, which lets the code below place the whole buffer by
    // its one PTS.
    if (ZUVSampleBufferGetTimingEntryCount(sampleBuffer) != 1)
        log_and_throw_runtime_error("Unexpected number of sample timing infos, expecting 1 per sample buffer (same for all).",
             "Unexpected number of sample timing infos.");
    if (Time(ZUVSampleBufferGetDuration(sampleBuffer)) != Time(1, int32_t(asbd->sampleRate)))
        log_and_throw_runtime_error("Sample buffer's timing info shows a duration per sample which is not equal to one audio sample in its "
             "sample rate.",
             "Unexpected timing info duration of sample buffer.");
    if (!float_cache_) throw std::runtime_error("The AAC encoder has not been initialized.");

    convert_to_planar_float(sampleBuffer, count, converted_);
    // The PTS becomes a position in samples: 2 s at 48000 Hz is 96000.
    const int64_t sampleTime = pts.rescale(int32_t(sample_rate_)).value();
    float_cache_->write(converted_.data(), converted_.size() * sizeof(float), sampleTime);
    // The input length need not be a multiple of kFrameSize, so one call may encode no chunk or
    // several.
    while (float_cache_->can_read()) {
        int64_t chunkTime = 0;
        float_cache_->copy_next(frame_buffer_.data(), frame_buffer_.size() * sizeof(float), chunkTime);
        encode_chunk(chunkTime);
    }
    float_cache_->finish();
}

// Wraps frame_buffer_ in an AVFrame, sends it and collects the output. The frame merely points at
// the buffer. As it is not reference counted, libavcodec copies the samples it keeps, so encode
// may refill the buffer for the next chunk.
void AACExperimentalEncoder::encode_chunk(int64_t chunkTime) {
    AVFrame *frame = av_frame_alloc();
    if (!frame) throw std::runtime_error("LAV filling frame failed.");
    frame->nb_samples = kFrameSize;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = int(sample_rate_);
    av_channel_layout_default(&frame->ch_layout, int(channels_));
    frame->pts = chunkTime;
    // Alignment 1 means no padding between planes, which matches frame_buffer_, where each channel
    // follows directly on the one before.
    int result = avcodec_fill_audio_frame(frame, int(channels_), AV_SAMPLE_FMT_FLTP,
                                          reinterpret_cast<const uint8_t *>(frame_buffer_.data()),
                                          int(frame_buffer_.size() * sizeof(float)), 1);
    if (result < 0) {
        av_frame_free(&frame);
        utils::log_lav_error(result, logging::kError);
        ZUVBEAM_LOG(logging::kError) << "LAV filling AV frame failed.";
        throw std::runtime_error("LAV filling frame failed.");
    }
    {
        std::lock_guard lock(holder_->mutex());
        result = avcodec_send_frame(holder_->context(), frame);
    }
    // Freed before the result is examined, so a refused frame does not leak. The samples stay with
    // frame_buffer_.
    av_frame_free(&frame);
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        ZUVBEAM_LOG(logging::kError) << "LAV AAC encoding failed.";
        throw std::runtime_error("LAV AAC encoding failed.");
    }
    // Output has to be collected after each send. If packets piled up, the codec would answer a
    // later send with EAGAIN, which is treated as an error above.
    receive_packets();
}

void AACExperimentalEncoder::receive_packets() {
    for (;;) {
        // A new packet for each round, because the previous one was moved into the queue.
        AVPacketPtr packet(av_packet_alloc());
        int result;
        {
            // The lock covers just the codec call and is released before push_packet, so the queue
            // is handled without holding the codec's mutex.
            std::lock_guard lock(holder_->mutex());
            result = avcodec_receive_packet(holder_->context(), packet.get());
        }
        // Both codes are normal ends: the codec wants more input, or it has been drained after a
        // flush.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) {
            utils::log_lav_error(result, logging::kError);
            ZUVBEAM_LOG(logging::kError) << "LAV AAC encoding failed.";
            throw std::runtime_error("LAV AAC encoding failed.");
        }
        // Both timestamps move by the same amount, which keeps their distance. With an offset of
        // 24000, a packet at 1024 goes out at 25024.
        packet->pts += timestamp_offset_samples_;
        packet->dts += timestamp_offset_samples_;
        // Saved now because the packet is moved away before the message below needs the value.
        const int64_t dts = packet->dts;
        Packet queued(std::move(packet), kMediaTypeAudio, Time(1, int32_t(sample_rate_)));
        // The push must stay on the left of the condition, so that it happens at any verbosity. A
        // dropped packet is not an error, and encoding continues.
        if (!push_packet(std::move(queued)) && verbosity() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "Audio encoder packet queue is full, dropping packet @ " << dts << ".";
    }
}

// Retrieves the packets a delaying codec still holds. It does nothing before initialization or for
// a codec without delay. Once the null frame is sent, the codec is draining and accepts no further
// input.
void AACExperimentalEncoder::flush() {
    if (!holder_) return;
    if (!(codec_->capabilities & AV_CODEC_CAP_DELAY)) {
        ZUVBEAM_LOG(logging::kInfo) << "Audio encoder does not need flushing '" << name() << "'.";
        return;
    }
    ZUVBEAM_LOG(logging::kInfo) << "Flushing audio encoder '" << name() << "'.";
    int result;
    {
        std::lock_guard lock(holder_->mutex());
        result = avcodec_send_frame(holder_->context(), nullptr);
    }
    try {
        // AVERROR_EOF means the codec was already told to drain, as on a second flush, and is
        // tolerated.
        if (result < 0 && result != AVERROR_EOF) throw std::runtime_error("drain refused");
        receive_packets(); // until the codec gives nothing more
    } catch (const std::exception &) {
        // The exception ends here, so callers of flush learn of a failed drain through the log
        // alone.
        utils::log_lav_error(result, logging::kError);
        ZUVBEAM_LOG(logging::kError) << "Flushing LAV AAC encoding failed.";
    }
}

} // namespace zuv::beam::lav
