// PlayoutPreviewMovie: the local preview's movie player. It decodes the
// file's first video track into 32-bit pictures; at rate 1 it reads on frame
// by frame, at any other rate (shuttle, rewind) and after a move it seeks to
// the new time on the next tick. The end of the movie stops it. One thread.
#pragma once

#include "ZUVAssetReader.h"

#include "zuv_export.h"

#include <QImage>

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

  private:
    PlayoutPreviewMovie() = default;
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
};
