// What a prepared input stream reads through: one demuxer, its video output
// and one audio output per audio stream the caller asked for. It owns the
// frame-exact seek and latches the end of the stream.
#pragma once

#include "beam/CFTypes.h"
#include "beam/Demuxer.h"
#include "beam/Time.h"
#include "beam/zuv_beam_priv_audio_output.h"
#include "beam/zuv_beam_priv_video_output.h"

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>

namespace zuv::beam {

class InputStream {
  public:
    // audioFormats: null, or a dictionary from the caller's audio index (as
    // text) to the wanted linear PCM format (an audio stream description dictionary).
    InputStream(std::shared_ptr<lav::Demuxer> demuxer, const audio_engine::Time &startTime,
                const audio_engine::Time &decodedMediaBufferDuration,
                const audio_engine::Time &videoFrameDuration, const Value *audioFormats,
                ZUVFormatDescriptionRef videoFormat);
    virtual ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // The presentation time of the first frame the next copy returns.
    audio_engine::Time seek_to_time(const audio_engine::Time &target) { return seek_to_time(target, false); }
    audio_engine::Time seek_to_time(const audio_engine::Time &target, bool startDemuxer);
    // The next picture, or null at the end of the stream.
    VideoOutput::SampleHolder copy_next_video_buffer();
    void copy_next_audio_buffer(uint32_t audioIndex, ZUVAudioBufferList *list, uint32_t frameCount);

  private:
    void create_audio_outputs(const Value &audioFormats, const audio_engine::Time &ringDuration);

    std::atomic<bool> at_end_{false};
    std::unique_ptr<VideoOutput> video_output_;
    std::shared_ptr<lav::Demuxer> demuxer_;
    std::map<uint32_t, std::unique_ptr<AudioOutput>> audio_outputs_;
    std::shared_mutex lock_;
};

} // namespace zuv::beam
