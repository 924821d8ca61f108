/*
 * Paints a pane's header, labels and content background, and places the child widgets around them.
 * Setters store a value and ask for a repaint; paintEvent then reads the whole state afresh.
 * Geometry comes from a layout value built on each call, in y-up coordinates, so rectangles pass
 * through toQt before they reach the painter. Sub-views are placed only after awakeFromNib. A
 * slide runs from slideScrolledSubView to animationDidEnd, and scrolling_ is held between the two.
 */
#include "guikit2/ZUVGK2TitleView.h"

#include <cmath>

ZUVGK2TitleView::ZUVGK2TitleView(QWidget *parent) : QWidget(parent) {
    // Builds the theme before any member reads its globals; later calls return at once.
    ZUVGUIKit2::enterGUIKit2();
    setBackgroundIndex(0);
}

ZUVGK2TitleView::~ZUVGK2TitleView() = default;

double ZUVGK2TitleView::headerHeight() {
    ZUVGUIKit2::enterGUIKit2();
    return std::trunc(zuvGK2Image_header.size().height());
}

void ZUVGK2TitleView::setLabel(const QString &label) {
    label_ = label;
    update();
}

void ZUVGK2TitleView::setRightLabel(const QString &label) {
    rightLabel_ = label;
    update();
}

void ZUVGK2TitleView::setTextMargin(uint64_t margin) {
    textMargin_ = margin;
    update();
}

void ZUVGK2TitleView::setStyle(uint64_t style) {
    style_ = style;
    update();
}

void ZUVGK2TitleView::setBackgroundIndex(uint64_t index) {
    backgroundIndex_ = index;
    // Both are cleared first, so an index selects an image or a colour but not both. Index 3, for
    // example, leaves a null image and an invalid colour.
    backgroundImage_ = nullptr;
    backgroundColor_ = QColor();
    switch (index) {
    case 0: backgroundColor_ = ZUVGUIKit2::windowBackgroundColor(); break;
    case 5: backgroundImage_ = &zuvGK2Image_sunkenBackground; break;
    case 6: backgroundImage_ = &zuvGK2Image_sunkenRoundedBackground; break;
    case 7: backgroundImage_ = &zuvGK2Image_sunkenLightBackground; break;
    case 8: backgroundImage_ = &zuvGK2Image_sunkenDarkBackground; break;
    default: break;
    }
    // The attribute tells Qt not to erase beneath the widget, so it may be on only when a colour
    // fills the content. Index 0 turns it on; index 5 (an image) and index 3 (an invalid colour)
    // turn it off.
    setAttribute(Qt::WA_OpaquePaintEvent, isOpaque() && backgroundColor_.isValid());
    update();
}

const ZUVGK2NinePartImage *ZUVGK2TitleView::headerImage() const {
    // For a null result paintEvent skips the artwork and takes a header height of 0.
    return style_ == 0 ? &zuvGK2Image_header : style_ == 1 ? &zuvGK2Image_headerRed : nullptr;
}

zuv::gui::TitleViewLayout ZUVGK2TitleView::layout() const {
    zuv::gui::TitleViewLayout layout;
    layout.size = QSizeF(size());
    layout.headerHeight = headerHeight();
    layout.leftContentBorder = leftContentBorder;
    layout.rightContentBorder = rightContentBorder;
    layout.bottomContentBorder = bottomContentBorder;
    layout.separatorHeight = zuvGK2Image_horizontalSeparator.height();
    return layout;
}

void ZUVGK2TitleView::setScrolledSubView(QWidget *view) {
    scrolledSubView_ = view;
    scrolledSubViewVisible_ = false;
    if (!view) return;
    // Converted to y-up from the geometry the view has at this call, so the view needs its
    // intended geometry beforehand.
    scrolledSubViewRect_ = layout().fromQt(QRectF(view->geometry()));
    scrolledSubViewHeight_ = view->height();
}

void ZUVGK2TitleView::awakeFromNib() {
    // Must come before the layout call below, which returns early while this is false.
    awoken_ = true;
    // Adds room for the separator line drawn above the sub-view: a view 100 high with a separator
    // 1 high gives 101.
    if (scrolledSubView_) scrolledSubViewHeight_ = scrolledSubView_->height() + zuvGK2Image_horizontalSeparator.height();
    layoutSubViewsWithRect(QRectF(geometry()));
}

void ZUVGK2TitleView::addSubview(QWidget *view) {
    view->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    view->show();
    layoutSubViewsWithRect(QRectF(geometry()));
}

void ZUVGK2TitleView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutSubViewsWithRect(QRectF(geometry()));
}

// The first match in child order wins. Qt's raise() and lower() change that order, so restacking
// plain children can change which one is the content view.
QWidget *ZUVGK2TitleView::contentView() const {
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != scrolledSubView_ && child != fixedSubView_) return child;
    return nullptr;
}

void ZUVGK2TitleView::layoutSubViewsWithRect(const QRectF &rect) {
    if (!awoken_ || resizeType != 0 || findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()) return;
    zuv::gui::TitleViewLayout layout = this->layout();
    // Only the rectangle's size counts; its position is dropped.
    layout.size = rect.size();
    layout.placeSubViews(*this, scrolledSubView_, scrolledSubViewRect_, scrolledSubViewVisible_, fixedSubView_);
    update();
}

