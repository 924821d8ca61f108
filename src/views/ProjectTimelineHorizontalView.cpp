/*
 * Turns Qt paint, mouse, wheel and drag events into operations on a horizontal timeline whose y
 * axis runs upwards, with the ruler in the lowest strip and the tracks at the top. Painting hands
 * the track area to the drawTimelineInRect hook, which refills mouseAreas_; presses, hovers and
 * snapping are then tested against that list, so they reflect the last paint. Selection lives in
 * the project client, while the state of a drag lives in the dragging members until doneDragging
 * clears it. The insets, slider and scroller flag have to be set before awakeFromNib, because the
 * layout values are derived from them there.
 */
#include "views/ProjectTimelineHorizontalView.h"

#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "guikit/ZUVSlider.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The drag type of a play by its resource type; none for a type that is never dragged.
int dragTypeForResource(int32_t resource) {
    switch (resource) {
    case 0:
        return ProjectTimelineHorizontalView::DragVideoPlays;
    case 1:
    case 3:
    case 4:
    case 7:
    case 8:
    case 10:
        return ProjectTimelineHorizontalView::DragGraphicPlays;
    case 6:
    case 11:
    case 12:
        return ProjectTimelineHorizontalView::DragEventPlays;
    // Types 2, 5 and 9, for instance, end up here: canDragNode then refuses the node and
    // startInternalDraggingWithNode gives up before creating a drag.
    default:
        return ProjectTimelineHorizontalView::DragNone;
    }
}

// Qt reports the Command key as ControlModifier on macOS and the Ctrl key elsewhere, so one test
// serves both platforms.
bool isCommand(Qt::KeyboardModifiers modifiers) {
    return modifiers & Qt::ControlModifier;
}
bool isShift(Qt::KeyboardModifiers modifiers) {
    return modifiers & Qt::ShiftModifier;
}

} // namespace

ProjectTimelineHorizontalView::ProjectTimelineHorizontalView(QWidget *parent)
    : ProjectTimelineBaseView(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the cursor and tool
    // tip feedback of mouseMoved would never run on a plain hover.
    setMouseTracking(true);
    setAcceptDrops(true);
}

ProjectTimelineHorizontalView::~ProjectTimelineHorizontalView() = default;

// The timeline accepts focus only to pass it on in focusInEvent, hence a focus policy that depends
// on the buddy. The pointer is guarded: once the buddy is destroyed it reads null and focus simply
// stays here.
void ProjectTimelineHorizontalView::setResponderBuddy(QWidget *buddy) {
    responderBuddy_ = buddy;
    setFocusPolicy(buddy ? Qt::StrongFocus : Qt::NoFocus);
}

void ProjectTimelineHorizontalView::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    if (responderBuddy_) responderBuddy_->setFocus(Qt::OtherFocusReason);
}

// The action is given by name and has to match the invokable onSlider. Passing null detaches the
// member only, and zooming by wheel then has no effect.
void ProjectTimelineHorizontalView::setSlider(ZUVSlider *slider) {
    slider_ = slider;
    if (slider) {
        slider->setTarget(this);
        slider->setAction("onSlider");
    }
}

