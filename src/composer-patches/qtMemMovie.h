// Movies for the movie player patch, opened in one of three load modes:
//   0 "Preroll Only"       samples read from the file as they are needed;
//   1 "Force Into Memory"  one copy of the whole file in memory, read from there;
//   2 "Incremental"        samples read ahead into memory, one increment of
//                          movie time at a time, by a loader thread of the
//                          movie's own, half an increment before they are needed.
// The modes differ only in where sample bytes come from; what plays is a
// QTMovie: the file's tracks with a current time, a volume and the picture at
// the current time, decoded with libavcodec.
//
// Movie files are untrusted: the tables are checked by the movie reader, and
// the loader reads only byte ranges inside the file.
//
// Results are the movie toolbox's error codes: 0 success, -43 file not found,
// -50 bad parameter, -108 out of memory, -2048 not a movie file.
#pragma once

#include "platform/media/ZUVPixelBuffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv::media {
class Movie;
class MovieTrack;
class MovieDecompressionSession;
} // namespace zuv::media

inline constexpr int32_t kQTFileNotFoundErr = -43;
inline constexpr int32_t kQTParamErr = -50;
inline constexpr int32_t kQTMemFullErr = -108;
inline constexpr int32_t kQTInvalidMovieErr = -2048;

// A movie as it plays: times are in the movie's time scale.
class QTMovie {
  public:
    // Sample number n of a track into data; false when it cannot be had.
    using SampleReader =
        std::function<bool(const zuv::media::MovieTrack &track, int64_t number, std::vector<uint8_t> &data)>;

    QTMovie(std::shared_ptr<const zuv::media::Movie> movie, SampleReader reader);
    ~QTMovie();
    QTMovie(const QTMovie &) = delete;
    QTMovie &operator=(const QTMovie &) = delete;

    const zuv::media::Movie &file() const { return *movie_; }
    int32_t timeScale() const;
    int64_t duration() const;
    // The first video track (null for a movie without video).
    const zuv::media::MovieTrack *videoTrack() const { return video_; }
    // The movie box: the video track's picture size (0 x 0 without video).
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    int64_t time() const { return time_.load(); }
    void setTimeValue(int64_t time) { time_.store(time); }
    void goToBeginning() { setTimeValue(0); }
    // Full volume is 256.
    int16_t volume() const { return volume_.load(); }
    void setVolume(int16_t volume) { volume_.store(volume); }
    bool isPlaying() const { return playing_.load(); }
    void start() { playing_.store(true); }
    void stop() { playing_.store(false); }

    // The picture shown at the current time (32-bit ARGB, retained for the
    // caller); null for a movie without video or a picture that cannot be had.
    ZUVPixelBufferRef copyImageForCurrentTime();

  private:
    struct Decoder;
    std::shared_ptr<const zuv::media::Movie> movie_;
    SampleReader reader_;
    const zuv::media::MovieTrack *video_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    std::atomic<int64_t> time_{0};
    std::atomic<int16_t> volume_{256};
    std::atomic<bool> playing_{false};
    std::unique_ptr<Decoder> decoder_;
};

// Samples of an incremental movie already in memory, by track and number.
class QTMovieSampleCache;

// Wakes one movie's loader thread: a count of posts, and a cancel flag.
struct qtMemMovieSignal {
    std::mutex mutex;
    std::condition_variable wake;
    uint32_t posts = 0;
    bool cancelled = false;
};

// The data reference of a movie in memory.
struct qtMemMovieDataRef {
    uint32_t dataRefType = 0; // 'hndl'
    const void *dataRef = nullptr;
};

struct qtMemMovie {
    QTMovie *m_master = nullptr; // the movie played
    QTMovie *m_movie = nullptr;  // Force Into Memory: the movie over the copy
    std::shared_ptr<const std::vector<uint8_t>> m_mdata; // Force Into Memory: the copy
    qtMemMovieDataRef m_dref;
    int16_t m_src_ref = 0; // 1 while the file is open
    uint16_t m_pad00 = 0;
    int32_t m_load_mode = 0;
    uint32_t m_load_incr = 0;
    uint32_t m_next_incr = 0;           // written by the rendering thread only
    std::atomic<uint32_t> m_next_load{0}; // written by the loader only
    int32_t m_time_scale = 0;
    QTMovie *m_src_movie = nullptr;
    qtMemMovieSignal *m_semaphore = nullptr; // this movie's own
    std::thread *m_thread = nullptr;
    QTMovieSampleCache *m_cache = nullptr; // Incremental: what the loader loaded
};

int32_t qtMemMovie_init(qtMemMovie *movie);
// path: a file-system path (UTF-8).
int32_t qtMemMovie_loadFilePath(qtMemMovie *movie, int32_t loadMode, float loadIncrement, const char *path);
int32_t qtMemMovie_loadFSSpec(qtMemMovie *movie, int32_t loadMode, float loadIncrement, const std::string &path);
int32_t qtMemMovie_preroll(qtMemMovie *movie);
int32_t qtMemMovie_task(qtMemMovie *movie);
double qtMemMovie_FPS(qtMemMovie *movie);
// Frame rate = media time scale x sample count / display duration.
int32_t MediaGetStaticFrameRate(const zuv::media::MovieTrack *media, double *frameRate);
void qtMemMovie_free(qtMemMovie *movie);
void __qtMemMovie_incrementalLoadThread(qtMemMovie *movie);
// Incremental: the samples in memory (for whoever watches the loader).
size_t qtMemMovie_loadedSampleCount(qtMemMovie *movie);
