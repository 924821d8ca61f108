#include "beam/zuv_beam_priv_h264_encoder.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "beam/QJOutputStream.h"
#include "beam/zuv_beam_priv_cea708.h"
#include "beam/zuv_beam_priv_input_parser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <dlfcn.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace zuv::beam {

using audio_engine::Time;
using logging::log_and_throw_invalid_argument;
using logging::log_and_throw_runtime_error;

namespace {

int32_t verbosity() {
    return logging::Core::get().verbosity_level();
}

// A failed call of the compression interface: logged with its step, thrown as "Error".
void check_status(int32_t status, const char *step) {
    if (status == ZUVCompressionSuccess) return;
    ZUVBEAM_LOG(logging::kError) << "About to throw " << fourcc_message_text(uint32_t(status)) << ": " << step;
    throw std::runtime_error("Error");
}

int32_t set_property(ZUVCompressionSessionRef session, const char *key, Value value) {
    ZUVValueRef ref = createValueRef(std::move(value));
    const int32_t status = ZUVCompressionSessionSetProperty(session, key, ref);
    ZUVValueRelease(ref);
    return status;
}

} // namespace

VTFwdCompatHelper &VTFwdCompatHelper::get() {
    static VTFwdCompatHelper instance;
    return instance;
}

void VTFwdCompatHelper::look_up(bool hideNames) {
    auto find = [hideNames](const char *name) -> void * { return hideNames ? nullptr : dlsym(RTLD_DEFAULT, name); };
    real_time_ = find("kZUVCompressionPropertyKey_RealTime");
    enable_hw_ = find("kZUVVideoEncoderSetting_EnableHardwareAcceleratedVideoEncoder");
    require_hw_ = find("kZUVVideoEncoderSetting_RequireHardwareAcceleratedVideoEncoder");
    using_hw_ = find("kZUVCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder");
    prepare_ = reinterpret_cast<int32_t (*)(ZUVCompressionSessionRef)>(find("ZUVCompressionSessionPrepareToEncodeFrames"));
}

bool VTFwdCompatHelper::have_forward_compatible_api() const {
    return real_time_ && enable_hw_ && require_hw_ && using_hw_ && prepare_;
}

int32_t VTFwdCompatHelper::VTCompressionSessionPrepareToEncodeFrames(ZUVCompressionSessionRef session) const {
    auto *prepare = prepare_.load();
    if (!prepare)
        throw std::runtime_error(
            "Can't call VTCompressionSessionPrepareToEncodeFrames_, because symbol is not mapped.");
    return prepare(session);
}

