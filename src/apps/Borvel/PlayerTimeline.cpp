/*
 * Draws the timeline of the player window and turns mouse drags and drops on it into project
 * changes. Each paint walks the project's days and playlists down to their plays, and outside a
 * drag it also rebuilds the list of mouse areas that hit tests and snapping use. A drag sets its
 * kind, its time and its track in shared dragging fields; painting reads them for the preview, and
 * the mouse release or the drop sends the change to the project client. Those fields have to last
 * until then, so doneDragging comes at the end of both.
 */
#include "apps/Borvel/PlayerTimeline.h"

#include "shell/CommonWindowController.h"
#include "apps/Borvel/PlayerTimelineDrop.h"
#include "views/ProjectTimelineTracks.h"
#include "apps/Borvel/SchedulingView.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectContainer.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using TC = ZUVProjectTimecode;

// Edges that merely touch don't count: a box ending at x 100 doesn't meet one starting at 100. A
// box without width or height meets nothing.
bool meets(const ProjectTimelineRect &a, const ProjectTimelineRect &b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.right() && b.x < a.right() &&
           a.y < b.top() && b.y < a.top();
}

// At or after the other time.
bool atOrAfter(const TC &time, const TC &other) {
    // Equal times count too, so a dropped play goes in front of a child that starts at exactly the
    // same time.
    return time.compareToTimecode(other) <= 0;
}

// The first letter alone decides, so "g0" and "a3" pass while "v0" and an empty name don't. Such
// tracks get the drop preview block and the snapping.
bool isSideTrack(const std::string &track) {
    return !track.empty() && (track[0] == 'g' || track[0] == 'e' || track[0] == 'a');
}

// The search begins at the parent and stops at the nearest track above the node; a node outside
// any track gives an empty name.
std::string trackOfNode(const ZUVProjectNode &node) {
    for (const ZUVProjectNode *walk = node.parent(); walk; walk = walk->parent())
        if (const auto *track = dynamic_cast<const ZUVProjectTrack *>(walk)) return track->identifier();
    return {};
}

} // namespace

PlayerTimeline::PlayerTimeline(QWidget *parent) : ProjectTimelineHorizontalView(parent) {
    // Qt sends drag and drop events only to widgets that accept drops.
    setAcceptDrops(true);
}

// The event bus holds a plain address of this view, so the registration has to end before the
// object does. A view that never got through awakeFromNib has nothing to take off.
PlayerTimeline::~PlayerTimeline() {
    if (registration_) ZUVProjectEvent::deregisterForEvents(this);
}

// A second call is harmless for the side columns and the registration, as both are made only when
// absent. The columns exist before the registration, so events that come through it find them in
// place.
void PlayerTimeline::awakeFromNib() {
    setHorizontalInsets(355.0, 355.0);
    ProjectTimelineHorizontalView::awakeFromNib();
    tracks_.containerTracks = 1; // the playlist row is shown
    ZUVGUIResources &skin = resources();
    timelineGap_ = skin.bitmapWithName("TimelineGapStriped");
    timelineGapBetween_ = skin.bitmapWithName("TimelineGapGreyStriped");
    infiniteLength_ = skin.bitmapWithName("TimelineInfiniteLength");
    if (!titles_) {
        titles_ = new ProjectTimelineTitles(this);
        titles_->setObjectName("titlesView");
        next_ = new ProjectTimelineNext(this);
        next_->setObjectName("nextView");
    }
    layoutColumns();
    // The pointer made below has an empty owner but a real address, and a shared pointer is tested
    // by its address. So this test is false on a second call, although nothing is owned.
    if (!registration_) {
        // The bus holds the view without owning it; the destructor takes it off.
        registration_ = std::shared_ptr<ZUVProjectEventObserver>(std::shared_ptr<void>(), this);
        ZUVProjectEvent::registerForEvents(registration_, 0x367);
    }
}

// ---- drawing ----

