/*
 * Draws the live schedule as one lane per track and lets waiting entries be reordered by dragging.
 * Each drawing pass indexes items and entries in a Pass, then walks a lane's entries in schedule
 * order while a cursor timecode carries the moment at which the next waiting item would begin.
 * placeEntry turns an entry into times and a rectangle for both the bars and the overlays, so both
 * walks start from the same playout time. A drag goes from mouseDragged through
 * updateDraggingNodeFromPosition, which remembers the entry to insert before, to
 * performDragOperation, which changes the schedule.
 */
#include "apps/Astrel/ManagerTimeline.h"

#include "views/ProjectTimelineActionImage.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "model/ZUVProjectContainer.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace {

using TC = ZUVProjectTimecode;

// compareToTimecode is positive when its argument is the later time, the reverse of the usual
// sign. Comparisons in this code go through this helper to keep that in one place.
bool earlier(const TC &a, const TC &b) {
    return a.compareToTimecode(b) > 0;
}

// The result is a borrowed pointer, valid only while the project keeps its container. It is null
// without a project or without a container.
ZUVProjectRTContainer *liveContainer(const ZUVProjectClient::Ptr &project) {
    return project ? project->realTimeContainer().get() : nullptr;
}

// An item without the attribute counts as action 0.
uint32_t nextAction(const ZUVProjectNode &item) {
    const ZUVProjectAttribute::Ptr attribute = item.attributeForKey(zuvNodeNextActionKey);
    return attribute ? attribute->indexValue() : 0;
}

} // namespace

// Events reach the view while it lives.
class ManagerTimeline::EventForwarder : public ZUVProjectEventObserver {
  public:
    // The QPointer turns null when the view is destroyed, so an event that still arrives through a
    // forwarder is dropped.
    explicit EventForwarder(ManagerTimeline *view) : view_(view) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (view_) view_->zuvProjectEventOccured(event);
    }
    QPointer<ManagerTimeline> view_;
};

// What one drawing pass looks up once: the items by uid and the last entry of every track.
struct ManagerTimeline::Pass {
    // The first item found with a uid is kept; a later one with the same uid is ignored.
    std::unordered_map<std::string, NodePtr> items;
    // These are plain pointers, kept valid by the list of entries that drawTimelineInRect holds
    // during the pass.
    std::set<const ZUVProjectNode *> lastOnTrack;
    // The schedule's entries of every track, in schedule order.
    std::unordered_map<std::string, std::vector<NodePtr>> byTrack;
};

// Where one entry stands in its lane. The fields count only when placeEntry has returned true;
// shown then tells whether the rectangle overlaps the lane.
struct ManagerTimeline::Placement {
    NodePtr item;
    TC::Ptr start, end;
    StopFrames stopFrames;
    ProjectTimelineRect rect;
    bool shown = false;
};

ManagerTimeline::ManagerTimeline(QWidget *parent) : ProjectTimelineHorizontalView(parent) {}

// The forwarders are empty if awakeFromNib never ran.
ManagerTimeline::~ManagerTimeline() {
    if (forwarder_) ZUVProjectEvent::deregisterForEvents(forwarder_.get());
    if (trackForwarder_) ZUVProjectEvent::deregisterForEvents(trackForwarder_.get());
}

void ManagerTimeline::setupVariables() {
    tracks_.containerTracks = 0;
    mapping_.staticRuler = true;
    clearFocusNode_ = false;
    draggable_ = false;
}

void ManagerTimeline::awakeFromNib() {
    setHorizontalInsets(332, 149);
    setHasScroller(true);
    ProjectTimelineHorizontalView::awakeFromNib();
    // Reads the left inset, so it has to come after the insets are set: 332 gives a focus at 362.
    mapping_.focusX = insetLeft_ + 30;
    // A second call must not register again, or each event would reach the view twice.
    if (!forwarder_) {
        forwarder_ = std::make_shared<EventForwarder>(this);
        ZUVProjectEvent::registerForEvents(forwarder_, kEventCategories);
        trackForwarder_ = std::make_shared<EventForwarder>(this);
        ZUVProjectEvent::registerForEvents(trackForwarder_, ZUVProjectEventCategoryTracks);
    }
    // The three companions are made together, because the rest of the class tests only titles_
    // before it uses any of them. The view is their Qt parent.
    if (!titles_) {
        titles_ = new ProjectTimelineLiveTitles(this);
        next_ = new ProjectTimelineLiveNext(this);
        scroller_ = new ProjectTimelineScroller(this, slider());
        scroller_->awakeFromNib();
    }
    layoutCompanions();
}