void ZUVGK2TitleView::toggleScrolledSubView() {
    if (hasScrolledInView()) scrollOutSubView();
    else scrollInSubView();
}

void ZUVGK2TitleView::scrollInSubView() { slideScrolledSubView(true); }

void ZUVGK2TitleView::scrollOutSubView() { slideScrolledSubView(false); }

// The content view (the first sub-view that is neither the scrolled nor the
// fixed one) makes room for the scrolled sub-view or takes it back; the mark
// changes at once, the notices come when the slide ends.
void ZUVGK2TitleView::slideScrolledSubView(bool in) {
    QWidget *content = contentView();
    // A request made during a slide is dropped, not queued.
    if (scrolling_ || !content || !scrolledSubView_) return;
    // Sent before the state changes, so a receiver that calls hasScrolledInView() still gets the
    // former answer.
    if (in) sendScrolledSubViewNotification(&ZUVGK2ScrolledSubView::viewWillScrollIn, scrolledSubView_);
    scrolling_ = true;
    scrolledSubViewVisible_ = in;
    layout().runSlide(this, content, scrolledSubView_, scrolledSubViewRect_, scrolledSubViewHeight_, in,
                      [this] { update(); }, [this] { animationDidEnd(); });
}

void ZUVGK2TitleView::animationDidEnd() {
    // Cleared before the notice goes out, so a receiver can start the next slide from inside it.
    scrolling_ = false;
    sendScrolledSubViewNotification(scrolledSubViewVisible_ ? &ZUVGK2ScrolledSubView::viewScrolledIn
                                                            : &ZUVGK2ScrolledSubView::viewScrolledOut,
                                    scrolledSubView_);
}

void ZUVGK2TitleView::sendScrolledSubViewNotification(void (ZUVGK2ScrolledSubView::*notice)(), QWidget *view) {
    if (!view) return;
    // The notice interface is not a QWidget, hence the cross-cast. A widget without it is passed
    // over, but its children are still visited.
    if (auto *receiver = dynamic_cast<ZUVGK2ScrolledSubView *>(view)) (receiver->*notice)();
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        sendScrolledSubViewNotification(notice, child);
}

void ZUVGK2TitleView::drawLabel(QPainter &painter, const QString &text, const zuv::gui::TextAttributes &attributes,
                                const QRectF &rect) const {
    // A label that was never set is a null string and draws nothing.
    if (text.isNull()) return;
    QRectF r = rect;
    // The margin moves only the aligned side: with 6, a span of 0 to 100 becomes 6 to 100 on the
    // left and 0 to 94 on the right. The cast precedes the minus sign because negating a uint64_t
    // would wrap to a huge number.
    if (attributes.alignment & Qt::AlignLeft) r.adjust(double(textMargin_), 0, 0, 0);
    else if (attributes.alignment & Qt::AlignRight) r.adjust(0, 0, -double(textMargin_), 0);
    zuv::gui::drawVerticallyCenteredInRect(painter, text, r, attributes);
}

void ZUVGK2TitleView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const zuv::gui::TitleViewLayout layout = this->layout();
    const ZUVGK2NinePartImage *header = headerImage();
    const double sliceHeight = header ? header->size().height() : 0;
    const QRectF slice(0, height() - sliceHeight, width(), sliceHeight); // y upwards
    if (header) {
        const QRectF artwork = zuv::gui::TitleViewLayout::headerArtworkRect(
            slice, header->margins().left, header->margins().right, leftImageBorder, rightImageBorder);
        header->draw(painter, layout.toQt(artwork), QPainter::CompositionMode_SourceOver, 1.0, false);
    }
    // Copies, so turning smoothing off leaves the shared theme attributes alone.
    zuv::gui::TextAttributes left = zuvGK2TextAttributes_controlLeftText, right = zuvGK2TextAttributes_controlRightText;
    left.fontSmoothing = right.fontSmoothing = false;
    drawLabel(painter, label_, left, layout.toQt(slice));
    drawLabel(painter, rightLabel_, right, layout.toQt(slice));

    const QRectF content = layout.contentBelowHeader(sliceHeight);
    if (backgroundImage_) {
        backgroundImage_->draw(painter, layout.toQt(content), QPainter::CompositionMode_SourceOver, 1.0, false);
    } else {
        layout.fillContent(painter, content, zuvGK2Color_viewBorderLeft, zuvGK2Color_viewBorderRight,
                           zuvGK2Color_viewBorderBottom, backgroundColor_);
    }

    if (scrolledSubView_ && !scrolledSubView_->isHidden()) {
        const QRect sub = scrolledSubView_->geometry();
        const QImage &separator = zuvGK2Image_horizontalSeparator;
        // In Qt's y-down coordinates: a sub-view at y 150 with a separator 1 high puts the line at
        // 149.
        painter.drawImage(QRectF(sub.x(), sub.y() - separator.height(), sub.width(), separator.height()), separator);
    }
}
