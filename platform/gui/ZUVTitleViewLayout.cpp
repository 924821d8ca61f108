/*
 * Works out where a title view's content, borders and sub-views lie, then applies the result to
 * widgets and a painter. The computations use the layout's own coordinates, where y grows upwards
 * unless flipped, so there QRectF's top() is the lowest edge and bottom() the highest. toQt
 * converts last, just before a geometry is set or a strip painted. placeSubViews gets its rects
 * from frames(), fillContent from borders(), and runSlide animates between the ends given by
 * slideIn or slideOut. The unflipped conversion measures from size, so size must match the view's
 * current size when these run.
 */
#include "platform/gui/ZUVTitleViewLayout.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace zuv::gui {

QRectF TitleViewLayout::contentBelowHeader(double height) const {
    return flipped ? QRectF(0, height, size.width(), size.height() - height)
                   : QRectF(0, 0, size.width(), size.height() - height);
}

// An unflipped bottom border lies at y 0, so the rect gets one shorter and moves up by one: height
// 100 with a header of 20 gives y 0 to 80, then 1 to 80.
QRectF TitleViewLayout::layoutContentRect() const {
    QRectF content(0, 0, size.width(), size.height() - headerHeight);
    if (leftContentBorder) content.adjust(1, 0, 0, 0);
    if (rightContentBorder) content.adjust(0, 0, -1, 0);
    if (bottomContentBorder) {
        content.setHeight(content.height() - 1);
        if (!flipped) content.translate(0, 1);
    }
    return content;
}

// The content ends up between the two sub-views. Unflipped, with content y 0 to 80, a scrolled
// height of 20, a separator of 1 and a fixed height of 10, it shrinks to 21 to 80, then 21 to 70,
// and the fixed view gets 70 to 80. A scrolled view that is out takes no room.
TitleViewLayout::Frames TitleViewLayout::frames(std::optional<QRectF> scrolledRect, bool scrolledIn,
                                                std::optional<double> fixedHeight) const {
    Frames result;
    QRectF content = layoutContentRect();
    if (scrolledRect) {
        if (scrolledIn) {
            const double strip = scrolledRect->height() + separatorHeight;
            // setTop moves one edge and keeps the other, so the height shrinks by itself; only the
            // flipped case needs the explicit shortening.
            if (!flipped) content.setTop(content.top() + strip);
            content.setHeight(content.height() - (flipped ? strip : 0));
            result.scrolled = *scrolledRect;
        } else {
            result.scrolled = QRectF(scrolledRect->x(), -scrolledRect->height(), scrolledRect->width(),
                                     scrolledRect->height());
        }
    }
    if (fixedHeight) {
        const double h = *fixedHeight;
        if (flipped) {
            result.fixed = QRectF(content.x(), content.y(), content.width(), h);
            content.setTop(content.top() + h);
        } else {
            result.fixed = QRectF(content.x(), content.bottom() - h, content.width(), h);
            content.setHeight(content.height() - h);
        }
    }
    result.content = content;
    return result;
}

QRectF TitleViewLayout::headerArtworkRect(const QRectF &slice, double leftMargin, double rightMargin,
                                          bool leftImageBorder, bool rightImageBorder) {
    QRectF rect = slice;
    if (!leftImageBorder) rect.adjust(-leftMargin, 0, 0, 0);
    if (!rightImageBorder) rect.adjust(0, 0, rightMargin, 0);
    return rect;
}

// Expects a rect that still includes its borders, as contentBelowHeader returns; one from
// layoutContentRect would lose them twice. The bottom strip fits between the side strips, so no
// corner is painted twice.
TitleViewLayout::Borders TitleViewLayout::borders(QRectF content) const {
    Borders result;
    if (leftContentBorder) {
        result.left = QRectF(content.x(), content.y(), 1, content.height());
        content.adjust(1, 0, 0, 0);
    }
    if (rightContentBorder) {
        result.right = QRectF(content.right() - 1, content.y(), 1, content.height());
        content.adjust(0, 0, -1, 0);
    }
    if (bottomContentBorder) {
        // The bottom edge is the lowest y, or the highest in a flipped view.
        result.bottom = flipped ? QRectF(content.x(), content.bottom() - 1, content.width(), 1)
                                : QRectF(content.x(), content.y(), content.width(), 1);
        if (flipped) content.adjust(0, 0, 0, -1);
        else content.adjust(0, 1, 0, 0);
    }
    result.fill = content;
    return result;
}