void ManagerTimeline::resizeEvent(QResizeEvent *event) {
    ProjectTimelineHorizontalView::resizeEvent(event);
    layoutCompanions();
}

// Runs on every resize and on every setNeedsDisplay, so the strip and the slider are moved only
// when their place has changed. A resize may come before awakeFromNib, when there is nothing to
// place yet.
void ManagerTimeline::layoutCompanions() {
    if (!titles_) return;
    const int h = height(), w = width();
    titles_->setGeometry(0, 0, int(insetLeft_), h);
    next_->setGeometry(w - int(insetRight_), 0, int(insetRight_), h);
    // A strip 17 high right below the track area, overlapping its lowest row by one line.
    const QRect strip(int(insetLeft_), int(timelineTotalHeight()) - 1, std::max(0, w - int(insetLeft_ + insetRight_)), 17);
    if (strip != scroller_->geometry()) scroller_->setFrame(strip);
    // A zoom slider of this view's own sits under the titles, beside the ruler.
    if (ZUVSlider *zoom = slider(); zoom && zoom->parentWidget() == this) {
        const int ruler = int(mapping_.rulerSize);
        // Centres the 20 high slider in the ruler's height: a ruler of 40 puts it 10 below the
        // ruler's top.
        const QRect place(12, h - ruler + (ruler - 20) / 2, std::max(0, int(insetLeft_) - 24), 20);
        if (place != zoom->geometry()) zoom->setGeometry(place);
        zoom->raise();
    }
}

void ManagerTimeline::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    // The columns mark the track being selected, then the track selected.
    if (!projectTimelineColumnsTrackEvent(event, titles_, next_)) ProjectTimelineHorizontalView::zuvProjectEventOccured(event);
}

// Redraws the side columns along with the timeline, as they are separate widgets that the base
// class call does not name.
void ManagerTimeline::setNeedsDisplay() {
    ProjectTimelineHorizontalView::setNeedsDisplay();
    if (!titles_) return;
    layoutCompanions();
    titles_->update();
    next_->update();
    // The scroller follows the view's zoom; an equal value is not set again.
    if (scroller_->zoom() != zoom()) scroller_->setZoom(zoom());
}

// ---- times -------------------------------------------------------------------------------------

TC::Ptr ManagerTimeline::nodeEndTime(const NodePtr &item) const {
    // Gives null for an item that has not started. A running item without an end time ends where
    // it starts.
    const TC::Ptr start = item ? item->startTime() : nullptr;
    if (!start) return nullptr;
    TC::Ptr end = item->endTime();
    if (!end) end = start->copy();
    const TC &playout = *project()->playoutTime();
    const uint32_t action = nextAction(*item);
    // An item that holds at its end keeps growing with the playout time. With an end at 10 s and
    // playout at 12 s the result is 12 s; before 10 s is reached it is the normal end.
    const bool holding = action == 3 || action == 6 || action == 7 || action == 8;
    if (holding && earlier(*end, playout)) return playout.copy();
    return end;
}

