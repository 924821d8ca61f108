/*
 * Connects a widget to the schedule-time mapping: zoom and size changes flow into mapping_, and
 * the ruler it lays out comes back as Qt lines and text. The geometry stays in y-up coordinates
 * until toQt converts it at the moment of painting; fromQt is the way in for pointer positions.
 * awakeFromNib must run before the first ruler is drawn, since it fills the font and colours.
 * setZoom, also reached on every resize, gives the mapping its pixels per second.
 */
#include "views/ProjectTimelineBaseView.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

ProjectTimelineWindowController::~ProjectTimelineWindowController() = default;

ProjectTimelineBaseView::ProjectTimelineBaseView(QWidget *parent) : QWidget(parent) {
    // Qt then skips erasing the background, so a subclass must paint every pixel of its paint
    // event.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ProjectTimelineBaseView::~ProjectTimelineBaseView() = default;

ZUVGUIResources &ProjectTimelineBaseView::resources() const {
    // resources_ is a plain pointer that is not deleted here; a skin that is set must outlive its
    // use by the view.
    return resources_ ? *resources_ : ZUVGUIResources::sharedResources();
}

// Font and colours are copied once, so a later setResources leaves the ruler's look unchanged,
// while drawCTI asks for the skin on each call.
void ProjectTimelineBaseView::awakeFromNib() {
    ZUVGUIResources &skin = resources();
    font_ = skin.fontOfSize("standardtext");
    fontColor_ = skin.colors().text3();
    midnightColor_ = skin.colors().text1();
    mapping_.minorTickHeight = 5;
    mapping_.majorTickHeight = 10;
}

void ProjectTimelineBaseView::setZoom(double zoom) {
    // Calls the subclass's timelineSize and timelineSeconds, so it can't run from this class's
    // constructor.
    mapping_.setZoom(zoom, timelineSize(), timelineSeconds());
    setNeedsDisplay();
}

void ProjectTimelineBaseView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The same zoom is applied again because pixels per second depend on the extent: half the
    // pixels for the same seconds halves them.
    setZoom(mapping_.zoom());
}

void ProjectTimelineBaseView::setNeedsDisplay() {
    update();
}

ProjectTimelineBaseView::TC::Ptr ProjectTimelineBaseView::screenPositionToTimecode(double position) const {
    return mapping_.screenPositionToTimecode(position);
}

void ProjectTimelineBaseView::dragTimeline(double deltaX, double deltaY) {
    mapping_.dragTimeline(mapping_.horizontalTimeline ? deltaX : deltaY);
}

QRectF ProjectTimelineBaseView::toQt(const ProjectTimelineRect &rect) const {
    if (flipped_) return QRectF(rect.x, rect.y, rect.width, rect.height);
    // Qt wants the upper edge: in a view 100 high, y 10 with height 20 has its top at 30 and
    // becomes y 70.
    return QRectF(rect.x, double(height()) - rect.top(), rect.width, rect.height);
}

QPointF ProjectTimelineBaseView::toQt(const ProjectTimelinePoint &point) const {
    if (flipped_) return QPointF(point.x, point.y);
    return QPointF(point.x, double(height()) - point.y);
}

ProjectTimelinePoint ProjectTimelineBaseView::fromQt(const QPointF &point) const {
    if (flipped_) return {point.x(), point.y()};
    return {point.x(), double(height()) - point.y()};
}

void ProjectTimelineBaseView::drawCTI(QPainter &painter, const ProjectTimelinePoint &from,
                                      const ProjectTimelinePoint &to, int type) const {
    resources().drawCTIFrom(painter, toQt(from), toQt(to), type);
}

void ProjectTimelineBaseView::drawTimelineRulerInRect(QPainter &painter, const ProjectTimelineRect &rect,
                                                      const QColor &fill) {
    painter.fillRect(toQt(rect), fill);
    const zuv::gui::FontMetricsValues metrics = zuv::gui::FontMetricsValues::of(font_);
    const ProjectTimelineRulerLayout layout = mapping_.rulerLayout(rect, metrics.ascender, metrics.descender);

    QPainterPath normal, midnight;
    for (const ProjectTimelineRulerTick &tick : layout.ticks) {
        QPainterPath &path = tick.midnight ? midnight : normal;
        path.moveTo(toQt(tick.from));
        path.lineTo(toQt(tick.to));
    }
    zuv::gui::TextAttributes attributes;
    attributes.font = font_;
    attributes.alignment = mapping_.horizontalTimeline ? Qt::AlignHCenter : Qt::AlignLeft;
    attributes.lineBreak = zuv::gui::LineBreak::Clipping;
    attributes.fontSmoothing = false;
    for (const ProjectTimelineRulerLabel &label : layout.labels) {
        attributes.color = label.midnight ? midnightColor_ : fontColor_;
        zuv::gui::drawTextInRect(painter, QString::fromStdString(label.text), toQt(label.box), attributes);
    }

    // Starts only after the labels are drawn, so the half-pixel shift moves the ticks alone;
    // restore gives the caller its painter state back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // Ticks lie on half pixels of the unflipped view; Qt's aliased lines
    // cover the pixel right of and below a half-pixel coordinate, so the
    // paths are moved half a pixel back onto whole pixels (the ticks of a
    // vertical ruler lie on half pixels of y).
    if (mapping_.horizontalTimeline)
        painter.translate(-0.5, 0);
    else
        painter.translate(0, -0.5);
    painter.setPen(QPen(fontColor_, 1));
    painter.drawPath(normal);
    painter.setPen(QPen(midnightColor_, 1));
    painter.drawPath(midnight);
    painter.restore();
}