// Order matters here. The horizontal layout values are in place before the base class wakes, the
// defaults follow, then the subclass hook, and only then the preferences, bitmaps and font
// metrics. The initial slider value is applied last, when the mapping is complete.
void ProjectTimelineHorizontalView::awakeFromNib() {
    mapping_.horizontalTimeline = true;
    tracks_.showHiddenTracks = false;
    draggable_ = true;
    mapping_.rulerScales = TimelineRulerScales;
    mapping_.focusX = insetLeft_ + 275;
    mapping_.rulerSize = 36;
    ProjectTimelineBaseView::awakeFromNib();

    tracks_.videoTracks = 1, tracks_.graphicTracks = 4, tracks_.eventTracks = 0, tracks_.audioTracks = 0;
    tracks_.trackHeight = 21, tracks_.videoTrackHeight = 40, tracks_.margin = -1;
    stopFrameInset_ = 1, stopFrameHeight_ = 10;
    tracks_.containerTracks = 1;
    // Read once, so setHasScroller has to come before this point; a later call leaves the reserved
    // 16 pixels as they are.
    extraHeight_ = hasScroller_ ? 16 : 0;
    ZUVGUIResources &skin = resources();
    backgroundColor_ = skin.colorWithName("Background5");
    overlay_ = QColor::fromRgbF(0.157f, 0.157f, 0.157f, 0.65f);
    clearFocusNode_ = false;
    // Values assigned above can be overridden in this hook. The stop-frame width, the snapping
    // width and the total height are assigned further down and would overwrite whatever the hook
    // gave them.
    setupVariables();
    updatedPreferences();
    timelineStopframeWidth_ = 11, snappingWidth_ = 10;

    // The null checks keep a bitmap that setupVariables has already supplied; the images and
    // colours below are loaded unconditionally.
    if (!timelineBitmap_) timelineBitmap_ = skin.stretchedBitmapWithName("TimelineElement");
    if (!timelineAudioBitmap_) timelineAudioBitmap_ = skin.stretchedBitmapWithName("TimelineAudioElement");
    if (!timelineSelectedBitmap_)
        timelineSelectedBitmap_ = skin.stretchedBitmapWithName("TimelineElementSelected");
    infiniteBackground_ = skin.bitmapWithName("TimelineInfiniteBackground");
    infiniteSelectedBackground_ = skin.bitmapWithName("TimelineInfiniteSelectedBackground");
    eventIcon_ = skin.bitmapWithName("EventIconEventTrack");
    eventIconVideo_ = skin.bitmapWithName("EventIconVideoTrack");
    stopframeColor_ = skin.colorWithName("TimelineStopframe");
    stopframeWaitingColor_ = skin.colorWithName("GapUnderText");
    stopframeChannelColor_ = skin.colorWithName("TimelineStopframeChannel");

    const zuv::gui::FontMetricsValues metrics = zuv::gui::FontMetricsValues::of(font_);
    // Subtracting works as an addition when the descender is negative: an ascender of 10 and a
    // descender of -3 give a text height of 13.
    timelineTrackFontHeight_ = metrics.ascender - metrics.descender;
    tracks_.totalHeight = 140;
    mouseAreas_.clear();
    mouseAreas_.reserve(100);
    if (slider_) onSlider(slider_);
}

// ---- geometry --------------------------------------------------------------------------------------

ProjectTimelineRect ProjectTimelineHorizontalView::timelineTracksBounds() const {
    // The tracks hang from the top edge, so spare height collects below them. With a view height
    // of 192 and 140 for the tracks, the area starts at y = 52; the ruler takes 0 to 36, which
    // leaves 16 pixels in between for the scroller.
    const ProjectTimelineRect b = bounds();
    return {b.x + insetLeft_, b.top() - tracks_.totalHeight, b.width - (insetLeft_ + insetRight_),
            tracks_.totalHeight};
}

ProjectTimelineRect ProjectTimelineHorizontalView::rectForTrack(const std::string *identifier, double fromX,
                                                                double toX,
                                                                const ProjectTimelineRect &bounds) const {
    // Without a project the layout computes from an empty list, so callers get a rectangle in
    // either case.
    static const std::vector<ZUVProjectNodePlayingContext::Ptr> none;
    return tracks_.rectForTrack(project() ? project()->playingContext() : none, identifier, fromX, toX,
                                bounds);
}

// Without a project the previous track height is kept and still reported. The window receives the
// sum of all strips, for instance 140 + 16 + 36 = 192.
void ProjectTimelineHorizontalView::recalculateHeight() {
    if (project()) tracks_.recalculateHeight(project()->playingContext());
    if (windowController_)
        windowController_->setTimelineHeight(tracks_.totalHeight + extraHeight_ + mapping_.rulerSize);
}

void ProjectTimelineHorizontalView::setShowHiddenTracks(bool show) {
    tracks_.showHiddenTracks = show;
    recalculateHeight();
    setNeedsDisplay();
}

void ProjectTimelineHorizontalView::setFocusPoint(double x) {
    mapping_.focusX = x;
    setNeedsDisplay();
}

void ProjectTimelineHorizontalView::onSlider(QObject *) {
    // Reads the member and not the sender, so awakeFromNib can call this directly to apply the
    // initial zoom.
    if (slider_) setZoom(slider_->doubleValue());
}

std::shared_ptr<ZUVStretchedBitmap>
ProjectTimelineHorizontalView::bitmapForTrack(const std::string &identifier) const {
    // The first letter alone decides, and it is case-sensitive; an empty identifier gets the
    // standard bitmap.
    return identifier.starts_with('a') ? timelineAudioBitmap_ : timelineBitmap_;
}

