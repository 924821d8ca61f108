// ZUVGK2SegmentedControl and ZUVGK2SegmentedCell: the kit's segmented
// control. The control holds the segments (width, label, image, enabled,
// selected), the tracking mode and the segment style; the kit's cell draws
// every segment from the theme's segment images, or as tabs in the capsule
// style, and reports the presses and releases of a momentary control to the
// control's delegate as it draws. A native family draws each segment as Qt's
// tool button.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class ZUVGK2SegmentedControl;

// Tracking modes and the segment styles the cell tells apart.
enum ZUVGK2SegmentTracking { ZUVGK2SegmentSelectOne = 0, ZUVGK2SegmentSelectAny = 1, ZUVGK2SegmentMomentary = 2 };
enum ZUVGK2SegmentStyle { ZUVGK2SegmentStyleRounded = 1, ZUVGK2SegmentStyleSmallSquare = 4,
                          ZUVGK2SegmentStyleCapsule = 5, ZUVGK2SegmentStyleTexturedSquare = 6 };
// Segment position bits and the segment states of the drawing.
enum { ZUVGK2SegmentFirst = 1, ZUVGK2SegmentLast = 2 };
enum ZUVGK2SegmentDrawState { ZUVGK2SegmentSelected = 0, ZUVGK2SegmentNormal = 1, ZUVGK2SegmentAfterSelected = 2,
                              ZUVGK2SegmentBeforeSelected = 3 };

class ZUV_EXPORT ZUVGK2SegmentedControlDelegate {
  public:
    virtual ~ZUVGK2SegmentedControlDelegate() = default;
    virtual void segmentedControl(ZUVGK2SegmentedControl &, int64_t /*clickedSegmentWithIndex*/, bool /*buttonDown*/) {}
};

// The label cell all segmented controls share.
class ZUV_EXPORT ZUVGK2LabelCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2LabelCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }
};

class ZUV_EXPORT ZUVGK2SegmentedCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2SegmentedCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    static ZUVGK2LabelCell &labelCell();

    // One piece of a segment's artwork and where it goes.
    struct Piece {
        enum Kind { Tab, LeftCap, RightCap, Middle, Separator } kind;
        const ZUVGK2NinePartImage *ninePart = nullptr;
        const ZUVGK2ThreePartImage *threePart = nullptr;
        QRectF rect;
        double alpha = 1;
    };
    static std::vector<Piece> segmentPieces(int64_t position, int state, bool enabled, const QRectF &rect,
                                            const QWidget *view);
    // Draws one segment's background; the name is the interface's own.
    static void drawSegement(QPainter &painter, int64_t position, int state, bool enabled, const QRectF &rect,
                             const QWidget *view);

    // Reports momentary presses to the control's delegate, then draws every segment's background.
    void drawBackgroundWithFrame(QPainter &painter, const QRectF &frame, ZUVGK2SegmentedControl &control);
    int interiorBackgroundStyleForSegment(int64_t segment) const;

    int64_t lastSentClicked = -1;

  private:
    void reportPresses(ZUVGK2SegmentedControl &control);
};

class ZUV_EXPORT ZUVGK2SegmentedControl : public ZUVGK2ViewSet<QWidget>, public zuv::gui::ActionSender {
    Q_OBJECT
  public:
    struct Segment {
        double width = 0; // 0: an equal share of the room the fixed widths leave
        QString label;
        QImage image;
        bool enabled = true;
        bool selected = false;
    };

    explicit ZUVGK2SegmentedControl(QWidget *parent = nullptr);
    ~ZUVGK2SegmentedControl() override;

    // The kit's cell; none when the family draws natively.
    ZUVGK2SegmentedCell *kitCell() const { return cell_.get(); }

    void setSegmentCount(int count);
    int segmentCount() const { return int(segments_.size()); }
    const Segment &segment(int index) const { return segments_.at(size_t(index)); }
    void setWidth(double width, int segment);
    void setLabel(const QString &label, int segment);
    void setImage(const QImage &image, int segment);
    void setEnabled(bool enabled, int segment);
    using QWidget::setEnabled;
    void setSelected(bool selected, int segment);
    bool isSelected(int segment) const { return segments_.at(size_t(segment)).selected; }
    // The lowest selected segment, -1 when none.
    int selectedSegment() const;
    void setTrackingMode(int mode) { trackingMode_ = mode; }
    int trackingMode() const { return trackingMode_; }
    void setSegmentStyle(int style);
    int segmentStyle() const { return segmentStyle_; }

    // Each segment's image becomes its inverted copy (the kit's look only).
    void invertButtonImages();

    ZUVGK2SegmentedControlDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVGK2SegmentedControlDelegate *delegate) { delegate_ = delegate; }
    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }

    // The segment's rect in the frame, and the segment under a point (-1 for none).
    QRectF rectForSegment(int segment, const QRectF &frame) const;
    int segmentAt(QPointF point) const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void drawNativeSegments(QPainter &painter);
    void drawLabels(QPainter &painter);

    std::unique_ptr<ZUVGK2SegmentedCell> cell_;
    std::vector<Segment> segments_;
    int trackingMode_ = ZUVGK2SegmentSelectOne;
    int segmentStyle_ = ZUVGK2SegmentStyleRounded;
    int pressed_ = -1;
    ZUVGK2SegmentedControlDelegate *delegate_ = nullptr;
    zuv::gui::TargetAction targetAction_;
};
