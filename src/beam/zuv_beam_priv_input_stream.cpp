/*
 * Opens a demuxed media source for reading and hands out decoded video frames and audio samples on
 * request. The constructor builds one video output and an audio output for each requested stream
 * on a shared demuxer, then starts the demuxer directly or through an initial seek. A seek holds
 * the lock exclusively while it discards queued video up to a token and lines the audio up with
 * the frame reached; the two copy methods take the lock shared, so they can't run during a seek.
 * Once the video has ended, copying video fails until a seek succeeds.
 */
#include "beam/zuv_beam_priv_input_stream.h"

#include "beam/BeamRuntimeError.h"
#include "beam/Logging.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTimeValue.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zuv::beam {

using audio_engine::Time;

namespace {
// Attempt n goes back n times 20 frames, so the tenth and last starts 200 frames, plus the video
// delay, before the target.
constexpr int kMaxSeekAttempts = 10;
constexpr int32_t kPrerollFramesPerAttempt = 20;

// The audio index of a key: its text must be a number, and that number a 32-bit integer.
int32_t audio_index_of(const std::string &key) {
    // strtod reports a range error only through errno and does not clear it on success, so an old
    // ERANGE would reject a good key.
    errno = 0;
    char *end = nullptr;
    const double number = std::strtod(key.c_str(), &end);
    if (key.empty() || *end != '\0' || errno == ERANGE) {
        ZUVBEAM_LOG(logging::kError) << "Key element of audio stream description is not CFNumber type.";
        throw std::invalid_argument("Invalid type for key element.");
    }
    // Text with a fraction fails here: "1.5" becomes 1 and no longer matches, while "1.0" passes
    // as index 1.
    if (number != double(int64_t(number)) || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        ZUVBEAM_LOG(logging::kError) << "Could not get value from CFNumber.";
        throw std::runtime_error("Could not get value from CFNumber.");
    }
    return int32_t(number);
}
} // namespace

InputStream::InputStream(std::shared_ptr<lav::Demuxer> demuxer, const Time &startTime,
                         const Time &decodedMediaBufferDuration, const Time &videoFrameDuration,
                         const Value *audioFormats, ZUVFormatDescriptionRef videoFormat)
    : demuxer_(std::move(demuxer)) {
    // Checked outside the try block because the handler there calls the demuxer.
    if (!demuxer_) throw std::invalid_argument("Demuxer argument is nullptr.");
    try {
        if (!demuxer_->is_seekable() && startTime.is_valid()) {
            ZUVBEAM_LOG(logging::kError) << "Format does not support seeking, but seek time was specified.";
            throw std::runtime_error("Seek time specified for unseekable format.");
        }
        video_output_ = std::make_unique<VideoOutput>(demuxer_, videoFormat, decodedMediaBufferDuration,
                                                      videoFrameDuration);
        if (audioFormats) {
            // The video output has to exist by now, since its delay is part of the sum. The seven
            // extra frames add 0.28 s at 25 frames per second.
            const Time ringDuration = decodedMediaBufferDuration + video_output_->max_delay() +
                                      videoFrameDuration * int32_t(7) +
                                      demuxer_->get_demuxed_video_buffer_duration();
            ZUVBEAM_LOG(logging::kInfo)
                << "Using an audio ring buffer that holds a duration of " << ringDuration << ".";
            create_audio_outputs(*audioFormats, ringDuration);
        }
    } catch (const std::exception &error) {
        // Whatever failed, the caller receives a bare std::exception; the cause is found only in
        // this log entry. Reading is cancelled first because the demuxer is shared and can outlive
        // this object.
        ZUVBEAM_LOG(logging::kError) << "Error creating input stream instance: " << error.what()
                                     << ". Canceling demuxer.";
        demuxer_->cancel_all_reading();
        throw std::exception();
    }
    if (startTime.is_valid()) {
        ZUVBEAM_LOG(logging::kInfo) << "Triggering initial seek with in-point '" << startTime
                                    << "' before start demuxer.";
        try {
            seek_to_time(startTime, true);
        } catch (const utils::BeamRuntimeError &error) {
            // Code 10 means the start time lies at or past the end, or that every attempt ran into
            // it. Construction then still succeeds, with the demuxer already started by the seek;
            // other errors leave the constructor.
            if (error.code() != 10) throw;
            ZUVBEAM_LOG(logging::kWarning)
                << "Initial seek time '" << startTime << "' is beyond file's timerange. Reached EOF.";
        }
    } else {
        demuxer_->start();
    }
}

