// PlayoutPreviewView: previews one schedule item (or a file) on the
// operator's own machine, independent of the output engine. A movie plays,
// shuttles and jogs, and the operator marks its in, out and poster points;
// the item is shown over the chessboard or its thumbnail with the transport
// strip of PlayoutPreviewOverlay near the bottom. The key responder drives it
// as the window's preview transport: speeds, jogs and marks from keyboards
// and control devices.
//
// The view follows the schedule's inspection (a single inspected play is
// shown, unless the view edits a file in place), the changes of the shown
// node's attributes and the arrival of its thumbnail, through the event bus.
// Before anything plays it shows the node's thumbnail (the poster frame of
// the thumbnail cache) or, for a file without a node to show, the poster
// frame the metadata child makes of the file.
//
// The picture of each frame tick is painted in paintEvent under the
// background and overlay passes. Main thread only.
#pragma once

#include "preview/devices/PlayoutKeyResponder.h"
#include "views/PlayoutPreviewPlayer.h"
#include "views/PlayoutPreviewOverlay.h"
#include "views/PlayoutPreviewSurface.h"
#include "views/PlayoutPreviewZUVGFX.h"
#include "platform/base/ZUVDispatchQueue.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectPlay.h"

#include "platform/base/zuv_export.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PlayoutPreviewView;
class ZUVProjectClient;
namespace zuv {
class CompositionRenderer;
}

class ZUV_EXPORT PlayoutPreviewViewDelegate {
  public:
    virtual ~PlayoutPreviewViewDelegate();
    // A point was marked on a node the view owns.
    virtual void previewChangedAttributeWithKey(PlayoutPreviewView &preview, const std::string &key) = 0;
};

