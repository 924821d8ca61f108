/*
 * Shows the schedule as playlists on a vertical time axis, with a ruler on the left and a scroller
 * on the right, and turns mouse, wheel and drop input into requests to the project client. Each
 * gesture keeps its state in the dragging members: the start of a gesture picks the kind, the
 * moves adjust a proposed time or a new node, the end sends the request, and doneDragging clears
 * the state. Project events come back from the bus and trigger the repaint. awakeFromNib has to
 * run first, as it sets up the time mapping and registers for those events.
 */
#include "apps/Borvel/SchedulingView.h"

#include "shell/CommonWindowController.h"
#include "apps/Borvel/PlayerTimelineDrop.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectContainer.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using TC = ZUVProjectTimecode;
using zuv::gui::CommandKeyMask;
using zuv::gui::ShiftKeyMask;

// The platform's standard scroller width.
constexpr double kScrollerWidth = 15;
// The scroller's integer steps stand for the day's fractions.
constexpr int kScrollerSteps = 100000;

// Later than the other time.
bool isAfter(const TC &a, const TC &b) {
    // compareToTimecode is positive when its argument is the later time, hence the swapped order.
    // Equal times give false, so a playlist that ends exactly where the next one starts does not
    // count as overlapping it.
    return b.compareToTimecode(a) > 0;
}

// Callers dereference the result at once, so use this only for nodes that have a start.
// containerRectForNode tests for a missing start instead.
TC::Ptr startOf(const ZUVProjectNode &node) {
    return node.startTime();
}

// Remote URLs are dropped silently, so the result can be shorter than the URL list, or empty.
std::vector<std::string> pathsOfUrls(const QMimeData &data) {
    std::vector<std::string> paths;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

} // namespace

// Anything but a property list with an array on top gives an empty list, and items that are not
// strings are skipped. The parser gets a view into bytes, which therefore has to stay alive
// through the call.
std::vector<std::string> SchedulingView::libraryPaths(const QMimeData &data) {
    std::vector<std::string> paths;
    const QByteArray bytes = data.data(LibraryContainerPasteboardType);
    const auto list = zuv::parsePropertyList(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!list || !list->array()) return paths;
    for (const zuv::Value &item : *list->array())
        if (const std::string *path = item.string()) paths.push_back(*path);
    return paths;
}

const TimelineRulerScale SchedulingView::CalendarRulerScale[1] = {{0.0f, 3600, 4, 4, false}};

SchedulingView::SchedulingView(QWidget *parent) : ProjectTimelineBaseView(parent) {
    flipped_ = true;
    setAcceptDrops(true);
    setMouseTracking(false);
    scroller_ = new ZUVScroller(Qt::Vertical, this);
    scroller_->setEnableInverseDragging(true);
    // updateScroller moves the knob in code, which emits valueChanged too. Without the test, such
    // a move would be taken for the user's scrolling and written back as a new schedule time.
    connect(scroller_, &QAbstractSlider::valueChanged, this, [this] {
        if (!updatingScroller_) scrolled();
    });
}

// registration_ is set only in awakeFromNib, so a view that was never awakened has nothing to take
// off the bus.
SchedulingView::~SchedulingView() {
    if (registration_) ZUVProjectEvent::deregisterForEvents(this);
}

// The result can still be null when neither controller exists; dropFiles tests for it.
CommonWindowController *SchedulingView::commonWindowController() const {
    return windowController_ ? windowController_ : CommonWindowController::sharedWindowController();
}

// The mapping gets its direction, scales and ruler size before the first zoom and before the base
// class awakes. Times here are seconds: edits snap to 900 (a quarter of an hour), and a double
// click makes a playlist of 3600 (one hour).
void SchedulingView::awakeFromNib() {
    mapping_.horizontalTimeline = false;
    mapping_.rulerScales = CalendarRulerScale;
    mapping_.rulerSize = 40.0;
    mapping_.focusX = 100.0;
    snapTime_ = 900.0;
    doubleClickTime_ = 3600.0;
    mapping_.setZoom(2.0, timelineSize(), timelineSeconds());
    ProjectTimelineBaseView::awakeFromNib();
    setZoom(2.0);
    mapping_.majorTickHeight = 5.0;
    mapping_.minorTickHeight = 3.0;
    defaultContainerColor_ = ZUVProjectContainer_GUIAdditions::defaultContainerColor();
    // registration_ owns nothing but still tests true once set, because a shared pointer's test
    // looks at the stored pointer and not at the owner. A second awakening therefore does not
    // register again.
    if (!registration_) {
        // The bus holds the view without owning it; the destructor takes it off.
        registration_ = std::shared_ptr<ZUVProjectEventObserver>(std::shared_ptr<void>(), this);
        ZUVProjectEvent::registerForEvents(registration_, ZUVProjectEventCategoryFocus |
                                                              ZUVProjectEventCategoryPlayoutTime |
                                                              ZUVProjectEventCategoryScheduleTime |
                                                              ZUVProjectEventCategoryNodes |
                                                              ZUVProjectEventCategoryAttributes);
    }
    // Places the scroller before the first real resize arrives; the null event tells resizeEvent
    // to leave out the Qt part.
    resizeEvent(nullptr);
}

