/*
 * Feeds the engine's pictures and sound to the streaming library as H.264 and AAC. The constructor
 * forms the destination and creates the stream; then compressFrame copies a picture and sendFrame
 * stamps and puts it. Sound enters through outputFrames and skipFrames, is kept in a ring per
 * channel, and goes out in buffers of fixed size once the first picture has set streaming_.
 * audioOrigin_, the audio output's sample time at stream time 0, ties both time lines together.
 * streamLock_ keeps stop from destroying the stream during a put.
 */
#include "engine/ZUVFrameCompressorBeam.h"

#include "beam/QJInputStream.h"
#include "platform/media/ZUVBlockBuffer.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/media/ZUVCompressionProperties.h"
#include "preview/ZUVFrame.h"
#include "platform/media/ZUVMediaClock.h"
#include "platform/base/ZUVThreadPriority.h"
#include "platform/base/ZUVValueRef.h"
#include "engine/ZUVVantor.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

// Frame flags: a skipped frame sends no picture but still uses up its stream time, a frame dropped
// by the clock does not move the stream time on, and the last one marks a frame that carries the
// stream's statistics.
constexpr uint32_t kFrameSkipped = 2, kFrameDroppedByClock = 8, kFrameStreamStatistics = 0x40;
constexpr uint32_t kPixelFormat2vuy = 0x32767579;

// Indexed by the configuration's videoProfileLevel, so the order must stay as it is. A number
// outside 0 to 9 takes the first entry.
const char *const kProfileLevels[] = {"H264_Baseline_3_0", "H264_Baseline_3_1", "H264_Baseline_3_2",
                                      "H264_Baseline_4_1", "H264_Main_3_0",     "H264_Main_3_1",
                                      "H264_Main_3_2",     "H264_Main_4_0",     "H264_Main_4_1",
                                      "H264_Main_5_0"};

// A missing element and text that is no number both read as 0, so 0 has to be a usable choice
// wherever this is called.
long integerOf(const zuv::XMLNode &config, const char *name) {
    return std::strtol(config.textFromSingleChildElementWithName(name, "0").c_str(), nullptr, 10);
}

// Decides by the first character alone: "true", "Yes" and "1" are true; "0", "no" and a missing
// element are false.
bool booleanOf(const zuv::XMLNode &config, const char *name) {
    const std::string text = config.textFromSingleChildElementWithName(name, "");
    if (text.empty()) return false;
    const char c = text[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || (c >= '1' && c <= '9');
}

// A URL as the stream takes it: printable ASCII without blanks.
bool isValidURL(const std::string &text) {
    if (text.empty()) return false;
    // Taken as unsigned, a UTF-8 byte such as 0xC3 lies above the printable range and is refused,
    // as a blank or a control character is.
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7F) return false;
    return true;
}

// The library's messages in the engine log; the library may quote the URL, so the password is masked.
void logListener(int32_t severity, const char *, int32_t, const struct tm *, const char *thread, const char *message,
                 uint32_t length, void *sink) {
    // The text ends at its terminator or at length, whichever comes first, and a null message
    // becomes an empty one. The sink is the compressor that registered, so it has to remove the
    // listener before it goes.
    const std::string text = static_cast<const ZUVFrameCompressorBeam *>(sink)->masked(
        message ? std::string(message, strnlen(message, length)) : std::string());
    ZUVCSLog("Streaming: %i: %s (Thread:%s)", severity, text.c_str(), thread ? thread : "");
}

// The pixels' spacings for the format's picture shape at the stream's size,
// reduced (720 x 576 at 4:3: 16:15, at 16:9: 64:45); 1:1 for square pixels.
std::pair<int32_t, int32_t> sampleAspect(const ZUVFrameCompressorBeam::Setup &setup, ZUVVideoDimensions size) {
    // Without a display aspect, which initWithEngine sets for SD modes only, or without a size,
    // the pixels count as square.
    if (setup.displayAspectWidth <= 0 || setup.displayAspectHeight <= 0 || size.width <= 0 || size.height <= 0)
        return {1, 1};
    // Picture shape divided by raster shape, multiplied out in 64 bits. For 4:3 at 720 x 576 that
    // is 4 * 576 = 2304 to 3 * 720 = 2160; the divisor 144 leaves 16:15.
    const int64_t horizontal = int64_t(setup.displayAspectWidth) * size.height;
    const int64_t vertical = int64_t(setup.displayAspectHeight) * size.width;
    const int64_t divisor = std::gcd(horizontal, vertical);
    return {int32_t(horizontal / divisor), int32_t(vertical / divisor)};
}

} // namespace