class ZUV_EXPORT PlayoutPreviewView : public QWidget,
                                      public PlayoutPreviewTransport,
                                      public PlayoutPreviewOverlayOwner {
    Q_OBJECT
  public:
    // Speed that ensurePreviewing stores so that the next speed counts as a change.
    static constexpr double kForcedSpeedChange = 20;

    explicit PlayoutPreviewView(QWidget *parent = nullptr);
    ~PlayoutPreviewView() override;

    // Where the window's key responder is found (asked at every use, so a
    // window that lets its responder go leaves none here); the view's
    // transport actions go through it. Without one they act directly.
    void setKeysResponderSource(std::function<PlayoutKeyResponderProtocol *()> source) {
        keysResponderSource_ = std::move(source);
    }
    PlayoutKeyResponderProtocol *keysResponder() const {
        return keysResponderSource_ ? keysResponderSource_() : nullptr;
    }
    // The window's project client: marks on schedule nodes are requested
    // there, and the thumbnails of shown nodes come from its thumbnail cache.
    void setProject(ZUVProjectClient *project) {
        project_ = project;
        updateThumbnails();
    }
    void setDelegate(PlayoutPreviewViewDelegate *delegate) { delegate_ = delegate; }
    PlayoutPreviewViewDelegate *delegate() const { return delegate_; }

    // ---- what is shown ----
    const ZUVProjectNode::Ptr &node() const { return node_; }
    void setNode(const ZUVProjectNode::Ptr &node) { setNode(node, false); }
    void setNode(const ZUVProjectNode::Ptr &node, bool ownsNode);
    bool ownsNode() const { return ownsNode_; }
    const std::string &path() const { return path_; }
    // A file from disk on a node made here (resource type by extension).
    void setPath(const std::string &path);
    // Stores the shown node's attribute for the key in its file's metadata
    // document (made when missing), in place of the attributes of that key
    // there. False when the node has no file or the document cannot be had.
    bool writeAttributeToMetadata(const std::string &key) const;
    bool displaysNode() const { return displaysNode_; }
    void setDisplaysNode(bool flag) {
        displaysNode_ = flag;
        updateThumbnails();
    }
    bool editNodeInPlace() const { return editNodeInPlace_; }
    void setEditNodeInPlace(bool flag) { editNodeInPlace_ = flag; }
    void setDocked(bool docked) { docked_ = docked; update(); }
    void setTense(int tense);
    void setThumbnail(QImage thumbnail, bool scale);
    // The background's thumbnail afresh: the shown play's picture from the
    // thumbnail cache; without displaysNode the file's poster frame, asked of
    // the metadata child (none until it comes).
    void updateThumbnails();
    bool hasOverlay() const { return hasOverlay_; }
    // What the view does with an event of the bus (registered for focus and
    // inspection, attributes and thumbnails).
    void zuvProjectEventOccured(const ZUVProjectEvent &event);

    // ---- transport (PlayoutPreviewTransport) ----
    double previewSpeed() const override { return previewSpeed_; }
    void setPreviewSpeed(double speed) override;
    void jogFrames(int32_t frames) override;
    void markInPoint() override;
    void markOutPoint() override;
    void jumpToInPoint() override;
    void jumpToOutPoint() override;
    void markPosterFrame() { requestMarkPointForKey(zuvNodePosterFrameKey); }
    void requestMarkPointForKey(const std::string &key);
    void jumpToTimecode(const ZUVProjectTimecode::Ptr &time);
    void playStop();
    void playSelected();
    void frameBack();
    void frameForwards();

    // ---- state ----
    bool previewing() const { return previewing_; }
    bool waitingForPreview() const { return node_ && !previewing_; }
    // Opens a waiting preview held at its in point; true when it did.
    bool ensurePreviewing();
    // A composition or script graphic standing on a stop frame.
    bool waitingForTrigger() const;
    // Releases a waiting graphic from its stop frame.
    void sendTrigger();
    void releaseTrigger();
    // Shows the node afresh and starts its graphic again.
    void resetComposition();
    bool previewingQuartz() const { return composition_ != nullptr; }
    bool previewingZUVGFX() const { return zuvGfx_ != nullptr; }
    PlayoutPreviewZUVGFX *zuvGfxLayer() const { return zuvGfx_.get(); }
    // The last picture of a composition or script graphic (null without one).
    const QImage &contentPicture() const;
    // The running time of a graphic and its length (null without one).
    const ZUVProjectTimecode::Ptr &elapsed() const { return elapsed_; }
    const ZUVProjectTimecode::Ptr &duration() const { return duration_; }
    // The plug-in engine that script graphics load their script plug-in from.
    void setScriptPlugInEngine(ZUVPlugInEngine *engine) { scriptEngine_ = engine; }
    ZUVProjectTimecode::Ptr elapsedTime() const;
    bool canSplit() const;
    bool canUpdate() const { return !overlay_.isDragging(); }
    const PlayoutPreviewPlayer *movie() const { return movie_.get(); }
    float previewAspect() const { return previewAspect_; }
    // Where the content is drawn: the bounds, inset to the content's aspect when it differs by 0.1 or more.
    QRect previewFrame() const;

    // Controls' states after the last overlay update.
    bool markInPointEnabled() const { return markInEnabled_; }
    bool markOutPointEnabled() const { return markOutEnabled_; }
    bool posterFrameEnabled() const { return posterEnabled_; }
    bool overlayVisible() const { return overlayOpacity_ > 0; }
    // Keeps the strip from fading, as while the mouse is over the view.
    void setLockOverlay(bool lock) { lockOverlay_ = lock; }
    PlayoutPreviewOverlay &overlay() { return overlay_; }
    const PlayoutPreviewBackground &background() const { return background_; }

    // One frame tick (the frame timer's work).
    void frameTimer();
    // The shown file changed on disk (a growing file): its node is made again,
    // and a shown movie is opened afresh on a worker and swapped in on the
    // main run loop at the old movie's time and rate. A reload while one runs
    // is skipped. Nothing while the strip is dragged.
    void updateNode();
    bool isInUpdate() const { return isInUpdate_; }
    // How long the window waits for a movie's file to open before it goes on
    // without it (a file on a stalled mount); one that opens later shows then.
    static constexpr std::chrono::milliseconds kOpenWait{250};
    // A schedule change of the shown node's attribute (in, out, natural duration).
    void attributeChanged(const ZUVProjectNode::Ptr &node, const std::string &key);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    class Observer;
    class PosterFrameReceiver;
    int32_t resourceType() const;
    bool isPlayNode() const;
    void previewMovie();
    // Whether the file opens within kOpenWait (on a thread of its own); one that opens later is previewed then.
    bool fileOpensNow(const std::string &path);
    void previewLateMovie(uint64_t generation);
    // The node's codec (four-character code), which chooses its decoder.
    std::optional<uint32_t> codecOfNode() const;
    // One tick of the movie at the shown size; true when it reached its end.
    bool tickMovie();
    void swapReloadedMovie(std::unique_ptr<PlayoutPreviewPlayer> movie, uint64_t generation);
    static ZUVProjectPlay::Ptr nodeForPath(const std::string &path);
    void previewComposition(const std::string &path);
    void previewZUVGFX(const std::string &path);
    // previewing, the content's aspect and the background's thumbnail for new content.
    void setupContent();
    void startGraphicTime();
    PlayoutPreviewSurface *surface();
    void renderContent();
    void updateGraphicOverlay();
    void removeAnimationLayers();
    void showOverlay(bool showContext);
    void updateOverlay();
    void sendShuttleSpeed(int32_t speed);
    void sendKey(uint32_t managerKey);
    ZUVProjectTimecode::Ptr movieTime() const;

    // The view for work that ends after it may have gone (reset first when it goes).
    std::shared_ptr<PlayoutPreviewView *> self_ = std::make_shared<PlayoutPreviewView *>(this);
    std::shared_ptr<Observer> observer_;
    std::shared_ptr<PosterFrameReceiver> posterFrames_;
    std::function<PlayoutKeyResponderProtocol *()> keysResponderSource_;
    ZUVProjectClient *project_ = nullptr;
    PlayoutPreviewViewDelegate *delegate_ = nullptr;
    ZUVProjectNode::Ptr node_;
    std::string path_;
    std::unique_ptr<PlayoutPreviewPlayer> movie_;
    // The reload's worker; a swap posted for an earlier content is dropped.
    ZUVDispatchQueueRef reloadQueue_ = nullptr;
    uint64_t contentGeneration_ = 0;
    bool isInUpdate_ = false;
    std::unique_ptr<PlayoutPreviewSurface> surface_;
    bool surfaceFailed_ = false;
    std::shared_ptr<zuv::CompositionRenderer> composition_;
    QImage compositionPicture_;
    double compositionTime_ = 0;
    std::unique_ptr<PlayoutPreviewZUVGFX> zuvGfx_;
    ZUVPlugInEngine *scriptEngine_ = &g_plugin_engine;
    ZUVProjectTimecode::Ptr elapsed_, duration_;
    int stopframeIndex_ = 0;
    PlayoutPreviewBackground background_;
    PlayoutPreviewOverlay overlay_;
    ZUVProjectTimecode::Ptr inPoint_, outPoint_;
    QTimer timer_;
    double previewSpeed_ = 0;
    float previewAspect_ = 4.0f / 3.0f;
    int fadeOutTime_ = 0;
    double overlayOpacity_ = 0;
    bool ownsNode_ = false, displaysNode_ = true, editNodeInPlace_ = false, docked_ = false;
    bool hasOverlay_ = false, previewing_ = false, previewSelected_ = false, lockOverlay_ = false;
    bool markInEnabled_ = false, markOutEnabled_ = false, posterEnabled_ = false;
};