// Works out where each stop frame stands and how long playout has waited at the stops so far.
// Offsets, reached times and released times belong together by index. If a stop was reached at 10
// s and released at 14 s, delta is 4 s, and a stop with an offset of 20 s in an item started at 0
// then stands at 24 s.
ManagerTimeline::StopFrames ManagerTimeline::getStopFrames(const NodePtr &item, const TC &start) {
    StopFrames out;
    out.delta = TC::create();
    const ZUVProjectAttribute::Ptr frames = item->attributeForKey(zuvNodeStopFramesKey);
    if (!frames) return out;
    const ZUVProjectArray offsets = frames->arrayValue().value_or(ZUVProjectArray{});
    // An empty time pointer becomes a zero timecode and is not skipped, so that the times after it
    // keep their index.
    auto times = [&](const char *key) {
        std::vector<TC::Ptr> list;
        if (const ZUVProjectAttribute::Ptr attribute = item->attributeForKey(key))
            for (const ZUVProjectArrayItem &value : attribute->arrayValue().value_or(ZUVProjectArray{}))
                if (const auto *time = std::get_if<TC::Ptr>(&value)) list.push_back(*time ? *time : TC::create());
        return list;
    };
    const std::vector<TC::Ptr> reached = times(zuvNodeStopFrameStartTimesKey);
    const std::vector<TC::Ptr> released = times(zuvNodeStopFrameEndTimesKey);
    const TC &playout = *project()->playoutTime();
    for (size_t k = 0; k < offsets.size(); ++k) {
        if (k < reached.size()) {
            TC::Ptr release;
            if (k < released.size()) {
                release = released[k];
            } else {
                // Reached but not released: playout is waiting here now. Using the playout time as
                // the release makes the wait grow with each pass, and trigger marks this stop for
                // drawNode.
                release = playout.copy();
                ctiType_ = ProjectTimelineCTITriggerTime;
                out.trigger = int(k);
            }
            // The first argument is subtracted from the second, so this is release minus reached.
            TC::Ptr waited = TC::timecodeSubtracting(*reached[k], *release, true);
            out.delta->addTimecode(*waited);
            out.times.push_back(release);
            out.deltas.push_back(waited);
        } else {
            const double *seconds = std::get_if<double>(&offsets[k]);
            // Part frames are dropped: 2.5 s at 25 frames per second is 62 frames. An entry that
            // is not a number counts as 0.
            const double frameCount = seconds ? std::trunc(*seconds * ZUVProjectTimecode::realFramesPerSecond()) : 0;
            // A copy, since the caller goes on using start.
            TC::Ptr t = start.copy();
            if (frameCount > 0) t->addFrames(uint32_t(frameCount));
            t->addTimecode(*out.delta);
            // A stop not yet reached cannot lie in the past, so it is moved up to the playout
            // time.
            if (earlier(*t, playout)) t = playout.copy();
            out.times.push_back(t);
            out.deltas.push_back(TC::create());
        }
        out.count = int(k) + 1;
    }
    return out;
}

// ---- drawing -----------------------------------------------------------------------------------

void ManagerTimeline::drawImageAt(QPainter &painter, const QImage &image, double x, double y) const {
    if (image.isNull()) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // Here y is the image's lower edge counted from the bottom of the view, while the painter
    // counts from the top. In a view 200 high, an image 16 high at y 50 is drawn at 134.
    painter.drawImage(QPointF(x, double(height()) - y - image.height()), image);
    painter.restore();
}

