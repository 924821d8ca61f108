/*
 * Gives Qt's scroll area skinned scrollers, a background chosen by index and an optional strip
 * above the content. Both constructors run a common setup that installs the scrollers and reports
 * user scrolling to a delegate. Resize, show and layout events lead to one tiling step, which sets
 * the outline header's height and reserves room for the strip. The scrollers choose their pictures
 * by orientation and pass inverse drags to the view they serve. Two small views at the end fill
 * themselves with a skin bitmap.
 */
#include "guikit/ZUVScrollView.h"

#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVStretchedBitmap.h"
#include "guikit/ZUVTableView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QTreeView>

ZUVScrollerInverseDragTarget::~ZUVScrollerInverseDragTarget() = default;
ZUVScrollViewDelegate::~ZUVScrollViewDelegate() = default;

// ---- scroller ----

namespace {

// The prefix selects the picture set: "Horizontal" leads to names such as
// "HorizontalScrollerKnob". The two callers keep their sets in statics, so each is loaded once.
ZUVScroller::Bitmaps loadScrollerBitmaps(const std::string &prefix) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    ZUVScroller::Bitmaps bitmaps;
    bitmaps.backgroundEmpty = skin.bitmapWithName(prefix + "ScrollerBackgroundEmpty");
    bitmaps.background = skin.bitmapWithName(prefix + "ScrollerBackground");
    bitmaps.decrementLine = skin.bitmapWithName(prefix + "ScrollerDecrementLine");
    bitmaps.incrementLine = skin.bitmapWithName(prefix + "ScrollerIncrementLine");
    bitmaps.incrementLineTogether = skin.bitmapWithName(prefix + "ScrollerIncrementLineTogether");
    bitmaps.knobSlot = skin.stretchedBitmapWithName(prefix + "ScrollerKnobSlot");
    bitmaps.knob = skin.stretchedBitmapWithName(prefix + "ScrollerKnob");
    return bitmaps;
}

} // namespace

const ZUVScroller::Bitmaps &ZUVScroller::verticalBitmaps() {
    static const Bitmaps bitmaps = loadScrollerBitmaps("");
    return bitmaps;
}

const ZUVScroller::Bitmaps &ZUVScroller::horizontalBitmaps() {
    static const Bitmaps bitmaps = loadScrollerBitmaps("Horizontal");
    return bitmaps;
}

ZUVScroller::ZUVScroller(QWidget *parent) : ZUVScroller(Qt::Vertical, parent) {}

ZUVScroller::ZUVScroller(Qt::Orientation orientation, QWidget *parent) : SkinnedScrollBar(orientation, parent) {}

const ZUVScroller::Bitmaps &ZUVScroller::bitmaps() const {
    return isHorizontalShape() ? horizontalBitmaps() : verticalBitmaps();
}

void ZUVScroller::setFrame(const QRect &frame) {
    setGeometry(frame);
    // The longer side decides: 100 by 15 is horizontal, while a square frame counts as vertical.
    // bitmaps() looks at the shape on each call, so the pictures follow.
    setOrientation(frame.width() > frame.height() ? Qt::Horizontal : Qt::Vertical);
}

double ZUVScroller::arrowLength() const { return arrowLengthOf(bitmaps().decrementLine); }

void ZUVScroller::draw(QPainter &painter) const {
    const Bitmaps &images = bitmaps();
    const zuv::gui::ScrollerParts p = parts();
    // Set explicitly because the painter may arrive with other settings. They are not restored, so
    // a caller that needs its own must save the painter first.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    if (!drawTrackAndArrows(painter, {images.backgroundEmpty, images.background, images.decrementLine,
                                      images.incrementLine, images.incrementLineTogether},
                            p))
        return;
    // The slot is drawn before the knob, which lies on top of it. Parts with an empty rectangle or
    // without a picture are skipped.
    if (images.knobSlot && !p.knobSlot.isEmpty()) images.knobSlot->drawInContext(painter, p.knobSlot);
    if (images.knob && !p.knob.isEmpty()) images.knob->drawInContext(painter, p.knob);
}

void ZUVScroller::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    draw(painter);
}

void ZUVScroller::inverseDrag(const QMouseEvent &event, const QPointF &delta) {
    // Serving inverse drags is optional for a view: if it does not implement the target interface,
    // or there is no view, the cast gives null and the drag is ignored.
    if (auto *target = dynamic_cast<ZUVScrollerInverseDragTarget *>(servedView()))
        target->customScrollerInverseDrag(event, delta);
}

// ---- scroll view ----

QColor ZUVScrollView::cornerFill() {
    static const QColor fill = ZUVGUIResources::sharedResources().colorWithName("Background2");
    return fill;
}

// encodeWithCoder() and awakeFromNib() dereference scriptable_, so each constructor has to fill
// it.
ZUVScrollView::ZUVScrollView(QWidget *parent) : QScrollArea(parent), scriptable_(zuvNewScriptable(this)) { setUp(); }

ZUVScrollView::ZUVScrollView(const zuv::gui::Coder &coder, QWidget *parent)
    : QScrollArea(parent), scriptable_(zuvDecodeScriptable(coder, this)) {
    zuv::gui::decodeViewKeys(*this, coder);
    setUp();
    // The value goes through 32 bits both here and in encodeWithCoder(): a stored -1 is held as
    // 4294967295 and written back as -1.
    setBackgroundIndex(uint64_t(uint32_t(int32_t(coder.decodeInteger("backgroundIndex")))));
}

ZUVScrollView::~ZUVScrollView() = default;

