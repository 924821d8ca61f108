#include "apps/ZUVDemoChannel/AirRecorder.h"

#include "core/cs/ZUVCSLog.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zuv::demo {

namespace {

constexpr int kReadBufferBytes = 64 * 1024;
// Audio that does not follow the video's end within this many frames no longer holds the file open.
constexpr int64_t kAudioWaitFrames = 50;

std::string libraryError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

double seconds(int64_t ticks, AVRational base) {
    return ticks == AV_NOPTS_VALUE ? 0.0 : double(ticks) * av_q2d(base);
}

void logMediaMessage(void *object, int level, const char *format, va_list arguments) {
    if (level > av_log_get_level()) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    line[std::strcspn(line, "\n")] = '\0';
    if (line[0]) ZUVCSLog("FFmpeg: %s", line);
}

} // namespace

void sendMediaLibraryMessagesToLog() {
    av_log_set_callback(logMediaMessage);
}

std::optional<StreamFacts> probeStreamFile(const std::string &path, std::string *error) {
    AVFormatContext *context = nullptr;
    int result = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
    if (result >= 0 && (result = avformat_find_stream_info(context, nullptr)) < 0) avformat_close_input(&context);
    if (result < 0) {
        if (error) *error = path + ": " + libraryError(result);
        return std::nullopt;
    }
    StreamFacts facts;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        const double duration = seconds(stream->duration, stream->time_base);
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (facts.videoStreams++ > 0) continue;
            facts.videoCodec = avcodec_get_name(codec->codec_id);
            facts.width = codec->width;
            facts.height = codec->height;
            facts.videoSeconds = duration;
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (facts.audioStreams++ > 0) continue;
            facts.audioCodec = avcodec_get_name(codec->codec_id);
            facts.audioChannels = codec->ch_layout.nb_channels;
            facts.audioSeconds = duration;
        }
    }
    facts.seconds = context->duration == AV_NOPTS_VALUE ? 0.0 : double(context->duration) / AV_TIME_BASE;
    avformat_close_input(&context);
    std::error_code failure;
    facts.bytes = std::filesystem::file_size(path, failure);
    return facts;
}

// ---- the recorder ------------------------------------------------------------------------------

