// PlayoutPreviewMovie: a movie player on the platform's own movie reader, as
// the player window's previews use it. It decodes the file's first video
// track into 32-bit pictures; at rate 1 it reads on frame by frame, at any
// other rate (shuttle, rewind) and after a move it seeks to
// the new time on the next tick. The end of the movie stops it. Its sound
// plays only at rate 1, on the machine's built-in audio output (the null
// device where there is no sound card): the output's thread pulls it from an
// extraction that is moved, between two runs of the output, when the time
// jumps. Everything else on one thread.
#pragma once

#include "ZUVAssetReader.h"

#include "zuv_export.h"

#include <QImage>

#include <atomic>
#include <memory>
#include <string>

class ZUV_EXPORT PlayoutPreviewMovie {
  public:
    // Null when the file has no readable video track.
    static std::unique_ptr<PlayoutPreviewMovie> open(const std::string &path, double framesPerSecond);
    ~PlayoutPreviewMovie();

    const std::string &path() const { return path_; }
    // Frames at the preview's rate.
    int64_t durationFrames() const { return durationFrames_; }
    int64_t currentTime() const { return currentTime_; }
    // Moved on the next tick; clamped to the movie.
    void setCurrentTime(int64_t frame);
    double rate() const { return rate_; }
    void setRate(double rate) { rate_ = rate; }
    void stop() { rate_ = 0; }
    // Advances one frame tick and decodes what is then shown. True when the
    // movie reached its end during this tick (it is stopped then).
    bool tick();
    // The picture at currentTime after the last tick (null before the first).
    const QImage &picture() const { return picture_; }
    QSize naturalSize() const { return naturalSize_; }

    // The sound output runs (rate 1 and the file has sound that decodes).
    bool soundPlaying() const { return sound_ != nullptr; }
    // Sample frames of the movie's sound handed to the output so far, and
    // the largest sample among them (any thread).
    uint64_t soundFramesPlayed() const { return soundFrames_.load(); }
    float soundPeak() const { return soundPeak_.load(); }

  private:
    struct Sound;
    PlayoutPreviewMovie();
    void startSound();
    void stopSound();
    bool startReaderAt(int64_t frame);
    bool readPicture();

    std::string path_;
    double framesPerSecond_ = 25;
    ZUVAsset::Ptr asset_;
    ZUVAssetTrack::Ptr track_;
    ZUVAssetReader::Ptr reader_;
    ZUVAssetReaderOutput::Ptr output_;
    int64_t durationFrames_ = 0, currentTime_ = 0, readerTime_ = -1;
    double rate_ = 0;
    bool needsSeek_ = true;
    QImage picture_;
    QSize naturalSize_;
    std::unique_ptr<Sound> sound_;
    bool hasSound_ = true; // until an extraction or output fails
    std::atomic<uint64_t> soundFrames_{0};
    std::atomic<float> soundPeak_{0};
};