// Replaces the password wherever it occurs in the text. An empty password has to return early,
// because an empty search string matches at every position.
std::string ZUVFrameCompressorBeam::masked(const std::string &text) const {
    if (password_.empty()) return text;
    std::string out = text;
    for (size_t at = out.find(password_); at != std::string::npos; at = out.find(password_, at + 4))
        out.replace(at, password_.size(), kPasswordMask);
    return out;
}

// Gives the duration of one frame, not a rate: 29.97 is cut to 29 and becomes 1001/30000 s. A rate
// not listed, 0 included, counts as 25 frames a second.
ZUVMediaTime ZUVFrameCompressorBeam::getRate(float frameRate) {
    switch (int32_t(frameRate)) {
    case 23: return ZUVMediaTimeMake(1001, 24000);
    case 24: return ZUVMediaTimeMake(1000, 24000);
    case 29: return ZUVMediaTimeMake(1001, 30000);
    case 30: return ZUVMediaTimeMake(1000, 30000);
    case 50: return ZUVMediaTimeMake(1000, 50000);
    case 59: return ZUVMediaTimeMake(1001, 60000);
    case 60: return ZUVMediaTimeMake(1000, 60000);
    default: return ZUVMediaTimeMake(1000, 25000);
    }
}

// Gathers what the stream needs from the engine. A part the engine lacks leaves its Setup fields
// at their defaults. The sink is returned even when the stream could not be created; hasStream
// tells the difference.
std::shared_ptr<ZUVFrameCompressorBeam> ZUVFrameCompressorBeam::initWithEngine(ZUVVantor &engine,
                                                                              const zuv::XMLNode &config) {
    Setup setup;
    if (const auto &component = engine.outputComponent()) {
        if (auto mode = component->displayMode()) {
            setup.frameRate = mode->frameRate();
            if (mode->isSD()) {
                // An SD raster serves both 4:3 and 16:9 pictures, so the preference has to say
                // which one it is; sampleAspect turns the answer into pixel spacings.
                const bool wide = engine.preferences().is16to9Mode();
                setup.displayAspectWidth = wide ? 16 : 4;
                setup.displayAspectHeight = wide ? 9 : 3;
            }
        }
        setup.interlaceMode = component->interlaceMode();
    }
    setup.raisesThreads = engine.preferences().engineThreadPriority();
    if (ZUVCendroRenderContext *context = engine.renderContext()) {
        setup.renderWidth = context->frameWidth();
        setup.renderHeight = context->frameHeight();
    }
    if (ZUVAudioOutput *audio = engine.audioOutput()) {
        setup.audioFormat = audio->format();
        setup.audioDeviceChannels = audio->device() ? audio->device()->channels() : 0;
    }
    if (ZUVMasterClock *clock = engine.masterClock()) setup.masterClock = clock->cmClock();
    setup.dropFrame = ZUVProjectTimecode::dropFrameTimecode();
    return std::make_shared<ZUVFrameCompressorBeam>(setup, config);
}

// The destination is read first, since createStream opens it and its log listener masks with the
// password read there. The base class gets the time scale alone, such as 30000 for 29.97.
ZUVFrameCompressorBeam::ZUVFrameCompressorBeam(const Setup &setup, const zuv::XMLNode &config)
    : ZUVFrameCompressor(getRate(setup.frameRate).timescale) {
    readDestination(config);
    createStream(setup, config);
}

// The stream goes first, while the listener can still log its last messages. The listener has to
// be gone before the members are, because it reads the password through this object.
ZUVFrameCompressorBeam::~ZUVFrameCompressorBeam() {
    stop();
    QJLoggerRemoveListener(logListener, this);
    if (videoFrame_) ZUVPixelBufferRelease(videoFrame_);
    if (inputVideoFormat_) ZUVFormatDescriptionRelease(inputVideoFormat_);
    if (inputVideoFormatFromBuffer_) ZUVFormatDescriptionRelease(inputVideoFormatFromBuffer_);
    if (inputAudioFormat_) ZUVFormatDescriptionRelease(inputAudioFormat_);
}

// The destination, with user and password put into the URL when given. What
// is logged and shown carries the mask in place of the password.
void ZUVFrameCompressorBeam::readDestination(const zuv::XMLNode &config) {
    const std::string container = config.textFromSingleChildElementWithName("container", "0");
    const long kind = std::strtol(container.c_str(), nullptr, 10);
    // Container 1 selects output format 0 and container 2 selects 2; 0, a missing element or any
    // other number selects 1.
    outputFormat_ = kind == 1 ? 0 : kind == 2 ? 2 : 1;
    destination_ = config.textFromSingleChildElementWithName("destination", "");
    outputDescription_ = destination_;
    const std::string user = config.textFromSingleChildElementWithName("user", "");
    const std::string password = config.textFromSingleChildElementWithName("password", "");
    // Kept for masked, even when it cannot be put into the URL below.
    password_ = password;
    if (user.empty() && password.empty()) return;
    const size_t scheme = destination_.find("://");
    if (scheme == std::string::npos) {
        ZUVCSLog("Streaming: not able to form URL with user/password because scheme was not found in the destination: %s",
                 destination_.c_str());
        return;
    }
    const std::string head = destination_.substr(0, scheme + 3), rest = destination_.substr(scheme + 3);
    const std::string formed = head + user + ":" + password + "@" + rest;
    // An empty password shows no mask, so the description does not suggest that one was given.
    outputDescription_ = head + user + ":" + (password.empty() ? "" : kPasswordMask) + "@" + rest;
    if (isValidURL(formed))
        ZUVCSLog("Streaming: URL with user/password is now %s", outputDescription_.c_str());
    else
        ZUVCSLog("Streaming: not able to form URL with user/password, destination was %s", outputDescription_.c_str());
    destination_ = formed;
}

