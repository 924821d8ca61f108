#include "guikit2/ZUVGK2ScrollView.h"

#include <QPainter>

#include <cmath>

ZUVGK2InverseDragTarget::~ZUVGK2InverseDragTarget() = default;

// ---- scroller ----

ZUVGK2Scroller::ZUVGK2Scroller(QWidget *parent) : ZUVGK2Scroller(Qt::Vertical, parent) {}

ZUVGK2Scroller::ZUVGK2Scroller(Qt::Orientation orientation, QWidget *parent)
    : ZUVGK2ViewSet<zuv::gui::SkinnedScrollBar>(orientation, parent) {
    zuvgk2Setup(zuvGK2NativeScroller);
}

const ZUVGK2ScrollerBitmaps &ZUVGK2Scroller::bitmaps() const {
    return isHorizontalShape() ? zuvGK2HorizontalScrollerBitmaps : zuvGK2VerticalScrollerBitmaps;
}

double ZUVGK2Scroller::arrowLength() const { return arrowLengthOf(bitmaps().decrementLine); }

void ZUVGK2Scroller::drawKit(QPainter &painter) const {
    const ZUVGK2ScrollerBitmaps &images = bitmaps();
    const zuv::gui::ScrollerParts p = parts();
    if (!drawTrackAndArrows(painter, {images.backgroundEmpty, images.background, images.decrementLine,
                                      images.incrementLine, images.incrementLineTogether},
                            p))
        return;
    if (!p.knobSlot.isEmpty())
        images.knobSlot.draw(painter, p.knobSlot, QPainter::CompositionMode_SourceOver, 1.0, false);
    if (!p.knob.isEmpty()) images.knob.draw(painter, p.knob, QPainter::CompositionMode_SourceOver, 1.0, false);
}

void ZUVGK2Scroller::paintEvent(QPaintEvent *event) {
    if (!isSkinned()) return QScrollBar::paintEvent(event);
    QPainter painter(this);
    drawKit(painter);
}

ZUVGK2InverseDragTarget *ZUVGK2Scroller::inverseDragTarget() const {
    return dynamic_cast<ZUVGK2InverseDragTarget *>(servedView());
}

void ZUVGK2Scroller::inverseDrag(const QMouseEvent &event, const QPointF &delta) {
    if (ZUVGK2InverseDragTarget *target = inverseDragTarget()) target->customScrollerInverseDrag(*this, event, delta);
}

// ---- clip view and rulers ----

ZUVGK2ClipView::ZUVGK2ClipView(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {
    if (!zuvGK2IsDark) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_scrollBackground);
    palette.setColor(QPalette::Base, zuvGK2Color_scrollBackground);
    setPalette(palette);
}

ZUVGK2RulerView::ZUVGK2RulerView(Qt::Orientation orientation, QWidget *parent)
    : ZUVGK2ViewSet<zuv::gui::RulerView>(orientation, parent) {}

QColor ZUVGK2RulerView::backgroundColor() const {
    return zuvGK2IsDark ? zuvGK2Color_rulerBackground : RulerView::backgroundColor();
}
QColor ZUVGK2RulerView::rulerLineColor() const {
    return zuvGK2IsDark ? zuvGK2Color_rulerLine : RulerView::rulerLineColor();
}
QColor ZUVGK2RulerView::separatorColor() const {
    return zuvGK2IsDark ? zuvGK2Color_rulerSeparator : RulerView::separatorColor();
}
QColor ZUVGK2RulerView::labelColor() const { return zuvGK2IsDark ? zuvGK2Color_rulerLabel : RulerView::labelColor(); }

// ---- scroll view ----

ZUVGK2ScrollView::ZUVGK2ScrollView(QWidget *parent) : ZUVGK2ViewSet<QScrollArea>(parent) { zuvgk2Setup(); }

ZUVGK2ScrollView::ZUVGK2ScrollView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2ViewSet<QScrollArea>(parent) {
    setGeometry(coder.decodeRect("frame").toRect());
    borderType_ = int(coder.decodeInteger("borderType"));
    zuvgk2Setup();
    setHasHorizontalRuler(coder.decodeBool("hasHorizontalRuler"));
    setHasVerticalRuler(coder.decodeBool("hasVerticalRuler"));
    setRulersVisible(coder.decodeBool("rulersVisible"));
}

