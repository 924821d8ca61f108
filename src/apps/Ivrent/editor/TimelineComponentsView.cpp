/*
 * Draws the bars and key frames of the timeline's rows and lets the user select, move, resize and
 * delete them. Painting and hit testing both start from timelineRows, so what is seen and what is
 * caught agree. A press fills a Drag, dragPass writes new times to the model on each move, and the
 * release shifts the key frames and closes the undo step. Model changes come back through the
 * observer to modelChanged, which refreshes the tree and the view. A non-null drag_ means that a
 * drag is running.
 */
#include "apps/Ivrent/editor/TimelineComponentsView.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "apps/Ivrent/editor/TooltipWindow.h"
#include "guikit2/ZUVGUIKit2.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace ivrent::timeline;

namespace {

// The component values whose change alters the rows or how they look. Adding and removing
// observers both walk this list, so the two always match.
const char *const kComponentKeys[] = {"startTime", "endTime", "expanded", "selected", "attributes", "filters"};

QString timecodeText(const ZUVProjectTimecode &timecode) { return QString::fromStdString(timecode.description()); }

// y0 is the upper tip here, since y grows downwards in this view; the shape is 2 * kDiamondHalf
// wide and high.
QPainterPath diamond(double x, double y0) {
    QPainterPath path;
    path.moveTo(x, y0);
    path.lineTo(x - kDiamondHalf, y0 + kDiamondHalf);
    path.lineTo(x, y0 + 2 * kDiamondHalf);
    path.lineTo(x + kDiamondHalf, y0 + kDiamondHalf);
    path.closeSubpath();
    return path;
}

} // namespace

// What one mouse-down holds until the button is released.
struct TimelineComponentsView::Drag {
    // The hit reaches its row through a pointer, so the rows it was found in are kept with it for
    // as long as the drag lasts.
    Hit hit;
    std::vector<Row> rows;
    ZUVProjectTimecode start, end;
    double keyFrameOffset = 0;
    std::unique_ptr<KeyFrameDrag> keyFrames;
    // Start and length as they were at the press. A body drag computes each pass from these and
    // not from the last pass, so rounding does not add up.
    double initialStart = 0;
    float initialLength = 0;
    double downTime = 0;
    // The tooltip keeps this height on the screen for the whole drag and follows the pointer
    // sideways only.
    int fixedY = 0;
    // Tells a drag from a click, which must not shift any key frames on release.
    bool moved = false;
};

TimelineComponentsView::TimelineComponentsView(CompositionDocument &document, TimelineView *timelineView,
                                               QWidget *parent)
    : QWidget(parent), document_(document), timelineView_(timelineView), observer_(std::make_unique<KeyPathObserver>([this](const std::string &key) { modelChanged(key); })) {
    // Moves must arrive without a pressed button too, or the cursor could not change over edges
    // and bodies.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (Composition *c = composition()) {
        NotificationHelper::addObserver(*observer_, "componentsSortedByInverseZLevel", zuv::KeyValueObservingOptionNew,
                                        nullptr, *c);
        registerObserversForComponents(c->componentsSortedByInverseZLevel());
    }
}

TimelineComponentsView::~TimelineComponentsView() { cleanUp(); }

Composition *TimelineComponentsView::composition() const { return document_.composition(); }

void TimelineComponentsView::cleanUp() {
    if (cleanedUp_) return;
    // An empty list adds nothing, so this call just removes the observers from the last
    // components. It has to run before the observer is destroyed.
    registerObserversForComponents({});
    if (Composition *c = composition())
        NotificationHelper::removeObserver(*observer_, "componentsSortedByInverseZLevel", *c);
    cleanedUp_ = true;
}

// Moves the observer from the previous components to the given ones. The old ones are released
// first, so a component in both lists is not observed twice.
void TimelineComponentsView::registerObserversForComponents(const std::vector<QuartzComponent *> &components) {
    // Held weakly, because a component may have been destroyed since it was registered; such an
    // entry is skipped.
    for (const std::weak_ptr<ZUVManagedObject> &weak : lastComponents_)
        if (const std::shared_ptr<ZUVManagedObject> old = weak.lock())
            for (const char *key : kComponentKeys) NotificationHelper::removeObserver(*observer_, key, *old);
    lastComponents_.clear();
    for (QuartzComponent *component : components) {
        lastComponents_.push_back(component->weak_from_this());
        for (const char *key : kComponentKeys)
            NotificationHelper::addObserver(*observer_, key, zuv::KeyValueObservingOptionNew | zuv::KeyValueObservingOptionOld,
                                            nullptr, *component);
    }
}

