// Fixtures of the output stream tests: formats, sample buffers, a manual
// clock, an encoder that records what it gets and a pass-through filter.
#pragma once

#include "beam/tests/BeamTestSupport.h"
#include "platform/media/movie/testsupport/ZUVStreamReadBack.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "beam/CFTypes.h"
#include "beam/Time.h"
#include "platform/media/ZUVMediaClock.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "beam/zuv_beam_priv_encoder.h"
#include "beam/zuv_beam_priv_input_parser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zuv::beam::test {

// What a written container holds, read back with libavformat.
struct ReadBack {
    bool opened = false;
    std::vector<AVCodecID> codecs;
    int64_t video_packets = 0;
    bool increasing_dts = true; // per stream
    int64_t decoded_pictures = 0;
    int64_t captioned_pictures = 0; // decoded pictures with A/53 caption side data
};

// A listening TCP socket on a free loopback port (-1 when none could be made).
inline int loopback_listener(int *port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener >= 0) close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

// A/53 cc_data of CEA-608 pairs on field 1: 0xC0 | count, 0xFF, then triplets.
inline Value::Data cc_data(const std::vector<std::pair<uint8_t, uint8_t>> &pairs) {
    Value::Data data{uint8_t(0xC0 | pairs.size()), 0xFF};
    for (auto &[first, second] : pairs) {
        data.push_back(0xFC);
        data.push_back(first);
        data.push_back(second);
    }
    return data;
}

inline ReadBack read_back(const std::string &path) {
    const media::test::StreamReadBack written = media::test::readBackStream(path);
    ReadBack result;
    result.opened = written.opened;
    for (const int codec : written.codecs) result.codecs.push_back(AVCodecID(codec));
    result.video_packets = written.videoPackets;
    result.increasing_dts = written.increasingDecodeTimes;
    result.decoded_pictures = int64_t(written.pictures.size());
    for (const media::test::StreamPicture &picture : written.pictures) result.captioned_pictures += picture.captioned;
    return result;
}

using audio_engine::Time;
using FormatHolder = cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>;

inline FormatHolder video_format(uint32_t pixelFormat, int32_t width = 32, int32_t height = 18) {
    ZUVFormatDescriptionRef format = nullptr;
    ZUVVideoFormatDescriptionCreate(pixelFormat, width, height, nullptr, &format);
    return cpp_utils::make_cfshared_and_release(format);
}

inline FormatHolder audio_format(uint32_t channels = 2) {
    const ZUVAudioStreamDescription description = pcm_description(channels, 32, true, false);
    ZUVFormatDescriptionRef format = nullptr;
    ZUVAudioFormatDescriptionCreate(&description, 0, nullptr, nullptr, &format);
    return cpp_utils::make_cfshared_and_release(format);
}

// A picture of the format at the time, lasting the duration.
inline SampleBufferHolder video_sample(ZUVFormatDescriptionRef format, const Time &pts, const Time &duration) {
    const ZUVVideoDimensions size = ZUVVideoFormatDescriptionGetDimensions(format);
    ZUVPixelBufferRef picture = nullptr;
    ZUVPixelBufferCreate(size.width, size.height, ZUVFormatDescriptionGetMediaSubType(format), &picture);
    const ZUVSampleTimingInfo timing{duration.to_cmtime(), pts.to_cmtime(), kZUVMediaTimeInvalid};
    ZUVSampleBufferRef sample = nullptr;
    ZUVSampleBufferCreateForImageBuffer(picture, format, &timing, &sample);
    ZUVPixelBufferRelease(picture);
    return cpp_utils::make_cfshared_and_release(sample);
}