// Builds the formats, the encoder settings and the descriptions shown to the user, then creates
// the stream. outputStream_ is set only when that succeeds; otherwise it stays null, and pictures
// and sound are not put.
void ZUVFrameCompressorBeam::createStream(const Setup &setup, const zuv::XMLNode &config) {
    outputRate_ = getRate(setup.frameRate);
    // Starts at 0 in the time scale of the frame duration, so that sendFrame can step it by adding
    // outputRate_.value.
    videoPresentationTime_ = ZUVMediaTimeMake(0, outputRate_.timescale);
    // A missing videoResolution reads as 0 and streams at the render size.
    switch (integerOf(config, "videoResolution")) {
    case 0: outputVideoDimensions_ = {setup.renderWidth, setup.renderHeight}; break;
    case 1: outputVideoDimensions_ = {1280, 720}; break;
    case 2: outputVideoDimensions_ = {640, 360}; break;
    default: break;
    }
    // Makes pixelBufferForCompressor hand over the frame's 4:2:2 output.
    expectedFormat_ = kPixelFormat2vuy;

    zuv::Value extensions = zuv::Value::Dictionary{};
    // Interlace mode 2 is described as one field per frame without a field order. Modes 0 and 1
    // have two fields, top or bottom first.
    extensions[kZUVFormatDescriptionExtension_FieldCount] = zuv::Value(setup.interlaceMode == 2 ? 1 : 2);
    if (setup.interlaceMode == 0)
        extensions[kZUVFormatDescriptionExtension_FieldDetail] = zuv::Value(kZUVFormatDescriptionFieldDetail_TemporalTopFirst);
    else if (setup.interlaceMode == 1)
        extensions[kZUVFormatDescriptionExtension_FieldDetail] =
            zuv::Value(kZUVFormatDescriptionFieldDetail_TemporalBottomFirst);
    ZUVValueRef extensionsRef = zuv::createValueRef(std::move(extensions));
    if (const int32_t error = ZUVVideoFormatDescriptionCreate(kPixelFormat2vuy, setup.renderWidth, setup.renderHeight,
                                                              extensionsRef, &inputVideoFormat_))
        ZUVCSLog("Streaming: CMFormatDescriptionCreate failed with error code %i", error);
    ZUVValueRelease(extensionsRef);

    const long level = integerOf(config, "videoProfileLevel");
    const int64_t bitRate = int64_t(integerOf(config, "videoBitRate")) * 1000;
    // Rounded to whole frames a second: 30000 / 1001 = 29.97 gives 30.
    const int32_t wholeRate = int32_t(double(outputRate_.timescale) / double(outputRate_.value) + 0.5);
    zuv::Value videoProperties = zuv::Value::Dictionary{
        {kZUVCompressionPropertyKey_ProfileLevel, zuv::Value(kProfileLevels[level >= 0 && level <= 9 ? level : 0])},
        {kZUVCompressionPropertyKey_AverageBitRate, zuv::Value(bitRate)}};
    // The channel server writes the flag as "fixedKeyFrames".
    if (booleanOf(config, "videoFixedKeyFrames") || booleanOf(config, "fixedKeyFrames")) {
        // videoKeyFrame counts seconds: 2 at 29.97 frames a second gives a key frame every 2 * 30
        // = 60 frames.
        videoProperties[kZUVCompressionPropertyKey_MaxKeyFrameInterval] =
            zuv::Value(int64_t(integerOf(config, "videoKeyFrame")) * wholeRate);
        // The recording and the segmenters cut on this grid: no key frame at a scene cut.
        videoProperties[kZUVCompressionPropertyKey_FixedKeyFrameInterval] = zuv::Value(true);
    }
    // Worked out for the size that is streamed, not the one rendered: a 4:3 picture streamed at
    // 1280 x 720 gets 2880 to 3840, so 3:4, while a 16:9 one gets 1:1.
    const auto [horizontal, vertical] = sampleAspect(setup, outputVideoDimensions_);
    videoProperties[kZUVCompressionPropertyKey_PixelAspectRatio] = zuv::Value::Dictionary{
        {kZUVImageBufferPixelAspectRatioHorizontalSpacingKey, zuv::Value(horizontal)},
        {kZUVImageBufferPixelAspectRatioVerticalSpacingKey, zuv::Value(vertical)}};
    char text[160];
    const double fps = double(outputRate_.timescale) / double(outputRate_.value);
    // With drop frame timecode the rate shows two decimals, as in "H.264, 1280x720, p29.97,
    // 4000kbps"; otherwise its whole part is shown.
    if (setup.dropFrame)
        std::snprintf(text, sizeof text, "H.264, %ix%i, %c%0.2f, %likbps", outputVideoDimensions_.width,
                      outputVideoDimensions_.height, 'p', fps, long(bitRate / 1000));
    else
        std::snprintf(text, sizeof text, "H.264, %ix%i, %c%i, %likbps", outputVideoDimensions_.width,
                      outputVideoDimensions_.height, 'p', int32_t(fps), long(bitRate / 1000));
    videoDescription_ = text;

    // Stays 0 when there is no sound to stream; the stream is then created with neither an audio
    // format nor audio properties.
    uint32_t audioCodec = 0;
    zuv::Value audioProperties;
    if (setup.audioFormat) {
        const long channels = integerOf(config, "audioChannels");
        // 1 and 2 are taken as they are, and 0 or a missing element follows the audio output. Any
        // other number gives no channels, which turns the sound off here and in takeAudio.
        outputAudioChannels_ = channels == 1 || channels == 2 ? uint32_t(channels)
                               : channels == 0             ? setup.audioFormat->channels()
                                                           : 0;
        if (outputAudioChannels_ >= 1) {
            setup.audioFormat->getStreamDescription(&audioDescriptionRecord_, outputAudioChannels_);
            if (const int32_t error =
                    ZUVAudioFormatDescriptionCreate(&audioDescriptionRecord_, 0, nullptr, nullptr, &inputAudioFormat_))
                ZUVCSLog("Streaming: CMAudioFormatDescriptionCreate failed with error code %i", error);
            const long rate = integerOf(config, "audioBitRate");
            // The setting is a choice, not a rate: 1 is 128 kbps, 2 is 64 kbps, and a missing or
            // other value is 192 kbps.
            const int64_t audioBitRate = rate == 1 ? 128000 : rate == 2 ? 64000 : 192000;
            audioCodec = kQJOutputStreamAudioCodec_LavAAC;
            audioProperties = zuv::Value::Dictionary{{kQJAudioCodecPropertyKey_BitRate, zuv::Value(audioBitRate)}};
            std::snprintf(text, sizeof text, "AAC, %i channels, %ikHz, %likbps", int(setup.audioDeviceChannels),
                          int(audioDescriptionRecord_.sampleRate / 1000), long(audioBitRate / 1000));
            audioDescription_ = text;
        }
    }

    // Without a master clock from the engine the stream runs on the host's clock.
    ZUVClockRef clock = setup.masterClock ? setup.masterClock : ZUVClockGetHostTimeClock();
    zuv::Value streamProperties = zuv::Value::Dictionary{
        {kQJOutputStreamPropertyKey_MasterClock, zuv::media::clockToValue(clock)},
        {kQJOutputStreamPropertyKey_InputVideoQueueSize, zuv::Value(32)},
        {kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark, zuv::Value(12)}};

    // Added before the stream exists, so that messages from its creation reach the log too.
    QJLoggerAddListener(logListener, this);
    QJLoggerSetVerbosity(1);

    ZUVValueRef videoRef = zuv::createValueRef(std::move(videoProperties));
    ZUVValueRef audioRef = audioCodec ? zuv::createValueRef(std::move(audioProperties)) : nullptr;
    ZUVValueRef streamRef = zuv::createValueRef(std::move(streamProperties));
    QJOutputStreamRef stream = nullptr;
    int32_t status = 0;
    {
        // The stream's threads (its input pacing, encoder and muxer) start
        // with it and keep the priority of their creator: they are on the
        // air's road like the stages. The creating thread gets its own back.
        const zuv::threadpriority::ScopedRaise raised(setup.raisesThreads,
                                                      "turned off by the setting engineThreadPriority");
        status = QJOutputStreamCreate(destination_.c_str(), outputFormat_, outputRate_, outputVideoDimensions_,
                                      inputVideoFormat_, kQJOutputStreamVideoCodec_H264, videoRef,
                                      audioCodec ? inputAudioFormat_ : nullptr, audioCodec, audioRef, streamRef,
                                      nullptr, nullptr, &stream);
    }
    // Released before the status is looked at, so that the failure path does not leak them.
    ZUVValueRelease(videoRef);
    if (audioRef) ZUVValueRelease(audioRef);
    ZUVValueRelease(streamRef);
    if (status != 0) {
        ZUVCSLog("Streaming: QJOutputStreamCreate failed with error code %i", status);
        // No stream is left to listen to, and the listener would otherwise keep its pointer to
        // this object.
        QJLoggerRemoveListener(logListener, this);
        return;
    }
    std::lock_guard lock(streamLock_);
    outputStream_ = stream;
}