void PlayerTimeline::drawTimelineInRect(QPainter &painter, const ProjectTimelineRect &area) {
    // The mouse areas are rebuilt by the drawing below, but stay as they were for the whole of a
    // drag. Snapping then works against the positions from before the drag; drawNode and
    // markCTIPosition add areas under the same condition.
    if (draggingType_ == DragNone) mouseAreas_.clear();
    // The side columns stand over the insets: nothing is drawn there.
    painter.setClipRect(toQt(area));
    // Both are filled again by drawContainer when the focused playlist has an unfilled tail, so a
    // gap from an earlier paint can't linger.
    gapRect_ = {};
    gapTimecode_.reset();
    const ZUVProjectClient::Ptr &client = project();
    for (const NodePtr &day : client->childNodes())
        for (const NodePtr &playlist : day->childNodes()) drawContainer(painter, playlist, area);

    // This pass comes after the playlists so that the overlay of an invisible track covers the
    // plays already drawn there. Infinite tracks get their fill here because it runs on across the
    // borders of playlists.
    for (const auto &context : client->playingContext()) {
        const std::string &track = context->trackIdentifier();
        const ProjectTimelineRect row = rectForTrack(&track, area.left(), area.right() - 1, area);
        if (row.width <= 0 || row.height <= 0) continue;
        if (!context->visible()) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.fillRect(toQt(row), overlay_);
            painter.restore();
        } else if (context->infinite()) {
            drawInfiniteTrack(painter, track, row);
        }
    }

    // Dropped files show where they will lie on graphics, event and audio tracks (events only when they last).
    if (draggingTimecode_ && draggingType_ == DragExternal && draggingDuration_ && isSideTrack(draggingTrack_) &&
        (draggingTrack_[0] != 'e' || draggingDuration_->framesSinceMidnight() > 1)) {
        // The end is worked out on a copy, which leaves the drop time alone: a drop at 10:00:00:00
        // lasting 30 seconds gives a block up to 10:00:30:00.
        TC end = *draggingTimecode_;
        end.addTimecode(*draggingDuration_);
        const double x0 = timecodeToScreenPosition(*draggingTimecode_, true, true);
        const double x1 = timecodeToScreenPosition(end, true, true);
        const ProjectTimelineRect block = rectForTrack(&draggingTrack_, x0, x1, area);
        if (const auto bitmap = bitmapForTrack(draggingTrack_); bitmap && block.width > 0 && block.height > 0)
            bitmap->drawInContext(painter, toQt(block));
    }
    if (draggingTimecode_ && !draggingTrack_.empty() &&
        (draggingType_ == DragExternal || draggingType_ == DragVideoPlays || draggingType_ == DragExternalOther)) {
        const double x = timecodeToScreenPosition(*draggingTimecode_, true, true);
        // The narrow box serves to find the row's height and vertical place; the mark itself is
        // drawn at x.
        const ProjectTimelineRect r = rectForTrack(&draggingTrack_, x - 1, x + 1, area);
        if (r.height > 0) drawInsertionPointAtPoint(painter, {x, r.y + 1}, r.height - 1, false);
    }

    // The gap's text waits until all playlists and overlays are drawn, so that nothing paints over
    // it. It gives way when the tooltip's play lies in the same place.
    if (gapTimecode_) {
        if (tooltipNode_ && meets(tooltipRect_, gapRect_)) {
            gapRect_ = {};
        } else {
            zuv::gui::TextAttributes attributes;
            attributes.font = font_;
            attributes.color = resources().colors().text1();
            attributes.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            const ProjectTimelineRect text{gapRect_.x + 10, gapRect_.y, gapRect_.width - 20, gapRect_.height};
            zuv::gui::drawTextInRect(painter, QString::fromStdString(gapTimecode_->descriptionWithPrefix("Gap - ")),
                                     toQt(text), attributes);
        }
        // The length is needed for this paint alone; whether the text was shown can still be told
        // from gapRect_, which is emptied when the tooltip wins.
        gapTimecode_.reset();
    }
    // Drawn last, so that it lies above everything else.
    drawTooltip(painter);
}

// Draws the playlist's own box, the striped tail where "v0" isn't filled, and then the tracks once
// for each loop. A node that isn't a container, or that lacks a start or an end, draws nothing.
void PlayerTimeline::drawContainer(QPainter &painter, const NodePtr &node, const ProjectTimelineRect &area) {
    auto *playlist = dynamic_cast<ZUVProjectContainer *>(node.get());
    if (!playlist) return;
    const TC::Ptr start = playlist->startTime(), end = playlist->endTime();
    if (!start || !end) return;
    const double x0 = timecodeToScreenPosition(*start, true, true);
    const double x1 = timecodeToScreenPosition(*end, true, true);
    const ProjectTimelineRect box = rectForTrack(nullptr, x0, x1, area);
    if (!meets(box, area)) return;
    ZUVContainerDrawingView view;
    view.painter = &painter;
    view.height = double(height());
    const uint32_t flags = ZUVContainerDrawTypeIcon | ZUVContainerDrawLockIcon |
                           (project()->isInspectedNode(node) ? ZUVContainerDrawSelected : 0u);
    ZUVProjectContainer_GUIAdditions::drawInView(*playlist, view, toQt(box), flags);

    // The unfilled tail after the last clip of "v0".
    bool under = false;
    // The gap is a length counted back from the playlist's end: with an end of 12:00:00:00 and a
    // gap of 00:05:00:00 the tail starts at 11:55:00:00. It is drawn only when the playlist is
    // reported as too short.
    if (const TC::Ptr gap = playlist->gapIsUnder(&under); gap && under) {
        TC tailStart = *end;
        tailStart.subtractTimecodeIncludingDays(*gap);
        const double tx = timecodeToScreenPosition(tailStart, true, true);
        const std::string v0 = "v0";
        // One pixel is left free on either side, so the stripes don't run into the last clip or
        // the playlist's edge. A tail too narrow for that is left out below.
        const ProjectTimelineRect tail = rectForTrack(&v0, tx + 1, x1 - 1, area);
        if (tail.width > 0 && tail.height > 0) {
            zuv::gui::repeatInRect(painter, timelineGap_, toQt(tail), toQt(tail));
            // Only the focused playlist passes its gap on to be written out, so one text at most
            // appears per paint.
            if (node == project()->focusNode()) {
                gapRect_ = tail;
                gapTimecode_ = gap;
            }
        }
    }

    const auto loop = playlist->attributeForKey(zuvNodeContainerLoopKey);
    // A playlist without the attribute plays once. A count of zero or less draws no tracks at all,
    // though the playlist's box is already there.
    const int32_t loops = loop ? loop->integerValue() : 1;
    const TC::Ptr duration = playlist->duration();
    // The width of one pass in whole pixels, which sets the later passes apart: at 1.5 pixels per
    // second, 61 seconds give 91.5, floored to 91, so the third pass is moved by 182.
    const double width = std::floor(pixelsPerSecond() * (duration ? duration->secondsSinceMidnight() : 0));
    const bool blocked = project()->blockTimecode() != nullptr;
    for (int32_t i = 0; i < loops; ++i) {
        const double offset = double(i) * width;
        // Passes wholly outside the view are skipped early. While a block timecode is set this
        // shortcut is off, and drawNode's own test against the area leaves out the plays that
        // can't be seen.
        if (!blocked && (x1 + offset < area.left() || x0 + offset > area.right())) continue;
        for (const auto &context : project()->playingContext()) {
            // Infinite tracks don't follow the playlists' passes; drawTimelineInRect fills them
            // afterwards.
            if (context->infinite()) continue;
            const std::string &id = context->trackIdentifier();
            const auto track = playlist->trackWithIdentifier(id);
            if (!track) continue;
            const ProjectTimelineRect row = rectForTrack(&id, x0 + offset, x1 + offset, area);
            if (row.width <= 0 || row.height <= 0) continue;
            for (const NodePtr &child : track->childNodes()) drawNode(painter, child, row, id, area, offset, false);
        }
    }
}