void ManagerTimeline::drawTimelineInRect(QPainter &painter, const ProjectTimelineRect &rect) {
    // The areas are rebuilt by drawNode, so they describe just the bars drawn in the latest pass.
    mouseAreas_.clear();
    const ZUVProjectClient::Ptr &project = this->project();
    ZUVProjectRTContainer *live = liveContainer(project);
    const NodePtr schedule = live ? live->scheduleContainer() : nullptr;
    const NodePtr contents = live ? live->contentsContainer() : nullptr;

    Pass pass;
    std::vector<NodePtr> entries;
    if (schedule) {
        entries = schedule->childNodes();
        std::set<std::string> seenTracks;
        // Going backwards, the first entry met for a track is that track's last one; insert
        // reports whether the track is new.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const auto *entry = dynamic_cast<const ZUVProjectRTNode *>(it->get());
            if (entry && seenTracks.insert(entry->trackIdentifier()).second) pass.lastOnTrack.insert(entry);
        }
        for (const NodePtr &node : entries)
            if (const auto *entry = dynamic_cast<const ZUVProjectRTNode *>(node.get()))
                pass.byTrack[entry->trackIdentifier()].push_back(node);
    }
    if (contents) {
        // Every item of the contents by uid, found once for the pass.
        std::vector<NodePtr> walk{contents};
        // Walks the tree with a list of its own and without recursion, so deep nesting uses no
        // call stack. Items without a uid are not indexed, but their children are still visited.
        while (!walk.empty()) {
            NodePtr node = walk.back();
            walk.pop_back();
            for (NodePtr child = node->firstChildNode(); child; child = child->nextNode()) {
                if (!child->uid().empty()) pass.items.emplace(child->uid(), child);
                walk.push_back(child);
            }
        }
    }

    const auto &contexts = project->playingContext();
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
        const ZUVProjectNodePlayingContext &context = **it;
        const std::string &track = context.trackIdentifier();
        if (track.starts_with('c') || context.hidden()) continue;
        const ProjectTimelineRect lane = rectForTrack(&track, rect.left(), rect.right(), rect);
        if (lane.width <= 0 || lane.height <= 0) continue;
        if (context.infinite()) {
            const ProjectTimelineRect inset{lane.x + 2, lane.y, lane.width - 4, lane.height};
            zuv::gui::repeatInRect(painter, infiniteBackground_, toQt(inset), toQt(lane));
            continue;
        }
        // Entries of other tracks leave a lane's cursor alone: only the lane's own are walked.
        const auto own = pass.byTrack.find(track);
        if (own != pass.byTrack.end()) {
            // The playout time is copied because the walk moves the cursor. The overlays get a
            // fresh copy and a walk of their own, so that they land on the same rectangles and no
            // neighbouring bar covers them.
            TC::Ptr cursor = project->playoutTime()->copy();
            for (const NodePtr &entry : own->second) drawNode(painter, pass, entry, lane, context, *cursor);
            cursor = project->playoutTime()->copy();
            for (const NodePtr &entry : own->second) drawNodeOverlay(painter, pass, entry, lane, context, *cursor);
        }
        // A track that is not visible keeps its lane and is covered with a veil, while a hidden
        // one was skipped above and gets no lane at all.
        if (!context.visible()) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.fillRect(toQt(lane), overlay_);
            painter.restore();
        }
    }

    if (draggingTimecode_ && draggingType_ >= DragVideoPlays && draggingType_ <= DragEventPlays) {
        const double x = timecodeToScreenPosition(*draggingTimecode_, true, true);
        const ProjectTimelineRect r = rectForTrack(&draggingTrack_, x - 1, x + 1, rect);
        if (r.height > 0) drawInsertionPointAtPoint(painter, {x, r.y + 1}, r.height - 1, false);
    }
    // Comes last so that the tooltip lies over all lanes, and because drawNode has only now
    // recorded the rectangle of its item.
    drawTooltip(painter);
}

