#include "beam/QJInputStream.h"

#include "beam/BeamRuntimeError.h"
#include "beam/CircularFifo.h"
#include "beam/Demuxer.h"
#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "beam/zuv_beam_priv_input_stream.h"
#include "beam/zuv_beam_priv_video_output.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>

using zuv::Value;
using zuv::audio_engine::Time;
using namespace zuv::beam;

struct QJInputStream {
    std::shared_ptr<lav::Demuxer> demuxer;
    std::unique_ptr<InputStream> reader;
    std::atomic<bool> ready{false};
    ZUVValueRef description = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

int64_t milliseconds_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() / 1000000;
}

const void *handle_text(const QJInputStream *stream) {
    return stream;
}

// A reader property: absent gives the default; anything but a valid, non-zero time fails.
Time reader_duration(const Value *properties, const char *key, const char *keyName) {
    const Value *value = properties ? properties->find(key) : nullptr;
    if (!value) return Time(1, 1);
    if (!value->isDictionary()) {
        ZUVBEAM_LOG(logging::kError) << "Invalid value encountered for " << keyName
                                     << ": value is not of type CFDictionary.";
        throw std::runtime_error("Could not parser reader properties dictionary.");
    }
    ZUVMediaTime time = kZUVMediaTimeInvalid;
    zuv::media::mediaTimeFromValue(*value, time);
    const Time duration(time);
    if (!duration.is_valid() || duration.is_zero()) {
        ZUVBEAM_LOG(logging::kError) << "Time value passed as " << keyName << " is not valid.";
        throw std::runtime_error("Could not parser reader properties dictionary.");
    }
    return duration;
}

bool prefer_precise_duration(ZUVValueRef properties) {
    const Value *dictionary = zuv::valueOf(properties);
    const Value *value =
        dictionary ? dictionary->find(kQJInputStreamDemuxerPropertyKey_PreferPreciseDurationAndTiming)
                   : nullptr;
    if (!value) return false;
    if (value->isBool()) return value->toBool();
    if (value->isNumber()) return value->toReal() != 0;
    return false;
}

// Runs one copy function's work with its guard: a cancelled queue is status 11,
// a library error its code, any other failure 1.
template <typename Work> QJResult guarded_copy(const char *failureText, Work work) {
    try {
        return work();
    } catch (const zuv::frame_bender::CanceledFifoError &) {
        ZUVBEAM_LOG(logging::kInfo) << "QJInputStreamCopyNextVideoBuffer: FIFO was canceled.";
        return kQJResultCanceled;
    } catch (const utils::BeamRuntimeError &error) {
        ZUVBEAM_LOG(logging::kError) << failureText << error.what() << "'.";
        return error.code();
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << failureText << error.what() << "'.";
        return kQJResultFailure;
    }
}

} // namespace

QJResult QJInputStreamCreate(const char *url, QJInputStreamRef *outStream, ZUVValueRef demuxerProperties) {
    const auto start = Clock::now();
    try {
        if (!outStream) throw std::invalid_argument("Pointer to stream output variable is nullptr.");
        lav::Init::initialize();
        auto demuxer = std::make_shared<lav::Demuxer>(url, prefer_precise_duration(demuxerProperties));
        auto *stream = new QJInputStream;
        stream->demuxer = std::move(demuxer);
        *outStream = stream;
        Value description = stream->demuxer->get_description();
        description[kQJInputStreamDescriptionKey_PreferredOutputPixelFormat] = int32_t(
            VideoOutput::get_preferred_cm_pix_format_for_lav(stream->demuxer->native_video_pixel_format()));
        stream->description = zuv::createValueRef(std::move(description));
        if (!stream->description) throw std::bad_alloc();
        ZUVBEAM_LOG(logging::kInfo) << "Created QJInputStream (" << handle_text(stream) << ") in "
                                    << milliseconds_since(start) << " ms.";
        return kQJResultSuccess;
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "Creating a new QJInputStream failed with an exception: '"
                                     << error.what() << "'.";
        return kQJResultFailure;
    }
}

QJResult QJInputStreamGetDescriptionDictionary(QJInputStreamRef stream, ZUVValueRef *outDescription) {
    try {
        if (!stream) throw std::invalid_argument("Passed nullptr as stream instance.");
        if (!outDescription)
            throw std::invalid_argument("Passed description dictionary output variable as nullptr.");
        *outDescription = stream->description;
        return kQJResultSuccess;
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "QJInputStreamGetDescriptionDictionary failed with an exception: '"
                                     << error.what() << "'.";
        return kQJResultFailure;
    }
}

