// SchedulingView: Borvel's calendar, a vertical column of the channel's
// schedule in which every playlist is a box from its start to its end. Time
// runs down the screen (the view is flipped, Qt's own direction) and on across
// midnight into the neighbouring days. The user selects playlists, draws new
// ones out, creates them by double click, moves one inside its gap and drops
// files, library playlists or schedule playlists onto it. The view holds no
// schedule data of its own: it reads the project client at every redraw and
// every change leaves as a request of the client. Main thread only.
#pragma once

#include "views/ProjectTimelineBaseView.h"
#include "model/ZUVProjectEvent.h"
#include "guikit/ZUVScrollView.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CommonWindowController;
class QMimeData;

namespace zuv {
class UserDefaults;
}

class SchedulingView : public ProjectTimelineBaseView,
                       public ZUVProjectEventObserver,
                       public ZUVScrollerInverseDragTarget {
    Q_OBJECT
  public:
    using NodePtr = ZUVProjectNode::Ptr;

    // Pasteboard types: a schedule playlist's node XML (the second one only
    // while it can be moved inside the calendar) and library playlist files.
    static constexpr const char *ContainerPasteboardType = "ZUVScheduleContainerPasteboardType";
    static constexpr const char *ContainerDragPasteboardType = "ZUVScheduleContainerDragPasteboardType";
    static constexpr const char *LibraryContainerPasteboardType = "ZUVLibraryContainerPasteboardType";

    enum : int { DragNone = 0, DragLibrary = 2, DragMove = 3, DragFiles = 4, DragRuler = 5 };

    explicit SchedulingView(QWidget *parent = nullptr);
    ~SchedulingView() override;

    // Before awakeFromNib (besides the base's project and skin): the window
    // controller that reads dropped files (the shared one unless set) and the
    // defaults that playlist drops read.
    void setCommonWindowController(CommonWindowController *controller) { windowController_ = controller; }
    void setUserDefaults(const zuv::UserDefaults *defaults) { defaults_ = defaults; }

    // Zoom 2, a 40-point ruler, quarter-hour snapping, the one-row ruler
    // scale; registers with the event bus.
    void awakeFromNib() override;

    double timelineSize() const override { return double(height()); }
    double timelineSeconds() const override { return 86400; }

    // ---- geometry ----
    ProjectTimelineRect contentRect() const;
    // The playlist's box inside the content rectangle.
    ProjectTimelineRect containerRectForNode(const ZUVProjectNode &node, const ProjectTimelineRect &content) const;
    ZUVProjectTimecode::Ptr timecodeAtPoint(const QPointF &point) const;

    // ---- zoom and scroller ----
    void setZoom(double zoom);
    void adjustZoom(double delta);
    void updateScroller();
    ZUVScroller *scroller() const { return scroller_; }
    // The scroller's action: the schedule time's time of day follows its value.
    void scrolled();
    void customScrollerInverseDrag(const QMouseEvent &event, const QPointF &delta) override;
    // The scroller as the Part reads it: the visible share of the day and the position.
    double scrollerKnobProportion() const;
    double scrollerValue() const;

    // ---- state ----
    void focusAndInspectNode(const NodePtr &node);
    void doneDragging();
    int draggingType() const { return draggingType_; }
    const ZUVProjectTimecode::Ptr &draggingTime() const { return draggingTime_; }
    const NodePtr &draggingNode() const { return draggingNode_; }
    uint32_t modifierFlags() const { return modifierFlags_; }
    double snapTime() const { return snapTime_; }
    double doubleClickTime() const { return doubleClickTime_; }

    // The playlist files of a library drag, in order.
    static std::vector<std::string> libraryPaths(const QMimeData &data);
    // A new playlist at the time for dropped files, inserted under its day
    // before the next playlist; with an automatic duration when none is given.
    // None (after the insert-into-the-past alert) when the channel's times refuse it.
    static NodePtr insertPlaylistForDrop(ZUVProjectClient &project, const ZUVProjectTimecode &at, const QColor &colour,
                                         const ZUVProjectTimecode *duration, const std::string &name);
    // The pasteboard data a drag of the playlist offers.
    static QMimeData *dragDataForContainer(const ZUVProjectNode &playlist, const ZUVProjectTimecode *playoutTime);

    // ---- drop target (Qt's drop events call these; tests may too) ----
    Qt::DropAction draggingEntered(const QMimeData *data);
    Qt::DropAction draggingUpdated(const QPointF &location);
    void draggingExited();
    bool prepareForDragOperation();
    bool performDragOperation(const QMimeData *data, uint32_t modifierFlags);

    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    virtual void mouseDown(const QPointF &point, uint32_t flags);
    virtual void mouseDragged(const QPointF &point, uint32_t flags);
    virtual void mouseUp(const QPointF &point, uint32_t flags, int clickCount);
    // Runs the drag of the focus playlist out of the view (a nested event loop).
    virtual void startContainerDrag(const QPointF &point);

  private:
    // 0 drawn, 1 the day is missing (requested), 2 out of sight.
    int drawDay(QPainter &painter, const ZUVProjectTimecode &date, const ProjectTimelineRect &content, int check);
    void drawContainer(QPainter &painter, const ZUVProjectNode &playlist, const ProjectTimelineRect &content);
    void drawIndicators(QPainter &painter, const ProjectTimelineRect &content);
    void drawOutNewContainer(const QPointF &point, uint32_t flags);
    // The one-hour playlist of a double click on empty space, with its parent
    // and successor; none when the modifier keys or the neighbours rule it out.
    NodePtr doubleClickContainer(uint32_t flags, NodePtr &parent, NodePtr &before) const;
    void insertContainer(const NodePtr &playlist, const NodePtr &parent, const NodePtr &before);
    bool dropFiles(const std::vector<std::string> &paths);
    CommonWindowController *commonWindowController() const;

    QPointer<ZUVScroller> scroller_;
    std::shared_ptr<ZUVProjectEventObserver> registration_;
    CommonWindowController *windowController_ = nullptr;
    const zuv::UserDefaults *defaults_ = nullptr;
    NodePtr draggingNode_;
    NodePtr dropPlaylist_;
    ZUVProjectTimecode::Ptr draggingTime_;
    ZUVProjectTimecode::Ptr draggingDuration_;
    int draggingType_ = DragNone;
    uint32_t modifierFlags_ = 0;
    QColor defaultContainerColor_;
    bool shiftedTwice_ = false;
    double snapTime_ = 900.0;
    double doubleClickTime_ = 3600.0;
    QPointF lastMouse_;
    int clickCount_ = 1;
    bool updatingScroller_ = false;
    static const TimelineRulerScale CalendarRulerScale[1];
};