// The stream is taken out under the lock and destroyed outside it, so sendFrame and putAudio find
// null instead of waiting for the stream to close. A second call, such as the destructor's after
// an explicit stop, finds nothing to destroy.
void ZUVFrameCompressorBeam::stop() {
    QJOutputStreamRef stream;
    {
        std::lock_guard lock(streamLock_);
        stream = std::exchange(outputStream_, nullptr);
    }
    if (stream) QJOutputStreamDestroy(stream);
}

bool ZUVFrameCompressorBeam::hasStream() const {
    std::lock_guard lock(streamLock_);
    return outputStream_ != nullptr;
}

// A failing stream fails every frame: each kind of failure is logged once a second at most.
void ZUVFrameCompressorBeam::logFailure(FailureKind kind, const char *call, int32_t code) {
    // The steady clock keeps the interval right when the system time is changed.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = failureLogged_[kind].load();
    // kNeverLogged is tested first, so the first failure of a kind is logged whatever the clock
    // reads. When two threads fail at once, the exchange succeeds for one of them and the other
    // returns without logging.
    if ((last != kNeverLogged && now - last < kFailureLogIntervalMs) || !failureLogged_[kind].compare_exchange_strong(last, now))
        return;
    ZUVCSLog("Streaming: %s returned error %08x", call, unsigned(code));
}

