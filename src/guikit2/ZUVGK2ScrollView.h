// The kit's scrolling areas. While dark the scroll view takes kit scrollers
// and kit rulers, turns a bezel or groove border into a thin line in the scroll
// outline colour, and fills itself and its corner with the theme's
// background; its viewport is the kit's clip view. The scroller draws itself
// from the theme's scroller images (unless the scroller family is native) and
// can hand sideways drags to the view it serves (inverse dragging). The scroll
// view, clip view and rulers follow the dark skin alone; the scroller its
// family flag. Main thread only.
#pragma once

#include "guikit2/ZUVGK2Box.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVRulerView.h"
#include "platform/gui/ZUVScrollerParts.h"
#include "platform/gui/ZUVSkinnedScrollBar.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

class ZUVGK2Scroller;

// What a view that takes a scroller's inverse drags implements.
class ZUV_EXPORT ZUVGK2InverseDragTarget {
  public:
    virtual ~ZUVGK2InverseDragTarget();
    // One drag event of an inverse drag, with its movement since the last one.
    virtual void customScrollerInverseDrag(ZUVGK2Scroller &scroller, const QMouseEvent &event,
                                           const QPointF &delta) = 0;
};

class ZUV_EXPORT ZUVGK2Scroller : public ZUVGK2ViewSet<zuv::gui::SkinnedScrollBar> {
    Q_OBJECT
  public:
    explicit ZUVGK2Scroller(QWidget *parent = nullptr);
    ZUVGK2Scroller(Qt::Orientation orientation, QWidget *parent = nullptr);

    // The theme's images of the scroller's shape.
    const ZUVGK2ScrollerBitmaps &bitmaps() const;
    // The kit's drawing: only the empty background without room for parts;
    // else the background, both arrows (the together image when they touch),
    // the slot and the knob.
    void drawKit(QPainter &painter) const;

    // The view the scroller's inverse drags go to: its superview (the scroll
    // area it serves) when that implements ZUVGK2InverseDragTarget.
    ZUVGK2InverseDragTarget *inverseDragTarget() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    double arrowLength() const override;
    bool isSkinned() const override { return !zuvGK2NativeScroller; }
    // Without a target the drag is dropped.
    void inverseDrag(const QMouseEvent &event, const QPointF &delta) override;
};

class ZUV_EXPORT ZUVGK2ClipView : public ZUVGK2ViewSet<QWidget> {
    Q_OBJECT
  public:
    explicit ZUVGK2ClipView(QWidget *parent = nullptr);
};

class ZUV_EXPORT ZUVGK2RulerView : public ZUVGK2ViewSet<zuv::gui::RulerView> {
    Q_OBJECT
  public:
    explicit ZUVGK2RulerView(Qt::Orientation orientation, QWidget *parent = nullptr);
    QColor backgroundColor() const override;
    QColor rulerLineColor() const override;
    QColor separatorColor() const override;
    QColor labelColor() const override;
};

class ZUV_EXPORT ZUVGK2ScrollView : public ZUVGK2ViewSet<QScrollArea> {
    Q_OBJECT
  public:
    explicit ZUVGK2ScrollView(QWidget *parent = nullptr);
    // From an interface file: "frame", "borderType", "hasHorizontalRuler", "hasVerticalRuler", "rulersVisible".
    explicit ZUVGK2ScrollView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    // The rulers' class: the kit's while dark, else the platform's.
    static zuv::gui::RulerView *newRulerView(Qt::Orientation orientation, QWidget *parent);
    // The scrollers' class: the kit's while dark, else Qt's.
    static QScrollBar *newScroller(Qt::Orientation orientation);

    int borderType() const { return borderType_; }
    void setBorderType(int type);
    // The line border's colour (invalid: the platform's).
    QColor lineBorderColor() const { return lineBorderColor_; }

    bool hasHorizontalRuler() const { return horizontalRuler_ != nullptr; }
    void setHasHorizontalRuler(bool has);
    bool hasVerticalRuler() const { return verticalRuler_ != nullptr; }
    void setHasVerticalRuler(bool has);
    bool rulersVisible() const { return rulersVisible_; }
    void setRulersVisible(bool visible);
    zuv::gui::RulerView *horizontalRulerView() const { return horizontalRuler_; }
    zuv::gui::RulerView *verticalRulerView() const { return verticalRuler_; }

  protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void zuvgk2Setup();
    void applyFrame();
    void setHasRuler(QPointer<zuv::gui::RulerView> &ruler, Qt::Orientation orientation, bool has);
    void layoutRulers();
    void paintDark();

    int borderType_ = ZUVGK2NoBorder;
    QColor lineBorderColor_;
    QPointer<zuv::gui::RulerView> horizontalRuler_, verticalRuler_;
    bool rulersVisible_ = false;
};