// The reading thread's state: the demuxer of the pipe and the file being written.
struct AirRecorder::Reading {
    explicit Reading(AirRecorder &owner) : owner(owner) {}
    ~Reading() {
        closeOutput();
        avformat_close_input(&input);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Waits for the stream's bytes, looking for the stop every tenth of a second.
    static int readPipe(void *opaque, uint8_t *buffer, int size) {
        auto *self = static_cast<Reading *>(opaque);
        for (;;) {
            if (self->owner.stop_) return AVERROR_EOF;
            pollfd waiting{self->owner.fd_, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, 100);
            if (ready < 0 && errno != EINTR) return AVERROR(errno);
            if (ready <= 0) continue;
            const ssize_t got = ::read(self->owner.fd_, buffer, size_t(size));
            if (got > 0) return int(got);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return got == 0 ? AVERROR_EOF : AVERROR(errno);
        }
    }

    bool openInput() {
        auto *buffer = static_cast<unsigned char *>(av_malloc(kReadBufferBytes));
        io = avio_alloc_context(buffer, kReadBufferBytes, 0, this, &Reading::readPipe, nullptr, nullptr);
        input = avformat_alloc_context();
        if (!buffer || !io || !input) {
            if (!io) av_free(buffer);
            owner.fail("no memory for the stream's reader");
            return false;
        }
        input->pb = io;
        input->flags |= AVFMT_FLAG_CUSTOM_IO;
        int result = avformat_open_input(&input, nullptr, av_find_input_format("mpegts"), nullptr);
        if (result >= 0) result = avformat_find_stream_info(input, nullptr);
        if (result < 0) {
            if (!owner.stop_) owner.fail("the stream cannot be read: " + libraryError(result));
            return false;
        }
        video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (video < 0) {
            owner.fail("the stream has no video");
            return false;
        }
        frameTicks = av_rescale_q(1, AVRational{1, int(owner.framesPerSecond_)}, input->streams[video]->time_base);
        return frameTicks > 0;
    }

    AVRational base(int index) const { return input->streams[index]->time_base; }
    int64_t inStream(int64_t videoTicks, int index) const { return av_rescale_q(videoTicks, base(video), base(index)); }

    bool openOutput(int64_t videoStart) {
        int result = avformat_alloc_output_context2(&output, nullptr, "mpegts", owner.file_.c_str());
        for (int index : {video, audio}) {
            if (result < 0 || index < 0) continue;
            AVStream *stream = avformat_new_stream(output, nullptr);
            if (!stream) {
                result = AVERROR(ENOMEM);
                continue;
            }
            result = avcodec_parameters_copy(stream->codecpar, input->streams[index]->codecpar);
            stream->codecpar->codec_tag = 0;
            stream->time_base = base(index);
            (index == video ? videoOut : audioOut) = stream->index;
        }
        if (result >= 0) result = avio_open(&output->pb, owner.file_.c_str(), AVIO_FLAG_WRITE);
        if (result >= 0) result = avformat_write_header(output, nullptr);
        if (result < 0) {
            // The recording ends here: no file is tried again for every packet.
            owner.fail(owner.file_ + ": " + libraryError(result));
            closeOutput();
            done = true;
            return false;
        }
        fileStart = videoStart;
        return true;
    }

    void closeOutput() {
        if (!output) return;
        if (output->pb) {
            av_write_trailer(output);
            owner.bytes_ = uint64_t(avio_tell(output->pb));
            avio_closep(&output->pb);
        }
        avformat_free_context(output);
        output = nullptr;
        videoOut = audioOut = -1;
    }

    void write(const AVPacket &packet, int outIndex) {
        AVPacket *copy = av_packet_clone(&packet);
        if (!copy) return;
        const int64_t shift = inStream(fileStart, packet.stream_index);
        if (copy->pts != AV_NOPTS_VALUE) copy->pts -= shift;
        if (copy->dts != AV_NOPTS_VALUE) copy->dts -= shift;
        copy->stream_index = outIndex;
        copy->pos = -1;
        av_packet_rescale_ts(copy, base(packet.stream_index), output->streams[outIndex]->time_base);
        const int result = av_interleaved_write_frame(output, copy);
        av_packet_free(&copy);
        owner.bytes_ = uint64_t(avio_tell(output->pb));
        if (result < 0) {
            // A full disk, say: the recording ends with what the file holds.
            owner.fail(owner.file_ + ": " + libraryError(result));
            closeOutput();
            done = true;
        }
    }

    // At the limit a key frame begins a new file; the full one becomes the previous part.
    void roll(int64_t videoPts) {
        const uint64_t full = owner.bytes_;
        closeOutput();
        std::error_code failure;
        std::filesystem::rename(owner.file_, owner.previousFile_, failure);
        if (failure) {
            owner.fail(owner.previousFile_ + ": " + failure.message());
            std::filesystem::remove(owner.file_, failure);
        }
        owner.note("the stream file reached " + std::to_string(full >> 20) + " MiB: it is kept as " + owner.previousFile_ +
                   " (replacing the part before) and " + owner.file_ + " begins anew");
        openOutput(videoPts);
    }

    void take(const AVPacket &packet) {
        if (packet.pts == AV_NOPTS_VALUE) return;
        // The stream's first picture is its frame 0, and frame n is stamped n
        // frames after it (the multiplex may move every time stamp alike: by a
        // frame when the first picture's decode time lies before 0).
        if (packet.stream_index == video && streamStart == AV_NOPTS_VALUE) streamStart = packet.pts;
        const int64_t first = owner.first_.load();
        if (first < 0 || streamStart == AV_NOPTS_VALUE || done) return;
        const int64_t frames = owner.frames_.load();
        const int64_t start = streamStart + first * frameTicks;
        const int64_t end = frames > 0 ? start + frames * frameTicks : INT64_MAX;
        if (packet.stream_index == video) {
            if (packet.pts < start) return;
            if (packet.pts >= end) {
                videoEnded = true;
                if (audioEnded || audio < 0 || packet.pts >= end + kAudioWaitFrames * frameTicks) finish();
                return;
            }
            const bool key = (packet.flags & AV_PKT_FLAG_KEY) != 0;
            if (!output) {
                if (!key || !openOutput(start)) return;
            }
            if (!videoWritten) {
                // The first picture must begin a group: until then the file has no video.
                if (!key) return;
                videoWritten = true;
                // Within half a frame is the frame asked for (a stream muxed elsewhere may be offset a little).
                const int64_t late = (packet.pts - start + frameTicks / 2) / frameTicks;
                owner.startedOnTime_ = late == 0;
                if (late > 0)
                    owner.note("the stream has no key frame at the playlist's first frame: the file begins " +
                               std::to_string(late) + " frames later");
            } else if (key && owner.limit_ > 0 && owner.bytes_ >= owner.limit_) {
                roll(packet.pts);
                if (!output) return;
            }
            write(packet, videoOut);
            if (!done) owner.framesWritten_++;
        } else if (packet.stream_index == audio) {
            if (packet.pts < inStream(start, audio)) return;
            if (end != INT64_MAX && packet.pts >= inStream(end, audio)) {
                audioEnded = true;
                if (videoEnded) finish();
                return;
            }
            // Audio of the first frame may come before its picture: it opens the file.
            if (!output && !openOutput(start)) return;
            if (packet.pts < inStream(fileStart, audio)) return;
            write(packet, audioOut);
        }
    }

    void finish() {
        closeOutput();
        done = true;
        owner.finished_ = true;
    }

    AirRecorder &owner;
    AVIOContext *io = nullptr;
    AVFormatContext *input = nullptr, *output = nullptr;
    int video = -1, audio = -1;       // the input's streams
    int videoOut = -1, audioOut = -1; // the file's streams
    int64_t frameTicks = 0;           // one frame in the video's time base
    int64_t streamStart = AV_NOPTS_VALUE, fileStart = 0;
    bool videoWritten = false, videoEnded = false, audioEnded = false, done = false;
};

AirRecorder::AirRecorder(std::string pipe, std::string file, std::string previousFile, uint64_t limitBytes,
                         uint32_t framesPerSecond)
    : pipe_(std::move(pipe)), file_(std::move(file)), previousFile_(std::move(previousFile)), limit_(limitBytes),
      framesPerSecond_(framesPerSecond ? framesPerSecond : 25) {
    std::error_code failure;
    for (const std::string &path : {pipe_, file_, previousFile_})
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failure);
    ::unlink(pipe_.c_str());
    // Opened for reading and writing: the engine's open never waits for a
    // reader, and the pipe never reports its end between two writes.
    if (::mkfifo(pipe_.c_str(), 0600) != 0 || (fd_ = ::open(pipe_.c_str(), O_RDWR | O_CLOEXEC)) < 0) {
        error_ = pipe_ + ": " + std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { run(); });
}