// ---- drawing ---------------------------------------------------------------------------------------

void ProjectTimelineHorizontalView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const ProjectTimelineRect b = bounds();
    drawTimelineRulerInRect(painter, {b.x, b.y, b.width, mapping_.rulerSize},
                            resources().colors().background1());
    const ProjectTimelineRect trackArea = timelineTracksBounds();
    // The strip between the ruler and the tracks belongs to the overview
    // scroller; until one covers it, it takes the ruler's ground.
    if (trackArea.y > mapping_.rulerSize)
        painter.fillRect(
            toQt(ProjectTimelineRect{b.x, mapping_.rulerSize, b.width, trackArea.y - mapping_.rulerSize}),
            resources().colors().background1());
    painter.fillRect(toQt(trackArea), backgroundColor_);
    // The ruler and backgrounds are already painted, so a view without a project still looks
    // complete. Everything below dereferences the project.
    if (!project()) return;

    // Stored before the hook runs, so that a subclass drawing the tracks can already read the
    // current type through ctiType().
    ctiType_ = mapping_.scheduleCTIType();
    // Pen, clip or transform changes made by the hook end at the restore and don't reach the
    // indicators.
    painter.save();
    drawTimelineInRect(painter, trackArea);
    painter.restore();

    // The half pixel puts the line on the centre of a pixel column, so that a one-pixel line
    // doesn't straddle two columns.
    const double x = timecodeToScreenPosition(*project()->scheduleTime(), true, false) + 0.5;
    drawCTI(painter, {x, mapping_.rulerSize - mapping_.majorTickHeight}, {x, trackArea.top()}, ctiType_);
    const double xp = timecodeToScreenPosition(*project()->playoutTime(), true, false) + 0.5;
    // In follow mode this second indicator is left out, but its position is still computed,
    // because the hook and the shading below need it.
    if (!(project()->flags() & ZUVProjectClientFlagFollowPlayout))
        drawCTI(painter, {xp, mapping_.rulerSize - mapping_.majorTickHeight}, {xp, trackArea.top()},
                ProjectTimelineCTIPlayoutTime);
    markCTIPosition(xp, trackArea);

    // Shades from the left edge of the tracks up to the playout position. A position at or left of
    // that edge would give an empty or negative width, so nothing is drawn. Coming last, the
    // shading covers nodes and indicators alike.
    if (xp > trackArea.left()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(
            toQt(ProjectTimelineRect{trackArea.x, trackArea.y, xp - trackArea.x, trackArea.height}),
            overlay_);
    }
}

// Draws a triangle pointing down from just below the top of the bounds. With a width of 11, x =
// 100 and a top of 140, the corners are (94.5, 139), (100, 129) and (105.5, 139). A delta adds a
// band reaching back in time, painted first so that the triangle stays visible on top of it.
void ProjectTimelineHorizontalView::drawStopFrameAtTime(QPainter &painter, const TC &time, const TC *delta,
                                                        const ProjectTimelineRect &bounds, double offset,
                                                        bool waiting) {
    const double w = timelineStopframeWidth_;
    const double x = timecodeToScreenPosition(time, true, true) + offset;
    // Written as a negation so that a position that is not a number is rejected as well as one
    // beyond the right edge.
    if (!(x < bounds.right())) return;
    const double top = bounds.top() - stopFrameInset_;
    const double bottom = top - stopFrameHeight_;
    auto fill = [&](std::initializer_list<ProjectTimelinePoint> corners, const QColor &color) {
        QPainterPath path;
        bool first = true;
        for (const ProjectTimelinePoint &corner : corners) {
            if (first)
                path.moveTo(toQt(corner));
            else
                path.lineTo(toQt(corner));
            first = false;
        }
        path.closeSubpath();
        painter.fillPath(path, color);
    };
    if (delta) {
        // Rounded down to whole pixels: 2 seconds at 10 pixels per second make a band 20 pixels
        // long, while less than one pixel gives 0 and no band.
        const double m = std::floor(pixelsPerSecond() * delta->secondsSinceMidnight());
        if (m > 0)
            fill({{x - w / 2 - m, top}, {x - m, bottom}, {x, bottom}, {x + w / 2, top}},
                 stopframeChannelColor_);
    }
    fill({{x - w / 2, top}, {x, bottom}, {x + w / 2, top}},
         waiting ? stopframeWaitingColor_ : stopframeColor_);
}

