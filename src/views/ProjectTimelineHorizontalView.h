// ProjectTimelineHorizontalView: the horizontal multi-track timeline of the
// running show, shared by the operator's main timeline and the playout
// client's. It owns the track rows, the layout (ruler strip at the bottom,
// track area at the top), the drawing frame (ruler, background, indicators,
// stop-frame markers, the shading of the past), tool tips, the hit-test
// list, cursor feedback, zooming and scrolling, selection and dragging, and
// the reactions to schedule events. Subclasses draw the nodes and turn drops
// into edits through the virtual hooks.
#pragma once

#include "views/ProjectTimelineBaseView.h"
#include "model/ZUVProjectEvent.h"
#include "guikit/ZUVSlider.h"
#include "guikit/ZUVStretchedBitmap.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QMimeData;

class ZUV_EXPORT ProjectTimelineHorizontalView : public ProjectTimelineBaseView,
                                                 public ZUVProjectEventObserver {
    Q_OBJECT
  public:
    using NodePtr = ZUVProjectNode::Ptr;
    using NodeList = ZUVProjectClient::NodeList;

    // The pasteboard type of drags inside a timeline and its placeholder data.
    static constexpr const char *PasteboardType = "ZUVProjectTimelinePasteboardType";
    static constexpr const char *PasteboardPlaceholder = "Hello World";
    // File names dragged in from outside (subclasses accept them).
    static constexpr const char *FileNamesPasteboardType = "text/uri-list";

    enum : int {
        DragNone = 0,
        DragTrimStart = 1,
        DragTrimEnd = 2,
        DragExternal = 3,
        DragVideoPlays = 4,
        DragGraphicPlays = 5,
        DragEventPlays = 6,
        DragExternalOther = 7,
        DragRuler = 8,
    };

    explicit ProjectTimelineHorizontalView(QWidget *parent = nullptr);
    ~ProjectTimelineHorizontalView() override;

    // Before awakeFromNib: the zoom slider (optional), the insets and whether
    // an overview scroller sits below the tracks.
    void setSlider(ZUVSlider *slider);
    ZUVSlider *slider() const { return slider_; }
    void setHorizontalInsets(double left, double right) { insetLeft_ = left, insetRight_ = right; }
    void setHasScroller(bool scroller) { hasScroller_ = scroller; }
    // The view that takes the keyboard focus for the timeline; without one the timeline takes none.
    void setResponderBuddy(QWidget *buddy);
    QWidget *responderBuddy() const { return responderBuddy_; }

    void awakeFromNib() override;

    // ---- hooks ----
    // Called during awake before the preferences and bitmaps: change defaults here.
    virtual void setupVariables() {}
    // Draws the rows and nodes of the track area; empties and refills mouseAreas().
    virtual void drawTimelineInRect(QPainter &painter, const ProjectTimelineRect &rect) {
        (void)painter, (void)rect;
    }
    // After the indicators: the playout x and the track area.
    virtual void markCTIPosition(double playoutX, const ProjectTimelineRect &rect) {
        (void)playoutX, (void)rect;
    }
    virtual bool editingAllowed() const { return false; }
    virtual void doubleClickedNode(const NodePtr &node) { (void)node; }
    // Appends the nodes from the array's first node up to the target.
    virtual void extendSelectedNodes(NodeList &nodes, const NodePtr &node);
    virtual bool canDragNode(const NodePtr &node, int dragType) const;
    // Clears the drag state; subclasses extend it and call it.
    virtual void doneDragging();
    virtual NodePtr containerForDraggedNodes() const;
    // The drop operation at the point (unflipped view coordinates); sets draggingTimecode.
    virtual Qt::DropAction updateDraggingNodeFromPosition(const ProjectTimelinePoint &point) {
        (void)point;
        return Qt::IgnoreAction;
    }
    virtual bool performDragOperation(const QMimeData *data);

    // ---- schedule events ----
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

    // ---- geometry ----
    double timelineSize() const override { return double(width()) - (insetLeft_ + insetRight_); }
    double timelineSeconds() const override { return 172800; }
    ProjectTimelineRect timelineTracksBounds() const;
    ProjectTimelineRect rectForTrack(const std::string *identifier, double fromX, double toX,
                                     const ProjectTimelineRect &bounds) const;
    // Counts the tracks and asks the window controller for the new height.
    void recalculateHeight();
    double timelineTotalHeight() const { return tracks_.totalHeight; }
    const ProjectTimelineTrackLayout &tracks() const { return tracks_; }
    bool showHiddenTracks() const { return tracks_.showHiddenTracks; }
    void setShowHiddenTracks(bool show);
    int containerTracks() const { return tracks_.containerTracks; }
    double extraHeight() const { return extraHeight_; }
    void setFocusPoint(double x);
    // The slider's action: its value becomes the zoom.
    Q_INVOKABLE void onSlider(QObject *sender);
    std::shared_ptr<ZUVStretchedBitmap> bitmapForTrack(const std::string &identifier) const;
    int ctiType() const { return ctiType_; }

    // ---- drawing helpers for subclasses ----
    void drawStopFrameAtTime(QPainter &painter, const TC &time, const TC *delta,
                             const ProjectTimelineRect &bounds, double offset, bool waiting);
    // The skin's insertion marker at an unflipped point.
    void drawInsertionPointAtPoint(QPainter &painter, const ProjectTimelinePoint &point, double length,
                                   bool horizontally) const;
    void setTooltipNode(const NodePtr &node);
    const NodePtr &tooltipNode() const { return tooltipNode_; }
    void setTooltipRect(const ProjectTimelineRect &rect) { tooltipRect_ = rect; }
    void drawTooltip(QPainter &painter);
    void updatedPreferences();

    // ---- hit tests ----
    std::vector<ProjectTimelineArea::Ptr> &mouseAreas() { return mouseAreas_; }
    // The first area hit at the point (unflipped) with the motion.
    ProjectTimelineArea::Ptr mouseAreaAt(const ProjectTimelinePoint &point, double deltaX) const;
    TC::Ptr screenXPositionToTimecode(double x, bool snapped, const NodePtr &ignoringNode) const;

    // ---- dragging ----
    int draggingType() const { return draggingType_; }
    const ProjectTimelinePoint &draggingAnchor() const { return draggingAnchor_; }
    const NodeList &draggingNodes() const { return draggingNodes_; }
    const TC::Ptr &draggingDuration() const { return draggingDuration_; }
    const TC::Ptr &draggingTimecode() const { return draggingTimecode_; }
    void setDraggingTimecode(TC::Ptr time) { draggingTimecode_ = std::move(time); }
    const std::vector<std::string> &draggingTracksAllowed() const { return draggingTracksAllowed_; }
    void setDraggingTracksAllowed(std::vector<std::string> tracks) {
        draggingTracksAllowed_ = std::move(tracks);
    }
    // The track a subclass is dragging over.
    const std::string &draggingTrack() const { return draggingTrack_; }
    void setDraggingTrack(std::string track) { draggingTrack_ = std::move(track); }
    void prepareForInternalDraggingOfType(int type, bool remove);
    // Collects the dragged nodes and runs the drag (a nested event loop) with the placeholder pasteboard.
    void startInternalDraggingWithNode(const NodePtr &node, const std::string &track, bool removeNodes);
    // The drag's pasteboard data.
    static QMimeData *internalDragData();

    // ---- flags ----
    bool multiLocked() const { return multiLocked_; }
    bool clearFocusNode() const { return clearFocusNode_; }
    void setClearFocusNode(bool on) { clearFocusNode_ = on; }
    bool draggable() const { return draggable_; }
    void setDraggable(bool on) { draggable_ = on; }
    bool tooltipsForAll() const { return tooltipsForAll_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

    // The Part's mouse handling with the click count; subclasses extend the drag.
    virtual void mouseDown(const ProjectTimelinePoint &point, Qt::KeyboardModifiers modifiers,
                           int clickCount);
    virtual void mouseUp(const ProjectTimelinePoint &point, Qt::KeyboardModifiers modifiers);
    virtual void mouseDragged(const ProjectTimelinePoint &point, double deltaX, double deltaY);
    virtual void mouseMoved(const ProjectTimelinePoint &point, double deltaX);

    // Skin.
    std::shared_ptr<ZUVStretchedBitmap> timelineBitmap_, timelineAudioBitmap_, timelineSelectedBitmap_;
    QImage infiniteBackground_, infiniteSelectedBackground_, eventIcon_, eventIconVideo_;
    QColor stopframeColor_, stopframeWaitingColor_, stopframeChannelColor_, overlay_, backgroundColor_;

    ProjectTimelineTrackLayout tracks_;
    double extraHeight_ = 0;
    double insetLeft_ = 0, insetRight_ = 0;
    double timelineTrackFontHeight_ = 0;
    double timelineStopframeWidth_ = 11, stopFrameInset_ = 1, stopFrameHeight_ = 10, snappingWidth_ = 10;
    bool hasScroller_ = false;
    bool multiLocked_ = false, clearFocusNode_ = false, draggable_ = true, tooltipsForAll_ = false;
    int ctiType_ = 0;
    std::vector<ProjectTimelineArea::Ptr> mouseAreas_;
    ProjectTimelineRect tooltipRect_;
    NodePtr tooltipNode_;

    int draggingType_ = DragNone;
    ProjectTimelinePoint draggingAnchor_;
    std::string draggingTrack_;
    std::vector<std::string> draggingTracksAllowed_;
    NodeList draggingNodes_;
    TC::Ptr draggingDuration_, draggingTimecode_;

  private:
    QPointer<ZUVSlider> slider_;
    QPointer<QWidget> responderBuddy_;
    QPointF lastMousePosition_;
};
