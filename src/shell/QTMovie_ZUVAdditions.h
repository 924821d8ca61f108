// Movies as the operator programs open them: a movie of the platform's movie
// layer with a current time, its times converted to and from the project
// timecode at the project frame rate, and its facts read into the movie
// attributes record that the metadata server carries.
//
// No toolkit here: the metadata side and the thumbnail cache use it too.
#pragma once

#include "platform/media/movie/ZUVMovie.h"
#include "model/ZUVMovieAttributes.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A time of the movie toolbox: a value in units of 1/timeScale seconds.
struct QTTime {
    int64_t timeValue = 0;
    int32_t timeScale = 1;
    int32_t flags = 0;
};

// One picture of the movie at its natural size: rows of 32-bit ARGB (alpha
// first), top row first.
struct QTFrameImage {
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> argb;
};

class ZUV_EXPORT QTMovie {
  public:
    ~QTMovie();
    // Opens the movie at the path, with or without sound output; null with
    // the reason in *error when the file is missing or no movie.
    static std::unique_ptr<QTMovie> moviePreferringQuickTime(const std::string &path, bool audio,
                                                             std::string *error = nullptr);

    // True when the time scale holds a whole number of units per project
    // frame, which goes to *ticks.
    static bool getIntegerTicksPerFrame(uint32_t *ticks, const QTTime &time);
    // The time as a project timecode: through whole frames where the time
    // scale allows, else through seconds.
    static ZUVProjectTimecode timecodeFromQTTime(const QTTime &time);

    const zuv::media::Movie &movie() const { return *movie_; }
    bool playsAudio() const { return audio_; }
    QTTime currentTime() const { return currentTime_; }
    void setCurrentTime(const QTTime &time) { currentTime_ = time; }
    // The movie's duration in its own time scale.
    QTTime duration() const;

    ZUVProjectTimecode currentTimeAsProjectTimecode() const;
    void setCurrentTimeFromProjectTimecode(const ZUVProjectTimecode &timecode);

    // Codec, name, size, aspect, rate, duration, in and out point and audio
    // channels of the first video track with a full image description.
    ZUVMovieAttributes zuvMovieAttributesStruct() const;

    // ---- pictures of the first video track, decoded in display order ----
    // The picture shown at the current time (the first one before the first
    // frame); none without a video track or when decoding fails.
    std::optional<QTFrameImage> frameImageAtCurrentTime();
    // Moves the current time to the next frame's display time; at the last
    // frame the time stays.
    void stepForward();

  private:
    struct Frames;
    QTMovie(std::unique_ptr<zuv::media::Movie> movie, bool audio);
    Frames &frames();
    // The display-order index of the frame shown at the current time.
    size_t currentFrameIndex();
    std::unique_ptr<Frames> frames_;
    std::unique_ptr<zuv::media::Movie> movie_;
    bool audio_ = false;
    QTTime currentTime_;
};