void InputStream::create_audio_outputs(const Value &audioFormats, const Time &ringDuration) {
    const Value::Dictionary *formats = audioFormats.dictionary();
    if (!formats) throw std::invalid_argument("Audio formats argument is not a dictionary.");
    for (const auto &[key, value] : *formats) {
        const int32_t userIndex = audio_index_of(key);
        if (!value.isDictionary()) {
            ZUVBEAM_LOG(logging::kError)
                << "Value element of audio stream description is not CMFormatDescription type.";
            throw std::invalid_argument("Invalid type for value element.");
        }
        ZUVAudioStreamDescription description{};
        if (!media::audioStreamDescriptionFromValue(value, description)) {
            ZUVBEAM_LOG(logging::kError)
                << "Format description of audio stream description array is not an describing audio.";
            throw std::invalid_argument("Invalid format description element.");
        }
        // The key counts audio streams only, while the output needs the index among the demuxer's
        // streams. Callers keep using the key, which is also the map index.
        const int32_t streamIndex = demuxer_->get_stream_idx_for_nth_audio_stream(uint32_t(userIndex));
        ZUVFormatDescriptionRef format = nullptr;
        if (ZUVAudioFormatDescriptionCreate(&description, 0, nullptr, nullptr, &format) !=
            ZUVFormatDescriptionSuccess)
            throw std::invalid_argument("Invalid format description element.");
        // The holder takes over the created reference, so it is released even when building the
        // output throws.
        auto formatHolder = cpp_utils::make_cfshared_and_release(format);
        ZUVBEAM_LOG(logging::kInfo) << "Initializing audio output for user audio stream index " << userIndex
                                    << " with actual stream index " << streamIndex << ".";
        // Keys that parse to the same number, such as "1" and "1.0", share one entry, and the
        // later one replaces the earlier output.
        audio_outputs_[uint32_t(userIndex)] = std::make_unique<AudioOutput>(
            demuxer_, format, ringDuration, streamIndex, AudioOutput::kTimeStampModeStreamTime);
    }
}

// Drops this object's demuxer reference before the outputs. They were built with the same shared
// pointer, so the demuxer may live on until they are gone.
InputStream::~InputStream() {
    demuxer_.reset();
    audio_outputs_.clear();
    video_output_.reset();
}

// Returns the time of the frame reached, which can be later than asked when the attempts run out.
// Throws code 10 at the end of the video, and other errors for a malformed token or an audio
// timeout.
Time InputStream::seek_to_time(const Time &target, bool startDemuxer) {
    std::unique_lock exclusive(lock_);
    const Time &frameDuration = demuxer_->video_frame_duration();
    // Doubling the denominator halves the time exactly: 1001/30000 becomes 1001/60000.
    const Time halfFrame(frameDuration.value(), frameDuration.denominator() * 2);
    Time achieved(0, 0, 0u, 0);
    bool started = false;
    const TimeRange &range = demuxer_->video_time_range();
    const Time endOfVideo = range.start + range.duration;
    for (int retry = 0; retry < kMaxSeekAttempts; ++retry) {
        // With 25 frames per second and a target of 2.00 s, reaching 2.02 s is accepted, but 2.04
        // s causes another attempt from further back.
        if (achieved.is_valid() && achieved <= target + halfFrame) break;
        // Counts are taken before the demuxer seeks; taken afterwards, they might already include
        // this seek, and the wait for one more would time out.
        std::vector<uint64_t> seekCounts;
        for (auto &[index, output] : audio_outputs_)
            seekCounts.push_back(output->seek_count());
        // For a 10 s target, 25 frames per second and a delay of 0.08 s, the attempts start at
        // 9.12 s, 8.32 s and so on.
        const Time preroll = target - video_output_->max_delay() -
                             (frameDuration * kPrerollFramesPerAttempt) * int32_t(retry + 1);
        ZUVBEAM_LOG(logging::kInfo) << "Got seek request to '" << target
                                    << "', adapting for pre-seek to time '" << preroll << "'. This is retry #"
                                    << retry << ".";
        demuxer_->seek(preroll, target);
        // Started only after the first seek is set, and only once however many attempts follow.
        if (startDemuxer && !started) {
            demuxer_->start();
            started = true;
        }
        VideoOutput::SampleHolder token;
        // Frames queued ahead of the token, and empty entries marking an end, are thrown away.
        // Each read is paired with putting back an empty holder, as in normal copying.
        for (;;) {
            VideoOutput::SampleHolder entry = video_output_->read_from_queue();
            video_output_->put_back_to_queue(VideoOutput::SampleHolder());
            if (entry && ZUVSampleBufferGetAttachment(
                             entry.get(), VideoOutput::kCMSampleBufferAttachmentKey_ZUVBeamSeekToken)) {
                token = std::move(entry);
                break;
            }
        }
        // The token holder must stay alive while this value is used, as the attachment belongs to
        // the sample buffer.
        const Value *value = valueOf(ZUVSampleBufferGetAttachment(
            token.get(), VideoOutput::kCMSampleBufferAttachmentKey_ZUVBeamSeekToken));
        // A pre-roll that lands in the last group of pictures can run into the
        // end before the next key frame although the target lies inside the
        // file: that seek is tried again from further back.
        const bool reachedEnd = !value || value->isNull();
        // A target at or past the end fails at once, since going further back can't help; one
        // inside the file fails only on the last attempt.
        if (reachedEnd && (retry + 1 >= kMaxSeekAttempts || !(target < endOfVideo)))
            throw utils::BeamRuntimeError(10, "Reached EOF during seek.");
        if (!reachedEnd) {
            ZUVMediaTime reached = kZUVMediaTimeInvalid;
            if (!value->isDictionary() || !media::mediaTimeFromValue(*value, reached))
                throw std::logic_error("Unexpected attachment type for seek token.");
            achieved = Time(reached);
        }

        // Follows the same map order as when the counts were collected. The wait also happens
        // after a run into the end, so the next attempt starts from settled counts.
        size_t position = 0;
        for (auto &[index, output] : audio_outputs_) {
            if (!output->wait_for_seek_count(seekCounts[position++] + 1)) {
                ZUVBEAM_LOG(logging::kError) << "Could not sync with audio after seek (timeout).";
                throw std::runtime_error("Could not sync with audio.");
            }
            // When video begins after the target, audio skips the same span: 0.02 s late at 48000
            // Hz is 960 samples. An earlier frame leaves the audio where it is.
            if (!reachedEnd && achieved > target) {
                const int64_t samples = (achieved - target).rescale(output->sample_rate(), 0).value();
                ZUVBEAM_LOG(logging::kInfo)
                    << "Re-syncing audio #" << index << " by " << samples << " after seek.";
                output->advance_ring_buffer_sample_time(samples);
            }
        }
        if (reachedEnd)
            ZUVBEAM_LOG(logging::kWarning)
                << "Seek to '" << target
                << "' reached EOF before any frame, seeking again from further back.";
    }
    // Reached only without an exception, so a failed seek leaves the end state as it was.
    at_end_ = false;
    exclusive.unlock();
    ZUVBEAM_LOG(logging::kInfo) << "Done seeking to " << target << " (achieved seek=" << achieved << ").";
    return achieved;
}