// ---- geometry ----

ProjectTimelineRect SchedulingView::contentRect() const {
    // The space between ruler and scroller: a view 400 wide leaves 400 - 40 - 15 = 345, starting
    // at x 40. A view narrower than both gets width 0, not a negative one.
    const double left = mapping_.rulerSize;
    return {left, 0, std::max(0.0, double(width()) - left - kScrollerWidth), double(height())};
}

// The half pixel puts one-pixel outlines on pixel centres. Content from x 40 with width 345 gives
// a box from 40.5 with width 344, which ends at 384.5, inside the content's edge at 385. The
// height is at least 1, so a very short playlist stays visible. A node without start or end gives
// an empty box, which callers detect with isZero.
ProjectTimelineRect SchedulingView::containerRectForNode(const ZUVProjectNode &node,
                                                         const ProjectTimelineRect &content) const {
    ProjectTimelineRect box;
    box.x = std::floor(content.x) + 0.5;
    box.width = std::floor(content.width - 1);
    const TC::Ptr start = node.startTime(), end = node.endTime();
    if (!start || !end) return {};
    box.y = timecodeToScreenPosition(*start, true, true);
    box.height = std::max(1.0, timecodeToScreenPosition(*end, true, true) - box.y);
    return box;
}

TC::Ptr SchedulingView::timecodeAtPoint(const QPointF &point) const {
    return screenPositionToTimecode(point.y());
}

// ---- zoom and scroller ----

void SchedulingView::setZoom(double zoom) {
    // The scroller's page depends on the pixels per second, so it has to be worked out again after
    // the zoom has changed.
    ProjectTimelineBaseView::setZoom(zoom);
    updateScroller();
}

// Ten units of delta change the zoom by 1, within 1 to 20. A wheel notch arrives as 1 and so
// changes it by 0.1; the scroller's inverse drag passes pixels.
void SchedulingView::adjustZoom(double delta) {
    setZoom(std::clamp(zoom() + delta / 10.0, 1.0, 20.0));
}

// The page is the part of a day that fits the view, and the value is the schedule's time of day
// over the rest. With 864 pixels at 0.02 per second, 43200 seconds are visible, half a day: page
// 50000, range 50000, and noon puts the value at 25000. Once a whole day or more fits, the range
// is 0 and the knob fills the scroller.
void SchedulingView::updateScroller() {
    if (!scroller_) return;
    const double pps = pixelsPerSecond();
    const double visible = pps > 0 ? (double(height()) / pps) / 86400.0 : 1.0;
    const double proportion = std::min(1.0, visible);
    double value = 0;
    if (visible <= 1.0 && project() && project()->scheduleTime())
        value = project()->scheduleTime()->secondsSinceMidnight() / 86400.0;
    const int page = int(std::lround(proportion * kScrollerSteps));
    const int range = kScrollerSteps - page;
    // The flag has to cover setRange as well as setValue: a smaller range clamps the old value,
    // and that alone emits valueChanged.
    updatingScroller_ = true;
    scroller_->setRange(0, range);
    scroller_->setPageStep(std::max(1, page));
    scroller_->setValue(int(std::lround(value * range)));
    updatingScroller_ = false;
    scroller_->update();
}

// Gets the proportion back from the slider's integers: page 50000 with range 50000 gives 0.5. An
// empty range means that the whole day is visible, so the result is 1.
double SchedulingView::scrollerKnobProportion() const {
    const double range = scroller_->maximum() - scroller_->minimum();
    return range > 0 ? double(scroller_->pageStep()) / (range + scroller_->pageStep()) : 1.0;
}

// Position from 0 to 1; an empty range gives 0 and avoids the division by zero.
double SchedulingView::scrollerValue() const {
    const double range = scroller_->maximum() - scroller_->minimum();
    return range > 0 ? double(scroller_->value() - scroller_->minimum()) / range : 0.0;
}

// Works on a copy of the schedule time, so only its time of day is replaced. The factor is one
// second short of a day: the lowest position gives 86399, or 23:59:59, and does not reach midnight
// of the following day.
void SchedulingView::scrolled() {
    if (!project() || !project()->scheduleTime()) return;
    TC time = *project()->scheduleTime();
    time.setSecondsSinceMidnight((86400.0 - 1.0) * scrollerValue());
    project()->setScheduleTime(time, true);
}

void SchedulingView::customScrollerInverseDrag(const QMouseEvent &, const QPointF &delta) {
    adjustZoom(delta.x());
}

void SchedulingView::resizeEvent(QResizeEvent *event) {
    // awakeFromNib passes null, for which there is no Qt event to hand on.
    if (event) QWidget::resizeEvent(event);
    if (scroller_) scroller_->setFrame(QRect(int(std::max(0.0, width() - kScrollerWidth)), 0, int(kScrollerWidth), height()));
    // Sets the same zoom again on purpose: setZoom also updates the scroller, whose page depends
    // on the new height.
    setZoom(zoom());
}