void ZUVScrollView::setUp() {
    setFrameStyle(QFrame::NoFrame);
    setWidgetResizable(true);
    // The scroll area takes ownership of a new bar and deletes the one it replaces, so the bars
    // must be installed before the signals below are connected.
    setVerticalScrollBar(new ZUVScroller(Qt::Vertical));
    setHorizontalScrollBar(new ZUVScroller(Qt::Horizontal));
    // Only the user's own scrolling with the scrollers triggers actions.
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
            // The delegate is looked up when the signal arrives, so it may be set, changed or
            // cleared after construction.
            if (delegate_) delegate_->scrollViewScrolledByUserAction();
        });
}

void ZUVScrollView::encodeWithCoder(zuv::Value &archive) const {
    archive["backgroundIndex"] = zuv::Value(int64_t(int32_t(backgroundIndex_)));
    zuvEncodeScriptable(*scriptable_, archive);
}

void ZUVScrollView::awakeFromNib() { scriptable_->registerWithScripter(); }

void ZUVScrollView::setBackgroundIndex(uint64_t index) {
    // The index is kept even when it has no colour, so it is still archived; the viewport then
    // keeps its previous palette.
    backgroundIndex_ = index;
    if (const QColor color = zuvBackgroundColorForIndex(index); color.isValid()) {
        QPalette palette = viewport()->palette();
        // Both roles get the colour, so the fill is the same whichever of them is used for the
        // background.
        palette.setColor(QPalette::Window, color);
        palette.setColor(QPalette::Base, color);
        viewport()->setPalette(palette);
        viewport()->setAutoFillBackground(true);
    }
    update();
    viewport()->update();
}

void ZUVScrollView::tile() {
    // Changing the margins below resizes the viewport, which leads back here through
    // resizeEvent(); the flag ends that nested call.
    if (tiling_) return;
    tiling_ = true;
    // An outline's header is kept at 21 points; the outline's rows give up what it gains.
    auto *outline = qobject_cast<QTreeView *>(widget());
    if (outline)
        if (QHeaderView *header = outline->header(); header && !header->isHidden() && header->height() != OutlineHeaderHeight)
            zuvSetHeaderViewHeight(*outline, OutlineHeaderHeight);
    // The kit's outline shows the strip between its header and its rows.
    auto *kitOutline = qobject_cast<ZUVOutlineView *>(outline);
    // Passed on even when null, so the outline also learns that there is no strip.
    if (kitOutline) kitOutline->setHeaderStrip(extraView_);
    const bool stripAboveContent = extraView_ && !kitOutline;
    // setParent() hides a widget, hence the show(). The parent check keeps this from being
    // repeated on each tiling.
    if (stripAboveContent && extraView_->parentWidget() != this) {
        extraView_->setParent(this);
        extraView_->show();
    }
    const int strip = stripAboveContent ? extraView_->height() : 0;
    // Must come before the viewport's geometry is read. With a strip of 24 points the viewport
    // starts at y 24, and the strip goes to 24 - 24 = 0. Without a strip, the zero margin gives
    // the room back.
    setViewportMargins(0, strip, 0, 0);
    if (stripAboveContent) {
        const QRect content = viewport()->geometry();
        extraView_->setGeometry(content.x(), content.y() - strip, content.width(), strip);
        extraView_->update();
        viewport()->update();
    }
    tiling_ = false;
}

void ZUVScrollView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    tile();
}

bool ZUVScrollView::event(QEvent *event) {
    // Only the scroll area's own painting comes here; the viewport's goes through viewportEvent().
    // Returning early leaves out the base class's corner and frame painting.
    if (event->type() == QEvent::Paint) {
        // The corner between the two scrollers in the corner fill; no border.
        QPainter painter(this);
        const QScrollBar *vertical = verticalScrollBar(), *horizontal = horizontalScrollBar();
        // Qt puts each bar in a container widget, and it is the container's geometry that is in
        // this widget's coordinates. With the vertical one at x 285, 15 wide, and the horizontal
        // one at y 185, 15 high, the corner is 15 by 15 at (285, 185).
        if (vertical->isVisible() && horizontal->isVisible())
            painter.fillRect(QRect(vertical->parentWidget()->geometry().left(), horizontal->parentWidget()->geometry().top(),
                                   vertical->parentWidget()->width(), horizontal->parentWidget()->height()),
                             cornerFill());
        return true;
    }
    // The base class handles the event first, so tile() works on the layout that results from it.
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) tile();
    return handled;
}

// ---- corner view and status bar ----

ZUVCornerView::ZUVCornerView(QWidget *parent) : ZUVBaseView(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ZUVCornerView::paintEvent(QPaintEvent *) {
    // Fetched at the first paint and shared by all corner views.
    static const std::shared_ptr<ZUVStretchedBitmap> backgroundImage =
        ZUVGUIResources::sharedResources().stretchedBitmapWithName("ColumnHeader");
    QPainter painter(this);
    if (backgroundImage) backgroundImage->drawInContext(painter, QRectF(rect()));
}

// With this attribute Qt does not erase the background before painting, so paintEvent() is
// responsible for covering the whole rectangle.
ZUVStatusBar::ZUVStatusBar(QWidget *parent) : ZUVBaseView(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void ZUVStatusBar::paintEvent(QPaintEvent *) {
    static const std::shared_ptr<ZUVStretchedBitmap> background =
        ZUVGUIResources::sharedResources().stretchedBitmapWithName("StatusBar");
    QPainter painter(this);
    if (background) background->drawInContext(painter, QRectF(rect()));
}