void ProjectTimelineHorizontalView::drawInsertionPointAtPoint(QPainter &painter,
                                                              const ProjectTimelinePoint &point,
                                                              double length, bool horizontally) const {
    // The kit draws in Qt's direction (a vertical marker runs down the screen):
    // flipped here so that it runs upwards from the point like everything else in this view.
    painter.save();
    // The translation has to come first: the flip then mirrors around the point itself. In the
    // reverse order the point's own y offset would be negated too.
    painter.translate(toQt(point));
    painter.scale(1, -1);
    resources().drawInsertionPointAtPoint(painter, QPointF(0, 0), length, horizontally);
    painter.restore();
}

void ProjectTimelineHorizontalView::setTooltipNode(const NodePtr &node) {
    // Called for every hover move, so an unchanged node must not trigger another repaint.
    if (node == tooltipNode_) return;
    tooltipNode_ = node;
    setNeedsDisplay();
}

void ProjectTimelineHorizontalView::drawTooltip(QPainter &painter) {
    if (!tooltipNode_) return;
    const std::string name = tooltipNode_->name().value_or("");
    const ProjectTimelineRect inset{tooltipRect_.x + 10, tooltipRect_.y + 2, tooltipRect_.width - 20,
                                    tooltipRect_.height - 4};
    const QRectF drawn = resources().drawTooltipText(painter, QString::fromStdString(name), toQt(inset), 32,
                                                     0, QColor(), tooltipNode_->isGrowing());
    // The kit answers in Qt's downward coordinates, and the stored rectangle runs upwards: in a
    // view 200 high, a bottom edge at 50 becomes y = 150. The result replaces the rectangle given
    // by setTooltipRect, so it is also the starting point of the next call unless a new one is
    // set.
    tooltipRect_ = {drawn.x(), double(height()) - drawn.bottom(), drawn.width(), drawn.height()};
}

void ProjectTimelineHorizontalView::updatedPreferences() {
    tooltipsForAll_ = zuv::UserDefaults::standard().boolean("timelineTooltipsForAll");
    setNeedsDisplay();
}

// ---- schedule events -------------------------------------------------------------------------------

void ProjectTimelineHorizontalView::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    case ZUVProjectEventMultiNodeInsertingBegins:
    case ZUVProjectEventMultiNodeDeletingBegins:
        multiLocked_ = true;
        return;
    case ZUVProjectEventMultiNodeInsertingEnds:
    case ZUVProjectEventMultiNodeDeletingEnds:
        multiLocked_ = false;
        break;
    case ZUVProjectEventAttributeChanged: {
        const std::string key = event.string().value_or("");
        const auto &interesting = ZUVProjectContainer_GUIAdditions::interestingAttributes();
        // Attributes that don't show in the timeline are dropped here to avoid needless repaints.
        // The infinite track control is matched by prefix, so keys that carry a suffix after it
        // count too.
        const bool shown = key == zuvNodeDurationKey || key == zuvNodeStartKey ||
                           key == zuvNodeNextActionKey || key == zuvNodeStartEventKey ||
                           key == zuvNodeEndEventKey || key.starts_with(zuvNodeInfiniteTrackControl) ||
                           std::find(interesting.begin(), interesting.end(), key) != interesting.end();
        if (!shown) return;
        break;
    }
    case ZUVProjectEventChannelConnected:
        // Runs even during a multi-node change; only the repaint below respects the lock.
        recalculateHeight();
        break;
    default:
        break;
    }
    if (!multiLocked_) setNeedsDisplay();
}

// ---- hit tests -------------------------------------------------------------------------------------

ProjectTimelineArea::Ptr ProjectTimelineHorizontalView::mouseAreaAt(const ProjectTimelinePoint &point,
                                                                    double deltaX) const {
    // The first match wins, so where areas overlap, the order in which drawing appended them
    // decides which one gets the mouse.
    for (const auto &area : mouseAreas_)
        if (area->hitTestWithPoint(point, deltaX)) return area;
    return nullptr;
}

ZUVProjectTimecode::Ptr
ProjectTimelineHorizontalView::screenXPositionToTimecode(double x, bool snapped,
                                                         const NodePtr &ignoringNode) const {
    TC::Ptr time = screenPositionToTimecode(x);
    if (snapped)
        for (const auto &area : mouseAreas_) {
            // A node being moved or trimmed must not snap to its own edges.
            if (ignoringNode && area->node() == ignoringNode) continue;
            // Snapping can reach the result only through the timecode handed over here. The first
            // area that accepts it ends the search, so later ones can't shift it again.
            if (area->hitTestTimecode(*time, x)) break;
        }
    return time;
}