// ---- drawing ----

void SchedulingView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ZUVGUIResources &skin = resources();
    const ProjectTimelineRect ruler{0, 0, mapping_.rulerSize, double(height())};
    drawTimelineRulerInRect(painter, ruler, skin.colors().background1());
    const ProjectTimelineRect content = contentRect();
    painter.fillRect(toQt(content), skin.colors().background5());
    if (!project() || !project()->scheduleTime()) return;

    // The schedule's own day is drawn without a visibility test. Playlists of neighbouring days
    // can reach into the view, so those days follow.
    TC day = *project()->scheduleTime();
    if (drawDay(painter, day, content, 0) == 1) return;
    // Goes back at most five days and stops at the first day whose last playlist is out of sight.
    // A day without playlists returns 0, so the walk goes on past it to a longer playlist further
    // back.
    for (int i = 0; i < 5; ++i) {
        day.subtractDays(1);
        const int result = drawDay(painter, day, content, 2);
        if (result == 1) return;
        if (result != 0) break;
    }
    // For the following day only result 1 matters. Result 2 just means that its first playlist
    // starts out of sight and nothing was drawn.
    TC next = *project()->scheduleTime();
    next.addDays(1);
    if (drawDay(painter, next, content, 1) == 1) return;
    // Reached only when each day asked for was at hand, so the flag that drawDay sets for a
    // missing day can be cleared. The early returns above leave it set and also skip the overlays
    // below.
    project()->setFlags(project()->flags() & ~uint32_t(ZUVProjectClientFlagFrozenPlayout));

    // The new playlist being drawn out is not part of the project yet, so drawDay does not find
    // it. It is painted after the others and lies on top of them.
    if (draggingNode_) drawContainer(painter, *draggingNode_, content);
    drawIndicators(painter, content);
    // Without a proposed time there is no insertion mark, as when a library drag points at an
    // existing playlist.
    if ((draggingType_ == DragLibrary || draggingType_ == DragMove || draggingType_ == DragFiles) && draggingTime_) {
        const double y = timecodeToScreenPosition(*draggingTime_, true, true);
        skin.drawInsertionPointAtPoint(painter, QPointF(content.x, y), content.width, true);
    }
}

// Returns 0 when the day was drawn or is empty, 1 when its node is not at hand, and 2 when it was
// skipped as out of sight. check picks the playlist tested first: 2 the last one, for earlier
// days; 1 the first one, for the following day; 0 none. This relies on the child nodes being in
// time order.
int SchedulingView::drawDay(QPainter &painter, const TC &date, const ProjectTimelineRect &content, int check) {
    const NodePtr day = project()->dayNodeForDate(date, true);
    if (!day) {
        project()->setFlags(project()->flags() | ZUVProjectClientFlagFrozenPlayout);
        return 1;
    }
    const std::vector<NodePtr> playlists = day->childNodes();
    if (playlists.empty()) return 0;
    // A playlist without start or end has an empty box and counts as out of sight.
    auto outOfSight = [&](const NodePtr &playlist) {
        const ProjectTimelineRect box = containerRectForNode(*playlist, content);
        return box.bottom() + box.height < content.y || box.y > content.top() || box.isZero();
    };
    if (check == 2 && outOfSight(playlists.back())) return 2;
    if (check == 1 && outOfSight(playlists.front())) return 2;
    for (const NodePtr &playlist : playlists)
        drawContainer(painter, *playlist, content);
    return 0;
}

// Children that are not containers are skipped, as are boxes wholly above or below the content.
void SchedulingView::drawContainer(QPainter &painter, const ZUVProjectNode &playlist, const ProjectTimelineRect &content) {
    const auto *container = dynamic_cast<const ZUVProjectContainer *>(&playlist);
    if (!container) return;
    const ProjectTimelineRect box = containerRectForNode(playlist, content);
    // In this flipped view a box's y is its top edge and the content runs from 0 down.
    if (box.isZero() || box.y + box.height < content.y || box.y > content.y + content.height) return;
    uint32_t flags = ZUVContainerDrawTypeIcon | ZUVContainerDrawLockIcon | ZUVContainerDrawFlipped;
    if (project()->isInspectedNode(playlist.self())) flags |= ZUVContainerDrawSelected;
    ZUVContainerDrawingView view;
    view.painter = &painter;
    view.height = double(height());
    ZUVProjectContainer_GUIAdditions::drawInView(*container, view, toQt(box), flags);
}