// ---- video ----------------------------------------------------------------------------------

void ZUVFrameCompressorBeam::compressFrame(ZUVPixelBufferRef pixelBuffer, int64_t, int64_t) {
    // Makes the copy that the next sendFrame puts. The time stamp and duration passed in are not
    // used, because sendFrame counts its own stream time.
    if (!output_.load() || !pixelBuffer) return;
    // A picture that was never sent is given up here. If the new copy cannot be made, videoFrame_
    // stays null, and sendFrame then sends no picture but still moves the stream time on.
    if (videoFrame_) ZUVPixelBufferRelease(videoFrame_);
    videoFrame_ = nullptr;
    ZUVPixelBufferRef copy = nullptr;
    if (ZUVPixelBufferCreate(ZUVPixelBufferGetWidth(pixelBuffer), ZUVPixelBufferGetHeight(pixelBuffer),
                             ZUVPixelBufferGetPixelFormatType(pixelBuffer), &copy) != 0)
        return;
    ZUVPixelBufferLockBaseAddress(pixelBuffer, ZUVPixelBufferLock_ReadOnly);
    ZUVPixelBufferLockBaseAddress(copy, 0);
    const void *source = ZUVPixelBufferGetBaseAddress(pixelBuffer);
    // Copied as one block instead of row by row, which relies on both buffers laying out their
    // rows alike. The smaller data size bounds the copy.
    if (source)
        std::memcpy(ZUVPixelBufferGetBaseAddress(copy), source,
                    std::min(ZUVPixelBufferGetDataSize(copy), ZUVPixelBufferGetDataSize(pixelBuffer)));
    ZUVPixelBufferUnlockBaseAddress(copy, 0);
    ZUVPixelBufferUnlockBaseAddress(pixelBuffer, ZUVPixelBufferLock_ReadOnly);
    videoFrame_ = copy;
}

// The frame's captions as CEA-708 cc_data (0xC0 | count, 0xFF, triplets); empty without.
static std::vector<uint8_t> captionData(const CCParams *captions) {
    // Captions that are missing, switched off, of another type or not convertible give an empty
    // result, and the picture then goes out without them.
    if (!captions || !captions->bUseCC) return {};
    uint8_t packet[256];
    const uint8_t *cdp = captions->data;
    uint32_t length = uint32_t(std::clamp(captions->dataSize, 0, 256));
    // 608 captions are first packed into a CDP packet; 708 captions already are one. Both then
    // take the same conversion.
    if (captions->type == kCCParamsType608) {
        uint32_t size = 255;
        if (ZUV_FAILED(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(captions->data, length, packet, &size, 0)))
            return {};
        cdp = packet;
        length = size;
    } else if (captions->type != kCCParamsType708) {
        return {};
    }
    // Room for the two leading bytes and 31 triplets: 2 + 31 * 3 = 95.
    uint8_t ccData[95];
    uint32_t size = sizeof ccData;
    if (ZUV_FAILED(zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(cdp, length, 0, ccData, &size)))
        return {};
    return std::vector<uint8_t>(ccData, ccData + size);
}