// ---- mouse -----------------------------------------------------------------------------------------

void ProjectTimelineHorizontalView::mousePressEvent(QMouseEvent *event) {
    // Seeds the delta of the first move; otherwise it would be measured from wherever the pointer
    // was last seen.
    lastMousePosition_ = event->position();
    mouseDown(fromQt(event->position()), event->modifiers(), 1);
}

void ProjectTimelineHorizontalView::mouseDoubleClickEvent(QMouseEvent *event) {
    lastMousePosition_ = event->position();
    // Qt delivers a normal press before the double click, so mouseDown runs twice: first with
    // count 1, which selects the node, then with count 2, which finds it already selected.
    mouseDown(fromQt(event->position()), event->modifiers(), 2);
}

void ProjectTimelineHorizontalView::mouseReleaseEvent(QMouseEvent *event) {
    mouseUp(fromQt(event->position()), event->modifiers());
}

void ProjectTimelineHorizontalView::mouseMoveEvent(QMouseEvent *event) {
    // Deltas stay in Qt's direction, with positive y running down the screen, whereas the points
    // passed along are flipped to run upwards.
    const QPointF delta = event->position() - lastMousePosition_;
    lastMousePosition_ = event->position();
    if (event->buttons() & Qt::LeftButton) {
        mouseDragged(fromQt(event->position()), delta.x(), delta.y());
    } else {
        mouseMoved(fromQt(event->position()), delta.x());
    }
}

// An area under the pointer comes first, then the ruler, then the container at that time. Nodes
// that aren't containers are handled in the first block with toggle and range selection done here;
// containers leave multiple and range selection to the project client.
void ProjectTimelineHorizontalView::mouseDown(const ProjectTimelinePoint &point,
                                              Qt::KeyboardModifiers modifiers, int clickCount) {
    draggingAnchor_ = point;
    const ZUVProjectClient::Ptr &project = this->project();
    if (!project) return;
    NodePtr candidate;
    if (ProjectTimelineArea::Ptr area = mouseAreaAt(point, 0)) {
        candidate = area->node();
    } else if (point.y < mapping_.rulerSize) {
        draggingType_ = draggable_ ? DragRuler : DragNone;
    } else {
        candidate = project->containerNodeAtTime(*screenXPositionToTimecode(point.x, false, nullptr));
    }

    if (candidate && candidate->type() != ZUVProjectNodeTypeContainer) {
        const NodeList &inspected = project->inspectedNodes();
        // With nothing selected yet there is nothing to toggle, and the press falls through to a
        // plain selection.
        if (isCommand(modifiers) && !inspected.empty()) {
            NodeList nodes = inspected;
            auto found = std::find(nodes.begin(), nodes.end(), candidate);
            if (found != nodes.end())
                nodes.erase(found);
            else
                nodes.push_back(candidate);
            project->setInspectedNodes(nodes);
            return;
        }
        if (isShift(modifiers) && !inspected.empty()) {
            const NodePtr anchor = inspected.front();
            // A range is only defined among siblings: across different parents the walk in
            // extendSelectedNodes would never meet the target. The selection is left untouched in
            // that case.
            if (candidate == anchor || candidate->parentNode() != anchor->parentNode()) return;
            NodeList nodes{anchor};
            extendSelectedNodes(nodes, candidate);
            project->setInspectedNodes(nodes);
            return;
        }
        // A plain press on a selected node keeps the whole selection, so that several nodes can be
        // dragged together. If no drag follows, mouseUp reduces it to this node.
        if (project->isInspectedNode(candidate)) {
            if (clickCount == 2) {
                doubleClickedNode(candidate);
                project->setInspectedNodes({candidate});
            }
        } else {
            project->setInspectedNodes({candidate});
        }
        return;
    }

    // A press on the ruler leaves here, before an empty candidate would clear the selection.
    if (draggingType_ != DragNone) return;
    // The candidate may be null at this point, in which case the focus node is set to null.
    if (clearFocusNode_) project->setFocusNode(candidate);
    if (!candidate) {
        project->setInspectedNodes({});
        return;
    }
    if (clickCount == 2) doubleClickedNode(candidate);
    if (isCommand(modifiers))
        project->multiSelectNode(candidate);
    else if (isShift(modifiers))
        project->rangeSelectNode(candidate);
    else
        project->setInspectedNodes({candidate});
}