// Finds the times and rectangle of one entry and moves the cursor past it. It has to be called for
// a lane's entries in order, including those out of view, as each waiting item starts where the
// one before ended: with the cursor at 100 s, waiting items of 10 s and 5 s take 100 to 110 and
// 110 to 115. When it returns false the cursor is unchanged.
bool ManagerTimeline::placeEntry(Pass &pass, const NodePtr &node, const ProjectTimelineRect &lane,
                                 const ZUVProjectNodePlayingContext &context, TC &cursor, Placement &placed) {
    const auto *entry = dynamic_cast<const ZUVProjectRTNode *>(node.get());
    if (!entry || entry->trackIdentifier() != context.trackIdentifier()) return false;
    auto found = pass.items.find(entry->referenceNode());
    if (found == pass.items.end()) return false;
    placed.item = found->second;
    const ZUVProjectNode &item = *placed.item;

    const TC::Ptr start = item.startTime();
    const TC::Ptr &paused = context.pausedTime();
    const TC::Ptr duration = item.duration() ? item.duration() : TC::create();
    TC::Ptr cursorEnd; // the end when it is the lane's cursor itself
    if (start && paused) {
        // A paused track keeps its paused point at the cursor.
        placed.start = cursor.copy();
        // An item started at 50 s and paused at 58 s has played 8 s. With the cursor at 70 s its
        // start is drawn at 62 s, which puts the paused point on the cursor.
        placed.start->subtractTimecode(*TC::timecodeSubtracting(*start, *paused, true));
        placed.end = TC::timecodeAdding(*duration, *placed.start);
    } else if (start) {
        placed.start = start->copy();
        placed.end = nodeEndTime(placed.item);
    } else {
        // A waiting item has no end of its own yet: the cursor, moved on by the duration, stands
        // in for it until the copy further down.
        placed.start = cursor.copy();
        cursor.addTimecode(*duration);
    }
    auto endTime = [&]() -> const TC & { return placed.end ? *placed.end : cursor; };
    // The cursor only moves forward. An item that has already ended does not pull it back.
    if (earlier(cursor, endTime())) cursor.takeValues(endTime());

    placed.stopFrames = getStopFrames(placed.item, *placed.start);
    if (placed.end)
        placed.end->addTimecode(*placed.stopFrames.delta);
    else
        cursor.addTimecode(*placed.stopFrames.delta);
    // Repeated because the waits at the stop frames may have moved the end past the cursor.
    if (earlier(cursor, endTime())) cursor.takeValues(endTime());

    const double x1 = timecodeToScreenPosition(*placed.start, true, false);
    const double x2 = timecodeToScreenPosition(endTime(), true, false);
    // The end becomes a separate copy, as the cursor moves on with the next entry.
    if (!placed.end) placed.end = cursor.copy();
    // The extra unit keeps an item of no length one unit wide, so it still counts as shown.
    placed.rect = {x1, lane.y, x2 - x1 + 1, lane.height};
    placed.shown = placed.rect.x < lane.right() && placed.rect.right() > lane.x && placed.rect.width > 0;
    return true;
}

void ManagerTimeline::drawNode(QPainter &painter, Pass &pass, const NodePtr &entry, const ProjectTimelineRect &lane,
                               const ZUVProjectNodePlayingContext &context, TC &cursor) {
    Placement placed;
    // placeEntry comes first in the test, so an entry outside the lane's view still moves the
    // cursor for those after it.
    if (!placeEntry(pass, entry, lane, context, cursor, placed) || !placed.shown) return;
    const NodePtr &item = placed.item;
    const ProjectTimelineRect &r = placed.rect;
    const bool selected = project()->isInspectedNode(item);

    if (item->type() == ZUVProjectNodeTypeContainer) {
        if (const auto *container = dynamic_cast<const ZUVProjectContainer *>(item.get())) {
            ZUVContainerDrawingView view;
            view.painter = &painter;
            view.height = double(height());
            ZUVProjectContainer_GUIAdditions::drawInView(*container, view, toQt(r),
                                                         ZUVContainerDrawTypeIcon | (selected ? 1u : 0u));
        }
        // Containers leave before a mouse area is added for them, as do the event icons below.
        return;
    }
    if (item->type() == ZUVProjectNodeTypePlay) {
        const auto *play = dynamic_cast<const ZUVProjectPlay *>(item.get());
        const ZUVProjectAttribute::Ptr duration = item->attributeForKey(zuvNodeDurationKey);
        if (play && play->isResourceEventTrack() && duration && (duration->flags() & ZUVProjectAttributeFlagReadOnly)) {
            drawImageAt(painter, eventIcon_, r.x - 5, lane.y + 1);
            return;
        }
    }

    // placeEntry has already checked that the entry is of this type, which is what the static_cast
    // relies on.
    const auto &entryTrack = static_cast<const ZUVProjectRTNode &>(*entry).trackIdentifier();
    const std::shared_ptr<ZUVStretchedBitmap> bitmap = selected ? timelineSelectedBitmap_ : bitmapForTrack(entryTrack);
    if (bitmap) bitmap->drawInContext(painter, toQt(r));

    const StopFrames &frames = placed.stopFrames;
    for (size_t k = 0; k < frames.times.size(); ++k)
        drawStopFrameAtTime(painter, *frames.times[k], frames.deltas[k].get(), r, 0, int(k) == frames.trigger);

    // The item with the tooltip only records its rectangle here; the text is painted at the end of
    // the pass. Names are written into all bars only while no single item has the tooltip.
    if (tooltipNode_ == item) {
        tooltipRect_ = r;
    } else if (!tooltipNode_ && tooltipsForAll_) {
        const ProjectTimelineRect inset{r.x + 4, r.y + 2, r.width - 8, r.height - 4};
        resources().drawTooltipText(painter, QString::fromStdString(item->name().value_or("")), toQt(inset), 290, 0,
                                    QColor(), item->isGrowing());
    }
    mouseAreas_.push_back(ProjectTimelineArea::projectTimelineAreaOfType(ProjectTimelineArea::Node, r, item, nullptr));
}