// Works by the node's type: a trigger becomes a stop frame mark, a play is drawn as a block or
// icon, and any other node just hands its children on. The offset moves everything to the loop
// pass being drawn.
void PlayerTimeline::drawNode(QPainter &painter, const NodePtr &node, const ProjectTimelineRect &trackRect,
                              const std::string &track, const ProjectTimelineRect &area, double offset,
                              bool parentBlocked) {
    const TC::Ptr start = node->startTime();
    if (node->type() == ZUVProjectNodeTypeTrigger) {
        if (!start) return;
        const TC::Ptr wait = node->timecodeForKey(zuvNodeStopFrameTimeKey);
        drawStopFrameAtTime(painter, *start, wait.get(), trackRect, offset, false);
        return;
    }
    if (node->type() != ZUVProjectNodeTypePlay) {
        for (const NodePtr &child : node->childNodes())
            drawNode(painter, child, trackRect, track, area, offset, parentBlocked);
        return;
    }
    const TC::Ptr end = node->endTime();
    if (!start || !end) return;
    bool startBlocked = false;
    // The start has to be converted before the end, because this call also fills startBlocked,
    // which the end's conversion on a "g" track depends on.
    const double sx = timecodeToScreenPosition(*start, true, true, &startBlocked) + offset;
    const double ex = timecodeToScreenPosition(*end, true, startBlocked || !track.starts_with('g')) + offset;
    // The extra pixel makes neighbours share their border: a play from 100 to 160 is 61 wide and
    // reaches the column where the next one starts.
    ProjectTimelineRect r{sx, trackRect.y, ex - sx + 1, trackRect.height};
    const auto context = project()->playingContextForTrack(track);
    const bool infiniteTrack = context && context->infinite();
    // A play that runs past its playlist is cut at the playlist's end: with the row ending at 500,
    // one drawn from 450 to 520 shrinks from 71 to 50 pixels.
    if (!infiniteTrack && r.right() > trackRect.right()) r.width = trackRect.right() - r.x;
    // Leaving here skips the children as well, along with the mouse area, so a play out of view
    // can't be hit.
    if (r.width <= 0 || !meets(r, area)) return;
    // While a track is selected, its plays alone look selected, and the inspected nodes lose their
    // mark until the selection ends.
    const bool selected = !selectedTrack_.empty() ? track == selectedTrack_ : project()->isInspectedNode(node);
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(node.get());
    const auto durationAttribute = node->attributeForKey(zuvNodeDurationKey);
    if (play && play->isResourceEventTrack() && durationAttribute &&
        (durationAttribute->flags() & ZUVProjectAttributeFlagReadOnly)) {
        // An event without a duration of its own: its icon.
        r = {sx - 5, trackRect.y, 11, trackRect.height};
        // drawImage wants the upper left corner, and the top of a timeline rect is its y plus its
        // height, so the icon's own height is added. The box set above, 11 pixels around the
        // start, also becomes the mouse area: a start at 100 can be hit from 95 to 106.
        painter.drawImage(toQt(ProjectTimelinePoint{sx - 5, trackRect.y + 1 + double(eventIcon_.height())}), eventIcon_);
    } else if (play && play->resourceType() == 5) {
        zuv::gui::repeatInRect(painter, timelineGapBetween_, toQt(r), toQt(r));
    } else {
        const auto bitmap = selected ? timelineSelectedBitmap_ : bitmapForTrack(track);
        if (bitmap) bitmap->drawInContext(painter, toQt(r));
        const auto infinite = node->attributeForKey(zuvNodeInfiniteLengthKey);
        if (infinite && infinite->boolValue() && !infiniteLength_.isNull())
            painter.drawImage(toQt(ProjectTimelinePoint{r.right() - 1 - infiniteLength_.width(),
                                                        r.y + double(infiniteLength_.height())}),
                              infiniteLength_);
        if (infiniteTrack) {
            const ProjectTimelineRect inset{r.x + 2, r.y, r.width - 4, r.height};
            zuv::gui::repeatInRect(painter, selected ? infiniteSelectedBackground_ : infiniteBackground_,
                                   toQt(inset), toQt(r));
        }
        // The box of the tooltip's play is kept for the gap text's test and for the tooltip drawn
        // at the end. As long as there is such a node, the names of the other plays are left out
        // too.
        if (node == tooltipNode_) {
            tooltipRect_ = r;
        } else if (!tooltipNode_ && tooltipsForAll_) {
            zuv::gui::TextAttributes attributes;
            attributes.font = font_;
            attributes.font.setItalic(node->isGrowing());
            const auto colour = node->attributeForKey(zuvNodeTextColorKey);
            // A play without a text colour, or with one that can't be read as a colour, gets the
            // skin's normal text colour.
            const auto value = colour ? colour->colorValue() : std::nullopt;
            attributes.color = value ? zuv::gui::toQColor(*value) : resources().colors().text1();
            attributes.alignment = Qt::AlignCenter;
            attributes.lineBreak = zuv::gui::LineBreak::Clipping;
            const ProjectTimelineRect text{r.x + 4, r.y + 2, r.width - 8, r.height - 4};
            zuv::gui::drawTextInRect(painter, QString::fromStdString(node->name().value_or("")), toQt(text),
                                     attributes);
        }
    }
    // The box stored is the one drawn, after cutting, so clicks agree with what the user sees. A
    // play's area is added before those of its children.
    if (draggingType_ == DragNone)
        mouseAreas_.push_back(ProjectTimelineArea::projectTimelineAreaOfType(ProjectTimelineArea::Node, r, node, nullptr));
    // Marks inside a play need room: at a stop frame width of 6, a play narrower than 12 pixels
    // shows none of its children.
    if (r.width >= 2 * timelineStopframeWidth_)
        for (const NodePtr &child : node->childNodes())
            drawNode(painter, child, trackRect, track, area, offset, startBlocked);
}