void ZUVFrameCompressorBeam::sendFrame(ZUVFrame *frame) {
    // Inert until started: the stream's time begins with its first picture,
    // so that the stream does not start behind the output by the start delay.
    if (!frame || !output_.load()) return;
    // Taken out of the member, so one copy is sent once at most: a second sendFrame without a
    // compressFrame in between has no picture.
    ZUVPixelBufferRef copy = std::exchange(videoFrame_, nullptr);
    // Held from the null check to the end of the put and its diagnostics, so that stop cannot
    // destroy the stream in between.
    std::unique_lock lock(streamLock_);
    if (copy && outputStream_ && !(frame->flags() & kFrameSkipped)) {
        // Made from the first picture and reused, so later pictures have to keep its size and
        // pixel format.
        if (!inputVideoFormatFromBuffer_) ZUVVideoFormatDescriptionCreateForImageBuffer(copy, &inputVideoFormatFromBuffer_);
        const ZUVSampleTimingInfo timing{outputRate_, videoPresentationTime_, kZUVMediaTimeInvalid};
        ZUVSampleBufferRef sample = nullptr;
        const int32_t created = ZUVSampleBufferCreateForImageBuffer(copy, inputVideoFormatFromBuffer_, &timing, &sample);
        if (created == 0 && sample) {
            // The stream's time 0 on the audio output's time line: this picture's slot less its stream time.
            if (!streaming_.load() && frame->outputSampleTime() && audioDescriptionRecord_.sampleRate > 0)
                audioOrigin_.store(*frame->outputSampleTime() -
                                   videoPresentationTime_.value *
                                       int64_t(audioDescriptionRecord_.sampleRate) /
                                       videoPresentationTime_.timescale);
            // Set after the origin is stored: audio that sees streaming_ also sees the origin.
            // With two frames of 1000/25000 s already counted and 48000 Hz, the stream time is
            // 2000 * 48000 / 25000 = 3840 samples, so a picture at sample 100000 puts the origin
            // at 96160.
            streaming_ = true;
            const std::vector<uint8_t> ccData = captionData(frame->closedCaptions());
            // The captions have to be attached before the sample is put.
            if (!ccData.empty()) {
                ZUVValueRef value = zuv::createValueRef(zuv::Value(zuv::Value::Data(ccData.begin(), ccData.end())));
                ZUVSampleBufferSetAttachment(sample, kQJCMSampleBufferAttachmentKey_CEA708CCData, value);
                ZUVValueRelease(value);
            }
            // The statistics are read after a successful put, and only on a frame whose timecode
            // has frame number 0, so about once a second.
            if (const int32_t status = QJOutputStreamPutVideo(outputStream_, sample))
                logFailure(kPutVideo, "QJOutputStreamPutVideo", status);
            else if (frame->timecode() && frame->timecode()->frames() == 0)
                copyDiagnostics(*frame);
            ZUVSampleBufferRelease(sample);
        } else {
            logFailure(kCreateVideoSample, "CMSampleBufferCreateForImageBuffer", created);
        }
    }
    lock.unlock();
    // Advances for skipped frames and failed puts as well, which leaves a gap there and keeps
    // later pictures in their slots. After a frame dropped by the clock the next picture takes the
    // same stream time: at 1000/25000 it stays at 2000, say, instead of going to 3000.
    if (!(frame->flags() & kFrameDroppedByClock)) videoPresentationTime_.value += outputRate_.value;
    if (copy) ZUVPixelBufferRelease(copy);
}

// Reads outputStream_ without locking: sendFrame calls it with streamLock_ held and the stream
// known to exist.
void ZUVFrameCompressorBeam::copyDiagnostics(ZUVFrame &frame) {
    QJOutputStreamDiagnostics diagnostics{};
    if (const int32_t status = QJOutputStreamGetDiagnostics(outputStream_, &diagnostics)) {
        logFailure(kGetDiagnostics, "QJOutputStreamGetDiagnostics", status);
        return;
    }
    frame.setStreamInputVideoFramesDropped(uint64_t(diagnostics.numMissedVideoFrames));
    frame.setStreamMuxerVideoPacketsDropped(uint64_t(diagnostics.numMissedVideoPackets));
    frame.setStreamInputAudioSamplesDropped(uint64_t(diagnostics.numMissedAudioSamples));
    frame.setStreamMuxerAudioPacketsDropped(uint64_t(diagnostics.numMissedAudioPackets));
    // The fill level from 0 to 1: 8 of 32 places give 0.25. A queue of size 0 counts as empty,
    // which avoids the division by zero.
    frame.setStreamInputBufferStatus(diagnostics.inputVideoQueueSize
                                         ? float(diagnostics.inputVideoQueueNumElements) / float(diagnostics.inputVideoQueueSize)
                                         : 0.0f);
    frame.setStreamMuxerBufferStatus(diagnostics.videoEncoderQueueSize ? float(diagnostics.videoEncoderQueueNumElements) /
                                                                             float(diagnostics.videoEncoderQueueSize)
                                                                       : 0.0f);
    frame.setStreamOutputBytes(uint64_t(diagnostics.numBytesMuxedVideo + diagnostics.numBytesMuxedAudio));
    frame.setStreamUsesHardwareEncoder(diagnostics.usesHardwareEncoder != 0);
    // Set last and added to the flags already there; when the diagnostics fail it stays off and
    // the frame's statistics are untouched.
    frame.setFlags(frame.flags() | kFrameStreamStatistics);
}

