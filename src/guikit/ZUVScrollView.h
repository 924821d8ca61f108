// The kit's scrolling: ZUVScroller draws its track, arrows, slot and knob
// from the skin's bitmaps (and may hand sideways drags to the view it
// serves); ZUVScrollView takes the kit's scrollers, a background colour by
// index, tells a delegate when the user scrolled, keeps an outline's header
// at 21 points and can show an extra view as a strip: between a kit outline's
// header and its rows, else above the content.
// ZUVCornerView and ZUVStatusBar are opaque views that paint one bitmap.
// Main thread only.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "guikit/ZUVGUIKitScriptableObject.h"
#include "platform/gui/ZUVSkinnedScrollBar.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>

#include <array>
#include <memory>

class ZUVStretchedBitmap;

// What a view that takes a scroller's inverse drags implements.
class ZUV_EXPORT ZUVScrollerInverseDragTarget {
  public:
    virtual ~ZUVScrollerInverseDragTarget();
    // One drag event of an inverse drag, with its movement since the last one.
    virtual void customScrollerInverseDrag(const QMouseEvent &event, const QPointF &delta) = 0;
};

class ZUV_EXPORT ZUVScroller : public zuv::gui::SkinnedScrollBar {
    Q_OBJECT
  public:
    // One shape's bitmaps, in the skin's order.
    struct Bitmaps {
        QImage backgroundEmpty, background, decrementLine, incrementLine, incrementLineTogether;
        std::shared_ptr<ZUVStretchedBitmap> knobSlot, knob;
    };
    static const Bitmaps &verticalBitmaps();
    static const Bitmaps &horizontalBitmaps();

    explicit ZUVScroller(QWidget *parent = nullptr);
    ZUVScroller(Qt::Orientation orientation, QWidget *parent = nullptr);

    // The bitmaps of the scroller's present shape.
    const Bitmaps &bitmaps() const;
    // The frame change; the orientation then follows the shape.
    void setFrame(const QRect &frame);
    void draw(QPainter &painter) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    double arrowLength() const override;
    void inverseDrag(const QMouseEvent &event, const QPointF &delta) override;
};

// Told after each scroll the user makes with the scrollers.
class ZUV_EXPORT ZUVScrollViewDelegate {
  public:
    virtual ~ZUVScrollViewDelegate();
    virtual void scrollViewScrolledByUserAction() = 0;
};

class ZUV_EXPORT ZUVScrollView : public QScrollArea {
    Q_OBJECT
  public:
    // The header height the view keeps for outlines.
    static constexpr int OutlineHeaderHeight = 21;
    // The fill of the corner between the scrollers: the skin's "Background2".
    static QColor cornerFill();

    explicit ZUVScrollView(QWidget *parent = nullptr);
    // From an interface file: "frame", "backgroundIndex", "scriptable".
    explicit ZUVScrollView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVScrollView() override;

    void encodeWithCoder(zuv::Value &archive) const;
    Q_INVOKABLE void awakeFromNib();

    uint64_t backgroundIndex() const { return backgroundIndex_; }
    // 0 to 4 choose the background colour; a larger index keeps it.
    void setBackgroundIndex(uint64_t index);

    // Lays the view out: an outline's header at 21 points, the extra view as a
    // strip between the header and the content (above the content when the
    // document is not the kit's outline).
    void tile();
    QWidget *extraView() const { return extraView_; }
    // Placed at the next layout pass.
    void setExtraView(QWidget *view) { extraView_ = view; }
    ZUVScrollViewDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVScrollViewDelegate *delegate) { delegate_ = delegate; }
    const std::shared_ptr<ZUVGUIKitScriptableObject> &scriptable() const { return scriptable_; }

  protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void setUp();

    QPointer<QWidget> extraView_;
    uint64_t backgroundIndex_ = 0;
    ZUVScrollViewDelegate *delegate_ = nullptr;
    std::shared_ptr<ZUVGUIKitScriptableObject> scriptable_;
    bool tiling_ = false;
};

// The corner above a table's vertical scroller: the skin's "ColumnHeader".
class ZUV_EXPORT ZUVCornerView : public ZUVBaseView {
    Q_OBJECT
  public:
    explicit ZUVCornerView(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// A window's status bar: the skin's "StatusBar".
class ZUV_EXPORT ZUVStatusBar : public ZUVBaseView {
    Q_OBJECT
  public:
    explicit ZUVStatusBar(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};