// count frames of silence at 48 kHz from the time on; timingEntries 0 gives a buffer without timing.
inline SampleBufferHolder audio_sample(ZUVFormatDescriptionRef format, const Time &pts, int64_t count,
                                       int64_t timingEntries = 1) {
    const ZUVAudioStreamDescription *d = ZUVAudioFormatDescriptionGetStreamBasicDescription(format);
    ZUVBlockBufferRef block = nullptr;
    ZUVBlockBufferCreateWithMemoryBlock(nullptr, size_t(count) * d->bytesPerFrame, nullptr, nullptr, &block);
    const ZUVSampleTimingInfo entry{ZUVMediaTimeMake(1, 48000), pts.to_cmtime(), kZUVMediaTimeInvalid};
    const std::vector<ZUVSampleTimingInfo> entries(size_t(timingEntries > 0 ? timingEntries : 1), entry);
    ZUVSampleBufferRef sample = nullptr;
    ZUVSampleBufferCreateWithTimingEntries(block, 1, format, count, timingEntries, entries.data(), &sample);
    ZUVBlockBufferRelease(block);
    return cpp_utils::make_cfshared_and_release(sample);
}

struct ManualClock {
    ManualClock() : clock(ZUVManualClockCreate(kZUVMediaTimeZero)) {}
    ~ManualClock() { ZUVClockRelease(clock); }
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;
    void set(const Time &time) { ZUVManualClockSetTime(clock, time.to_cmtime()); }
    // Moves the clock one frame on; true once the parser has ended the tick that fired.
    bool tick(InputParser &parser, const Time &frame) {
        const uint64_t before = parser.num_ticks_done();
        time_ += frame;
        set(time_);
        return zuv::test::waitUntil([&] { return parser.num_ticks_done() > before; });
    }
    ZUVClockRef clock;

  private:
    Time time_ = Time::kZero();
};

// What an encoder was given: the time stamp, the sample count and the picture's first bytes.
struct Encoded {
    Time pts;
    int64_t samples;
    ZUVPixelBufferRef picture; // not retained: compared by identity only
    std::vector<uint8_t> first_bytes;
};

class RecordingEncoder : public Encoder {
  public:
    explicit RecordingEncoder(const char *name, uint64_t queueSize = 8) : Encoder(name, queueSize) {}
    void initialize_encoder(CodecContextHolder) override {}
    Time packet_duration() const override { return Time(1, 25); }
    void encode(ZUVSampleBufferRef sample) override {
        Encoded record{Time(ZUVSampleBufferGetPresentationTimeStamp(sample)), ZUVSampleBufferGetNumSamples(sample),
                       ZUVSampleBufferGetImageBuffer(sample), {}};
        if (record.picture) {
            media::PixelBufferLock lock(record.picture, ZUVPixelBufferLock_ReadOnly);
            const size_t planes = ZUVPixelBufferGetPlaneCount(record.picture);
            const uint8_t *bytes = planes ? static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(record.picture, 0))
                                          : lock.bytes();
            if (bytes) record.first_bytes.assign(bytes, bytes + 4);
        }
        std::lock_guard guard(mutex_);
        encoded_.push_back(std::move(record));
        count_ = encoded_.size();
    }
    void flush() override { flushed_ = true; }
    uint32_t preferred_input_format() const override { return ZUVPixelFormat_420v; }
    Time delay() const override { return Time(1, 25); }

    std::vector<Encoded> encoded() const {
        std::lock_guard guard(mutex_);
        return encoded_;
    }
    size_t count() const { return count_.load(); }
    bool flushed() const { return flushed_.load(); }

  private:
    mutable std::mutex mutex_;
    std::vector<Encoded> encoded_;
    std::atomic<size_t> count_{0};
    std::atomic<bool> flushed_{false};
};

// Hands each picture on after latency further pictures have come in.
class PassThroughFilter : public SampleFilter {
  public:
    explicit PassThroughFilter(int64_t latency = 0) : latency_(latency) {}
    int64_t latency_num_frames() const override { return latency_; }
    void put_sample(ZUVSampleBufferRef sample) override {
        if (!sample) {
            eof_ = true;
            return;
        }
        held_.emplace_back(sample);
    }
    void put_sample(const AVFrame *) override {}
    SampleBufferHolder copy_sample_from_output() override {
        if (held_.empty() || (!eof_ && int64_t(held_.size()) <= latency_)) return {};
        SampleBufferHolder out = std::move(held_.front());
        held_.pop_front();
        return out;
    }
    bool eof_has_been_signaled() const override { return eof_; }

  private:
    int64_t latency_;
    bool eof_ = false;
    std::deque<SampleBufferHolder> held_;
};

} // namespace zuv::beam::test