AppleH264Encoder::AppleH264Encoder(int32_t width, int32_t height, const Time &frameDuration, uint64_t packetQueueSize,
                                   const Value *codecProperties)
    : Encoder("AppleH264Encoder", packetQueueSize), width_(width), height_(height), packet_duration_(frameDuration) {
    if (width < 1) log_and_throw_invalid_argument("Invalid width '" + std::to_string(width) + "'.", "Invalid width.");
    if (height < 1)
        log_and_throw_invalid_argument("Invalid height '" + std::to_string(height) + "'.", "Invalid height.");
    if (packetQueueSize == 0)
        log_and_throw_invalid_argument("Output packet size can't be 0.", "Output packet queue size can't be 0.");
    if (!codecProperties) log_and_throw_invalid_argument("Codec properties are nullptr.", "Codec properties are nullptr.");

    lav::Init::initialize(); // libav's messages go to the library's log
    VTFwdCompatHelper &helper = VTFwdCompatHelper::get();
    Value encoderSettings{Value::Dictionary{}};
    if (helper.have_forward_compatible_api()) {
        const Value *force = codecProperties->find(kQJVideoCodecPropertyKey_ForceSoftwareEncoding);
        encoderSettings[helper.kVTVideoEncoderSetting_EnableHardwareAcceleratedVideoEncoder()] =
            Value(!(force && force->toBool()));
    }
    ZUVValueRef encoderSettingsRef = createValueRef(std::move(encoderSettings));
    const int32_t created = ZUVCompressionSessionCreate(width, height, ZUVVideoCodecType_H264, encoderSettingsRef,
                                                        &AppleH264Encoder::vt_compression_callback, this, &session_);
    ZUVValueRelease(encoderSettingsRef);
    check_status(created, "Could not create VTCompressionSession.");
    try {
        ZUVBEAM_LOG(logging::kInfo) << (uses_hardware_encoder() ? "Using hardware-accelerated H.264 encoder (FWD-compat)."
                                                                : "Using software-based H.264 encoder.");
        if (const Value *level = codecProperties->find(kZUVCompressionPropertyKey_ProfileLevel); level && level->isString())
            check_status(set_property(session_, kZUVCompressionPropertyKey_ProfileLevel, *level),
                         "Error setting the profile.");
        if (const Value *rate = codecProperties->find(kZUVCompressionPropertyKey_AverageBitRate))
            check_status(set_property(session_, kZUVCompressionPropertyKey_AverageBitRate, int32_t(rate->toInteger())),
                         "Error setting the bitrate.");
        if (const Value *gop = codecProperties->find(kZUVCompressionPropertyKey_MaxKeyFrameInterval))
            check_status(set_property(session_, kZUVCompressionPropertyKey_MaxKeyFrameInterval, int32_t(gop->toInteger())),
                         "Error setting the max keyframe interval.");
        if (const Value *fixed = codecProperties->find(kZUVCompressionPropertyKey_FixedKeyFrameInterval))
            check_status(set_property(session_, kZUVCompressionPropertyKey_FixedKeyFrameInterval, fixed->toBool()),
                         "Error setting fixed key frames.");
        if (const Value *aspect = codecProperties->find(kZUVCompressionPropertyKey_PixelAspectRatio);
            aspect && aspect->isDictionary()) {
            check_status(set_property(session_, kZUVCompressionPropertyKey_PixelAspectRatio, *aspect),
                         "Error setting the pixel aspect ratio.");
            sample_aspect_ratio_ = zuv::media::pixelAspectRatio(aspect);
        }
        check_status(set_property(session_, kZUVCompressionPropertyKey_FieldCount, 1), "Error forcing progressive output.");
        check_status(set_property(session_, kZUVCompressionPropertyKey_ExpectedFrameRate, 1.0 / frameDuration.seconds()),
                     "Error setting the frame rate.");

        Value extensions{Value::Dictionary{}};
        extensions[kZUVFormatDescriptionExtension_FieldCount] = Value(1);
        ZUVValueRef extensionsRef = createValueRef(std::move(extensions));
        ZUVFormatDescriptionRef preferred = nullptr;
        const int32_t described = ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_420v, width, height, extensionsRef, &preferred);
        ZUVValueRelease(extensionsRef);
        check_status(described, "Could not create preferred input format description for H264 encoder.");
        preferred_format_ = cpp_utils::make_cfshared_and_release(preferred);
        ZUVBEAM_LOG(logging::kInfo) << "Initialized VTCompressionSession '" << static_cast<const void *>(session_) << "'.";

        if (helper.have_forward_compatible_api()) {
            ZUVValueRef supported = nullptr;
            if (ZUVCompressionSessionCopySupportedPropertyDictionary(session_, &supported) != ZUVCompressionSuccess ||
                !supported)
                log_and_throw_runtime_error("Error retrieving supported properties for session.",
                                            "Could not retrieve supported properties.");
            const bool realTime = valueOf(supported)->find(helper.kVTCompressionPropertyKey_RealTime()) != nullptr;
            ZUVValueRelease(supported);
            if (realTime) {
                ZUVBEAM_LOG(logging::kInfo) << "Setting encoder to real-time mode (FWD-compat).";
                check_status(set_property(session_, helper.kVTCompressionPropertyKey_RealTime(), true),
                             "Error setting real-time mode for encoder.");
            } else {
                ZUVBEAM_LOG(logging::kInfo) << "Encoder does not supported explicit real-time mode flags, could not set it.";
            }
            ZUVBEAM_LOG(logging::kInfo) << "Preparing codec for encoding (FWD-compat).";
            check_status(helper.VTCompressionSessionPrepareToEncodeFrames(session_), "Could not prepare to encode frames.");
        }
    } catch (...) {
        ZUVCompressionSessionRelease(session_);
        throw;
    }
}

AppleH264Encoder::~AppleH264Encoder() {
    ZUVCompressionSessionInvalidate(session_);
    ZUVCompressionSessionRelease(session_);
}