// The content's highest y stays put while its lowest rises by the travel. Content at y 0, height
// 80, with travel 21 and a sub-view 20 high, goes to y 21, height 59, and the sub-view from y -20
// to 0.
TitleViewLayout::Slide TitleViewLayout::slideIn(const QRectF &f, const QRectF &r, double travel) {
    return {f, QRectF(f.x(), f.y() + travel, f.width(), f.height() - travel),
            QRectF(r.x(), f.y() - r.height(), r.width(), r.height()), QRectF(r.x(), f.y(), r.width(), r.height())};
}

TitleViewLayout::Slide TitleViewLayout::slideOut(const QRectF &f, const QRectF &r, double travel) {
    return {f, QRectF(f.x(), f.y() - travel, f.width(), f.height() + travel), r,
            QRectF(r.x(), r.y() - r.height(), r.width(), r.height())};
}

// The unflipped conversion is its own inverse, which fromQt relies on: in a height of 100, y 21
// with height 59 becomes 20, and 20 becomes 21 again.
QRectF TitleViewLayout::toQt(const QRectF &rect) const {
    if (flipped) return rect;
    return {rect.x(), size.height() - rect.y() - rect.height(), rect.width(), rect.height()};
}

void TitleViewLayout::placeSubViews(QWidget &view, QWidget *scrolled, const QRectF &scrolledRect, bool scrolledIn,
                                    QWidget *fixed) const {
    std::optional<QRectF> recorded;
    if (scrolled) recorded = scrolledRect;
    std::optional<double> fixedHeight;
    if (fixed) fixedHeight = fixed->height();
    const Frames placed = frames(recorded, scrolledIn, fixedHeight);
    for (QWidget *child : view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The dereferences hold because frames() fills each optional exactly when its input is
        // given, and a null sub-view never equals a child.
        const QRectF frame = child == scrolled ? *placed.scrolled : child == fixed ? *placed.fixed : placed.content;
        child->setGeometry(toQt(frame).toAlignedRect());
    }
}

void TitleViewLayout::fillContent(QPainter &painter, const QRectF &content, const QColor &left, const QColor &right,
                                  const QColor &bottom, const QColor &fill) const {
    const Borders drawn = borders(content);
    if (drawn.left) painter.fillRect(toQt(*drawn.left), left);
    if (drawn.right) painter.fillRect(toQt(*drawn.right), right);
    if (drawn.bottom) painter.fillRect(toQt(*drawn.bottom), bottom);
    if (fill.isValid()) painter.fillRect(toQt(drawn.fill), fill);
}

void TitleViewLayout::runSlide(QWidget *owner, QWidget *content, QWidget *scrolled, const QRectF &scrolledRect,
                               double travel, bool in, std::function<void()> step,
                               std::function<void()> finished) const {
    constexpr int milliseconds = 500;
    // The content starts from where its widget is now, so a slide begins without a jump even if
    // the layout's rects have moved on.
    const QRectF frame = fromQt(QRectF(content->geometry()));
    const Slide slide = in ? slideIn(frame, scrolledRect, travel) : slideOut(frame, scrolledRect, travel);
    // The geometry property is a QRect, so both ends are rounded outwards to whole pixels. This
    // lambda uses the layout only during the call; the connections below don't capture it, so the
    // layout may go away while the slide runs.
    auto whole = [this](const QRectF &rect) { return toQt(rect).toAlignedRect(); };
    auto *group = new QParallelAnimationGroup(owner);
    auto move = [&](QObject *target, const QByteArray &property, const QVariant &from, const QVariant &to) {
        auto *animation = new QPropertyAnimation(target, property, group);
        animation->setDuration(milliseconds);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
        group->addAnimation(animation);
        return animation;
    };
    QPropertyAnimation *contentMove = move(content, "geometry", whole(slide.contentFrom), whole(slide.contentTo));
    move(scrolled, "geometry", whole(slide.subViewFrom), whole(slide.subViewTo));
    auto *fade = new QGraphicsOpacityEffect(scrolled);
    scrolled->setGraphicsEffect(fade);
    move(fade, "opacity", in ? 0.0 : 1.0, in ? 1.0 : 0.0);
    // valueChanged comes after the property is written, so step already sees the content's new
    // geometry.
    if (step) QObject::connect(contentMove, &QVariantAnimation::valueChanged, owner, [step] { step(); });
    // The sub-view may be deleted before the end, hence the QPointer. Clearing the effect also
    // deletes it, as the widget owns it. With owner as context, neither callback runs once owner
    // is gone.
    QObject::connect(group, &QAbstractAnimation::finished, owner,
                     [sub = QPointer<QWidget>(scrolled), finished = std::move(finished)] {
                         if (sub) sub->setGraphicsEffect(nullptr);
                         if (finished) finished();
                     });
    // Nothing here hides the sub-view after a slide out; it stays shown at its end frame unless
    // finished hides it.
    scrolled->show();
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zuv::gui