void ProjectTimelineHorizontalView::mouseUp(const ProjectTimelinePoint &point,
                                            Qt::KeyboardModifiers modifiers) {
    const ZUVProjectClient::Ptr &project = this->project();
    if (!project) return;
    if (draggingType_ == DragRuler) {
        // Requested once at the end of a ruler drag and not on each of its moves.
        project->requestWarnings();
        draggingType_ = DragNone;
        return;
    }
    // Command and shift clicks have already built their selection on the press; reducing it here
    // would undo them.
    if (draggingType_ != DragNone || isCommand(modifiers) || isShift(modifiers)) return;
    if (ProjectTimelineArea::Ptr area = mouseAreaAt(point, 0))
        if (area->node() && project->isInspectedNode(area->node()) && project->inspectedNodes().size() > 1)
            project->setInspectedNodes({area->node()});
}

void ProjectTimelineHorizontalView::mouseDragged(const ProjectTimelinePoint &, double deltaX, double deltaY) {
    if (draggingType_ == DragRuler) dragTimeline(deltaX, deltaY);
}

void ProjectTimelineHorizontalView::mouseMoved(const ProjectTimelinePoint &point, double deltaX) {
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (ProjectTimelineArea::Ptr area = mouseAreaAt(point, deltaX)) {
        // The motion only helps to find the area; the action itself is judged at the resting
        // point, with a delta of 0.
        const int action = area->actionAtPoint(point, 0, editingAllowed());
        if (action == ProjectTimelineArea::ActionSelect) cursor = Qt::PointingHandCursor;
        if (action == ProjectTimelineArea::ActionTrimStart || action == ProjectTimelineArea::ActionTrimEnd)
            cursor = Qt::SizeHorCursor;
        setTooltipNode(area->node());
    } else {
        setTooltipNode(nullptr);
    }
    setCursor(cursor);
}

// Vertical motion zooms and takes precedence; horizontal motion scrolls only when there is no
// vertical part. One notch changes the slider value by 1/300, and finer devices add fractions,
// such as 0.1 of a notch for an angle delta of 12.
void ProjectTimelineHorizontalView::wheelEvent(QWheelEvent *event) {
    // One notch of a wheel is one line, as the platform's scroll deltas count.
    const double deltaY = event->angleDelta().y() / 120.0;
    const double deltaX = event->angleDelta().x() / 120.0;
    if (deltaY != 0) {
        if (slider_) slider_->setDoubleValue(slider_->absoluteValue() + deltaY / 300);
    } else if (draggable_ && deltaX != 0) {
        dragTimeline(deltaX, deltaY);
    }
    // Accepted even when nothing moved, so that the wheel doesn't go on to scroll a parent widget.
    event->accept();
}

// ---- selection and dragging hooks ------------------------------------------------------------------

void ProjectTimelineHorizontalView::extendSelectedNodes(NodeList &nodes, const NodePtr &node) {
    if (nodes.empty() || !node) return;
    const NodePtr anchor = nodes.front();
    const TC::Ptr anchorStart = anchor->startTime(), targetStart = node->startTime();
    const bool forwards = anchorStart && targetStart && anchorStart->ticks() < targetStart->ticks();
    for (NodePtr walk = forwards ? anchor->nextNode() : anchor->previousNode(); walk;
         walk = forwards ? walk->nextNode() : walk->previousNode()) {
        nodes.push_back(walk);
        if (walk == node) break;
    }
}

bool ProjectTimelineHorizontalView::canDragNode(const NodePtr &node, int dragType) const {
    if (!node) return false;
    const std::optional<int32_t> resource = projectTimelineResourceType(*node);
    if (!resource) return false;
    const int type = dragTypeForResource(*resource);
    // The check against DragNone keeps an undraggable node from matching a caller that passes
    // DragNone itself.
    return type != DragNone && type == dragType;
}

// The allowed tracks and the current track are left as they are; startInternalDraggingWithNode
// replaces the allowed ones at the next start.
void ProjectTimelineHorizontalView::doneDragging() {
    draggingDuration_.reset();
    draggingTimecode_.reset();
    draggingNodes_.clear();
    draggingType_ = DragNone;
    setNeedsDisplay();
}

