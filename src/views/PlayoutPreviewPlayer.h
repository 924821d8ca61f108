// PlayoutPreviewPlayer: the local preview's movie player, on the clip
// controllers the output engine plays with (ZUVVideoController's
// controllerForPath, with the preview's render context). At rate 1 the
// controller plays on frame by frame (taskVideoMediaForFrame); at any other
// rate (shuttle, rewind) and after a move it is sent to the new time
// (prepareToReadAtTimecode) on the next tick. Each tick's picture is uploaded
// by the controller, drawn into the preview's framebuffer at the picture
// size and read back. The end of the movie stops it.
//
// Its sound plays only at rate 1, on the machine's built-in audio output (the
// null device where there is no sound card): the output's thread takes it
// from the controller's audio ring, which the ticks fill.
//
// open() may run on any thread (a growing file's reload opens the new player
// on a worker); the player is then used on the thread of the surface's owner.
#pragma once

#include "views/PlayoutPreviewRenderContext.h"

#include "platform/base/zuv_export.h"

#include <QImage>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class ZUVCendroVideoRenderer;
class ZUVFrame;
class ZUVProjectNode;
class ZUVVideoController;

class ZUV_EXPORT PlayoutPreviewPlayer {
  public:
    // Null when the file has no video track the controllers can read. The
    // codec (four-character code) chooses the decoder as the engine's decode
    // strategies say; the surface outlives the player.
    static std::unique_ptr<PlayoutPreviewPlayer> open(const std::string &path, double framesPerSecond,
                                                      PlayoutPreviewSurface &surface,
                                                      std::optional<uint32_t> codec = std::nullopt);
    // The codec a node names for its file ("zuvCodec"; none when unset or 0).
    static std::optional<uint32_t> codecOfNode(const ZUVProjectNode *node);
    ~PlayoutPreviewPlayer();
    PlayoutPreviewPlayer(const PlayoutPreviewPlayer &) = delete;
    PlayoutPreviewPlayer &operator=(const PlayoutPreviewPlayer &) = delete;

    const std::string &path() const { return path_; }
    // Frames at the preview's rate.
    int64_t durationFrames() const { return durationFrames_; }
    int64_t currentTime() const { return currentTime_; }
    // Moved on the next tick; clamped to the movie.
    void setCurrentTime(int64_t frame);
    double rate() const { return rate_; }
    void setRate(double rate) { rate_ = rate; }
    void stop() { rate_ = 0; }
    // Advances one frame tick and shows what is then current. True when the
    // movie reached its end during this tick (it is stopped then).
    bool tick();
    // The picture at currentTime after the last tick (null before the first),
    // of the picture size.
    const QImage &picture() const { return picture_; }
    QSize naturalSize() const { return naturalSize_; }
    // The size pictures are drawn at from the next tick on (at first the natural size).
    void setPictureSize(QSize size);
    QSize pictureSize() const { return context_->size(); }
    const ZUVVideoController &controller() const { return *controller_; }

    // The sound output runs (rate 1 and the file has sound).
    bool soundPlaying() const { return soundRunning_; }
    // Sample frames of the movie's sound handed to the output so far, and
    // the largest sample among them (any thread).
    uint64_t soundFramesPlayed() const { return soundFrames_.load(); }
    float soundPeak() const { return soundPeak_.load(); }

  private:
    struct Sound;
    PlayoutPreviewPlayer();
    bool fileIsSilent() const;
    void startSound();
    void stopSound();
    // The controller's next picture into picture_; false when it gave none.
    bool showNextPicture();

    std::string path_;
    double framesPerSecond_ = 25;
    std::unique_ptr<PlayoutPreviewRenderContext> context_;
    std::shared_ptr<ZUVVideoController> controller_;
    std::shared_ptr<ZUVCendroVideoRenderer> renderer_;
    bool rendererFailed_ = false;
    std::unique_ptr<ZUVFrame> frame_;
    int64_t durationFrames_ = 0, currentTime_ = 0;
    double rate_ = 0;
    bool needsSeek_ = true;
    QImage picture_;
    QSize naturalSize_;
    std::unique_ptr<Sound> sound_;
    bool soundRunning_ = false;
    std::atomic<uint64_t> soundFrames_{0};
    std::atomic<float> soundPeak_{0};
};
