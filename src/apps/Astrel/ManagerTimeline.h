// ManagerTimeline: the timeline of the operator's main window. It shows the
// live schedule of the connected channel as it will run, one lane per track:
// entries with a fixed start time at that time, entries without one queued
// after each other from the playout time, with their stop frames (and the
// time playout waited at them), next-action icons, start and end event
// markers and optionally their names. Queued entries are reordered by
// dragging them; the insertion marker shows where they will land.
#pragma once

#include "views/ProjectTimelineHorizontalView.h"
#include "views/ProjectTimelineScroller.h"
#include "views/ProjectTimelineTracks.h"

#include <memory>
#include <vector>

class ManagerTimeline : public ProjectTimelineHorizontalView {
    Q_OBJECT
  public:
    // Focus, inspection, playout time, schedule time, attributes, application and channel.
    static constexpr uint32_t kEventCategories = 807;

    explicit ManagerTimeline(QWidget *parent = nullptr);
    ~ManagerTimeline() override;

    void setupVariables() override;
    void awakeFromNib() override;

    // The stop frames of one item shown from a display start.
    struct StopFrames {
        std::vector<TC::Ptr> times;  // where each marker stands
        std::vector<TC::Ptr> deltas; // how long playout waited at each
        TC::Ptr delta;               // the sum of the waits
        int count = 0;               // stop frames processed
        int trigger = -1;            // the stop frame playout waits at now; -1 when none
    };
    StopFrames getStopFrames(const NodePtr &item, const TC &start);
    // The end of an item that has a start time: a holding item whose end lies
    // in the past reaches up to the playout time. None without a start time.
    TC::Ptr nodeEndTime(const NodePtr &item) const;

    void drawTimelineInRect(QPainter &painter, const ProjectTimelineRect &rect) override;
    // Track selections (begun and ended) mark the columns' rows; the rest goes to the base.
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

    bool canDragNode(const NodePtr &node, int dragType) const override;
    void doneDragging() override;
    NodePtr containerForDraggedNodes() const override;
    Qt::DropAction updateDraggingNodeFromPosition(const ProjectTimelinePoint &point) override;
    bool performDragOperation(const QMimeData *data) override;
    // The schedule entry the dragged entries go before; none appends.
    const NodePtr &insertBefore() const { return insertBefore_; }

    // The side columns (made at awake) and the overview scroller under the tracks.
    ProjectTimelineLiveTitles *titles() const { return titles_; }
    ProjectTimelineLiveNext *next() const { return next_; }
    ProjectTimelineScroller *scroller() const { return scroller_; }

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void setNeedsDisplay() override;
    void mouseDragged(const ProjectTimelinePoint &point, double deltaX, double deltaY) override;

  private:
    class EventForwarder;
    struct Pass;
    struct Placement;
    // Places one entry on its lane and advances the lane's cursor; false for
    // an entry of another track or without its item.
    bool placeEntry(Pass &pass, const NodePtr &entry, const ProjectTimelineRect &lane,
                    const ZUVProjectNodePlayingContext &context, TC &cursor, Placement &placed);
    void drawNode(QPainter &painter, Pass &pass, const NodePtr &entry, const ProjectTimelineRect &lane,
                  const ZUVProjectNodePlayingContext &context, TC &cursor);
    void drawNodeOverlay(QPainter &painter, Pass &pass, const NodePtr &entry, const ProjectTimelineRect &lane,
                         const ZUVProjectNodePlayingContext &context, TC &cursor);
    void drawNodeEvent(QPainter &painter, const NodePtr &item, const char *key, const ProjectTimelineRect &rect);
    // An image drawn with its lower left corner at the unflipped point.
    void drawImageAt(QPainter &painter, const QImage &image, double x, double y) const;

    // Places the columns beside the track area and the scroller below it.
    void layoutCompanions();

    std::shared_ptr<EventForwarder> forwarder_;
    // The track events, besides the timeline's own categories.
    std::shared_ptr<EventForwarder> trackForwarder_;
    NodePtr insertBefore_;
    ProjectTimelineLiveTitles *titles_ = nullptr;
    ProjectTimelineLiveNext *next_ = nullptr;
    ProjectTimelineScroller *scroller_ = nullptr;
};