bool AppleH264Encoder::uses_hardware_encoder() const {
    const VTFwdCompatHelper &helper = VTFwdCompatHelper::get();
    if (!helper.have_forward_compatible_api()) return false;
    ZUVValueRef value = nullptr;
    if (ZUVCompressionSessionCopyProperty(session_, helper.kVTCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder(),
                                          &value) != ZUVCompressionSuccess)
        return false;
    const bool hardware = valueOf(value)->toBool();
    ZUVValueRelease(value);
    return hardware;
}

void AppleH264Encoder::initialize_encoder(CodecContextHolder holder) {
    if (!holder || !holder->context()) throw std::invalid_argument("Codec context holder is nullptr.");
    ZUVValueRef rate = nullptr;
    int64_t bitRate = 0;
    if (ZUVCompressionSessionCopyProperty(session_, kZUVCompressionPropertyKey_AverageBitRate, &rate) ==
        ZUVCompressionSuccess) {
        bitRate = valueOf(rate)->toInteger();
        ZUVValueRelease(rate);
    }
    {
        std::lock_guard lock(holder->mutex());
        AVCodecContext *context = holder->context();
        context->codec_type = AVMEDIA_TYPE_VIDEO;
        context->codec_id = AV_CODEC_ID_H264;
        context->bit_rate = bitRate;
        context->time_base = AVRational{int(packet_duration_.value()), packet_duration_.denominator()};
        context->ticks_per_frame = 1;
        context->width = width_;
        context->height = height_;
        context->sample_aspect_ratio = AVRational{sample_aspect_ratio_.first, sample_aspect_ratio_.second};
    }
    holder_ = std::move(holder);
}

void AppleH264Encoder::encode(ZUVSampleBufferRef sampleBuffer) {
    if (!sampleBuffer) log_and_throw_runtime_error("Sample buffer is nullptr.", "Sample buffer is nullptr.");
    std::ostringstream name;
    name << static_cast<const void *>(sampleBuffer);
    ZUVPixelBufferRef image = ZUVSampleBufferGetImageBuffer(sampleBuffer);
    if (!image)
        log_and_throw_runtime_error("Sample buffer '" + name.str() + "' did not contain an image buffer, bailing out.",
                                    "Sample buffer did not contain an image buffer.");
    const Time pts(ZUVSampleBufferGetPresentationTimeStamp(sampleBuffer));
    if (!pts.is_valid())
        log_and_throw_runtime_error("Sample buffer '" + name.str() +
                                        "' did not carry a valid presentation time stamp, which is mandatory.",
                                    "Sample buffer's PTS is invalid.");
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "TS == Encode video '" << this->name() << "': " << " PTS = " << pts << ".";
    ZUVValueRef caption = ZUVSampleBufferGetAttachment(sampleBuffer, kQJCMSampleBufferAttachmentKey_CEA708CCData);
    ZUVValueRetain(caption); // goes with the frame; the callback releases it
    uint32_t flags = 0;
    if (ZUVCompressionSessionEncodeFrame(session_, image, pts.to_cmtime(), packet_duration_.to_cmtime(), caption,
                                         &flags) != ZUVCompressionSuccess) {
        std::ostringstream text;
        text << "Encoding frame at '" << pts << "' with sample buffer '" << name.str()
             << "' failed, encode returned an error.";
        ZUVBEAM_LOG(logging::kError) << text.str();
        ZUVValueRelease(caption);
        throw std::runtime_error("Encoder execution failed.");
    }
    if (flags & ZUVEncodeInfo_FrameDropped)
        ZUVBEAM_LOG(logging::kError) << "VT encoder dropped frame at PTS = '" << pts << "''.";
}

void AppleH264Encoder::flush() {
    ZUVCompressionSessionCompleteFrames(session_, kZUVMediaTimeInvalid);
}

void AppleH264Encoder::vt_compression_callback(void *encoder, void *captionReference, int32_t status,
                                               uint32_t infoFlags, ZUVSampleBufferRef sampleBuffer) {
    auto *self = static_cast<AppleH264Encoder *>(encoder);
    auto *caption = static_cast<ZUVValueRef>(captionReference);
    self->handle_compressed_frame(caption, status, infoFlags, sampleBuffer);
    ZUVValueRelease(caption);
}