// Sweeps from left to right and fills what lies between the holes. A playlist whose control
// attribute for this track is set is one hole; in any other, each clip on "v0" is a hole. For a
// row from 0 to 1000 and a controlled playlist from 200 to 300, the fill covers 0 to 200 and 300
// to 1000. Holes are expected in order of time, as the cursor simply jumps to each hole's end.
void PlayerTimeline::drawInfiniteTrack(QPainter &painter, const std::string &track, const ProjectTimelineRect &row) {
    double cursor = row.left();
    // The attribute's key ends in the track's name, so a playlist can control each infinite track
    // separately.
    const std::string key = std::string(zuvNodeInfiniteTrackControl) + track;
    for (const NodePtr &day : project()->childNodes())
        for (const NodePtr &playlist : day->childNodes()) {
            const TC::Ptr start = playlist->startTime(), end = playlist->endTime();
            if (!start || !end) continue;
            const double x0 = timecodeToScreenPosition(*start, true, true);
            const double x1 = timecodeToScreenPosition(*end, true, true);
            if (x1 < row.left() || x0 > row.right()) continue;
            const auto control = playlist->attributeForKey(key);
            if (control && control->boolValue()) {
                drawInfiniteTrackFromX(painter, cursor, x0, x1, row);
            } else if (auto *container = dynamic_cast<ZUVProjectContainer *>(playlist.get())) {
                if (const auto v0 = container->trackWithIdentifier("v0"))
                    for (const NodePtr &clip : v0->childNodes()) {
                        const TC::Ptr s = clip->startTime(), e = clip->endTime();
                        if (s && e)
                            drawInfiniteTrackFromX(painter, cursor, timecodeToScreenPosition(*s, true, true),
                                                   timecodeToScreenPosition(*e, true, true), row);
                    }
            }
        }
    // Closes the stretch after the last hole; without any hole this one call fills the whole row.
    drawInfiniteTrackFromX(painter, cursor, row.right(), row.right(), row);
}

void PlayerTimeline::drawInfiniteTrackFromX(QPainter &painter, double &cursor, double toX, double holeToX,
                                            const ProjectTimelineRect &row) {
    // Stretches under 4 pixels are left out, as the inset takes 2 from each side and nothing would
    // remain. This also covers holes that touch or overlap, where the width is zero or negative.
    if (toX - cursor >= 4) {
        const ProjectTimelineRect stretch{cursor, row.y, toX - cursor, row.height};
        if (timelineBitmap_) timelineBitmap_->drawInContext(painter, toQt(stretch));
        const ProjectTimelineRect inset{stretch.x + 2, stretch.y, stretch.width - 4, stretch.height};
        zuv::gui::repeatInRect(painter, infiniteBackground_, toQt(inset), toQt(row));
    }
    // The cursor moves on even when nothing was drawn, or the next stretch would run across this
    // hole.
    cursor = holeToX;
}

void PlayerTimeline::markCTIPosition(double playoutX, const ProjectTimelineRect &rect) {
    if (draggingType_ != DragNone || !project()->scheduleTime()) return;
    // The mark goes to the front because snapping takes the first area that is hit, so the time
    // mark wins over a play's edge at the same place. The time is copied, which keeps the area at
    // the position drawn when the schedule time moves later.
    mouseAreas_.insert(mouseAreas_.begin(),
                       ProjectTimelineArea::projectTimelineAreaOfType(ProjectTimelineArea::TimeMark,
                                                                      {playoutX, rect.y, 1, rect.height}, nullptr,
                                                                      project()->scheduleTime()->copy()));
}

// ---- editing ----

