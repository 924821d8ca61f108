// The small views of Borvel's player window: the movie of the clip that plays
// (PlayerMovieView), the thumbnails of the playing and the next node
// (PlayerThumbnailView), the engine's buffer bar (PlayerEngineStatus), the
// background of the top strip (PlayerMainArea) and the sync-point label that
// jumps to the sync point on a double click (PlayerSyncPointLabel). The views
// follow the schedule through the event bus and read the player window's
// project client. Main thread only.
#pragma once

#include "shell/CommonPreferencesController.h"
#include "shell/ZUVImageView.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectEvent.h"
#include "guikit/ZUVTextLabel.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class PlayoutPreviewPlayer;
class PlayoutPreviewSurface;

// The engine's buffer level: a slot with a bar growing from the left.
class PlayerEngineStatus : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kBarLength = 449, kBarX = 7, kBarY = 7, kBarHeight = 8;
    explicit PlayerEngineStatus(QWidget *parent = nullptr);

    double bufferStatus() const { return bufferStatus_; }
    // The fill level, 0 to 1.
    void setBufferStatus(double status);
    // The bar's extent for the level (empty at 0).
    QRectF barRect() const;
    const QImage &engineStatusSlot() const { return slot_; }
    const QImage &engineStatusGradient() const { return gradient_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QImage slot_, gradient_;
    double bufferStatus_ = 0;
};

// The top strip's background: its three separators.
class PlayerMainArea : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerMainArea(QWidget *parent = nullptr);
    // Where the three separators go for the width and height (top-down).
    struct Separators {
        QRect separator, left, right;
    };
    static Separators separatorRects(int width, int height, QSize separatorSize);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QImage separator_, separatorLeft_, separatorRight_;
};

// A label whose double click jumps to the project's sync point.
class PlayerSyncPointLabel : public ZUVTextLabel {
    Q_OBJECT
  public:
    explicit PlayerSyncPointLabel(QWidget *parent = nullptr) : ZUVTextLabel(parent) {}
    void setProject(ZUVProjectClient::Ptr project) { project_ = std::move(project); }

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    ZUVProjectClient::Ptr project_;
};

// The thumbnail of the playing (or the next) node of a track.
class PlayerThumbnailView : public ZUVImageView, public ZUVProjectEventObserver {
    Q_OBJECT
  public:
    static constexpr uint32_t kEventCategories = 200;
    explicit PlayerThumbnailView(QWidget *parent = nullptr);
    ~PlayerThumbnailView() override;
    void setProject(ZUVProjectClient::Ptr project) { project_ = std::move(project); }
    // Registers with the event bus.
    void awakeFromNib();

    bool playingNode() const { return playingNode_; }
    void setPlayingNode(bool playing) { playingNode_ = playing; }
    const std::string &trackIdentifier() const { return trackIdentifier_; }
    void setTrackIdentifier(std::string track) { trackIdentifier_ = std::move(track); }
    ZUVProjectNode::Ptr currentNodeForProject(ZUVProjectClient &project) const;
    // The image becomes the thumbnail of the current node (none: empty).
    void showThumbnail();

    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

  private:
    std::shared_ptr<ZUVProjectEventObserver> observer_;
    ZUVProjectClient::Ptr project_;
    bool playingNode_ = false;
    std::string trackIdentifier_ = "v0";
};

// The movie of the playing clip, positioned at the schedule time, on the
// local preview's movie player (drawn into a surface of the view's own). The
// movie counts as loaded once the player has decoded its first picture.
class PlayerMovieView : public QWidget, public ZUVProjectEventObserver {
    Q_OBJECT
  public:
    static constexpr uint32_t kEventCategories = 76;
    explicit PlayerMovieView(QWidget *parent = nullptr);
    ~PlayerMovieView() override;
    // The fill colour, the event registration, times at zero, the project client.
    void awakeFromNib(ZUVProjectClient::Ptr project);

    const std::string &trackIdentifier() const { return trackIdentifier_; }
    void setTrackIdentifier(std::string track) { trackIdentifier_ = std::move(track); }
    const std::optional<std::string> &currentNodeUID() const { return currentNodeUID_; }
    ZUVProjectNode::Ptr playingNode() const;
    bool isMovie() const;
    void setNode(const ZUVProjectNode::Ptr &node);
    void updateMovieTime(const ZUVProjectTimecode &time);
    // The movie after the last positioning (none when no movie is loaded).
    PlayoutPreviewPlayer *movie() const { return movie_.get(); }
    // The movie's position in seconds, as the last updateMovieTime set it.
    double movieSeconds() const;
    // Hiding unloads the movie; showing loads the playing node at the last schedule time.
    void setVisible(bool visible) override;

    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    std::shared_ptr<ZUVProjectEventObserver> observer_;
    ZUVProjectClient::Ptr project_;
    ZUVProjectTimecode startTime_, currentTime_, containerDuration_, inPoint_;
    std::string trackIdentifier_ = "v0";
    std::optional<std::string> currentNodeUID_;
    // Made with the first movie; it outlives every player drawn into it.
    std::unique_ptr<PlayoutPreviewSurface> surface_;
    bool surfaceFailed_ = false;
    std::unique_ptr<PlayoutPreviewPlayer> movie_;
};

// Borvel's preferences sheet: the common settings, then whether playlists are
// refreshed by themselves and whether the timeline previews what plays.
class PlayerPreferencesController : public CommonPreferencesController {
    Q_OBJECT
  public:
    explicit PlayerPreferencesController(QWidget *parentWindow);
    void awakeFromNib() override;
    bool saveToDefaults(zuv::UserDefaults &defaults) override;

    ZUVCheckbox *autoRefreshPlaylists = nullptr;
    ZUVCheckbox *timelineLivePreview = nullptr;
};