// ---- audio ----------------------------------------------------------------------------------

void ZUVFrameCompressorBeam::putAudio(uint32_t frames, const ZUVAudioBufferList *data,
                                      int64_t presentationSamples) {
    // The sound is planar, so bytesPerFrame is the size of one sample of one channel. The block
    // holds the channels one after the other: 1024 frames of 4 bytes in two channels make 8192
    // bytes, with the second channel at 4096.
    const uint32_t sampleBytes = audioDescriptionRecord_.bytesPerFrame;
    const size_t channelBytes = size_t(frames) * sampleBytes;
    ZUVBlockBufferRef block = nullptr;
    if (const int32_t error = ZUVBlockBufferCreateWithMemoryBlock(
            nullptr, channelBytes * outputAudioChannels_, nullptr, nullptr, &block)) {
        logFailure(kCreateAudioSample, "CMSampleBufferCreate", error);
        return;
    }
    char *bytes = nullptr;
    ZUVBlockBufferGetDataPointer(block, 0, nullptr, nullptr, &bytes);
    for (uint32_t c = 0; c < outputAudioChannels_; ++c) {
        char *plane = bytes + c * channelBytes;
        if (data && c < data->numberBuffers && data->buffers[c].data)
            std::memcpy(plane, data->buffers[c].data,
                        std::min<size_t>(channelBytes, data->buffers[c].dataByteSize));
        else
            std::memset(plane, 0, channelBytes);
    }
    const int32_t rate = int32_t(audioDescriptionRecord_.sampleRate);
    // With the sample rate as time scale a sample position is an exact time: 48000 at 48000 Hz is
    // one second.
    const ZUVSampleTimingInfo timing{ZUVMediaTimeMake(1, rate), ZUVMediaTimeMake(presentationSamples, rate),
                                     kZUVMediaTimeInvalid};
    ZUVSampleBufferRef sample = nullptr;
    const int32_t created =
        ZUVSampleBufferCreateWithTimingEntries(block, 1, inputAudioFormat_, frames, 1, &timing, &sample);
    ZUVBlockBufferRelease(block);
    if (created != 0 || !sample) {
        logFailure(kCreateAudioSample, "CMSampleBufferCreate", created);
        return;
    }
    {
        // Taken only for the put, so that building the sample does not hold up the pictures. After
        // stop the sample is simply released.
        std::lock_guard lock(streamLock_);
        if (outputStream_)
            if (const int32_t status = QJOutputStreamPutAudio(outputStream_, sample))
                logFailure(kPutAudio, "QJOutputStreamPutAudio", status);
    }
    ZUVSampleBufferRelease(sample);
}

// Copies count samples between the kept runs and a buffer of one channel, from
// sample time on, in the pieces that the ring's end cuts them into.
template <typename Copy>
static void forKeptPieces(int64_t time, uint32_t count, uint32_t sampleBytes, Copy copy) {
    // A sample time maps to its place by the remainder, so writer and reader agree without a
    // shared position. In a ring of 100, 30 samples from time 90 come as 10 at place 90 and 20 at
    // place 0. The callback gets byte offsets into ring and buffer plus a length, and chooses the
    // direction of the copy.
    constexpr uint32_t ring = ZUVFrameCompressorBeam::kAudioHistoryFrames;
    for (uint32_t done = 0; done < count;) {
        const auto at = uint32_t(uint64_t(time + done) % ring);
        const uint32_t piece = std::min(count - done, ring - at);
        copy(size_t(at) * sampleBytes, size_t(done) * sampleBytes, size_t(piece) * sampleBytes);
        done += piece;
    }
}