void PlayerTimeline::doubleClickedNode(const NodePtr &node) {
    // Without a node or a start the schedule time stays as it is, but the sync point is given up
    // all the same.
    if (const TC::Ptr start = node ? node->startTime() : nullptr) project()->setScheduleTime(*start, true);
    project()->updateSyncPointNode(nullptr);
}

bool PlayerTimeline::editingAllowed() const {
    const uint32_t flags = project() ? project()->flags() : 0;
    const uint32_t both = ZUVProjectClientFlagFollowPlayout | ZUVProjectClientFlagLive;
    // Editing stops only when both flags are set together; following the playout alone, or being
    // live alone, still allows it. Without a project the flags count as zero.
    return (flags & both) != both;
}

// The first move settles what kind of drag this is, from the area under the mouse, and later moves
// keep to it. Trimming is done here from the second move on; everything else is left to the base
// class.
void PlayerTimeline::mouseDragged(const ProjectTimelinePoint &point, double deltaX, double deltaY) {
    if (draggingType_ == DragTrimStart || draggingType_ == DragTrimEnd) {
        trimTo(point);
        return;
    }
    if (draggingType_ == DragNone && project()) {
        const ProjectTimelineArea::Ptr area = mouseAreaAt(point, deltaX);
        if (area && area->node() && editingAllowed()) {
            const NodePtr node = area->node();
            const TC::Ptr start = node->startTime();
            // A node that playout has already reached can't be moved or have its start trimmed.
            // Its end can still be trimmed, so that case doesn't ask for this.
            const bool ahead = start && atOrAfter(*start, *project()->playoutTime());
            switch (area->actionAtPoint(point, deltaX, true)) {
            case ProjectTimelineArea::ActionTrimEnd:
                draggingType_ = DragTrimEnd;
                trimmedNode_ = node;
                break;
            case ProjectTimelineArea::ActionTrimStart:
                if (ahead) {
                    draggingType_ = DragTrimStart;
                    trimmedNode_ = node;
                }
                break;
            case ProjectTimelineArea::ActionSelect:
                if (ahead) startInternalDraggingWithNode(node, trackOfNode(*node), true);
                break;
            default: break;
            }
        }
        setNeedsDisplay();
    }
    ProjectTimelineHorizontalView::mouseDragged(point, deltaX, deltaY);
}

// Changes the node through its parent on every move, so the view follows the mouse; the client is
// asked to update just once, on release. Without a parent or a time under the mouse, the node
// keeps its last position.
void PlayerTimeline::trimTo(const ProjectTimelinePoint &point) {
    if (!trimmedNode_) return;
    const NodePtr parent = trimmedNode_->parentNode();
    const TC::Ptr time = screenXPositionToTimecode(point.x, true, trimmedNode_);
    if (!parent || !time) return;
    if (draggingType_ == DragTrimStart)
        parent->setChildNodeStartTime(trimmedNode_, *time, false);
    else
        parent->setChildNodeEndTime(trimmedNode_, *time, false);
    setNeedsDisplay();
}

void PlayerTimeline::mouseUp(const ProjectTimelinePoint &point, Qt::KeyboardModifiers modifiers) {
    // This has to run before the base class and the reset below, since both the drag's kind and
    // the trimmed node are needed to know what to send.
    if ((draggingType_ == DragTrimStart || draggingType_ == DragTrimEnd) && trimmedNode_)
        project()->requestUpdateNodes({trimmedNode_});
    else if (draggingType_ == DragRuler)
        project()->updateSyncPointNode(nullptr);
    ProjectTimelineHorizontalView::mouseUp(point, modifiers);
    trimmedNode_.reset();
    doneDragging();
}

// ---- drops ----