zuv::gui::RulerView *ZUVGK2ScrollView::newRulerView(Qt::Orientation orientation, QWidget *parent) {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2IsDark) return new ZUVGK2RulerView(orientation, parent);
    return new zuv::gui::RulerView(orientation, parent);
}

QScrollBar *ZUVGK2ScrollView::newScroller(Qt::Orientation orientation) {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2IsDark) return new ZUVGK2Scroller(orientation);
    return new QScrollBar(orientation);
}

void ZUVGK2ScrollView::zuvgk2Setup() {
    setViewport(new ZUVGK2ClipView);
    if (zuvGK2IsDark) {
        setVerticalScrollBar(newScroller(Qt::Vertical));
        setHorizontalScrollBar(newScroller(Qt::Horizontal));
    }
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (horizontalRuler_) horizontalRuler_->setScrollOffset(value);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (verticalRuler_) verticalRuler_->setScrollOffset(value);
    });
    setBorderType(borderType_);
    if (!zuvGK2IsDark) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_scrollBackground);
    setPalette(palette);
    setAutoFillBackground(false);
}

void ZUVGK2ScrollView::setBorderType(int type) {
    if (zuvGK2IsDark && (type == ZUVGK2BezelBorder || type == ZUVGK2GrooveBorder)) type = ZUVGK2LineBorder;
    borderType_ = type;
    lineBorderColor_ = zuvGK2IsDark && type == ZUVGK2LineBorder ? zuvGK2Color_scrollOutline : QColor();
    applyFrame();
}

void ZUVGK2ScrollView::applyFrame() {
    switch (borderType_) {
    case ZUVGK2LineBorder: setFrameStyle(QFrame::Box | QFrame::Plain); break;
    case ZUVGK2BezelBorder: setFrameStyle(QFrame::StyledPanel | QFrame::Sunken); break;
    case ZUVGK2GrooveBorder: setFrameStyle(QFrame::Box | QFrame::Sunken); break;
    default: setFrameStyle(QFrame::NoFrame); break;
    }
    if (borderType_ == ZUVGK2LineBorder) setLineWidth(1);
    update();
}

void ZUVGK2ScrollView::setHasHorizontalRuler(bool has) { setHasRuler(horizontalRuler_, Qt::Horizontal, has); }

void ZUVGK2ScrollView::setHasVerticalRuler(bool has) { setHasRuler(verticalRuler_, Qt::Vertical, has); }

void ZUVGK2ScrollView::setHasRuler(QPointer<zuv::gui::RulerView> &ruler, Qt::Orientation orientation, bool has) {
    if (has == (ruler != nullptr)) return;
    if (has) {
        ruler = newRulerView(orientation, this);
        ruler->setScrollOffset((orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar())->value());
    } else {
        delete ruler;
    }
    layoutRulers();
}

void ZUVGK2ScrollView::setRulersVisible(bool visible) {
    rulersVisible_ = visible;
    layoutRulers();
}

void ZUVGK2ScrollView::layoutRulers() {
    const int thickness = zuv::gui::RulerView::ruleThickness;
    const bool top = rulersVisible_ && horizontalRuler_, left = rulersVisible_ && verticalRuler_;
    setViewportMargins(left ? thickness : 0, top ? thickness : 0, 0, 0);
    const QRect area = viewport()->geometry();
    if (horizontalRuler_) {
        horizontalRuler_->setVisible(top);
        horizontalRuler_->setGeometry(area.left(), area.top() - thickness, area.width(), thickness);
    }
    if (verticalRuler_) {
        verticalRuler_->setVisible(left);
        verticalRuler_->setGeometry(area.left() - thickness, area.top(), thickness, area.height());
    }
}

void ZUVGK2ScrollView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    layoutRulers();
}

bool ZUVGK2ScrollView::event(QEvent *event) {
    if (event->type() == QEvent::Paint && zuvGK2IsDark) {
        paintDark();
        return true;
    }
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) layoutRulers();
    return handled;
}

void ZUVGK2ScrollView::paintDark() {
    QPainter painter(this);
    // The background, the corner between the scrollers and the rulers' corner.
    painter.fillRect(rect(), zuvGK2Color_windowBackground);
    if (borderType_ == ZUVGK2LineBorder) {
        painter.setPen(lineBorderColor_);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