// Works in two steps: the incoming sound is written to the ring, then, once pictures are
// streaming, full buffers are cut from it. Keeping sound before the first picture matters because
// that picture's slot may lie at samples that have already passed.
void ZUVFrameCompressorBeam::takeAudio(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime) {
    if (outputAudioChannels_ == 0 || !inputAudioFormat_) return;
    const uint32_t sampleBytes = audioDescriptionRecord_.bytesPerFrame;
    const size_t runBytes = size_t(kAudioHistoryFrames) * sampleBytes;
    // Allocated with the first sound, when the format is known, and kept from then on.
    if (audioHistory_.empty()) {
        audioHistory_.assign(runBytes * outputAudioChannels_, 0);
        audioBuffer_ =
            zuv::media::makeAudioBufferList(outputAudioChannels_, kAudioBufferFrames * sampleBytes);
    }
    // Keep the sound; a break in the time line begins the kept run anew.
    if (sampleTime != historyEnd_) historyBegin_ = sampleTime;
    for (uint32_t c = 0; c < outputAudioChannels_; ++c) {
        uint8_t *run = &audioHistory_[c * runBytes];
        const bool has = data && c < data->numberBuffers && data->buffers[c].data;
        const auto *from = has ? static_cast<const uint8_t *>(data->buffers[c].data) : nullptr;
        const size_t available = has ? data->buffers[c].dataByteSize : 0;
        forKeptPieces(sampleTime, frames, sampleBytes, [&](size_t at, size_t done, size_t bytes) {
            // What the source does not cover becomes silence: with 400 bytes available for a 512
            // byte piece, 400 are copied and 112 cleared. A missing channel has 0 available and is
            // cleared throughout.
            const size_t copied = done < available ? std::min(bytes, available - done) : 0;
            if (copied) std::memcpy(run + at, from + done, copied);
            std::memset(run + at + copied, 0, bytes - copied);
        });
    }
    historyEnd_ = sampleTime + frames;
    // Older samples have been overwritten, so the kept run never claims more than the ring holds.
    historyBegin_ = std::max(historyBegin_, historyEnd_ - int64_t(kAudioHistoryFrames));
    if (!streaming_.load()) return;

    // Without the picture's sample time the sound begins with the first buffer after it.
    int64_t origin = audioOrigin_.load();
    if (origin == kNoAudioOrigin) {
        origin = sampleTime;
        audioOrigin_.store(origin);
    }
    // The output sample time of the next sample to send. It starts at the origin, so the first
    // buffer gets stream time 0.
    if (audioSent_ == kNoAudioOrigin) audioSent_ = origin;
    // Every sample from the stream's time 0 on goes out once, in order; what
    // was not kept (before the sound began, or lost in a break) as silence.
    while (audioSent_ + int64_t(kAudioBufferFrames) <= historyEnd_) {
        // The part of the buffer that lies before the kept run. With buffers of 1024, audioSent_
        // at 1000 and the run beginning at 1300, 300 samples are silence and 724 come from the
        // ring. The clamp gives 0 when the run reaches back far enough, and a whole silent buffer
        // when it begins later still.
        const int64_t missing = std::clamp<int64_t>(historyBegin_ - audioSent_, 0, kAudioBufferFrames);
        for (uint32_t c = 0; c < outputAudioChannels_; ++c) {
            auto *to = static_cast<uint8_t *>(audioBuffer_->buffers[c].data);
            const uint8_t *run = &audioHistory_[c * runBytes];
            std::memset(to, 0, size_t(missing) * sampleBytes);
            forKeptPieces(audioSent_ + missing, kAudioBufferFrames - uint32_t(missing), sampleBytes,
                          [&](size_t at, size_t done, size_t bytes) {
                              std::memcpy(to + size_t(missing) * sampleBytes + done, run + at, bytes);
                          });
            // putAudio copies no more than this many bytes, so it has to be set before the call.
            audioBuffer_->buffers[c].dataByteSize = kAudioBufferFrames * sampleBytes;
        }
        putAudio(kAudioBufferFrames, audioBuffer_.get(), audioSent_ - origin);
        // Moves on even when the put failed, so the sound after it keeps its time. What is left
        // short of a full buffer waits in the ring for the next call.
        audioSent_ += kAudioBufferFrames;
    }
}

// Sound for the output goes to the stream by the same sample time line that the pictures' slots
// are given in.
void ZUVFrameCompressorBeam::outputFrames(uint32_t frames, const ZUVAudioBufferList *data,
                                          int64_t sampleTime) {
    takeAudio(frames, data, sampleTime);
}

// Differs from outputFrames in the log line only: the data still goes through takeAudio, which
// writes silence for channels that have none, so the time line has no break.
void ZUVFrameCompressorBeam::skipFrames(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime) {
    if (streaming_.load() && outputAudioChannels_ > 0 && inputAudioFormat_) {
        const int64_t origin = audioOrigin_.load();
        // The time is counted from the origin and held at 0 or above, because a sample time before
        // the origin would print as a huge unsigned number.
        ZUVCSLog(
            "Streaming: sending %u frames of silence at timestamp %llu", frames,
            (unsigned long long)(origin == kNoAudioOrigin ? 0 : std::max<int64_t>(0, sampleTime - origin)));
    }
    takeAudio(frames, data, sampleTime);
}