void PlayerTimeline::dragEnterEvent(QDragEnterEvent *event) {
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(LibraryContainerPasteboardType)) {
        draggingType_ = DragExternalOther;
        draggingTracksAllowed_ = {"v0"};
        // The files in a library container are looked at only on the drop, so their length isn't
        // known yet. An empty timecode takes its place, because the search for an insertion time
        // needs a duration that isn't null.
        draggingDuration_ = TC::create();
        // The keys held on entering are kept for the drop, where they are passed on to
        // PlayerTimelineDrop.
        dropModifiers_ = zuv::gui::modifierFlags(event->modifiers());
        updateDraggingNodeFromPosition(fromQt(event->position()));
        setNeedsDisplay();
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    if (data->hasUrls()) {
        std::vector<std::string> paths;
        // Addresses that aren't local files are dropped here, as the readers work on paths.
        for (const QUrl &url : data->urls())
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        // The files are read as soon as the drag enters, because the preview needs their total
        // length and the tracks they may go to. When no file can be used the drag is refused.
        if (!loadReadersForFiles(paths)) {
            doneDragging();
            event->ignore();
            return;
        }
        draggingTimecode_ = project()->scheduleTime() ? project()->scheduleTime()->copy() : nullptr;
        draggingType_ = DragExternal;
        updateDraggingNodeFromPosition(fromQt(event->position()));
        setNeedsDisplay();
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    ProjectTimelineHorizontalView::dragEnterEvent(event);
}

// Finds the track under the pointer, then the nearest time at which the dragged things may lie
// there, and stores both for the preview and the drop. The result tells the drag's source whether
// a drop would be taken; a missing time refuses it.
Qt::DropAction PlayerTimeline::updateDraggingNodeFromPosition(const ProjectTimelinePoint &point) {
    if (!project()) return Qt::IgnoreAction;
    TC::Ptr time = screenXPositionToTimecode(point.x, false, nullptr);
    const NodePtr playlist = project()->containerNodeAtTime(*time);
    draggingTrack_.clear();
    const ProjectTimelineRect area = timelineTracksBounds();
    if (area.contains(point)) {
        double y = area.y;
        for (const auto &context : project()->playingContext()) {
            const std::string &id = context->trackIdentifier();
            const std::optional<double> height = tracks_.heightForTrack(id);
            // Rows without a height and hidden tracks take up no space, so they are passed over
            // without moving y. With rows of 20 and 30, a pointer 35 above the area's y falls in
            // the second, which covers 20 up to but not including 50.
            if (!height || (context->hidden() && !tracks_.showHiddenTracks)) continue;
            if (point.y >= y && point.y < y + *height) {
                // Only first letters are compared, so an allowed "v" matches "v0" and "v1" alike.
                const bool allowed =
                    std::any_of(draggingTracksAllowed_.begin(), draggingTracksAllowed_.end(),
                                [&](const std::string &prefix) { return !prefix.empty() && prefix[0] == id[0]; });
                if (!context->infinite() && allowed) {
                    draggingTrack_ = id;
                    if (id != selectedTrack_) {
                        ZUVProjectEvent::sendTrackSelectedEvent(id, true);
                        ZUVProjectEvent::sendTrackSelectedEvent(id, false);
                    }
                }
                break;
            }
            y += *height;
        }
    }
    Qt::DropAction operation = Qt::CopyAction;
    // Files and library containers may be dropped where there is no playlist; for files, dropFiles
    // then makes one. Plays that are already in the project need an existing playlist, so their
    // time is cleared.
    if (!playlist) {
        if (draggingType_ != DragExternal && draggingType_ != DragExternalOther) time.reset();
    } else if (draggingType_ == DragExternal || draggingType_ == DragVideoPlays) {
        if (draggingType_ == DragVideoPlays)
            operation = draggingTrack_.starts_with('v') ? Qt::CopyAction : Qt::IgnoreAction;
        if (!draggingTrack_.empty()) {
            auto *container = dynamic_cast<ZUVProjectContainer *>(playlist.get());
            const auto track = container ? container->trackWithIdentifier(draggingTrack_) : nullptr;
            const NodePtr under = track ? track->childNodeAtTime(*time) : nullptr;
            const auto resource = under ? projectTimelineResourceType(*under) : std::nullopt;
            // A play of this type is one that dropFiles offers to replace. The time then stays
            // under the pointer, as no free place has to be found.
            if (!(resource && *resource == 9)) {
                // No time comes back when the track has no place for the whole drag, and the drop
                // is refused. Side tracks then try to snap, which can fail in the same way and is
                // tested again below.
                time = track && draggingDuration_ ? track->childInsertionTimecodeAtTime(*time, *draggingDuration_) : nullptr;
                if (!time) operation = Qt::IgnoreAction;
                else if (isSideTrack(draggingTrack_))
                    time = snappedInsertionTime(*track, time, *draggingDuration_, *draggingDuration_, {});
                if (!time) operation = Qt::IgnoreAction;
            }
        }
    } else if (draggingType_ == DragGraphicPlays || draggingType_ == DragEventPlays) {
        // These plays are moved in the track itself during the drag, so the view shows them at
        // their new place before the drop.
        if (!draggingTrack_.empty()) placeDraggedPlays(playlist, *time);
    } else if (draggingType_ == DragExternalOther && !draggingTrack_.empty()) {
        auto *container = dynamic_cast<ZUVProjectContainer *>(playlist.get());
        const auto track = container ? container->trackWithIdentifier(draggingTrack_) : nullptr;
        if (track && draggingDuration_) time = track->childInsertionTimecodeAtTime(*time, *draggingDuration_);
    }
    draggingTimecode_ = time;
    return draggingTimecode_ ? operation : Qt::IgnoreAction;
}

// Tries the start and then the end of the drag against each mouse area; the first hit wins and
// asks the track again for a place there. Room is asked for with duration, while edgeDuration says
// where the end lies. With 10 seconds and an end caught at 10:01:00:00, the start becomes
// 10:00:50:00. Without a hit the time comes back unchanged; after a hit it can be null when there
// is no room.
TC::Ptr PlayerTimeline::snappedInsertionTime(const ZUVProjectNode &track, TC::Ptr time, const TC &duration,
                                             const TC &edgeDuration, const NodeList &ignored) const {
    if (!time) return time;
    for (const ProjectTimelineArea::Ptr &area : mouseAreas_) {
        // A dragged play must not snap to its own old edges, which are still in the list during
        // the drag.
        if (area->node() && std::find(ignored.begin(), ignored.end(), area->node()) != ignored.end()) continue;
        TC start = *time;
        if (area->hitTestTimecode(start, timecodeToScreenPosition(start, false, false)))
            return track.childInsertionTimecodeAtTime(start, duration);
        TC end = *time;
        end.addTimecode(edgeDuration);
        if (area->hitTestTimecode(end, timecodeToScreenPosition(end, false, false))) {
            end.subtractTimecodeIncludingDays(edgeDuration);
            return track.childInsertionTimecodeAtTime(end, duration);
        }
    }
    return time;
}

void PlayerTimeline::placeDraggedPlays(const NodePtr &playlist, const TC &time) {
    auto *container = dynamic_cast<ZUVProjectContainer *>(playlist.get());
    const auto track = container ? container->trackWithIdentifier(draggingTrack_) : nullptr;
    if (!track) return;
    // All the dragged plays leave their tracks first, so that none of them is in the way when the
    // places are looked for.
    for (const NodePtr &node : draggingNodes_)
        if (node->parent()) node->remove();
    const TC whole = draggingDuration_ ? *draggingDuration_ : *TC::create();
    for (const NodePtr &node : draggingNodes_) {
        const TC::Ptr length = node->duration();
        if (!length) continue;
        TC::Ptr at = track->childInsertionTimecodeAtTime(time, *length);
        if (at) {
            // A hit asks again for the whole drag; the play's end snaps by its own length.
            const TC::Ptr snapped = snappedInsertionTime(*track, at, whole, *length, {node});
            // When there is no room at the snapped place, the place found before is kept.
            if (snapped) at = snapped;
        }
        if (!at) continue;
        node->setStartTime(at);
        NodePtr before;
        // Keeps the children in order of their starts: the play goes before the first child that
        // starts at or after it. If there is none, before stays null.
        for (NodePtr child = track->firstChildNode(); child; child = child->nextNode())
            if (const TC::Ptr start = child->startTime(); start && atOrAfter(*start, *at)) {
                before = child;
                break;
            }
        // Each play is in the track before the next one looks for its place, so the next search
        // takes it into account.
        track->insertChildNode(node, before, false);
    }
}

// Clears the last drag's readers, tracks and length first, since loadReaders adds to them: files
// of 30 and 45 seconds give 00:01:15:00. The first reader alone decides which tracks are allowed.
bool PlayerTimeline::loadReadersForFiles(const std::vector<std::string> &paths) {
    draggingReaders_.clear();
    draggingTracksAllowed_.clear();
    draggingDuration_ = TC::create();
    loadReaders(paths);
    if (!draggingReaders_.empty()) draggingTracksAllowed_ = draggingReaders_.front()->trackPrefixes();
    return !draggingReaders_.empty();
}

void PlayerTimeline::loadReaders(const std::vector<std::string> &paths) {
    auto *window = dynamic_cast<CommonWindowController *>(windowController());
    for (const std::string &path : paths) {
        const QFileInfo info(QString::fromStdString(path));
        if (!info.exists()) continue;
        // A folder is opened and its entries read in turn, at any depth, but a graphic package is
        // a folder that counts as a single file. Entries come sorted by name, which sets the order
        // of the plays on the drop.
        if (info.isDir() && !ZUVProject::isFileGraphicPackage(path)) {
            std::vector<std::string> entries;
            for (const QString &name : QDir(info.absoluteFilePath())
                                           .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
                if (!name.startsWith('.')) entries.push_back(path + "/" + name.toStdString());
            loadReaders(entries);
            continue;
        }
        std::unique_ptr<ZUVProjectAttributeReader> reader = project()->readerForFile(path, nullptr);
        if (!reader) continue;
        // validateReaderWithAlert reports a problem rather than success, hence the negation. The
        // window's own check is preferred when there is one.
        const bool valid = window ? window->checkReaderValid(*reader) : !reader->validateReaderWithAlert();
        if (!valid) continue;
        // The length is added only after the check, so that a refused file doesn't lengthen the
        // preview or push later drops along.
        if (const TC::Ptr duration = reader->duration()) draggingDuration_->addTimecode(*duration);
        draggingReaders_.push_back(std::move(reader));
    }
}

// The readers belong to one drag and are freed here, so a drop has to make its plays before this
// is called.
void PlayerTimeline::doneDragging() {
    draggingReaders_.clear();
    ProjectTimelineHorizontalView::doneDragging();
}

// The caller has to make sure that there is a dragging time. Builds one play per reader, then
// either replaces the play under the drop or asks the client to insert them all together.
bool PlayerTimeline::dropFiles() {
    const ZUVProjectClient::Ptr &client = project();
    const TC at = *draggingTimecode_;
    std::string trackId = draggingTrack_;
    // When the pointer was over no usable track, the first allowed prefix picks one: "v" becomes
    // "v0".
    if (trackId.empty() && !draggingTracksAllowed_.empty()) trackId = draggingTracksAllowed_.front() + "0";
    const bool video = trackId.starts_with('v');
    NodePtr playlist = client->containerNodeAtTime(at);
    if (!playlist) {
        // The new playlist is given the files' total length for side tracks; for video no length
        // is passed.
        playlist = SchedulingView::insertPlaylistForDrop(
            *client, at, ZUVProjectContainer_GUIAdditions::defaultContainerColor(), video ? nullptr : draggingDuration_.get(),
            std::string());
        if (!playlist) return false;
    }
    auto *container = dynamic_cast<ZUVProjectContainer *>(playlist.get());
    const auto track = container ? container->trackWithIdentifier(trackId) : nullptr;
    if (!track) return true;
    ZUVProjectClient::NodeList plays;
    TC next = at;
    for (const auto &reader : draggingReaders_) {
        const auto play = ZUVProject::nodeWithReader(reader.get(), trackId);
        if (!play) continue;
        if (!video) {
            // Side track plays are laid end to end from the drop time: after one of 30 seconds at
            // 10:00:00:00, the next starts at 10:00:30:00. Video plays get no start here and are
            // placed by the node they go in front of.
            play->startTime()->takeValues(next);
            if (const TC::Ptr length = play->duration()) next.addTimecode(*length);
        }
        play->setColor();
        plays.push_back(play);
    }
    if (plays.empty()) return true;
    const NodePtr under = track->childNodeAtTime(at);
    const auto resource = under ? projectTimelineResourceType(*under) : std::nullopt;
    auto *window = dynamic_cast<CommonWindowController *>(windowController());
    if (resource && *resource == 9) {
        // Without a window there is nobody to ask and the placeholder is replaced at once. If the
        // user declines, the plays are inserted in the normal way below.
        if (!window || window->shouldReplacePlaceholder(under, plays.front())) {
            client->requestReplacePlaceholder(under, plays.front());
            return true;
        }
    }
    // Video goes in front of the clip under the drop point. Side tracks are ordered by start time,
    // so there the first child at or after the drop time is looked for.
    NodePtr before = video ? under : nullptr;
    if (!video)
        for (NodePtr child = track->firstChildNode(); child; child = child->nextNode())
            if (const TC::Ptr start = child->startTime(); start && atOrAfter(*start, at)) {
                before = child;
                break;
            }
    if (!client->requestInsertNodes(plays, track, before, video, true)) {
        CommonWindowController::showInsertPastAlert();
        return false;
    }
    return true;
}

// Each kind of drag finishes in its own way, and the branches set a result rather than return, so
// that the dragging state is cleared below whatever happened.
bool PlayerTimeline::performDragOperation(const QMimeData *data) {
    bool result = false;
    const ZUVProjectClient::Ptr &client = project();
    if (draggingType_ == DragExternal && draggingTimecode_) {
        result = dropFiles();
    } else if (draggingType_ == DragExternalOther && data->hasFormat(LibraryContainerPasteboardType)) {
        const NodePtr playlist = draggingTimecode_ ? client->containerNodeAtTime(*draggingTimecode_) : nullptr;
        // Settings given to the view come first; the standard ones are used when there are none.
        const zuv::UserDefaults &defaults = defaults_ ? *defaults_ : zuv::UserDefaults::standard();
        PlayerTimelineDrop *drop =
            PlayerTimelineDrop::create(client, draggingTimecode_.get(), playlist, false, dropModifiers_, defaults);
        for (const std::string &path : SchedulingView::libraryPaths(*data))
            if (const NodePtr node = drop->nodeForFile(path)) drop->addNode(node);
        result = drop->finish();
    } else if (draggingType_ == DragVideoPlays && draggingTimecode_) {
        const NodePtr playlist = client->containerNodeAtTime(*draggingTimecode_);
        auto *container = dynamic_cast<ZUVProjectContainer *>(playlist.get());
        const auto track = container ? container->trackWithIdentifier(draggingTrack_) : nullptr;
        if (track) {
            // Looked up once, before anything is inserted. Putting each play in front of the same
            // node keeps their order: A and then B before X gives A, B, X.
            const NodePtr before = track->childNodeAtTime(*draggingTimecode_);
            for (const NodePtr &node : draggingNodes_) track->insertChildNode(node, before, true);
            client->requestUpdateNodes(draggingNodes_);
            result = true;
        }
    } else if (draggingType_ == DragGraphicPlays || draggingType_ == DragEventPlays) {
        // updateDraggingNodeFromPosition has already put these plays in their places, so what
        // remains is to send them to the client.
        client->requestUpdateNodes(draggingNodes_);
    }
    doneDragging();
    return result;
}

// ---- events ----

void PlayerTimeline::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    // The selected track is noted before the base class handles the event, so anything drawn from
    // there on already uses it.
    switch (event.type()) {
    case ZUVProjectEventTrackSelectedBegins: selectedTrack_ = event.string().value_or(""); break;
    case ZUVProjectEventTrackSelectedEnds: selectedTrack_.clear(); break;
    default: break;
    }
    projectTimelineColumnsTrackEvent(event, titles_, next_);
    ProjectTimelineHorizontalView::zuvProjectEventOccured(event);
}

void PlayerTimeline::layoutColumns() {
    // Resizing and redraw requests can come before awakeFromNib has made the columns; both are
    // made together, so testing one is enough.
    if (!titles_) return;
    const int strip = int(std::lround(timelineTotalHeight()));
    const QRect titles(0, 0, int(insetLeft_), strip);
    // The right column starts one inset before the edge: at a width of 1200 and an inset of 355 it
    // covers 845 to 1200.
    const QRect next(width() - int(insetRight_), 0, int(insetRight_), strip);
    // This runs with every redraw request, so a column is touched only when its place has really
    // changed.
    if (titles_->geometry() != titles) titles_->setGeometry(titles);
    if (next_->geometry() != next) next_->setGeometry(next);
}

void PlayerTimeline::resizeEvent(QResizeEvent *event) {
    ProjectTimelineHorizontalView::resizeEvent(event);
    layoutColumns();
}

// The side columns are widgets of their own and don't repaint with the timeline, so they are
// updated here as well. They are laid out first because the height of the tracks may have changed.
void PlayerTimeline::setNeedsDisplay() {
    ProjectTimelineHorizontalView::setNeedsDisplay();
    if (!titles_) return;
    layoutColumns();
    titles_->update();
    next_->update();
}