void TimelineComponentsView::modelChanged(const std::string &key) {
    if (cleanedUp_) return;
    // Done before the tree is reloaded, so that a newly added component is followed from here on
    // and a removed one is let go.
    if (key == "componentsSortedByInverseZLevel")
        if (Composition *c = composition()) registerObserversForComponents(c->componentsSortedByInverseZLevel());
    // The tree shows the same rows and the same selection.
    if (timelineView_ && !drag_) {
        // A changed selection leaves the rows alone, so the tree just selects again. Start and end
        // times do not alter the tree's rows and are skipped, while the other keys can add, remove
        // or fold rows and need a reload. During a drag the tree is left as it is.
        if (key == "selected")
            timelineView_->selectTreeRowsOfSelection();
        else if (key != "startTime" && key != "endTime")
            timelineView_->reloadTree();
    }
    update();
}

// ---- drawing ----

void TimelineComponentsView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const double w = width(), h = height();
    painter.fillRect(rect(), ZUVGUIKit2::alternateTableBackgroundColor());
    // The whole area already has the alternate colour, so painting every second row is enough:
    // rows 0, 2, 4 and so on get the primary one.
    for (double y = -2 * kRowHeight; y < h; y += 2 * kRowHeight)
        painter.fillRect(QRectF(0, y, w, kRowHeight), ZUVGUIKit2::primaryTableBackgroundColor());
    Composition *c = composition();
    if (!c) return;

    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor selectedColor = Qt::red;
    auto drawKeyFrames = [&](const Attribute &attribute, int row) {
        // An attribute that cannot be animated keeps its row, but the row stays empty.
        if (!attribute.animateable()) return;
        for (double t : keyFrameTimes(attribute)) {
            // The upper tip lies 4 below the top of the row, so row 3 has it at 3 * kRowHeight +
            // 4.
            const QPainterPath path = diamond(xForTime(t), kRowHeight * row + 4);
            painter.fillPath(path, attribute.isTimePointSelected(t) ? selectedColor : keyframeColor());
            painter.strokePath(path, QPen(Qt::black, 1));
        }
    };
    for (const Row &row : timelineRows(*c)) {
        switch (row.kind) {
        case Row::Kind::Component: {
            const Rect r = spanRect(*row.component, row.index);
            const auto &image = row.component->selected() ? ZUVGUIKit2::timelineElementSelectedImage()
                                                          : ZUVGUIKit2::timelineElementImage();
            image.draw(painter, QRectF(r.x, r.y, r.width, r.height), QPainter::CompositionMode_SourceOver, 1, false);
            break;
        }
        case Row::Kind::Filter: {
            const Rect r = spanRect(*row.filter, row.index);
            // The gradient is given in view coordinates, so it has to start at this bar's own top
            // to run over its full height.
            QLinearGradient gradient(0, r.y, 0, r.y + r.height);
            gradient.setColorAt(0, QColor(201, 132, 251));
            gradient.setColorAt(1, QColor(219, 176, 251));
            painter.fillRect(QRectF(r.x, r.y, r.width, r.height), gradient);
            break;
        }
        case Row::Kind::Attribute:
            drawKeyFrames(*row.attribute, row.index);
            break;
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    auto marker = [&](double position, const QColor &colour) {
        QPen pen(colour, 1);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setDashPattern({4, 2});
        painter.setPen(pen);
        // The half puts the one-pixel line in the middle of a pixel column, which keeps it sharp
        // without antialiasing.
        painter.drawLine(QPointF(position + 9.5, 0), QPointF(position + 9.5, h));
    };
    // Both markers are drawn after the rows and so run across the bars, the editor time last and
    // on top.
    marker(c->posterFrameTimepoint() * kUnitWidth, ZUVGUIKit2::textColorForIndex(1));
    marker(c->editorTimepoint() * kUnitWidth, ZUVGUIKit2::ctiLineColor());
}

// ---- mouse ----

void TimelineComponentsView::setCursorShape(Qt::CursorShape shape) {
    // Moves come in quickly, so the cursor is set only when its shape really changes.
    if (shape == cursorShape_) return;
    cursorShape_ = shape;
    setCursor(shape);
}

// Taking the focus on entry lets Space and Delete work over the timeline without a click first.
void TimelineComponentsView::enterEvent(QEnterEvent *) { setFocus(Qt::MouseFocusReason); }

void TimelineComponentsView::leaveEvent(QEvent *) {
    // A drag may run outside the view and keeps its cursor until the release.
    if (!drag_) setCursorShape(Qt::ArrowCursor);
}

void TimelineComponentsView::mouseMoveEvent(QMouseEvent *event) {
    // While a drag is held there is no hit testing for the cursor, so its shape cannot flicker as
    // the pointer crosses other bars.
    if (drag_) {
        if (event->buttons() & Qt::LeftButton) dragPass(*event);
        return;
    }
    Composition *c = composition();
    if (!c) return;
    const std::vector<Row> rows = timelineRows(*c);
    const Hit hit = hitTest(rows, event->position().x(), event->position().y(), c->duration(), false);
    // An edge resizes, the body moves.
    setCursorShape(hit.grab == Grab::None ? Qt::ArrowCursor
                   : hit.grab == Grab::Body ? Qt::PointingHandCursor
                                            : Qt::SizeHorCursor);
}

void TimelineComponentsView::mousePressEvent(QMouseEvent *event) {
    Composition *c = composition();
    if (!c || event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const double x = event->position().x(), y = event->position().y();
    const bool extend = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
    auto drag = std::make_unique<Drag>();
    drag->rows = timelineRows(*c);
    drag->hit = hitTest(drag->rows, x, y, c->duration(), true);
    const Hit &hit = drag->hit;

    // A press on empty ground drops the key-frame selection but leaves the selected components,
    // and starts no drag.
    if (hit.grab == Grab::None) {
        c->deselectAllKeyFrames();
        update();
        return;
    }
    if (hit.grab == Grab::KeyFrame) {
        // With a modifier the press just toggles this key frame and ends here, so a set can be
        // gathered click by click.
        if (extend) {
            hit.attribute->setTimePointSelected(hit.time, !hit.attribute->isTimePointSelected(hit.time));
            update();
            return;
        }
        // A key frame that is already selected keeps the whole selection, so that several can be
        // dragged together; an unselected one replaces it.
        if (!hit.attribute->isTimePointSelected(hit.time)) {
            c->deselectAllKeyFrames();
            hit.attribute->setTimePointSelected(hit.time, true);
        }
    } else {
        c->deselectAllKeyFrames();
    }
    // A press on a selected component leaves the others selected. With A and B selected, a plain
    // press on A keeps both, while one on C leaves C alone.
    if (QuartzComponent *owner = hit.row->component; owner && !owner->selected()) {
        if (!extend) c->clearSelection();
        owner->setSelected(true);
    }

    TooltipWindow &tip = TooltipWindow::sharedWindow();
    const QPoint global = event->globalPosition().toPoint();
    drag->fixedY = global.y() - 16 - 3;
    drag->start.zeroTime();
    drag->end.zeroTime();
    drag->downTime = timeForX(x);
    if (hit.grab == Grab::KeyFrame) {
        // The distance from the pointer to the key frame's time, kept so that the diamond does not
        // jump: caught at 1.9 s, a key frame at 2 s has an offset of 0.1, and a pointer at 2.9 s
        // then means 3 s.
        drag->keyFrameOffset = hit.time - timeForX(x);
        // Takes the attributes with selected key frames as they are now, so it must come after the
        // selection changes above.
        drag->keyFrames = std::make_unique<KeyFrameDrag>(c->attributesWithSelectedKeyframes(), hit.time, c->duration());
        drag->start.setSecondsSinceMidnight(hit.time);
        tip.setSize(80, 16);
        tip.updateTipWithString(timecodeText(drag->start), global, drag->fixedY);
    } else {
        drag->start.setSecondsSinceMidnight(hit.span->startTime());
        drag->end.setSecondsSinceMidnight(hit.span->endTime());
        drag->initialStart = hit.span->startTime();
        drag->initialLength = float(hit.span->duration());
        // Wide enough for two timecodes, the span's start and end; a key frame shows one and gets
        // half of that.
        tip.setSize(160, 16);
        tip.updateTipWithString(timecodeText(drag->start) + "-" + timecodeText(drag->end), global, drag->fixedY);
    }
    tip.showTooltip();
    setCursorShape(hit.grab == Grab::StartEdge || hit.grab == Grab::EndEdge ? Qt::SizeHorCursor
                                                                             : Qt::PointingHandCursor);
    // Nothing is stored until the pointer moves: a click leaves every time as it was.
    drag_ = std::move(drag);
    // Begun after the early returns, so each begin belongs to a drag that mouseReleaseEvent can
    // end. Every time stored by the drag falls between the two.
    dragUndo_.begin(c->managedObjectContext());
    update();
}

// Called only while drag_ is set; it applies one pointer position to whatever was caught at the
// press.
void TimelineComponentsView::dragPass(const QMouseEvent &event) {
    Composition *c = composition();
    Drag &d = *drag_;
    d.moved = true;
    const double duration = c->duration();
    // Used by key frames and edges; a body drag works from the raw pointer time. The offset is 0
    // for an edge.
    const double time = clampedTime(event.position().x(), d.keyFrameOffset, duration);
    const QPoint global = event.globalPosition().toPoint();
    AbstractComponent *span = d.hit.span;
    switch (d.hit.grab) {
    case Grab::KeyFrame:
        d.start.setSecondsSinceMidnight(time);
        TooltipWindow::sharedWindow().updateTipWithString(timecodeText(d.start), global, d.fixedY);
        // Read back from the timecode, so the key frames land on the time that the tooltip shows.
        d.keyFrames->moveTo(d.start.secondsSinceMidnight());
        break;
    // An edge goes to the whole frame under the pointer, then to its limits,
    // so that a span held at its shortest keeps 0.5 s whatever the frame rate.
    case Grab::EndEdge: {
        d.end.setSecondsSinceMidnight(time);
        // The other edge stays put and sets the limit. With a start of 2 s the earliest end is 2.5
        // s; at 25 frames a second that is 62.5 frames, so the span is given the limited value
        // itself and not one read back from the timecode.
        const double end = draggedEnd(d.end.secondsSinceMidnight(), span->startTime(), duration);
        d.end.setSecondsSinceMidnight(end);
        span->setEndTime(end);
        break;
    }
    case Grab::StartEdge: {
        d.start.setSecondsSinceMidnight(time);
        const double start = draggedStart(d.start.secondsSinceMidnight(), span->endTime(), duration);
        d.start.setSecondsSinceMidnight(start);
        span->setStartTime(start);
        break;
    }
    case Grab::Body:
        // The pointer's whole travel counts: a span dragged beyond the end stops with its start there.
        d.start.setSecondsSinceMidnight(
            draggedBodyStart(timeForX(event.position().x()), d.downTime, d.initialStart, duration));
        // Uses the length from the press: a span 3 s long whose start is dragged to 4 s ends at 7
        // s, even if that is beyond the composition's end.
        d.end.setSecondsSinceMidnight(d.start.secondsSinceMidnight() + d.initialLength);
        span->setStartTime(d.start.secondsSinceMidnight());
        span->setEndTime(d.end.secondsSinceMidnight());
        break;
    case Grab::None:
        break;
    }
    if (span)
        TooltipWindow::sharedWindow().updateTipWithString(timecodeText(d.start) + "-" + timecodeText(d.end), global,
                                                          d.fixedY);
    update();
}

void TimelineComponentsView::mouseReleaseEvent(QMouseEvent *event) {
    if (!drag_ || event->button() != Qt::LeftButton) return;
    // Taking the drag out first makes drag_ null, so changes made from here on reach the tree
    // again.
    std::unique_ptr<Drag> d = std::move(drag_);
    // Moving an edge changes the span but leaves the key frames at their times; only a moved body
    // takes them along.
    if (d->moved && d->hit.grab == Grab::Body) {
        // The span's key frames, and a component's filters' key frames, follow the span.
        const double offset = d->hit.span->startTime() - d->initialStart;
        std::vector<AbstractComponent *> owners{d->hit.span};
        // The cast fails when the dragged span is a filter, and then just the filter's own
        // attributes move.
        if (auto *component = dynamic_cast<QuartzComponent *>(d->hit.span))
            for (QuartzComponentFilter *filter : component->filters()) owners.push_back(filter);
        for (AbstractComponent *owner : owners)
            for (Attribute *a : owner->attributes())
                if (a->animateable()) moveKeyFramesBy(*a, keyFrameTimes(*a), offset);
        update();
    }
    setCursorShape(Qt::ArrowCursor);
    TooltipWindow::sharedWindow().hideTooltip();
    if (Composition *c = composition()) c->sendChangeNotificationForValueOfAnimateableAttributes();
    // Comes last, so that the shifted key frames belong to the same undo step as the moved span.
    dragUndo_.end();
}

// ---- keyboard ----

void TimelineComponentsView::keyPressEvent(QKeyEvent *event) {
    Composition *c = composition();
    if (!c) return;
    switch (event->key()) {
    case Qt::Key_Space:
        c->setPlayMode(!c->playMode());
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // With Shift the key is used up without effect: the event is neither acted on nor passed
        // to the base class.
        if (event->modifiers() & Qt::ShiftModifier) return;
        deleteForward();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TimelineComponentsView::deleteForward() {
    Composition *c = composition();
    if (!c) return;
    // Selected key frames go before components: as long as there are any, only they are deleted,
    // and a second Delete is needed to remove the selected components.
    const std::vector<Attribute *> withSelection = c->attributesWithSelectedKeyframes();
    if (!withSelection.empty()) {
        for (Attribute *a : withSelection) a->deleteSelectedTimepoints();
        update();
        c->sendChangeNotificationForValueOfAnimateableAttributes();
        return;
    }
    // A handler, when set, replaces the removal below and has to do the deleting itself.
    if (deleteForwardHandler_)
        deleteForwardHandler_();
    else
        c->removeComponents(c->selectedComponents());
}