// Draws one line while the schedule follows playout, otherwise one for the schedule and one for
// playout if its time is known. The schedule time is dereferenced untested, so call this only
// after paintEvent's check for it.
void SchedulingView::drawIndicators(QPainter &painter, const ProjectTimelineRect &content) {
    const ZUVProjectClient &client = *project();
    const uint32_t flags = client.flags();
    const bool follows = flags & ZUVProjectClientFlagFollowPlayout;
    const bool live = flags & ZUVProjectClientFlagLive;
    auto line = [&](const TC &time, int type) {
        const double y = timecodeToScreenPosition(time, true, true) + 0.5;
        drawCTI(painter, {content.x - mapping_.majorTickHeight, y}, {content.right(), y}, type);
    };
    const TC::Ptr &schedule = client.scheduleTime();
    const TC::Ptr &playout = client.playoutTime();
    int type = ProjectTimelineCTIScheduleTime;
    // While following, the line gets the playout look only if the client is live and both times
    // agree; in the other following cases it is drawn as offline.
    if (follows && live && playout && playout->isSameTimecode(*schedule))
        type = playoutCTIType();
    else if (follows)
        type = ProjectTimelineCTIOffline;
    line(*schedule, type);
    if (!follows && playout) line(*playout, playoutCTIType());
}

// ---- mouse ----

void SchedulingView::focusAndInspectNode(const NodePtr &node) {
    project()->setFocusNode(node);
    project()->setInspectedNodes({node});
}

// Drops the gesture's state, including a node not yet inserted, so requests have to go out first.
// shiftedTwice_ and modifierFlags_ are kept; mouseDown resets the former.
void SchedulingView::doneDragging() {
    draggingNode_.reset();
    draggingTime_.reset();
    draggingDuration_.reset();
    dropPlaylist_.reset();
    draggingType_ = DragNone;
}

void SchedulingView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    clickCount_ = 1;
    lastMouse_ = event->position();
    mouseDown(event->position(), zuv::gui::modifierFlags(event->modifiers()));
}

// Qt sends this in place of the second press. mouseDown has to run again because the first release
// has already cleared draggingTime_, and the count of 2 reaches mouseUp with the second release.
void SchedulingView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    clickCount_ = 2;
    lastMouse_ = event->position();
    mouseDown(event->position(), zuv::gui::modifierFlags(event->modifiers()));
}

void SchedulingView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // lastMouse_ is updated only afterwards, since a ruler drag moves the timeline by the distance
    // from the previous position.
    mouseDragged(event->position(), zuv::gui::modifierFlags(event->modifiers()));
    lastMouse_ = event->position();
}

void SchedulingView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    mouseUp(event->position(), zuv::gui::modifierFlags(event->modifiers()), clickCount_);
}

// Decides what the following drag will do. On the ruler it scrolls. A plain click on a playlist
// gives that playlist the focus, and the drag carries it; a click on empty space clears the focus,
// and the drag draws out a new playlist.
void SchedulingView::mouseDown(const QPointF &point, uint32_t flags) {
    shiftedTwice_ = false;
    if (!project()) return;
    if (point.x() < mapping_.rulerSize) {
        draggingType_ = DragRuler;
        modifierFlags_ = flags;
        return;
    }
    draggingTime_ = timecodeAtPoint(point);
    if (const NodePtr playlist = project()->containerNodeAtTime(*draggingTime_)) {
        if (flags & CommandKeyMask)
            project()->multiSelectNode(playlist);
        else if (flags & ShiftKeyMask)
            project()->rangeSelectNode(playlist);
        else
            focusAndInspectNode(playlist);
    } else {
        const NodePtr focus = project()->focusNode();
        if (focus && project()->isInspectedNode(focus)) project()->setInspectedNodes({});
        project()->setFocusNode(nullptr);
        // With shift or command held the exact time is kept, because doubleClickContainer then
        // takes the start from the neighbouring playlists.
        if (!(flags & (ShiftKeyMask | CommandKeyMask))) {
            draggingTime_->snapToSeconds(snapTime_);
            // Snapping can land inside a playlist although the click was beside it. If a playlist
            // ends at 10:20 and the click snaps to 10:15, the next step, 10:30, is tried. If that
            // is taken too, the time is cleared, and with it unset neither mouseDragged nor
            // mouseUp creates anything.
            if (project()->containerNodeAtTime(*draggingTime_)) {
                draggingTime_->addSeconds(uint32_t(snapTime_));
                if (project()->containerNodeAtTime(*draggingTime_)) {
                    // Between two playlists there is no room to start one.
                    draggingTime_.reset();
                    return;
                }
            }
        }
    }
    modifierFlags_ = flags;
}

void SchedulingView::mouseDragged(const QPointF &point, uint32_t flags) {
    if (draggingType_ == DragRuler) {
        const QPointF delta = point - lastMouse_;
        dragTimeline(delta.x(), delta.y());
        return;
    }
    if (!draggingTime_ || !project()) return;
    // The focus left by mouseDown tells carrying a playlist from drawing a new one.
    if (project()->focusNode()) {
        startContainerDrag(point);
    } else {
        drawOutNewContainer(point, flags);
    }
    // Stored after the work, so that drawOutNewContainer can compare the new modifiers with those
    // of the previous event.
    modifierFlags_ = flags;
}

