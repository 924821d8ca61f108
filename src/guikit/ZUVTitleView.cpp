/*
 * Paints a header strip with up to two texts over a filled content area, and places or slides the
 * child widgets below it. layout() gathers the current size, header height and border flags into a
 * fresh geometry object that content painting, placing and sliding start from. That geometry
 * counts y upwards, so rects pass through fromQt and toQt at its edges. A slide runs from slide()
 * to animationDidEnd(), and scrolling_ holds off a second one in between.
 */
#include "guikit/ZUVTitleView.h"

#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVValue.h"

#include <QMetaMethod>
#include <QPainter>

#include <cmath>

namespace {

// The skin items of the class, fetched once and kept for the process.
struct TitleSkin {
    QColor borderLeft, borderRight, borderTop, borderBottom;
    std::shared_ptr<ZUVStretchedBitmap> header, headerRed, sunken, sunkenRounded, sunkenLight, sunkenDark, separator;
    zuv::gui::TextAttributes leftAttributes, rightAttributes;
    uint64_t headerHeight = 0;

    // Built on the first call, so the resources must be ready to answer by then, and what it
    // fetched is not looked up again. setBackgroundIndex differs: it asks the resources for its
    // colours on each call.
    static const TitleSkin &shared() {
        static const TitleSkin skin;
        return skin;
    }

  private:
    TitleSkin() {
        ZUVGUIResources &r = ZUVGUIResources::sharedResources();
        borderLeft = r.colorWithName("ViewBorderLeft");
        borderRight = r.colorWithName("ViewBorderRight");
        borderTop = r.colorWithName("ViewBorderTop");
        borderBottom = r.colorWithName("ViewBorderBottom");
        header = r.stretchedBitmapWithName("Header");
        headerRed = r.stretchedBitmapWithName("HeaderRed");
        sunken = r.stretchedBitmapWithName("Sunken");
        sunkenRounded = r.stretchedBitmapWithName("SunkenRounded");
        sunkenLight = r.stretchedBitmapWithName("SunkenLight");
        sunkenDark = r.stretchedBitmapWithName("SunkenDark");
        separator = r.stretchedBitmapWithName("HorizontalSeparator");
        const QFont font = r.fontOfSize("standardtext");
        leftAttributes = ZUVGUIResources::stringAttributesWithFont(font, r.colors().text1(), r.textAlignLeft());
        rightAttributes = ZUVGUIResources::stringAttributesWithFont(font, r.colors().text1(), r.textAlignRight());
        leftAttributes.fontSmoothing = rightAttributes.fontSmoothing = false;
        // Cut to whole points, so a bitmap 22.5 high gives 22. The clamp comes before the cast
        // because converting a negative double to an unsigned type is undefined.
        headerHeight = header ? uint64_t(std::max(0.0, header->size().height())) : 0;
    }
};

double separatorHeight() {
    const auto &separator = TitleSkin::shared().separator;
    return separator ? separator->size().height() : 0;
}

} // namespace

// The field's default index 0 leaves backgroundColor_ invalid; it is the setter that resolves it
// to a colour.
ZUVTitleView::ZUVTitleView(QWidget *parent) : ZUVBaseView(parent) { setBackgroundIndex(0); }

// A label absent from the archive stays a null string, which paintEvent skips and encodeWithCoder
// leaves out again.
ZUVTitleView::ZUVTitleView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    if (coder.containsValue("label")) setLabel(QString::fromStdString(coder.decodeLocalizedString("label")));
    if (coder.containsValue("rightLabel"))
        setRightLabel(QString::fromStdString(coder.decodeLocalizedString("rightLabel")));
    setLeftImageBorder(coder.decodeBool("leftImageBorder"));
    setRightImageBorder(coder.decodeBool("rightImageBorder"));
    setLeftContentBorder(coder.decodeBool("leftContentBorder"));
    setRightContentBorder(coder.decodeBool("rightContentBorder"));
    setBottomContentBorder(coder.decodeBool("bottomContentBorder"));
    setBackgroundIndex(uint32_t(coder.decodeInteger("backgroundIndex")));
    setTextMargin(qulonglong(uint32_t(coder.decodeInteger("textMargin"))));
    setResizeType(uint32_t(coder.decodeInteger("resizeType")));
    setStyle(uint32_t(coder.decodeInteger("style")));
}

ZUVTitleView::~ZUVTitleView() = default;

void ZUVTitleView::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    if (!label_.isNull()) archive["label"] = label_.toStdString();
    if (!rightLabel_.isNull()) archive["rightLabel"] = rightLabel_.toStdString();
    archive["leftImageBorder"] = leftImageBorder_;
    archive["rightImageBorder"] = rightImageBorder_;
    archive["leftContentBorder"] = leftContentBorder_;
    archive["rightContentBorder"] = rightContentBorder_;
    archive["bottomContentBorder"] = bottomContentBorder_;
    archive["backgroundIndex"] = int64_t(uint32_t(backgroundIndex_));
    archive["textMargin"] = int64_t(uint32_t(textMargin_));
    archive["resizeType"] = int64_t(uint32_t(resizeType_));
    archive["style"] = int64_t(uint32_t(style_));
}

