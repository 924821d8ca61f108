// ZUVTitleView: the kit's titled pane. A header strip from the skin's "Header"
// or "HeaderRed" bitmap with a left and a right text, over a content area
// filled with a skin colour or a sunken skin bitmap and framed by optional
// one-point border lines. It lays out its sub-views itself: an optional fixed
// sub-view along the top of the content, an optional scrolled sub-view that
// slides in from the bottom edge and out again, and every other sub-view
// filling the rest. The geometry is zuv::gui::TitleViewLayout's, y upwards.
//
// The scrolled sub-view and its descendants may answer the invokable methods
// viewWillScrollIn(), viewScrolledIn() and viewScrolledOut().
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVTitleViewLayout.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QPointer>
#include <QVariant>

#include <cstdint>
#include <memory>

class ZUVStretchedBitmap;

class ZUV_EXPORT ZUVTitleView : public ZUVBaseView {
    Q_OBJECT
  public:
    explicit ZUVTitleView(QWidget *parent = nullptr);
    // The archived settings after the base view's, each through its setter.
    explicit ZUVTitleView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVTitleView() override;

    void encodeWithCoder(zuv::Value &archive) const override;
    // The scrolled sub-view's travel: its height and the separator's; from now on the view lays out.
    void awakeFromNib() override;

    // The height of the skin's "Header" bitmap, in whole points.
    static uint64_t headerHeight();

    // The unsigned value of a number, or of a text that holds one.
    uint64_t textMargin() const { return textMargin_; }
    void setTextMargin(const QVariant &margin);
    const QString &label() const { return label_; }
    void setLabel(const QString &label);
    const QString &rightLabel() const { return rightLabel_; }
    void setRightLabel(const QString &label);
    // 0 to 4 the colours background1, 2, 3, 5 and 6; 5 to 8 the bitmaps
    // "Sunken", "SunkenRounded", "SunkenLight", "SunkenDark"; above 8 no fill.
    uint64_t backgroundIndex() const { return backgroundIndex_; }
    void setBackgroundIndex(uint64_t index);
    const QColor &backgroundColor() const { return backgroundColor_; }
    const ZUVStretchedBitmap *backgroundImage() const { return backgroundImage_.get(); }
    // 0 "Header", 1 "HeaderRed", any other value no header bitmap.
    uint64_t style() const { return style_; }
    void setStyle(uint64_t style);
    bool isOpaque() const { return !backgroundImage_; }

    bool leftImageBorder() const { return leftImageBorder_; }
    void setLeftImageBorder(bool flag) { leftImageBorder_ = flag; }
    bool rightImageBorder() const { return rightImageBorder_; }
    void setRightImageBorder(bool flag) { rightImageBorder_ = flag; }
    bool leftContentBorder() const { return leftContentBorder_; }
    void setLeftContentBorder(bool flag) { leftContentBorder_ = flag; }
    bool rightContentBorder() const { return rightContentBorder_; }
    void setRightContentBorder(bool flag) { rightContentBorder_ = flag; }
    bool bottomContentBorder() const { return bottomContentBorder_; }
    void setBottomContentBorder(bool flag) { bottomContentBorder_ = flag; }
    // 0: the view lays out its sub-views on every frame change; anything else: it leaves them.
    uint64_t resizeType() const { return resizeType_; }
    void setResizeType(uint64_t type) { resizeType_ = type; }

    // Records the view's frame as its shown place and its height as the travel; it starts out.
    void setScrolledSubView(QWidget *view);
    QWidget *scrolledSubView() const { return scrolledSubView_; }
    void setFixedSubView(QWidget *view) { fixedSubView_ = view; }
    QWidget *fixedSubView() const { return fixedSubView_; }
    double scrolledSubViewHeight() const { return scrolledSubViewHeight_; }
    QRectF scrolledSubViewRect() const { return scrolledSubViewRect_; }
    bool isScrolling() const { return scrolling_; }

    // The header artwork's rect, the header strip and the content area, in widget (top-down) coordinates.
    QRectF headerBitmapRect() const;
    QRectF headerRect() const;
    QRectF contentRect() const;
    // The rect a header text is drawn in: moved in by textMargin from the side it is aligned to.
    QRectF labelRect(const QRectF &rect, Qt::Alignment alignment) const;

    // Lays the sub-views out for the frame (when resizeType is 0), then redisplays.
    void layoutSubViewsWithRect(const QRectF &frame);
    bool hasScrolledInView() const { return scrolledSubView_ && scrolledSubViewVisible_; }
    void toggleScrolledSubView();
    // Ignored while a slide runs, and without a content view.
    void scrollInSubView();
    void scrollOutSubView();

    // Calls the invokable method (no arguments) on the view when it has one, then on its sub-views, depth first.
    static void sendScrollinSubViewNotification(const char *method, QWidget *view);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    zuv::gui::TitleViewLayout layout() const;
    std::shared_ptr<ZUVStretchedBitmap> headerBitmap() const;
    QWidget *contentView() const;
    void slide(bool in);
    void animationDidEnd();

    QString label_, rightLabel_;
    bool leftImageBorder_ = false, rightImageBorder_ = false;
    bool leftContentBorder_ = false, rightContentBorder_ = false, bottomContentBorder_ = false;
    bool scrolling_ = false, awoken_ = false;
    uint64_t backgroundIndex_ = 0, textMargin_ = 0, resizeType_ = 0, style_ = 0;
    QColor backgroundColor_;
    QPointer<QWidget> scrolledSubView_, fixedSubView_;
    double scrolledSubViewHeight_ = 0;
    QRectF scrolledSubViewRect_;
    bool scrolledSubViewVisible_ = false;
    std::shared_ptr<ZUVStretchedBitmap> backgroundImage_;
};