QJResult QJInputStreamPrepareToRead(QJInputStreamRef stream, ZUVMediaTime startTime,
                                    ZUVMediaTime videoFrameDuration, ZUVFormatDescriptionRef videoFormat,
                                    ZUVValueRef audioFormats, ZUVValueRef readerProperties) {
    const auto start = Clock::now();
    try {
        if (!stream) throw std::invalid_argument("Passed nullptr as stream instance.");
        if (!videoFormat) throw std::invalid_argument("Video format argument is nullptr.");
        const Value *properties = zuv::valueOf(readerProperties);
        const Time decoded =
            reader_duration(properties, kQJInputStreamReaderPropertyKey_DecodedMediaBufferDuration,
                            "kQJInputStreamReaderPropertyKey_DecodedMediaBufferDuration");
        const Time demuxed =
            reader_duration(properties, kQJInputStreamReaderPropertyKey_DemuxedVideoBufferDuration,
                            "kQJInputStreamReaderPropertyKey_DemuxedVideoBufferDuration");
        stream->demuxer->set_demuxed_video_buffer_duration(demuxed);
        ZUVBEAM_LOG(logging::kInfo) << "Using demuxed video buffer duration of '" << demuxed << "'.";
        stream->reader =
            std::make_unique<InputStream>(stream->demuxer, Time(startTime), decoded, Time(videoFrameDuration),
                                          zuv::valueOf(audioFormats), videoFormat);
        stream->ready = true;
        ZUVBEAM_LOG(logging::kInfo) << "Successfully prepared reader in " << milliseconds_since(start)
                                    << " ms.";
        return kQJResultSuccess;
    } catch (const utils::BeamRuntimeError &error) {
        ZUVBEAM_LOG(logging::kError) << "QJInputStreamPrepareToRead failed with an exception: '"
                                     << error.what() << "'.";
        return error.code();
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "QJInputStreamPrepareToRead failed with an exception: '"
                                     << error.what() << "'.";
        return kQJResultFailure;
    }
}

QJResult QJInputStreamIsReadyToRead(QJInputStreamRef stream, bool *outReady) {
    if (!stream) {
        ZUVBEAM_LOG(logging::kError) << "Stream argument is nullptr.";
        return kQJResultInvalidArgument;
    }
    if (!outReady) {
        ZUVBEAM_LOG(logging::kError) << "Argument of pointer to bool output var. is nullptr.";
        return kQJResultInvalidArgument;
    }
    *outReady = stream->ready.load();
    return kQJResultSuccess;
}

QJResult QJInputStreamSeekToTime(QJInputStreamRef stream, ZUVMediaTime time, ZUVMediaTime *achievedTime) {
    const auto start = Clock::now();
    try {
        if (!stream) throw std::invalid_argument("Passed nullptr as stream instance.");
        const Time target(time);
        if (!target.is_valid())
            throw utils::BeamRuntimeError(kQJResultInvalidArgument, "The seek time argument is invalid.");
        if (!stream->ready)
            throw utils::BeamRuntimeError(kQJResultNotPrepared,
                                          "The reader is not done preparing for reading, can't seek.");
        const Time achieved = stream->reader->seek_to_time(target);
        if (achievedTime) *achievedTime = achieved.to_cmtime();
        ZUVBEAM_LOG(logging::kInfo) << "Successfully seeked in " << milliseconds_since(start) << " ms.";
        return kQJResultSuccess;
    } catch (const utils::BeamRuntimeError &error) {
        ZUVBEAM_LOG(logging::kError) << "QJInputStreamSeekToTime failed with Beam error: '" << error.what()
                                     << "'.";
        return error.code();
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "QJInputStreamSeekToTime failed with an exception: '" << error.what()
                                     << "'.";
        return kQJResultFailure;
    }
}