void SchedulingView::drawOutNewContainer(const QPointF &point, uint32_t flags) {
    const bool shift = flags & ShiftKeyMask;
    // Notices shift going down during the drag. If it was already held at the click, it has to be
    // released and pressed again.
    if (!(modifierFlags_ & ShiftKeyMask) && shift) shiftedTwice_ = true;
    if (shiftedTwice_ && shift && draggingNode_ && draggingNode_->nextNode()) {
        // Fill the gap up to the next playlist.
        draggingNode_->setDuration(TC::timecodeSubtracting(*startOf(*draggingNode_),
                                                           *startOf(*draggingNode_->nextNode()), true));
        setNeedsDisplay();
        return;
    }
    const TC::Ptr at = timecodeAtPoint(point);
    // A pointer at or above the start changes nothing, so the length stays positive and the node
    // keeps its last size.
    if (!isAfter(*at, *draggingTime_)) return;
    // timecodeSubtracting takes its first argument away from its second. The length is then cut to
    // a plain time without a date and snapped; if that leaves nothing, it becomes one step, 15
    // minutes.
    TC::Ptr duration = TC::timecodeSubtracting(*draggingTime_, *at, true);
    duration->zeroDate();
    duration->snapToSeconds(snapTime_);
    duration->zeroDate();
    if (duration->framesSinceMidnight() == 0) duration->setSecondsSinceMidnight(snapTime_);
    if (!draggingNode_) {
        draggingNode_ = project()->containerAtTime(*draggingTime_, *duration, zuv::gui::toColor(defaultContainerColor_));
    } else {
        draggingNode_->setDuration(duration);
        const TC::Ptr start = startOf(*draggingNode_);
        // The qualified name calls ZUVProject's own one-argument lookup, unlike the two-argument
        // calls elsewhere in this view.
        if (const NodePtr day = project()->ZUVProject::dayNodeForDate(*start)) {
            NodePtr next = day->childNodeAtTime(*start);
            if (!next) next = day->childNodeAfterTime(*start, false);
            // Stops the new playlist at the next one: starting at 10:00 with a neighbour at 11:15,
            // a drag to 11:45 is cut to 1 hour 15 minutes.
            const TC::Ptr end = draggingNode_->endTime();
            if (next && end && isAfter(*end, *startOf(*next)))
                draggingNode_->setDuration(TC::timecodeSubtracting(*start, *startOf(*next), true));
        }
    }
    setNeedsDisplay();
}

// A drawn-out node is inserted. Otherwise a double click on a playlist moves the schedule to its
// start, and one on empty space adds a playlist. After a finished drag and drop nothing is left to
// do, since startContainerDrag has already cleared the state.
void SchedulingView::mouseUp(const QPointF &, uint32_t flags, int clickCount) {
    if (!project()) return;
    if (draggingType_ == DragRuler) {
        project()->requestWarnings();
        project()->updateSyncPointNode(nullptr);
    }
    if (draggingNode_ && draggingTime_) {
        const NodePtr parent = project()->dayNodeForDate(*draggingTime_, true);
        const NodePtr before = parent ? parent->childNodeAfterTime(*draggingTime_, false) : nullptr;
        if (parent) insertContainer(draggingNode_, parent, before);
    } else if (clickCount == 2 && draggingTime_) {
        if (const NodePtr focus = project()->focusNode()) {
            project()->setScheduleTime(*startOf(*focus), true);
        } else {
            NodePtr parent, before;
            if (const NodePtr playlist = doubleClickContainer(flags, parent, before))
                insertContainer(playlist, parent, before);
        }
    }
    doneDragging();
    modifierFlags_ = flags;
    setNeedsDisplay();
}

// Makes a playlist for a double click on empty space and fills in parent and before for
// insertContainer. No modifier starts it at the click, shift attaches it to the nearer neighbour,
// shift with command fills the gap between both. Command alone, or a missing neighbour that the
// case needs, gives null and nothing is inserted.
SchedulingView::NodePtr SchedulingView::doubleClickContainer(uint32_t flags, NodePtr &parent, NodePtr &before) const {
    parent = project()->dayNodeForDate(*draggingTime_, true);
    if (!parent) return nullptr;
    const NodePtr next = parent->childNodeAfterTime(*draggingTime_, true);
    const NodePtr previous = parent->childNodeBeforeTime(*draggingTime_, true);
    const TC hour = TC::withSeconds(doubleClickTime_);
    const bool shift = flags & ShiftKeyMask, command = flags & CommandKeyMask;
    TC::Ptr start;
    TC::Ptr duration = hour.copy();
    // The start an hour before the given end. Days are included, so an end at 00:30 gives 23:30 on
    // the day before.
    auto endingAt = [&](const TC &end) {
        TC::Ptr s = end.copy();
        s->subtractTimecodeIncludingDays(hour);
        return s;
    };
    if (!shift && !command) {
        start = draggingTime_->copy();
        if (next) {
            TC::Ptr end = start->copy();
            end->addTimecode(hour);
            // The full hour has to fit: a click at 10:15 is refused when the next playlist starts
            // at 11:00, but accepted when it starts at 11:15.
            if (isAfter(*end, *startOf(*next))) return nullptr;
        }
    } else if (shift && !command) {
        if (previous && next) {
            const TC::Ptr previousEnd = previous->endTime();
            // Inside this block, before is a distance in seconds and hides the output parameter.
            // With a gap from 10:00 to 14:00, a click at 11:00 starts the playlist at 10:00, and
            // one at 13:30 makes it end at 14:00.
            const double before = draggingTime_->differenceInSecondsTo(*previousEnd);
            const double after = startOf(*next)->differenceInSecondsTo(*draggingTime_);
            start = std::fabs(before) < std::fabs(after) ? previousEnd : endingAt(*startOf(*next));
        } else if (previous) {
            start = previous->endTime();
        } else if (next) {
            start = endingAt(*startOf(*next));
        } else {
            return nullptr;
        }
    } else if (shift && command) {
        if (!previous || !next) return nullptr;
        start = previous->endTime();
        duration = TC::timecodeSubtracting(*start, *startOf(*next), true);
        // The previous playlist may end on another day than the click; the new one then belongs
        // under the day in which it starts.
        if (!start->isSameDay(*draggingTime_))
            if (NodePtr day = project()->dayNodeForDate(*start, true)) parent = day;
    } else {
        return nullptr;
    }
    // A next playlist under another day cannot mark a position among this parent's children, so
    // none is passed then.
    before = next && next->parent() == parent.get() ? next : nullptr;
    return project()->containerAtTime(*start, *duration, zuv::gui::toColor(defaultContainerColor_));
}