void AppleH264Encoder::handle_compressed_frame(ZUVValueRef caption, int32_t status, uint32_t infoFlags,
                                               ZUVSampleBufferRef sampleBuffer) {
    const void *session = session_;
    if (status != 0) {
        ZUVBEAM_LOG(logging::kError) << "VT compression callback of session '" << session
                                     << "' received an error with code '" << status << "'.";
        return;
    }
    if (infoFlags & ZUVEncodeInfo_FrameDropped)
        ZUVBEAM_LOG(logging::kError) << "VT compression callback of session '" << session
                                     << "' received a dropped-frame notification.";
    if (!sampleBuffer) {
        ZUVBEAM_LOG(logging::kError) << "Sample buffer was unexpectedly nullptr in compression callback.";
        return;
    }
    if (!ZUVSampleBufferIsValid(sampleBuffer)) {
        ZUVBEAM_LOG(logging::kError) << "Compressed sample buffer is not valid.";
        return;
    }
    if (const int64_t count = ZUVSampleBufferGetNumSamples(sampleBuffer); count != 1) {
        ZUVBEAM_LOG(logging::kError) << "Compressed sample buffer has an unexpected number of '" << count
                                     << "' samples. Expecting 1.";
        return;
    }
    ZUVFormatDescriptionRef format = ZUVSampleBufferGetFormatDescription(sampleBuffer);
    if (!format) {
        ZUVBEAM_LOG(logging::kError) << "Could not get compressed sample buffer's video format description.";
        return;
    }
    const Time duration(ZUVSampleBufferGetDuration(sampleBuffer));
    if (!duration.is_valid()) {
        ZUVBEAM_LOG(logging::kError) << "Compressed sample buffer's duration is invalid.";
        return;
    }
    if (duration != packet_duration_) {
        ZUVBEAM_LOG(logging::kError) << "Conflicting duration times: compressed sample buffer's duration = '"
                                     << duration << "', specified encoder's packet duration = '" << packet_duration_
                                     << "'.";
        return;
    }
    if (!extradata_written_ && holder_) {
        const Value *extensions = valueOf(ZUVFormatDescriptionGetExtensions(format));
        const Value *atoms =
            extensions ? extensions->find(kZUVFormatDescriptionExtension_SampleDescriptionExtensionAtoms) : nullptr;
        const Value *avcc = atoms ? atoms->find("avcC") : nullptr;
        if (avcc && avcc->data()) {
            const Value::Data &bytes = *avcc->data();
            std::lock_guard lock(holder_->mutex());
            AVCodecContext *context = holder_->context();
            auto *extradata = static_cast<uint8_t *>(av_mallocz(bytes.size() + 16));
            std::memcpy(extradata, bytes.data(), bytes.size());
            av_freep(&context->extradata);
            context->extradata = extradata;
            context->extradata_size = int(bytes.size());
            extradata_written_ = true;
        }
    }
    std::vector<uint8_t> sei;
    if (caption) {
        const Value *data = valueOf(caption);
        if (!data || !data->data()) {
            ZUVBEAM_LOG(logging::kError) << "CEA 708 is not of type CFData. Ignoring attachment.";
        } else if (data->data()->size() > CEA708Utils::MAX_CC_DATA_SIZE()) {
            ZUVBEAM_LOG(logging::kError) << "CEA 708 data of " << data->data()->size()
                                         << " bytes does not fit one SEI unit. Sending the frame without captions.";
        } else {
            sei = CEA708Utils::create_atsc_53_h264_sei_nal_unit(data->data(), true);
        }
    }
    try {
        bool prefixWritten = false;
        Packet packet(sampleBuffer, packet_duration_, -packet_duration_, sei, prefixWritten, false);
        const Time dts(ZUVSampleBufferGetDecodeTimeStamp(sampleBuffer));
        if (!push_packet(std::move(packet)) && verbosity() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "Video encoder packet queue is full, dropping packet @ " << dts << ".";
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "Packet creation of compressed sample buffer failed with exception: "
                                     << error.what() << "'.";
    } catch (...) {
        ZUVBEAM_LOG(logging::kError) << "Packet creation of compressed sample buffer failed with unknown exception.";
    }
}

} // namespace zuv::beam