// The end is reported once as an empty holder; later calls throw code 10 until a seek succeeds.
VideoOutput::SampleHolder InputStream::copy_next_video_buffer() {
    std::shared_lock shared(lock_);
    // A cancelled queue outranks the end of a pass: a seek that failed on the
    // cancellation leaves the end latched, yet no seek can bring frames again.
    if (video_output_->is_cancelled()) throw frame_bender::CanceledFifoError();
    if (at_end_)
        throw utils::BeamRuntimeError(10,
                                      "Can't copy next video frame, reached EOF, seek to get new frames.");
    VideoOutput::SampleHolder buffer = video_output_->read_from_queue();
    if (buffer) {
        if (logging::tracing())
            ZUVBEAM_LOG(logging::kInfo)
                << "COPY OUT (video) :: pts =" << Time(ZUVSampleBufferGetPresentationTimeStamp(buffer.get()))
                << ", duration=" << Time(ZUVSampleBufferGetDuration(buffer.get())) << ".";
    } else {
        at_end_ = true;
        ZUVBEAM_LOG(logging::kInfo) << "Have reached EOF in input stream.";
    }
    video_output_->put_back_to_queue(VideoOutput::SampleHolder());
    return buffer;
}

// Takes the index used as key in the audio formats, not the demuxer's stream index. The end of the
// video is not checked here, so audio can still be read after it.
void InputStream::copy_next_audio_buffer(uint32_t audioIndex, ZUVAudioBufferList *list, uint32_t frameCount) {
    std::shared_lock shared(lock_);
    auto found = audio_outputs_.find(audioIndex);
    if (found == audio_outputs_.end()) {
        ZUVBEAM_LOG(logging::kError) << "User-index for audio stream ('" << audioIndex << "') is invalid.";
        throw std::invalid_argument("Invalid user audio index.");
    }
    AudioOutput &output = *found->second;
    // Logged before the read moves the position, so the time shown belongs to the first sample
    // handed out.
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "COPY OUT (audio) :: stream # " << output.stream_index()
                                    << ", pts (tally)=" << Time(output.read_position(), output.sample_rate())
                                    << ", nb_frames=" << frameCount << ".";
    output.read(list, frameCount);
}

} // namespace zuv::beam