ZUVProjectNode::Ptr ProjectTimelineHorizontalView::containerForDraggedNodes() const {
    // Null until updateDraggingNodeFromPosition has set a timecode, and null again after the drag
    // leaves the view; dropEvent relies on this.
    if (!project() || !draggingTimecode_) return nullptr;
    return project()->containerNodeAtTime(*draggingTimecode_);
}

void ProjectTimelineHorizontalView::prepareForInternalDraggingOfType(int type, bool remove) {
    draggingNodes_.clear();
    // Created before the project check, so the duration is a valid object even if no node is
    // collected.
    draggingDuration_ = TC::create();
    draggingType_ = type;
    if (!project()) return;
    // A copy, because removing nodes in the loop may change the client's own selection.
    const NodeList inspected = project()->inspectedNodes();
    for (const NodePtr &node : inspected) {
        if (!canDragNode(node, type)) continue;
        // The node is stored before its removal, so the drag still holds it afterwards. Durations
        // add up: nodes of 10 and 20 seconds give 30. A node without a duration is carried along
        // but adds nothing.
        draggingNodes_.push_back(node);
        if (TC::Ptr duration = node->duration()) draggingDuration_->addTimecode(*duration);
        if (remove) node->remove();
    }
}

QMimeData *ProjectTimelineHorizontalView::internalDragData() {
    auto *data = new QMimeData;
    // The data merely marks the drag as internal; the nodes themselves travel in draggingNodes_.
    data->setData(PasteboardType, QByteArray(PasteboardPlaceholder));
    return data;
}

void ProjectTimelineHorizontalView::startInternalDraggingWithNode(const NodePtr &node,
                                                                  const std::string &track,
                                                                  bool removeNodes) {
    draggingTracksAllowed_ = {track};
    tooltipNode_.reset();
    const std::optional<int32_t> resource = node ? projectTimelineResourceType(*node) : std::nullopt;
    const int type = resource ? dragTypeForResource(*resource) : DragNone;
    if (type == DragNone) {
        doneDragging();
        return;
    }
    // The given node only determines the type. What is dragged are the selected nodes of that
    // type, so selected nodes of other types stay behind.
    prepareForInternalDraggingOfType(type, removeNodes);
    if (draggingNodes_.empty()) {
        doneDragging();
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(internalDragData());
    // An empty transparent image keeps Qt from showing a picture of its own at the cursor.
    QPixmap image(20, 20);
    image.fill(Qt::transparent);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(0, 0));
    // Blocks until the drag ends, while this view receives its drag and drop events from inside
    // the call. Members read after it may therefore have changed. Qt disposes of the drag object
    // itself.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

// ---- drop side -------------------------------------------------------------------------------------

void ProjectTimelineHorizontalView::dragEnterEvent(QDragEnterEvent *event) {
    // Qt sends move and drop events only after the enter event was accepted, so a subclass that
    // takes other formats has to accept them here too.
    if (event->mimeData()->hasFormat(PasteboardType)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ProjectTimelineHorizontalView::dragMoveEvent(QDragMoveEvent *event) {
    const Qt::DropAction action = updateDraggingNodeFromPosition(fromQt(event->position()));
    // Repaints after a refusal as well, since the hook may have changed the timecode that the
    // insertion feedback is drawn from.
    setNeedsDisplay();
    if (action == Qt::IgnoreAction) {
        event->ignore();
    } else {
        event->setDropAction(action);
        event->accept();
    }
}

void ProjectTimelineHorizontalView::dragLeaveEvent(QDragLeaveEvent *event) {
    // Only the position is forgotten. Nodes, duration and type remain, so the same drag can come
    // back into the view and go on.
    draggingTimecode_.reset();
    setNeedsDisplay();
    event->accept();
}

void ProjectTimelineHorizontalView::dropEvent(QDropEvent *event) {
    // An internal drop needs a container under the drag position; drags from outside are let
    // through without one, and performDragOperation decides on them.
    const bool prepared =
        containerForDraggedNodes() || draggingType_ == DragExternal || draggingType_ == DragExternalOther;
    if (!prepared) {
        doneDragging();
        event->ignore();
        return;
    }
    if (performDragOperation(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class takes no drops: it clears the drag state and reports failure, so dropEvent
// ignores the event. Overrides return true once they have applied the edit.
bool ProjectTimelineHorizontalView::performDragOperation(const QMimeData *) {
    doneDragging();
    return false;
}
