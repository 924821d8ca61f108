// ProjectTimelineBaseView: the base of every view that shows schedule time
// along one axis. It owns the mapping between schedule time and a screen
// coordinate (ProjectTimelineMapping), draws the time ruler, scrolls the
// schedule time when the user drags the view and chooses the style of the
// current-time indicator. It draws nothing by itself: subclasses paint the
// ruler and use the mapping from their own drawing and mouse handling.
//
// The view works in unflipped coordinates (y grows upwards) like its
// geometry; toQt() and fromQt() flip between them and Qt's. A flipped
// subclass (time running down the screen) works in Qt's own direction and
// toQt() and fromQt() leave its coordinates as they are.
#pragma once

#include "views/ProjectTimelineGeometry.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

// What the shared window controller of an operator program does for the timeline.
class ZUV_EXPORT ProjectTimelineWindowController {
  public:
    virtual ~ProjectTimelineWindowController();
    // The timeline view wants this height (track area, scroller strip and ruler).
    virtual void setTimelineHeight(double height) = 0;
};

class ZUV_EXPORT ProjectTimelineBaseView : public QWidget {
    Q_OBJECT
  public:
    using TC = ZUVProjectTimecode;

    explicit ProjectTimelineBaseView(QWidget *parent = nullptr);
    ~ProjectTimelineBaseView() override;

    // Before awakeFromNib: the schedule mirror, the window controller and the
    // skin (the kit's shared one unless set).
    void setProject(ZUVProjectClient::Ptr project) { mapping_.project = std::move(project); }
    const ZUVProjectClient::Ptr &project() const { return mapping_.project; }
    void setWindowController(ProjectTimelineWindowController *controller) { windowController_ = controller; }
    ProjectTimelineWindowController *windowController() const { return windowController_; }
    void setResources(ZUVGUIResources *resources) { resources_ = resources; }
    ZUVGUIResources &resources() const;

    // Fonts, colours and tick heights; subclasses set horizontalTimeline,
    // rulerScales, focusX and rulerSize before calling it.
    virtual void awakeFromNib();

    // The usable extent in pixels and the seconds it shows at zoom 1.
    virtual double timelineSize() const = 0;
    virtual double timelineSeconds() const = 0;

    void setZoom(double zoom);
    double zoom() const { return mapping_.zoom(); }
    double pixelsPerSecond() const { return mapping_.pixelsPerSecond(); }
    double focusX() const { return mapping_.focusX; }
    double rulerSize() const { return mapping_.rulerSize; }
    const TimelineRulerScale &rulerScale() const { return mapping_.rulerScale(); }
    bool staticRuler() const { return mapping_.staticRuler; }
    // Does not redraw (the caller does).
    void setStaticRuler(bool on) { mapping_.staticRuler = on; }
    const TC::Ptr &blockOffset() const { return blockOffset_; }
    void setBlockOffset(TC::Ptr offset) { blockOffset_ = std::move(offset); }
    const ProjectTimelineMapping &mapping() const { return mapping_; }

    double timecodeToScreenPosition(const TC &time, bool snapToPixel, bool blockTime,
                                    bool *timeWasBlocked = nullptr) const {
        return mapping_.timecodeToScreenPosition(time, snapToPixel, blockTime, timeWasBlocked);
    }
    TC::Ptr screenPositionToTimecode(double position) const;
    // Scrolls the schedule time by a pointer or wheel motion (the view's axis).
    void dragTimeline(double deltaX, double deltaY);
    int playoutCTIType() const { return mapping_.playoutCTIType(); }

    // Fills the rectangle (unflipped) and draws the ruler's ticks and labels.
    void drawTimelineRulerInRect(QPainter &painter, const ProjectTimelineRect &rect, const QColor &fill);
    // A dashed indicator line between two unflipped points in the style.
    void drawCTI(QPainter &painter, const ProjectTimelinePoint &from, const ProjectTimelinePoint &to,
                 int type) const;

    // Flipping between the view's unflipped coordinates and Qt's.
    bool isFlipped() const { return flipped_; }
    QRectF toQt(const ProjectTimelineRect &rect) const;
    QPointF toQt(const ProjectTimelinePoint &point) const;
    ProjectTimelinePoint fromQt(const QPointF &point) const;
    ProjectTimelineRect bounds() const { return {0, 0, double(width()), double(height())}; }

    const QFont &rulerFont() const { return font_; }
    const QColor &fontColor() const { return fontColor_; }

  protected:
    void resizeEvent(QResizeEvent *event) override;
    // Marks the view for redrawing; every redraw of the timelines goes through here.
    virtual void setNeedsDisplay();

    ProjectTimelineMapping mapping_;
    TC::Ptr blockOffset_;
    ZUVGUIResources *resources_ = nullptr;
    ProjectTimelineWindowController *windowController_ = nullptr;
    QFont font_;
    QColor fontColor_;
    QColor midnightColor_;
    // Set by a subclass whose coordinates are Qt's own (before awakeFromNib).
    bool flipped_ = false;
};