void ManagerTimeline::drawNodeOverlay(QPainter &painter, Pass &pass, const NodePtr &entry,
                                      const ProjectTimelineRect &lane, const ZUVProjectNodePlayingContext &context,
                                      TC &cursor) {
    // Leaving before placeEntry does not upset the cursor, because all entries of this walk are on
    // the same track.
    const auto *rt = dynamic_cast<const ZUVProjectRTNode *>(entry.get());
    if (!rt || !ZUVProjectNode::contentTrack(rt->trackIdentifier())) return;
    Placement placed;
    if (!placeEntry(pass, entry, lane, context, cursor, placed) || !placed.shown) return;
    uint32_t action = nextAction(*placed.item);
    // Hold or play next: play next while a later entry waits on the same track.
    if (action == 8) action = pass.lastOnTrack.count(entry.get()) ? 3 : 1;
    const auto &images = ProjectTimelineActionImage::timelineActionImages();
    // An action beyond the table of pictures draws no icon.
    if (action < images.size()) {
        const ZUVProjectAttribute::Ptr loop = placed.item->attributeForKey(zuvNodePlayLoopKey);
        images[action]->drawInRect(painter, placed.rect, double(height()), loop && loop->boolValue());
    }
    drawNodeEvent(painter, placed.item, zuvNodeStartEventKey, placed.rect);
    drawNodeEvent(painter, placed.item, zuvNodeEndEventKey, placed.rect);
}

void ManagerTimeline::drawNodeEvent(QPainter &painter, const NodePtr &item, const char *key,
                                    const ProjectTimelineRect &rect) {
    const ZUVProjectAttribute::Ptr attribute = item->attributeForKey(key);
    if (!attribute || attribute->stringValue().value_or("").empty()) return;
    // Compares the text of the key, not its address.
    const bool atStart = std::string_view(key) == zuvNodeStartEventKey;
    // The rectangle is one unit wider than the time it covers, so taking that unit off puts the
    // icon at the end time itself.
    const double x = atStart ? rect.x : rect.right() - 1;
    drawImageAt(painter, eventIconVideo_, x - 5, rect.y + 1);
}

// ---- dragging ----------------------------------------------------------------------------------

bool ManagerTimeline::canDragNode(const NodePtr &node, int dragType) const {
    // An item that has started keeps its place; only waiting ones can be reordered.
    return ProjectTimelineHorizontalView::canDragNode(node, dragType) && !node->startTime();
}

void ManagerTimeline::doneDragging() {
    ProjectTimelineHorizontalView::doneDragging();
    insertBefore_.reset();
}

ZUVProjectNode::Ptr ManagerTimeline::containerForDraggedNodes() const {
    ZUVProjectRTContainer *live = liveContainer(project());
    return live ? live->scheduleContainer() : nullptr;
}

void ManagerTimeline::mouseDragged(const ProjectTimelinePoint &point, double deltaX, double deltaY) {
    ZUVProjectRTContainer *live = liveContainer(project());
    if (draggingType_ == DragNone && live)
        if (ProjectTimelineArea::Ptr area = mouseAreaAt(point, 0))
            if (area->node())
                if (std::shared_ptr<ZUVProjectRTNode> entry = live->scheduledNodeForNode(*area->node())) {
                    // The track is taken from the schedule entry, so an item without an entry
                    // starts no drag.
                    setDraggingTrack(entry->trackIdentifier());
                    startInternalDraggingWithNode(area->node(), entry->trackIdentifier(), false);
                    // A drag let go outside any timeline ends here.
                    if (draggingType_ != DragNone) doneDragging();
                    setNeedsDisplay();
                }
    ProjectTimelineHorizontalView::mouseDragged(point, deltaX, deltaY);
}