void ZUVTitleView::awakeFromNib() {
    ZUVBaseView::awakeFromNib();
    awoken_ = true;
    // Replaces the travel that setScrolledSubView took from the height alone. A sub-view 60 high
    // under a separator 2 high travels 62, which leaves room for the line paintEvent draws just
    // above it.
    scrolledSubViewHeight_ = (scrolledSubView_ ? scrolledSubView_->height() : 0) + separatorHeight();
    layoutSubViewsWithRect(QRectF(geometry()));
}

uint64_t ZUVTitleView::headerHeight() { return TitleSkin::shared().headerHeight; }

void ZUVTitleView::setTextMargin(const QVariant &margin) {
    bool ok = false;
    // The text "12" gives 12; a value that does not convert sets the margin to 0 rather than
    // keeping the former one.
    const qulonglong value = margin.toULongLong(&ok);
    textMargin_ = ok ? value : 0;
    setNeedsDisplay(true);
}

void ZUVTitleView::setLabel(const QString &label) {
    label_ = label;
    setNeedsDisplay(true);
}

void ZUVTitleView::setRightLabel(const QString &label) {
    rightLabel_ = label;
    setNeedsDisplay(true);
}

void ZUVTitleView::setBackgroundIndex(uint64_t index) {
    const TitleSkin &skin = TitleSkin::shared();
    const ZUVGUIColors &colors = ZUVGUIResources::sharedResources().colors();
    backgroundIndex_ = index;
    // Both are cleared first because paintEvent prefers the image: going from index 5 to 0 without
    // the reset would go on drawing the sunken bitmap, and isOpaque() would stay false.
    backgroundColor_ = QColor();
    backgroundImage_.reset();
    switch (index) {
    case 0: backgroundColor_ = colors.background1(); break;
    case 1: backgroundColor_ = colors.background2(); break;
    case 2: backgroundColor_ = colors.background3(); break;
    case 3: backgroundColor_ = colors.background5(); break;
    case 4: backgroundColor_ = colors.background6(); break;
    case 5: backgroundImage_ = skin.sunken; break;
    case 6: backgroundImage_ = skin.sunkenRounded; break;
    case 7: backgroundImage_ = skin.sunkenLight; break;
    case 8: backgroundImage_ = skin.sunkenDark; break;
    default: break; // no fill at all
    }
    setNeedsDisplay(true);
}

void ZUVTitleView::setStyle(uint64_t style) {
    style_ = style;
    setNeedsDisplay(true);
}

// The frame is converted with this view's current height, so both widgets need their final
// geometry before the call. Passing null leaves the old rect and travel in place, but slide() does
// nothing without a sub-view.
void ZUVTitleView::setScrolledSubView(QWidget *view) {
    scrolledSubView_ = view;
    scrolledSubViewVisible_ = false;
    if (!view) return;
    scrolledSubViewRect_ = layout().fromQt(QRectF(view->geometry()));
    scrolledSubViewHeight_ = view->height();
}

zuv::gui::TitleViewLayout ZUVTitleView::layout() const {
    zuv::gui::TitleViewLayout layout;
    layout.size = QSizeF(size());
    layout.headerHeight = double(headerHeight());
    layout.leftContentBorder = leftContentBorder_;
    layout.rightContentBorder = rightContentBorder_;
    layout.bottomContentBorder = bottomContentBorder_;
    layout.separatorHeight = separatorHeight();
    return layout;
}

// The strip keeps the height of the "Header" bitmap whichever style is chosen, even when this
// returns null and only the texts are drawn.
std::shared_ptr<ZUVStretchedBitmap> ZUVTitleView::headerBitmap() const {
    const TitleSkin &skin = TitleSkin::shared();
    return style_ == 0 ? skin.header : style_ == 1 ? skin.headerRed : nullptr;
}

QRectF ZUVTitleView::headerRect() const { return QRectF(0, 0, width(), double(headerHeight())); }

QRectF ZUVTitleView::headerBitmapRect() const {
    const auto header = headerBitmap();
    const ZUVStretchedBitmap::Margins margins = header ? header->margins() : ZUVStretchedBitmap::Margins();
    return zuv::gui::TitleViewLayout::headerArtworkRect(headerRect(), margins.left, margins.right, leftImageBorder_,
                                                        rightImageBorder_);
}

QRectF ZUVTitleView::contentRect() const {
    const zuv::gui::TitleViewLayout layout = this->layout();
    return layout.toQt(layout.contentBelowHeader(double(headerHeight())));
}