QJResult QJInputStreamCopyNextVideoBuffer(QJInputStreamRef stream, ZUVSampleBufferRef *outBuffer) {
    return guarded_copy("QJInputStreamCopyNextVideoBuffer failed with an exception: '", [&] {
        if (!stream) throw utils::BeamRuntimeError(kQJResultInvalidArgument, "Stream argument is nullptr.");
        if (!outBuffer)
            throw utils::BeamRuntimeError(kQJResultInvalidArgument,
                                          "The pointer argument for the video buffer target is nullptr.");
        if (!stream->ready)
            throw utils::BeamRuntimeError(kQJResultNotPrepared,
                                          "The reader is not done preparing for reading.");
        VideoOutput::SampleHolder buffer = stream->reader->copy_next_video_buffer();
        if (!buffer) return kQJResultEndOfStream;
        *outBuffer = buffer.release();
        return kQJResultSuccess;
    });
}

QJResult QJInputStreamCopyNextAudioBuffer(QJInputStreamRef stream, uint32_t audioIndex,
                                          ZUVAudioBufferList *bufferList, uint32_t frameCount) {
    return guarded_copy("QJInputStreamCopyNextAudioBuffer failed with an exception: '", [&] {
        if (!stream) throw utils::BeamRuntimeError(kQJResultInvalidArgument, "Stream argument is nullptr.");
        if (!bufferList)
            throw utils::BeamRuntimeError(kQJResultInvalidArgument,
                                          "The pointer argument for the video buffer target is nullptr.");
        if (!stream->ready)
            throw utils::BeamRuntimeError(kQJResultNotPrepared,
                                          "The reader has is not done preparing for reading.");
        if (frameCount == 0)
            throw utils::BeamRuntimeError(kQJResultInvalidArgument,
                                          "Argument of number of frames to read is zero.");
        stream->reader->copy_next_audio_buffer(audioIndex, bufferList, frameCount);
        return kQJResultSuccess;
    });
}

void QJInputStreamDestroy(QJInputStreamRef stream) {
    if (!stream) {
        ZUVBEAM_LOG(logging::kError)
            << "QJInputStreamDestroy: 'stream' argument is nullptr, can't destroy instance.";
        return;
    }
    const auto start = Clock::now();
    std::ostringstream handle;
    handle << handle_text(stream);
    ZUVBEAM_LOG(logging::kInfo) << "Will destroy QJInputStream (" << handle.str() << ").";
    try {
        stream->demuxer->request_user_stop();
        stream->demuxer->cancel_all_reading();
        ZUVValueRelease(std::exchange(stream->description, nullptr));
        stream->reader.reset();
        stream->demuxer.reset();
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "QJInputStreamDestroy failed with an exception: '" << error.what()
                                     << "'.";
    }
    delete stream;
    ZUVBEAM_LOG(logging::kInfo) << "Did destroy QJInputStream (" << handle.str() << ") in "
                                << milliseconds_since(start) << " ms.";
}

QJResult QJLoggerAddListener(QJLoggerListener callback, void *userData) {
    if (!callback) {
        ZUVBEAM_LOG(logging::kError) << "Callback pointer for log listener is nullptr.";
        return kQJResultInvalidArgument;
    }
    try {
        logging::Core::get().add_client(callback, userData);
        return kQJResultSuccess;
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "Adding a new log listener failed with an exception: " << error.what()
                                     << ".";
        return kQJResultFailure;
    }
}

QJResult QJLoggerRemoveListener(QJLoggerListener callback, void *userData) {
    if (!callback) {
        ZUVBEAM_LOG(logging::kError) << "Callback pointer for log listener is nullptr.";
        return kQJResultInvalidArgument;
    }
    try {
        logging::Core::get().remove_client(callback, userData);
        return kQJResultSuccess;
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "Removing log listener failed with an exception: " << error.what()
                                     << ".";
        return kQJResultFailure;
    }
}

QJResult QJLoggerSetVerbosity(int32_t verbosity) {
    try {
        logging::Core::get().set_verbosity_level(verbosity);
        return kQJResultSuccess;
    } catch (const std::exception &) {
        ZUVBEAM_LOG(logging::kError) << "Could not set log verbosity '" << verbosity << "'.";
        return kQJResultFailure;
    }
}

QJResult QJLoggerLogMessage(int32_t severity, const char *message) {
    // Severities outside 0 to 2 are recorded as errors; a null message as an empty one.
    try {
        ZUVBEAM_LOG(severity) << (message ? message : "");
    } catch (...) {
    }
    return kQJResultSuccess;
}