void SchedulingView::insertContainer(const NodePtr &playlist, const NodePtr &parent, const NodePtr &before) {
    if (!project()->requestInsertNodes({playlist}, parent, before, false, true))
        CommonWindowController::showInsertPastAlert();
}

// The general format is written for any playlist. The drag format, which draggingEntered needs for
// a move, is added only if the container type is 0 or absent and the start is not before playout.
// Without a playout time the playlist counts as not started. The caller takes ownership of the
// result.
QMimeData *SchedulingView::dragDataForContainer(const ZUVProjectNode &playlist, const TC *playoutTime) {
    auto *data = new QMimeData;
    const QByteArray xml = QByteArray::fromStdString(zuv::XMLDocumentString(*playlist.encodeToXML()));
    data->setData(ContainerPasteboardType, xml);
    const TC::Ptr start = playlist.startTime();
    const auto type = playlist.attributeForKey(zuvNodeContainerTypeKey);
    const bool timed = !type || type->indexValue() == 0;
    const bool notStarted = start && (!playoutTime || playoutTime->compareToTimecode(*start) >= 0);
    if (notStarted && timed) data->setData(ContainerDragPasteboardType, xml);
    return data;
}

void SchedulingView::startContainerDrag(const QPointF &point) {
    const NodePtr focus = project()->focusNode();
    auto *container = dynamic_cast<const ZUVProjectContainer *>(focus.get());
    if (!container) return;
    const TC::Ptr playout = project()->playoutTime();
    auto *drag = new QDrag(this);
    drag->setMimeData(dragDataForContainer(*focus, playout.get()));
    // The playlist at half opacity, its top at the pointer.
    const double width = double(this->width()) - (mapping_.rulerSize + 3);
    const TC::Ptr duration = focus->duration();
    const double height = std::floor(pixelsPerSecond() * (duration ? duration->secondsSinceMidnight() : 0));
    // A playlist less than one pixel high is dragged without a picture. The cap of 4096 keeps the
    // bitmap small for long playlists at high zoom.
    if (width >= 1 && height >= 1) {
        QImage image(QSize(int(width), int(std::min(height, 4096.0))), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.5);
        ZUVContainerDrawingView view;
        view.painter = &painter;
        view.height = image.height();
        uint32_t flags = ZUVContainerDrawTypeIcon;
        if (project()->isInspectedNode(focus)) flags |= ZUVContainerDrawSelected;
        ZUVProjectContainer_GUIAdditions::drawInView(*container, view, QRectF(image.rect()), flags);
        painter.end();
        drag->setPixmap(QPixmap::fromImage(image));
        // The hot spot lies on the picture's top edge because draggingUpdated takes the pointer's
        // time as the new start.
        drag->setHotSpot(QPoint(int(point.x() - (mapping_.rulerSize + 1)), 0));
    }
    // exec returns only when the drag has ended. A drop on this view runs performDragOperation
    // inside the call, so the state is cleared afterwards.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    doneDragging();
}

void SchedulingView::wheelEvent(QWheelEvent *event) {
    const QPoint delta = event->angleDelta();
    // A wheel notch (120) is one step of the platform's delta.
    const double deltaX = delta.x() / 120.0, deltaY = delta.y() / 120.0;
    // Horizontal movement zooms and takes precedence; the timeline scrolls only when there is
    // none.
    if (deltaX != 0)
        adjustZoom(deltaX);
    else
        dragTimeline(0, deltaY);
    event->accept();
}

// ---- drop target ----