// Adds up durations from the schedule time, over the allowed tracks only, until a waiting item
// ends after the mouse position. With waiting items of 10, 5 and 20 s from 100 s on, a mouse at
// 112 s picks the second, and the mark stands at 110 s. Past them all no entry is picked and the
// mark stands at 135 s.
Qt::DropAction ManagerTimeline::updateDraggingNodeFromPosition(const ProjectTimelinePoint &point) {
    insertBefore_.reset();
    ZUVProjectRTContainer *live = liveContainer(project());
    const NodePtr schedule = live ? live->scheduleContainer() : nullptr;
    const NodePtr contents = live ? live->contentsContainer() : nullptr;
    const TC::Ptr t = screenPositionToTimecode(point.x);
    TC::Ptr cursor = project()->scheduleTime()->copy();
    TC::Ptr drop;
    for (NodePtr node = schedule ? schedule->firstChildNode() : nullptr; node && !drop; node = node->nextNode()) {
        const auto *entry = dynamic_cast<const ZUVProjectRTNode *>(node.get());
        if (!entry || std::find(draggingTracksAllowed_.begin(), draggingTracksAllowed_.end(),
                                entry->trackIdentifier()) == draggingTracksAllowed_.end())
            continue;
        const NodePtr item = contents->findNodeWithId(entry->referenceNode());
        if (!item) continue;
        const TC::Ptr start = item->startTime();
        // A started item sets the cursor to its real start, so the waiting ones after it are
        // counted from its end.
        if (start) cursor = start->copy();
        TC::Ptr end = TC::timecodeAdding(item->duration() ? *item->duration() : TC(), *cursor);
        const bool dragged = std::find(draggingNodes_.begin(), draggingNodes_.end(), item) != draggingNodes_.end();
        // Started and dragged items are never the place to insert before, but they still take up
        // their time.
        if (!start && earlier(*t, *end) && !dragged) {
            insertBefore_ = node;
            drop = cursor;
        } else {
            cursor = end;
        }
    }
    draggingTimecode_ = drop ? drop : cursor;
    return Qt::MoveAction;
}

bool ManagerTimeline::performDragOperation(const QMimeData *) {
    ZUVProjectRTContainer *live = liveContainer(project());
    const NodePtr schedule = live ? live->scheduleContainer() : nullptr;
    const bool internal = draggingType_ >= DragVideoPlays && draggingType_ <= DragEventPlays;
    // Drags from elsewhere are refused. Both ways out of this method call doneDragging, so no drag
    // state is left behind.
    if (!internal || !draggingTimecode_ || !schedule) {
        doneDragging();
        return false;
    }
    NodeList nodes = draggingNodes_;
    // Puts the dragged items in queue order, whatever order they were selected in; equal ones keep
    // theirs. The list is a copy, so the drag's own stays as it was.
    std::stable_sort(nodes.begin(), nodes.end(), [&](const NodePtr &a, const NodePtr &b) {
        return live->queueStatusForNode(*a) < live->queueStatusForNode(*b);
    });
    // Each entry goes before the same target, so the sorted order survives: A and then B before X
    // gives A, B, X. The target itself is skipped, as it cannot go before itself.
    for (const NodePtr &item : nodes)
        if (std::shared_ptr<ZUVProjectRTNode> entry = live->scheduledNodeForNode(*item))
            if (entry != insertBefore_) schedule->insertChildNode(entry, insertBefore_, false);
    // The side columns show the new next items at once, not when the channel answers.
    project()->updateRealtimePlayingContext();
    project()->requestUpdateNodes({schedule});
    // Has to follow the insertions, because it clears insertBefore_.
    doneDragging();
    return true;
}
