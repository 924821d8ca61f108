// The side columns of the horizontal timeline: drawn to the left and right of
// the track rows, one row per shown track, each row cut into parts (name,
// times, current and next item, buttons). A column is a child of the
// timeline view and takes every row's position from it, so its rows always
// line up with the tracks.
//
// ProjectTimelineTracks is the abstract base; ProjectTimelineTitles (name,
// elapsed time, current item), ProjectTimelineNext (next item, remaining time,
// show/hide button of graphics tracks) and their forms for the live queue,
// ProjectTimelineLiveTitles (a thumbnail with a play/skip button) and
// ProjectTimelineLiveNext, are the concrete columns.
#pragma once

#include "views/ProjectTimelineHorizontalView.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct ZUVThumbnail;
// A thumbnail's picture as an image of its own (null when it holds none).
ZUV_EXPORT QImage thumbnailPicture(const ZUVThumbnail &thumbnail);

class ZUV_EXPORT ProjectTimelineTracks : public QWidget {
  public:
    using Context = ZUVProjectNodePlayingContext;
    // The parts table: {number of parts, left-cap flag, right-cap flag, width of part 0, ...}.
    using PartsTable = const uint32_t *;
    // What a click on a live row's thumbnail does with the row's item (the
    // window's key responder plays, cues or skips it).
    using LiveNodeClick = std::function<void(const ZUVProjectNode::Ptr &node, Qt::KeyboardModifiers modifiers)>;

    // The timeline is the column's parent.
    explicit ProjectTimelineTracks(ProjectTimelineHorizontalView *timeline);
    ~ProjectTimelineTracks() override;

    ProjectTimelineHorizontalView *timeline() const { return timeline_; }
    const ZUVProjectClient::Ptr &project() const { return timeline_->project(); }
    ZUVGUIResources &resources() const { return timeline_->resources(); }

    const std::string &selectedTrack() const { return selectedTrack_; }
    void setSelectedTrack(const std::string &track);
    const std::string &selectingTrack() const { return selectingTrack_; }
    void setSelectingTrack(const std::string &track) { selectingTrack_ = track; }
    void setLiveNodeClick(LiveNodeClick click) { liveNodeClick_ = std::move(click); }

    // ---- hooks ----
    virtual PartsTable parts() const = 0;
    // The part's text; none: the part is drawn by drawPart.
    virtual std::optional<std::string> stringForContext(const Context &context, int part) const;
    virtual void drawPart(QPainter &painter, const Context &context, int part, const QRectF &rect);
    // A coloured label behind the part; an invalid colour for none.
    virtual QColor labelColorForContext(const Context &context, int part) const;
    virtual QColor colorForContext(const Context &context, int part) const;
    virtual bool italicForContext(const Context &context, int part) const;
    virtual bool leftAligned(int part) const;
    // 1 for a visible track, 0.3 otherwise.
    virtual double backgroundFractionForContext(const Context &context) const;
    virtual void clickedPart(int part, const QPointF &point, const Context &context, bool mouseDown,
                             Qt::KeyboardModifiers modifiers);

    // ---- geometry and hit tests (this view's Qt coordinates) ----
    // The row of the track across this view; an empty rectangle when the track has none.
    QRectF rowForTrack(const std::string &identifier) const;
    // The context whose row holds the point; none.
    ZUVProjectNodePlayingContext::Ptr playingContextAtPoint(const QPointF &point) const;
    // The part whose span [start, start + width + 1) holds the x; -1 for none.
    int partAtX(double x) const;
    // Whether the column draws a row for the context.
    bool showsContext(const Context &context) const;

    // The track-selected event on a click: begin on mouse down, end on mouse up.
    static void selectTrack(const Context &context, bool mouseDown);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseEvent(QMouseEvent *event, bool mouseDown);

    QColor defaultText_, gapText_, backgroundColor_, separator_;
    QFont defaultFont_, italicFont_;
    std::shared_ptr<ZUVStretchedBitmap> trackBitmap_, selectedTrackBitmap_, buttonSmall_, buttonSmallSelected_,
        buttonLarge_, buttonLargeSelected_;
    QImage backgroundInfinite_, backgroundInfiniteSelected_;
    LiveNodeClick liveNodeClick_;

