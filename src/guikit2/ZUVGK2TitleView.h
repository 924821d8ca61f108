// ZUVGK2TitleView: the pane frame of the applications. A header bar from the
// theme's header artwork with a left and a right label, a content area
// painted with a theme background or colour and optional one-point borders,
// and the layout of its sub-views: the content view, an optional fixed
// sub-view at the top of the content and an optional scrolled sub-view that
// slides in from the bottom edge (with a separator line above it) and out
// again. The geometry is zuv::gui::TitleViewLayout's, in y-up coordinates.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVTitleViewLayout.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

// Notices a scrolled sub-view and its descendants may take.
class ZUV_EXPORT ZUVGK2ScrolledSubView {
  public:
    virtual ~ZUVGK2ScrolledSubView() = default;
    virtual void viewWillScrollIn() {}
    virtual void viewScrolledIn() {}
    virtual void viewScrolledOut() {}
};

class ZUV_EXPORT ZUVGK2TitleView : public QWidget {
    Q_OBJECT
  public:
    explicit ZUVGK2TitleView(QWidget *parent = nullptr);
    ~ZUVGK2TitleView() override;

    // The header artwork's height in whole points; the layout keeps it free whatever the style.
    static double headerHeight();

    QString label() const { return label_; }
    void setLabel(const QString &label);
    QString rightLabel() const { return rightLabel_; }
    void setRightLabel(const QString &label);
    uint64_t textMargin() const { return textMargin_; }
    void setTextMargin(uint64_t margin);
    // 0 the header image, 1 the red one, any other value none.
    uint64_t style() const { return style_; }
    void setStyle(uint64_t style);
    uint64_t backgroundIndex() const { return backgroundIndex_; }
    void setBackgroundIndex(uint64_t index);
    const QColor &backgroundColor() const { return backgroundColor_; }
    const ZUVGK2NinePartImage *backgroundImage() const { return backgroundImage_; }

    bool leftImageBorder = false, rightImageBorder = false;
    bool leftContentBorder = false, rightContentBorder = false, bottomContentBorder = false;
    // 0: the view lays out its sub-views; anything else: it leaves them.
    uint64_t resizeType = 0;

    bool isOpaque() const { return backgroundImage_ == nullptr; }

    void setScrolledSubView(QWidget *view);
    QWidget *scrolledSubView() const { return scrolledSubView_; }
    void setFixedSubView(QWidget *view) { fixedSubView_ = view; }
    QWidget *fixedSubView() const { return fixedSubView_; }
    double scrolledSubViewHeight() const { return scrolledSubViewHeight_; }
    bool isScrolling() const { return scrolling_; }

    // Called once the view and its sub-views are built: from then on it lays them out.
    void awakeFromNib();
    void layoutSubViewsWithRect(const QRectF &rect);
    // Sub-views added as children are laid out at once.
    void addSubview(QWidget *view);

    bool hasScrolledInView() const { return scrolledSubView_ && scrolledSubViewVisible_; }
    void toggleScrolledSubView();
    void scrollInSubView();
    void scrollOutSubView();

    // Sends the notice to the view and then to its sub-views, depth first.
    static void sendScrolledSubViewNotification(void (ZUVGK2ScrolledSubView::*notice)(), QWidget *view);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void drawLabel(QPainter &painter, const QString &text, const zuv::gui::TextAttributes &attributes,
                   const QRectF &rect) const;

  private:
    zuv::gui::TitleViewLayout layout() const;
    const ZUVGK2NinePartImage *headerImage() const;
    QWidget *contentView() const;
    void slideScrolledSubView(bool in);
    void animationDidEnd();

    QString label_, rightLabel_;
    uint64_t backgroundIndex_ = 0, textMargin_ = 0, style_ = 0;
    bool scrolling_ = false, awoken_ = false;
    QColor backgroundColor_;
    QPointer<QWidget> scrolledSubView_, fixedSubView_;
    double scrolledSubViewHeight_ = 0;
    QRectF scrolledSubViewRect_;
    bool scrolledSubViewVisible_ = false;
    const ZUVGK2NinePartImage *backgroundImage_ = nullptr;
};