AirRecorder::~AirRecorder() {
    stop();
    if (fd_ >= 0) ::close(fd_);
}

void AirRecorder::record(int64_t first, int64_t frames) {
    frames_ = std::max<int64_t>(frames, 0);
    first_ = std::max<int64_t>(first, 0);
}

void AirRecorder::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<std::string> AirRecorder::takeNotes() {
    std::lock_guard lock(mutex_);
    return std::exchange(notes_, {});
}

std::string AirRecorder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AirRecorder::note(const std::string &text) {
    std::lock_guard lock(mutex_);
    notes_.push_back(text);
}

void AirRecorder::fail(const std::string &text) {
    ZUVCSLog("Air recording: %s", text.c_str());
    std::lock_guard lock(mutex_);
    error_ = text;
}

void AirRecorder::run() {
    pthread_setname_np(pthread_self(), "zuv.demo.air");
    {
        Reading reading(*this);
        if (reading.openInput()) {
            AVPacket *packet = av_packet_alloc();
            while (packet && !stop_ && av_read_frame(reading.input, packet) >= 0) {
                reading.take(*packet);
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    // Whatever ended the reading, the engine's stream is taken until the
    // stop, so that its writes never wait on a full pipe.
    char discard[kReadBufferBytes];
    while (!stop_) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) > 0 && ::read(fd_, discard, sizeof discard) < 0 && errno != EINTR &&
            errno != EAGAIN)
            break;
    }
}

} // namespace zuv::demo