  private:
    ProjectTimelineHorizontalView *timeline_;
    std::string selectedTrack_, selectingTrack_;
};

// The columns' part of a track event: the track being selected (24) and the
// track selected (25) are marked in both columns, a track's visibility (26)
// redraws the next column, its auto-hide colour (27) both. False for any
// other event. Either column may be none.
ZUV_EXPORT bool projectTimelineColumnsTrackEvent(const ZUVProjectEvent &event, ProjectTimelineTracks *titles,
                                                 ProjectTimelineTracks *next);

class ZUV_EXPORT ProjectTimelineTitles : public ProjectTimelineTracks {
  public:
    using ProjectTimelineTracks::ProjectTimelineTracks;
    PartsTable parts() const override;
    std::optional<std::string> stringForContext(const Context &context, int part) const override;
    QColor labelColorForContext(const Context &context, int part) const override;
    QColor colorForContext(const Context &context, int part) const override;
    bool italicForContext(const Context &context, int part) const override;
    bool leftAligned(int part) const override;
    void clickedPart(int part, const QPointF &point, const Context &context, bool mouseDown,
                     Qt::KeyboardModifiers modifiers) override;

  protected:
    // The text colour for a node: its own text colour, the gap colour on a video or playlist track without one.
    QColor colorForNode(const Context &context, const ZUVProjectNode::Ptr &node) const;
};

class ZUV_EXPORT ProjectTimelineNext : public ProjectTimelineTracks {
  public:
    explicit ProjectTimelineNext(ProjectTimelineHorizontalView *timeline);
    PartsTable parts() const override;
    std::optional<std::string> stringForContext(const Context &context, int part) const override;
    void drawPart(QPainter &painter, const Context &context, int part, const QRectF &rect) override;
    QColor colorForContext(const Context &context, int part) const override;
    bool italicForContext(const Context &context, int part) const override;
    void clickedPart(int part, const QPointF &point, const Context &context, bool mouseDown,
                     Qt::KeyboardModifiers modifiers) override;

    // The show/hide button of a graphics track in the part's rectangle.
    void drawShowHideButton(QPainter &painter, const Context &context, const QRectF &rect);
    // Writes "hideTracks <id>" for a visible graphics track, "visibleTracks <id>" for a hidden one.
    void toggleVisibility(const Context &context);
    const QImage &showHideIcon() const { return showHideIcon_; }

  protected:
    QImage showHideIcon_;
};

class ZUV_EXPORT ProjectTimelineLiveTitles : public ProjectTimelineTitles {
  public:
    explicit ProjectTimelineLiveTitles(ProjectTimelineHorizontalView *timeline);
    PartsTable parts() const override;
    std::optional<std::string> stringForContext(const Context &context, int part) const override;
    void drawPart(QPainter &painter, const Context &context, int part, const QRectF &rect) override;
    QColor colorForContext(const Context &context, int part) const override;
    void clickedPart(int part, const QPointF &point, const Context &context, bool mouseDown,
                     Qt::KeyboardModifiers modifiers) override;
    // The icon over the thumbnail by the row's status; null for none.
    QImage statusIcon(int32_t status, bool small) const;

  private:
    QImage playIcon_, playSmallIcon_, skipIcon_, skipSmallIcon_;
};

class ZUV_EXPORT ProjectTimelineLiveNext : public ProjectTimelineNext {
  public:
    using ProjectTimelineNext::ProjectTimelineNext;
    PartsTable parts() const override;
    std::optional<std::string> stringForContext(const Context &context, int part) const override;
    void drawPart(QPainter &painter, const Context &context, int part, const QRectF &rect) override;
    QColor colorForContext(const Context &context, int part) const override;
    bool italicForContext(const Context &context, int part) const override;
    void clickedPart(int part, const QPointF &point, const Context &context, bool mouseDown,
                     Qt::KeyboardModifiers modifiers) override;
};