Qt::DropAction SchedulingView::draggingEntered(const QMimeData *data) {
    // The formats are tested in the same order as in performDragOperation, so data that carries
    // several is handled as the same kind in both.
    dropPlaylist_.reset();
    if (data->hasUrls()) {
        draggingType_ = DragFiles;
        return Qt::CopyAction;
    }
    if (data->hasFormat(LibraryContainerPasteboardType)) {
        draggingType_ = DragLibrary;
        // The insertion search in draggingUpdated needs a length; a single frame asks for the
        // least possible room.
        draggingDuration_ = TC::timecodeWithFrames(1);
        return Qt::CopyAction;
    }
    if (data->hasFormat(ContainerDragPasteboardType)) {
        draggingType_ = DragMove;
        return Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}

// Works out where a drop would go and leaves it in draggingTime_, or in dropPlaylist_ for a
// library drag without a free place. The kind and the library duration come from draggingEntered,
// which has to run before.
Qt::DropAction SchedulingView::draggingUpdated(const QPointF &location) {
    if (!project()) return Qt::IgnoreAction;
    TC::Ptr proposal = timecodeAtPoint(location);
    proposal->snapToSeconds(snapTime_);
    dropPlaylist_.reset();
    Qt::DropAction operation = Qt::CopyAction;
    if (draggingType_ == DragFiles) {
        // Over a playlist the mark jumps to its start. dropFiles later looks the playlist up by
        // that time and adds the files to it; over a gap the snapped time stays and a new playlist
        // is made.
        if (const NodePtr playlist = project()->containerNodeAtTime(*proposal)) proposal = startOf(*playlist)->copy();
    } else if (draggingType_ == DragMove) {
        if (const NodePtr focus = project()->focusNode()) {
            const TC::Ptr duration = focus->duration();
            const NodePtr previous = focus->absolutePreviousNode();
            const NodePtr next = focus->absoluteNextNode();
            const TC::Ptr previousEnd = previous ? previous->endTime() : nullptr;
            TC::Ptr end = proposal->copy();
            if (duration) end->addTimecode(*duration);
            // Keeps the playlist between its present neighbours, on other days too. Two hours
            // dropped at 14:00 would end at 16:00; if the next playlist starts at 15:00, the start
            // moves back to 13:00.
            if (previousEnd && isAfter(*previousEnd, *proposal)) {
                proposal = previousEnd;
            } else if (next && duration && isAfter(*end, *startOf(*next))) {
                proposal = startOf(*next)->copy();
                proposal->subtractTimecodeIncludingDays(*duration);
            }
        }
    } else if (draggingType_ == DragLibrary) {
        const NodePtr day = project()->dayNodeForDate(*proposal, true);
        TC::Ptr at = day ? day->childInsertionTimecodeAtTime(*proposal, *draggingDuration_) : nullptr;
        // With no insertion time, the playlist under the pointer becomes the target and the drop
        // is shown as a link. With no playlist there either, it is refused.
        if (!at) {
            dropPlaylist_ = project()->containerNodeAtTime(*proposal);
            proposal.reset();
            operation = dropPlaylist_ ? Qt::LinkAction : Qt::IgnoreAction;
        } else {
            proposal = at;
        }
    }
    draggingTime_ = proposal;
    setNeedsDisplay();
    return draggingTime_ ? Qt::CopyAction : operation;
}

void SchedulingView::draggingExited() {
    doneDragging();
    setNeedsDisplay();
}

// A proposed time is enough for any kind of drop; only a library drop can do without one, if it
// has a target playlist.
bool SchedulingView::prepareForDragOperation() {
    if (draggingTime_ || (draggingType_ == DragLibrary && dropPlaylist_)) return true;
    doneDragging();
    setNeedsDisplay();
    return false;
}

bool SchedulingView::performDragOperation(const QMimeData *data, uint32_t modifierFlags) {
    bool done = true;
    if (data->hasUrls()) {
        done = dropFiles(pathsOfUrls(*data));
    } else if (data->hasFormat(LibraryContainerPasteboardType)) {
        const zuv::UserDefaults &defaults = defaults_ ? *defaults_ : zuv::UserDefaults::standard();
        PlayerTimelineDrop *drop = PlayerTimelineDrop::create(project(), draggingTime_.get(), dropPlaylist_, true,
                                                              modifierFlags, defaults);
        // Paths for which no node can be made are left out, and the others are still added.
        for (const std::string &path : libraryPaths(*data))
            if (const NodePtr node = drop->nodeForFile(path)) drop->addNode(node);
        drop->finish();
    } else if (data->hasFormat(ContainerDragPasteboardType)) {
        // A move acts on the focused playlist and does not read the dragged XML. The new start is
        // set on a copy of the attribute and sent as a request, so the node itself is not edited
        // here.
        const NodePtr focus = project()->focusNode();
        const auto start = focus ? focus->attributeForKey(zuvNodeStartKey) : nullptr;
        if (start && draggingTime_) {
            const auto moved = start->copy();
            if (const TC::Ptr value = moved->timecodeValue()) value->takeValues(*draggingTime_);
            project()->requestChangedAttribute(*moved, zuvNodeStartKey, {focus}, false);
        }
    }
    doneDragging();
    setNeedsDisplay();
    return done;
}

// Makes and inserts a playlist, returning null when its day is not at hand or the request is
// refused. Without a duration the length is automatic: that attribute is switched on and made
// editable, while the duration becomes read-only. Flags and name are set before the request, so
// they go in with the node.
ZUVProjectNode::Ptr SchedulingView::insertPlaylistForDrop(ZUVProjectClient &project, const TC &at, const QColor &colour,
                                                          const TC *duration, const std::string &name) {
    auto made = project.containerAtTime(at, duration ? *duration : *TC::create(), zuv::gui::toColor(colour));
    if (!duration) {
        if (const auto autoDuration = made->attributeForKey(zuvNodeContainerAutoDurationKey)) {
            autoDuration->setBoolValue(true);
            autoDuration->setFlags(autoDuration->flags() & ~uint32_t(ZUVProjectAttributeFlagReadOnly));
        }
        if (const auto length = made->attributeForKey(zuvNodeDurationKey))
            length->setFlags(length->flags() | ZUVProjectAttributeFlagReadOnly);
    }
    if (!name.empty()) made->setName(name);
    const NodePtr day = project.dayNodeForDate(at, true);
    if (!day) return nullptr;
    const NodePtr before = day->childNodeAfterTime(at, false);
    if (!project.requestInsertNodes({made}, day, before, false, true)) {
        CommonWindowController::showInsertPastAlert();
        return nullptr;
    }
    return made;
}

bool SchedulingView::dropFiles(const std::vector<std::string> &paths) {
    if (!draggingTime_) return false;
    NodePtr playlist = project()->containerNodeAtTime(*draggingTime_);
    if (!playlist) {
        // A single file lends the new playlist its name without the extension, so "Evening.mov"
        // gives "Evening". With several files no name is set.
        playlist = insertPlaylistForDrop(*project(), *draggingTime_, defaultContainerColor_, nullptr,
                                         paths.size() == 1 ? std::filesystem::path(paths.front()).stem().string()
                                                           : std::string());
        if (!playlist) return false;
    }
    ZUVProjectClient::NodeList nodes;
    if (CommonWindowController *controller = commonWindowController()) controller->addNodesFromArray(paths, nodes);
    // From here the drop counts as done even if no clip is added, as a new playlist may already
    // have been requested.
    if (nodes.empty()) return true;
    auto *container = dynamic_cast<ZUVProjectContainer *>(playlist.get());
    const NodePtr track = container ? container->trackWithIdentifier("v0") : nullptr;
    if (!track) return true;
    if (!project()->requestInsertNodes(nodes, track, nullptr, true, true)) CommonWindowController::showInsertPastAlert();
    return true;
}

void SchedulingView::dragEnterEvent(QDragEnterEvent *event) {
    // Settles only the kind of drag. The time is worked out in dragMoveEvent, which Qt sends right
    // after the enter event.
    const Qt::DropAction action = draggingEntered(event->mimeData());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void SchedulingView::dragMoveEvent(QDragMoveEvent *event) {
    const Qt::DropAction action = draggingUpdated(event->position());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void SchedulingView::dragLeaveEvent(QDragLeaveEvent *) {
    draggingExited();
}

void SchedulingView::dropEvent(QDropEvent *event) {
    if (!prepareForDragOperation()) {
        event->ignore();
        return;
    }
    if (performDragOperation(event->mimeData(), zuv::gui::modifierFlags(event->modifiers())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- events ----

void SchedulingView::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    const NodePtr &node = event.node();
    switch (event.type()) {
    case ZUVProjectEventFocusNodeChanged:
    case ZUVProjectEventInspectedNodesChanged:
    case ZUVProjectEventPlayoutTimeChanged:
    case ZUVProjectEventScheduleTimeSynced:
    case ZUVProjectEventScheduleTimeNotSynced:
    case ZUVProjectEventMultiNodeInsertingEnds:
    case ZUVProjectEventMultiNodeDeletingEnds: setNeedsDisplay(); break;
    case ZUVProjectEventScheduleTimeChanged:
    case ZUVProjectEventScheduleDayChanged:
        // The knob follows changes made elsewhere too. A change that began with the scroller ends
        // here, because updateScroller blocks the scrolled call.
        updateScroller();
        setNeedsDisplay();
        break;
    case ZUVProjectEventNodeInserted:
    case ZUVProjectEventNodeDeleted:
        // Only whole playlists matter here; inserted or deleted nodes of other types do not
        // trigger a repaint.
        if (node && node->type() == ZUVProjectNodeTypeContainer) setNeedsDisplay();
        break;
    case ZUVProjectEventNodeUpdated:
        if (node && node->type() == ZUVProjectNodeTypeDay) setNeedsDisplay();
        break;
    case ZUVProjectEventAttributeChanged: {
        const std::string key = event.string().value_or("");
        const auto &interesting = ZUVProjectContainer_GUIAdditions::interestingAttributes();
        // Start and duration change a playlist's box, and the listed attributes are those the
        // container drawing names as relevant. Other keys cause no repaint.
        if (key == zuvNodeStartKey || key == zuvNodeDurationKey ||
            std::find(interesting.begin(), interesting.end(), key) != interesting.end())
            setNeedsDisplay();
        break;
    }
    default: break;
    }
}