QRectF ZUVTitleView::labelRect(const QRectF &rect, Qt::Alignment alignment) const {
    const double margin = double(textMargin_);
    // With a margin of 8, a strip 200 wide becomes x 8, width 192 for left-aligned text and x 0,
    // width 192 for right-aligned text. Other alignments get the whole rect.
    if (alignment & Qt::AlignLeft) return rect.adjusted(margin, 0, 0, 0);
    if (alignment & Qt::AlignRight) return rect.adjusted(0, 0, -margin, 0);
    return rect;
}

void ZUVTitleView::paintEvent(QPaintEvent *) {
    const TitleSkin &skin = TitleSkin::shared();
    QPainter painter(this);
    const zuv::gui::TitleViewLayout layout = this->layout();
    if (const auto header = headerBitmap()) header->drawInContext(painter, headerBitmapRect());
    for (const auto &[text, attributes] : {std::pair{&label_, &skin.leftAttributes}, {&rightLabel_, &skin.rightAttributes}})
        if (!text->isNull())
            zuv::gui::drawVerticallyCenteredInRect(painter, *text, labelRect(headerRect(), attributes->alignment),
                                                   *attributes);

    const QRectF content = layout.contentBelowHeader(double(headerHeight()));
    if (backgroundImage_) {
        backgroundImage_->drawInContext(painter, layout.toQt(content), 1.0, 11);
    } else {
        layout.fillContent(painter, content, skin.borderLeft, skin.borderRight, skin.borderBottom, backgroundColor_);
    }

    // Placed from the sub-view's present geometry, so the line follows it during a slide: a
    // sub-view at y 100 with a separator 2 high has the line from 98 to 100.
    if (scrolledSubView_ && !scrolledSubView_->isHidden() && skin.separator) {
        const QRect sub = scrolledSubView_->geometry();
        const double h = skin.separator->size().height();
        skin.separator->drawInContext(painter, QRectF(sub.x(), sub.y() - h, sub.width(), h));
    }
}

void ZUVTitleView::resizeEvent(QResizeEvent *event) {
    ZUVBaseView::resizeEvent(event);
    layoutSubViewsWithRect(QRectF(geometry()));
}

// Only the size of the frame counts, as children are placed in this view's own space. The early
// return also skips the redisplay.
void ZUVTitleView::layoutSubViewsWithRect(const QRectF &frame) {
    if (resizeType_ != 0 || findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()) return;
    zuv::gui::TitleViewLayout layout = this->layout();
    layout.size = frame.size();
    layout.placeSubViews(*this, scrolledSubView_, scrolledSubViewRect_, scrolledSubViewVisible_, fixedSubView_);
    setNeedsDisplay(true);
}

// The first direct child that has no special role, in Qt's child order, which raising or lowering
// a widget changes. With several such children, slide() hands only this one to the animation.
QWidget *ZUVTitleView::contentView() const {
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != scrolledSubView_ && child != fixedSubView_) return child;
    return nullptr;
}

void ZUVTitleView::toggleScrolledSubView() {
    if (hasScrolledInView()) scrollOutSubView();
    else scrollInSubView();
}

void ZUVTitleView::scrollInSubView() { slide(true); }

void ZUVTitleView::scrollOutSubView() { slide(false); }

// The content view makes room for the scrolled sub-view or takes it back;
// the mark changes as the slide starts, the notices come when it ends.
void ZUVTitleView::slide(bool in) {
    QWidget *content = contentView();
    if (scrolling_ || !content || !scrolledSubView_) return;
    // Sent before the flags change, so a handler still sees isScrolling() and hasScrolledInView()
    // as they were before the slide.
    if (in) sendScrollinSubViewNotification("viewWillScrollIn()", scrolledSubView_);
    scrolling_ = true;
    scrolledSubViewVisible_ = in;
    // The tick callback repaints this view because the separator is painted here and not by the
    // moving sub-view. The end callback must run, since nothing else clears scrolling_ and further
    // slides would be ignored.
    layout().runSlide(this, content, scrolledSubView_, scrolledSubViewRect_, scrolledSubViewHeight_, in,
                      [this] { setNeedsDisplay(true); }, [this] { animationDidEnd(); });
}

void ZUVTitleView::animationDidEnd() {
    // Cleared before the notice, so a handler may start the next slide at once. If the sub-view
    // was deleted meanwhile, its QPointer is null and no notice goes out.
    scrolling_ = false;
    sendScrollinSubViewNotification(scrolledSubViewVisible_ ? "viewScrolledIn()" : "viewScrolledOut()",
                                    scrolledSubView_);
}

void ZUVTitleView::sendScrollinSubViewNotification(const char *method, QWidget *view) {
    if (!view) return;
    // The lookup needs the full signature, such as "viewScrolledIn()", and finds only methods
    // known to the meta-object. The direct connection runs the handler before the children are
    // visited.
    const int index = view->metaObject()->indexOfMethod(method);
    if (index >= 0) view->metaObject()->method(index).invoke(view, Qt::DirectConnection);
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        sendScrollinSubViewNotification(method, child);
}
