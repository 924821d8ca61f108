/*
 * Decodes one clip for a parent process through an input stream and writes pictures, sound and
 * captions to the output pipe. Decoder::open reads the arguments, opens the stream and lays out
 * the audio buffers; serve then sets up captions and enters the command loop, which calls
 * prepareAtFrame and nextFrame. Everything lives in one ZUVBeamDecoderState, which the log
 * listener and the MXF sample callback also reach through their user pointer. A demuxed caption
 * sample lands in ccParams there, and nextFrame sends it along with the picture.
 */
#include "decoders/ZUVBeamDecoder.h"

#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSMemoryStream.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/base/ZUVValueRef.h"

#include <cstring>
#include <string>

using zuv::Value;

namespace {

// Time scale and frame duration by frame-rate index, exact for the NTSC rates:
// a scale of hundredths (2997 for 29.97) drifts from the real frame times and
// lands seeks on the wrong frame within minutes.
constexpr struct {
    int32_t timeScale;
    int32_t frameDuration;
} kFrameTimes[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
// SMemoryStream::Create gives null for a capacity under 1024, so this must not go below that.
constexpr int32_t kMemoryStreamCapacity = 4096;
constexpr int32_t kMXFConfigurationWords = 21;

// The message comes with a length, so it is printed with a precision and needs no terminating
// zero. userData is the state registered in Decoder::open, whose commonParams must still be usable
// whenever this runs.
void logger(int32_t severity, const char *, int32_t, const struct tm *, const char *, const char *message,
            uint32_t length, void *userData) {
    auto *state = static_cast<ZUVBeamDecoderState *>(userData);
    logFormat(&state->commonParams, "QJInputStream [%i] %.*s\n", severity, int(length), message);
}

// A reader duration of the given seconds; 0 leaves the library's default.
void putDuration(Value::Dictionary &properties, const char *key, float seconds, int32_t timeScale) {
    // Written as a negation so that a NaN is left out too, along with zero and negative values.
    if (!(seconds > 0)) return;
    // The duration is cut to whole ticks: 0.5 seconds at a time scale of 30000 becomes 15000
    // ticks.
    properties[key] = zuv::media::mediaTimeToValue(ZUVMediaTimeMake(int64_t(seconds * timeScale), timeScale));
}

// Works on a state it does not own but whose resources its destructor releases, so the state must
// outlive it. This holds after a partly failed open as well.
class Decoder : public RemoteDecoderCommandHandler {
  public:
    explicit Decoder(ZUVBeamDecoderState &state) : s_(state) {}
    ~Decoder() override;

    ZUVErr open(int argc, const char *const *argv, QJResult &result);
    void serve();

  private:
    ZUVErr openStream(QJResult &result);
    ZUVErr setUpAudio();
    void setUpCaptions();
    uint8_t prepareAtFrame(uint32_t frame) override { return prepare(frame); }
    uint8_t prepare(int64_t frame);
    void nextFrame() override;

    ZUVBeamDecoderState &s_;
    // Set only when the listener was registered, so the destructor removes just what was added.
    bool listening_ = false;
};

ZUVErr Decoder::open(int argc, const char *const *argv, QJResult &result) {
    // Preset because the argument checks can fail before the library is called; the final log line
    // prints this value in either case.
    result = kQJResultSuccess;
    if (!setupCommonParams(argc, argv, &s_.commonParams)) return ZUVPLUGIN_PARAM_ERR;
    const int32_t index = s_.commonParams.frameRateIndex;
    // The table of frame times has eight entries, so this check also keeps the lookup below in
    // range.
    if (index < 0 || index > 7 || ZUV_FAILED(zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(index))))
        return ZUVPLUGIN_PARAM_ERR;
    s_.timeScale = kFrameTimes[index].timeScale;
    // Registered before the stream is created so that messages from opening it reach the log. A
    // refused listener is no reason to stop.
    if (QJLoggerAddListener(logger, &s_) == kQJResultSuccess) listening_ = true;
    QJLoggerSetVerbosity(0);
    ZUVErr err = openStream(result);
    if (!err) err = setUpAudio();
    return err;
}

ZUVErr Decoder::openStream(QJResult &result) {
    ZUVValueRef demuxerProperties = zuv::createValueRef(
        Value(Value::Dictionary{{kQJInputStreamDemuxerPropertyKey_PreferPreciseDurationAndTiming, Value(false)}}));
    result = QJInputStreamCreate(s_.commonParams.path, &s_.inputStream, demuxerProperties);
    ZUVValueRelease(demuxerProperties);
    if (result != kQJResultSuccess) return ZUVPLUGIN_PARAM_ERR;

    result = QJInputStreamGetDescriptionDictionary(s_.inputStream, &s_.description);
    const Value *description = result == kQJResultSuccess ? zuv::valueOf(s_.description) : nullptr;
    if (!description) return ZUVPLUGIN_GENERIC_ERR;
    // A missing key reads as 0.
    auto integer = [&](const char *key) {
        const Value *value = description->find(key);
        return value ? value->toInteger() : 0;
    };
    // A missing key leaves the time invalid.
    auto time = [&](const char *key) {
        ZUVMediaTime out = kZUVMediaTimeInvalid;
        const Value *value = description->find(key);
        if (value) zuv::media::mediaTimeFromValue(*value, out);
        return out;
    };
    s_.videoFrameDuration = time(kQJInputStreamDescriptionKey_VideoFrameDuration);
    s_.firstPresentationTime = time(kQJInputStreamDescriptionKey_VideoFirstPresentationTime);
    s_.width = int32_t(integer(kQJInputStreamDescriptionKey_VideoWidth));
    s_.height = int32_t(integer(kQJInputStreamDescriptionKey_VideoHeight));
    s_.pixelFormat = uint32_t(integer(kQJInputStreamDescriptionKey_PreferredOutputPixelFormat));
    s_.commonParams.mediaHeader.codec = uint32_t(integer(kQJInputStreamDescriptionKey_VideoCodecFourCC));
    if (ZUVVideoFormatDescriptionCreate(s_.pixelFormat, s_.width, s_.height, nullptr, &s_.videoFormat) != 0)
        return ZUVPLUGIN_GENERIC_ERR;

    Value::Dictionary properties;
    putDuration(properties, kQJInputStreamReaderPropertyKey_DecodedMediaBufferDuration,
                s_.commonParams.decodeSeconds, s_.timeScale);
    putDuration(properties, kQJInputStreamReaderPropertyKey_DemuxedVideoBufferDuration,
                s_.commonParams.readSeconds, s_.timeScale);
    // Made even when no duration was given, as an empty dictionary, so a null reference here can
    // only mean that creating it failed. It is kept until the first prepare passes it to the
    // stream.
    s_.readerProperties = zuv::createValueRef(Value(std::move(properties)));
    return s_.readerProperties ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

// Works in two passes. The first reads the channel count of each stream and checks the sum before
// any buffer exists; the second makes one buffer list per stream in the engine's sample format.
// Streams of 2 and 6 channels, for example, give a header count of 8 and two lists.
ZUVErr Decoder::setUpAudio() {
    if (!s_.commonParams.audioEnabled) return ZUVPLUGIN_NOERR;
    const Value *description = zuv::valueOf(s_.description);
    const Value *count = description->find(kQJInputStreamDescriptionKey_NumberOfAudioStreams);
    const Value *formats = description->find(kQJInputStreamDescriptionKey_PreferredAudioStreamFormatDescriptions);
    s_.numberOfAudioStreams = count ? uint32_t(count->toInteger()) : 0;
    std::vector<uint32_t> channels;
    int64_t total = 0;
    for (uint32_t i = 0; i < s_.numberOfAudioStreams; ++i) {
        ZUVAudioStreamDescription preferred{};
        const Value::Array *list = formats ? formats->array() : nullptr;
        if (!list || i >= list->size() || !zuv::media::audioStreamDescriptionFromValue((*list)[i], preferred))
            return ZUVPLUGIN_GENERIC_ERR;
        channels.push_back(preferred.channelsPerFrame);
        total += preferred.channelsPerFrame;
    }
    if (total > kRemoteDecoderMaximumAudioChannels) return ZUVPLUGIN_GENERIC_ERR;
    s_.commonParams.mediaHeader.audioChannels = int32_t(total);
    // Without channels the lists stay empty and audioFormats stays null, so the audio loop in
    // nextFrame does nothing.
    if (total < 1) return ZUVPLUGIN_NOERR;

    const ZUVAudioStreamDescription &engine = s_.commonParams.audioDescription;
    Value::Dictionary audioFormats;
    for (uint32_t i = 0; i < s_.numberOfAudioStreams; ++i) {
        ZUVAudioStreamDescription stream = engine;
        stream.formatFlags |= ZUVAudioFormatFlag_IsNonInterleaved;
        stream.channelsPerFrame = channels[i];
        // In non-interleaved sound each channel has its own buffer, so a frame counts the bytes of
        // one channel only: 32 bits give 4 bytes, whether the stream has 2 channels or 6.
        stream.bytesPerFrame = engine.bitsPerChannel / 8;
        stream.bytesPerPacket = engine.framesPerPacket * stream.bytesPerFrame;
        ZUVAudioBufferList *list = createAudioBufferList(&s_.commonParams.audioHelper, &stream);
        if (!list) return ZUVPLUGIN_MEMALLOC_ERR;
        // Stored at once so that the destructor frees it if a later stream fails. The description
        // goes in at the same index, which nextFrame relies on when it sizes the buffers.
        s_.audioBufferLists.push_back(list);
        s_.audioDescriptions.push_back(stream);
        // The formats are keyed by the stream index as decimal text: "0", "1" and so on.
        audioFormats[std::to_string(i)] = zuv::media::audioStreamDescriptionToValue(stream);
    }
    s_.audioFormats = zuv::createValueRef(Value(std::move(audioFormats)));
    return s_.audioFormats ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

// Chooses the caption source: an scc side-car first, then an mcc one, then the ancillary data of
// the file. The MXF demuxer is opened even with a side-car, because the start timecode comes from
// it. Failures are only logged, and the clip then plays without captions.
void Decoder::setUpCaptions() {
    CommonDecoderParams &params = s_.commonParams;
    const std::string path = params.path;
    if (const std::string scc = closedCaptionSideCar(path, "scc"); !scc.empty())
        s_.ccMedia = std::make_unique<ZUVSCCClosedCaptionMedia>(scc);
    else if (const std::string mcc = closedCaptionSideCar(path, "mcc"); !mcc.empty())
        s_.ccMedia = std::make_unique<ZUVMCCClosedCaptionMedia>(mcc);

    s_.mxfDemux = mxfDemuxNew();
    if (!s_.mxfDemux) {
        logFormat(&params, "ZUVBeamDecoder: Unable to create MXF Demuxer\n");
        return;
    }
    // The words not listed are zero.
    int32_t configuration[kMXFConfigurationWords] = {10, 1, 0, 1};
    int32_t err = mxfDemuxOpen(s_.mxfDemux, path.c_str(), configuration, &s_.logger);
    if (err) {
        logFormat(&params, "ZUVBeamDecoder: Unable to open MXF Demuxer with error %i\n", err);
        mxfDemuxFree(s_.mxfDemux);
        // Cleared so that neither nextFrame nor the destructor uses the freed handle.
        s_.mxfDemux = nullptr;
        return;
    }
    MXFFileInfo info;
    err = mxfDemuxGetFileInfo(s_.mxfDemux, &info);
    bool timecodeMade = false;
    if (err) {
        logFormat(&params, "ZUVBeamDecoder: Unable to obtain file info from MXF Demuxer with error %i\n", err);
    } else if (info.hasStartTimecode) {
        timecodeMade = !ZUV_FAILED(zuvCSTimecode_initWithTimecodeFields(
            &s_.startTimecode, info.startHours, info.startMinutes, info.startSeconds, info.startFrames));
    }
    // With a side-car the demuxer was needed for the start timecode only, so it is closed here.
    if (s_.ccMedia) {
        mxfDemuxClose(s_.mxfDemux);
        mxfDemuxFree(s_.mxfDemux);
        s_.mxfDemux = nullptr;
    } else if (!err) {
        // Takes the first ancillary stream for which both a parser and a memory stream can be
        // made; a failure on one moves on to the next.
        for (int32_t i = 0; i < info.streamCount; ++i) {
            if (info.streams[i].formatType != kMXFFormatTypeAncillaryData) continue;
            int32_t parser = -1;
            if (mxfDemuxCreateParser(s_.mxfDemux, info.streams[i].streamIndex, &parser) != 0) {
                logFormat(&params, "ZUVBeamDecoder: Unable to create parser for stream %i\n", i);
                continue;
            }
            // The state passed here comes back as the user pointer of mxfSampleDemuxed.
            s_.memoryStream = SMemoryStream::Create(&s_, mxfSampleDemuxed, kMemoryStreamCapacity);
            if (!s_.memoryStream) {
                logFormat(&params, "ZUVBeamDecoder: Unable to create memory stream for stream %i\n", i);
                mxfDemuxFreeParser(s_.mxfDemux, parser);
                continue;
            }
            mxfDemuxAddStream(s_.mxfDemux, parser, s_.memoryStream);
            s_.mxfParser = parser;
            s_.mxfStreamIndex = info.streams[i].streamIndex;
            break;
        }
    }
    // A source alone is not enough. Side-car captions are looked up by currentTimecode, which
    // counts from the start timecode, so without one the header announces no captions.
    params.mediaHeader.hasClosedCaptions = timecodeMade && (s_.ccMedia || s_.mxfParser >= 0) ? 1 : 0;
}

// Positions the stream at a frame and returns 0 when it is ready to read, 1 when it is not. The
// first call prepares the stream with its formats and properties; later ones seek.
uint8_t Decoder::prepare(int64_t frame) {
    bool ready = false;
    // Asking again for the same frame only checks readiness, so a parent that polls does not start
    // another seek.
    if (frame == s_.lastPreparedFrame) {
        QJInputStreamIsReadyToRead(s_.inputStream, &ready);
        return ready ? 0 : 1;
    }
    // Counted anew from the start timecode, so a seek in either direction carries nothing over
    // from the old position.
    s_.currentTimecode = s_.startTimecode;
    zuvCSTimecode_addFrames(&s_.currentTimecode, uint32_t(frame));
    const ZUVMediaTime target =
        ZUVMediaTimeAdd(s_.firstPresentationTime, zuvBeamDecoderFrameOffset(s_.commonParams.frameRateIndex, frame));
    if (!s_.prepared) {
        s_.prepared = true;
        // When the target is the first picture itself, as for frame 0, no explicit start time is
        // passed.
        const ZUVMediaTime start =
            ZUVMediaTimeCompare(target, s_.firstPresentationTime) == 0 ? kZUVMediaTimeInvalid : target;
        const QJResult result = QJInputStreamPrepareToRead(s_.inputStream, start, s_.videoFrameDuration,
                                                           s_.videoFormat, s_.audioFormats, s_.readerProperties);
        if (result != kQJResultSuccess) {
            logFormat(&s_.commonParams, "QJInputStreamPrepareToRead() returned %i\n", result);
        } else {
            // Preparing is done when the call returns: the stream is ready, or it failed.
            QJInputStreamIsReadyToRead(s_.inputStream, &ready);
        }
    } else {
        const QJResult result = QJInputStreamSeekToTime(s_.inputStream, target, nullptr);
        if (result != kQJResultSuccess) logFormat(&s_.commonParams, "QJInputStreamSeekToTime() returned %i\n", result);
        QJInputStreamIsReadyToRead(s_.inputStream, &ready);
    }
    // Remembered even when the stream is not ready yet, so that the next request for this frame
    // takes the short way above.
    s_.lastPreparedFrame = frame;
    if (ready && s_.commonParams.mediaHeader.hasClosedCaptions) {
        if (s_.ccMedia) s_.ccMedia->rewindFrames(0);
        if (s_.mxfDemux && s_.mxfParser >= 0) {
            // Pushing continues from wherever the demuxer stands, so it has to follow the pictures
            // to the new frame or captions from another place would be sent.
            const int32_t err = mxfDemuxSeek(s_.mxfDemux, frame, 2);
            if (err) logFormat(&s_.commonParams, "mxfDemuxSeek() returned %i\n", err);
        }
    }
    return ready ? 0 : 1;
}

// Delivers one picture with the matching sound and captions, then moves the position on by a
// frame. If no picture comes, the slot is still answered with an empty status and its audio, so
// the parent gets a reply to its command.
void Decoder::nextFrame() {
    CommonDecoderParams &params = s_.commonParams;
    ZUVSampleBufferRef sample = nullptr;
    const QJResult result = QJInputStreamCopyNextVideoBuffer(s_.inputStream, &sample);
    if (result != kQJResultSuccess || !sample) {
        logFormat(&params, "QJInputStreamCopyNextVideoBuffer() returned %i\n", result);
        const uint8_t status = kRemoteDecoderNoFrame;
        blockWrite(params.output, &status, 1);
        sendEmptyFrameAudio(&params);
        return;
    }
    // The count is asked for each picture because it need not be the same: 48000 Hz at 30000/1001
    // frames per second comes to 1601.6 samples a frame. All streams of this picture use the same
    // count.
    const uint32_t samples = audioFramesForNextVideoFrame(&params.audioHelper);
    for (size_t stream = 0; stream < s_.audioBufferLists.size(); ++stream) {
        ZUVAudioBufferList *list = s_.audioBufferLists[stream];
        // The sizes are set before every copy since the count can change: 1602 samples of 4 bytes
        // make 6408 bytes in each buffer.
        for (uint32_t b = 0; b < list->numberBuffers; ++b)
            list->buffers[b].dataByteSize = samples * s_.audioDescriptions[stream].bytesPerFrame;
        const QJResult audio = QJInputStreamCopyNextAudioBuffer(s_.inputStream, uint32_t(stream), list, samples);
        if (audio != kQJResultSuccess) {
            logFormat(&params, "QJInputStreamCopyNextAudioBuffer() returned %i\n", audio);
            // Ends the audio reading for this picture only; the picture is still sent.
            break;
        }
    }
    const bool captions = params.mediaHeader.hasClosedCaptions != 0;
    if (captions) {
        // A frame without captions of its own carries the default packet, never the last frame's.
        s_.ccParams.bUseCC = false;
        if (s_.ccMedia)
            s_.ccMedia->getClosedCaption(&s_.ccParams, &s_.currentTimecode);
        else if (s_.mxfDemux && s_.mxfParser >= 0)
            mxfDemuxPush(s_.mxfDemux);
        // A demuxed sample reaches ccParams through mxfSampleDemuxed, which sets the flag once it
        // has stored a packet. If it is still false here, neither source had captions for this
        // frame.
        if (!s_.ccParams.bUseCC) ZUVClosedCaptionMedia::default608Packet(&s_.ccParams);
    }
    sendFrameWithStatus(&params, kRemoteDecoderFrameFollows, ZUVSampleBufferGetImageBuffer(sample),
                        s_.audioBufferLists.data(), int32_t(s_.audioBufferLists.size()),
                        captions ? &s_.ccParams : nullptr);
    // The image buffer was borrowed from the sample, so the sample is released only after the
    // frame is written.
    ZUVSampleBufferRelease(sample);
    zuvCSTimecode_addFrames(&s_.currentTimecode, 1);
    // The stream has moved past the prepared frame, so a request for that same frame must seek
    // again.
    s_.lastPreparedFrame = -1;
}

// Captions are set up before the command loop so that the header flag is settled when the first
// command arrives.
void Decoder::serve() {
    setUpCaptions();
    serveDecoderCommands(&s_.commonParams, *this);
}

// Releases in order of use. The listener stays until the input stream is gone, but goes before the
// common parameters it logs through are freed. The memory stream is deleted only after the demuxer
// that points to it has been detached and closed. The null checks let this run after an open that
// stopped halfway. The description is not released, since the input stream owns it.
Decoder::~Decoder() {
    if (s_.inputStream) QJInputStreamDestroy(s_.inputStream);
    if (listening_) QJLoggerRemoveListener(logger, &s_);
    for (ZUVAudioBufferList *list : s_.audioBufferLists)
        freeAudioBufferList(list);
    s_.audioBufferLists.clear();
    if (s_.videoFormat) ZUVFormatDescriptionRelease(s_.videoFormat);
    if (s_.audioFormats) ZUVValueRelease(s_.audioFormats);
    if (s_.readerProperties) ZUVValueRelease(s_.readerProperties);
    if (s_.mxfDemux) {
        if (s_.mxfParser >= 0) {
            mxfDemuxRemoveStream(s_.mxfDemux, s_.mxfParser);
            mxfDemuxFreeParser(s_.mxfDemux, s_.mxfParser);
        }
        mxfDemuxClose(s_.mxfDemux);
        mxfDemuxFree(s_.mxfDemux);
    }
    delete s_.memoryStream;
    s_.ccMedia.reset();
    freeCommonParams(&s_.commonParams);
}

} // namespace

ZUVMediaTime zuvBeamDecoderFrameOffset(int32_t frameRateIndex, int64_t frame) {
    if (frameRateIndex < 0 || frameRateIndex > 7) return kZUVMediaTimeInvalid;
    const auto &times = kFrameTimes[frameRateIndex];
    // At index 3, frame 30 becomes 30030/30000, which is 1.001 seconds; at index 2, frame 50
    // becomes 50/25, which is 2 seconds. Whole numbers keep long clips exact.
    return ZUVMediaTimeMake(frame * times.frameDuration, times.timeScale);
}

int32_t mxfSampleDemuxed(void *user, int32_t event, void *sample, int64_t size) {
    auto *state = static_cast<ZUVBeamDecoderState *>(user);
    if (!state || event != kSMediaStreamSampleReady) return 0;
    if (sample && size > 0) {
        ZUVCSMemoryStream memory;
        if (!ZUV_FAILED(zuvCSMemoryStream_initWithBytes(&memory, sample, uint64_t(size)))) {
            // The packet is extracted into a local array first, so a sample that fails leaves
            // ccParams as it was.
            uint8_t packet[sizeof state->ccParams.data];
            // Goes in as the room available and is read afterwards as the packet's length.
            uint32_t length = sizeof packet;
            if (!ZUV_FAILED(zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE436MStream(
                    &memory.m_genericStream, 0, packet, &length)) &&
                length > 0 && length <= sizeof packet) {
                state->ccParams.bUseCC = true;
                state->ccParams.type = kCCParamsType708;
                state->ccParams.dataSize = int32_t(length);
                std::memcpy(state->ccParams.data, packet, length);
            }
            zuvCSStream_free(&memory.m_genericStream);
        }
    }
    // The sample's bytes are released whether or not they gave a packet; otherwise the FIFO would
    // fill up and refuse later samples. The upper limit keeps the cast to 32 bits from changing
    // the size.
    if (state->memoryStream && size > 0 && size <= INT32_MAX) state->memoryStream->ReleaseData(int32_t(size));
    return 0;
}

int zuvBeamDecoderMain(int argc, const char *const *argv) {
    zuvCS_initXPL();
    // Declared before the decoder, so it is destroyed after it, and the decoder's destructor can
    // still release what the state holds. That covers the early return below too.
    ZUVBeamDecoderState state;
    Decoder decoder(state);
    QJResult result = kQJResultSuccess;
    const ZUVErr err = decoder.open(argc, argv, result);
    if (err) {
        // open can fail before there is an error file to write to.
        if (state.commonParams.errorFile)
            logFormat(&state.commonParams, "ZUVBeam decoder failed for %s with error %i (QJResult %i)\n",
                      state.commonParams.path ? state.commonParams.path : "", int(err), int(result));
        return 0;
    }
    decoder.serve();
    return 0;
}
