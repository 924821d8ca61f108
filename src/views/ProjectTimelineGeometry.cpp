/*
 * Converts between schedule time and pixels along one axis, and works out the ruler's ticks, the
 * track rows and the hit areas of drawn nodes. setZoom must first succeed with a positive size and
 * timelineSeconds: until then pixels per second are 0, times land on focusX, positions and drags
 * yield the unchanged schedule time and the ruler is empty. Schedule, playout and block times are
 * read from the project on each call, so a drag changes only the project and the next conversion
 * follows it. Track rows and areas don't use the mapping; callers hand them x values already in
 * pixels.
 */
#include "views/ProjectTimelineGeometry.h"

#include "model/ZUVProjectPlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Thresholds must fall from row to row, as the search stops at the first one reached. majorSeconds
// must be a multiple of subdivisions because rulerLayout divides them as integers: 30 s in 6 parts
// gives ticks 5 s apart, while a lost remainder would make the ticks drift away from the labelled
// times.
const TimelineRulerScale TimelineRulerScales[TimelineRulerScaleCount] = {
    {14, 5, 5, 0, true},       {8, 10, 10, 5, true},       {4, 20, 10, 5, true},
    {2.5f, 30, 6, 2, true},    {1.5f, 60, 12, 6, false},   {1, 60, 6, 0, false},
    {0.5f, 120, 8, 4, false},  {0.25f, 300, 5, 0, false},  {0.1f, 600, 10, 5, false},
    {0.07f, 900, 5, 0, false}, {0.03f, 1800, 3, 0, false}, {0.015f, 3600, 6, 3, false},
    {0, 7200, 6, 3, false},
};

size_t rulerScaleRowForPixelsPerSecond(const TimelineRulerScale *scales, double pixelsPerSecond) {
    // Compared as the table's floats, so that a value written like a threshold selects its row.
    const float pps = float(pixelsPerSecond);
    // 3 pixels per second passes over 14, 8 and 4 and stops at 2.5, row 3. As a float is slightly
    // above the double 0.1, an uncast 0.1 would miss its own row and take the 0.07 one.
    size_t row = 0;
    while (scales[row].minPixelsPerSecond > 0 && pps < scales[row].minPixelsPerSecond)
        ++row;
    return row;
}

// Both the node's type and its class must say play; a node that fails either test has no resource
// type.
std::optional<int32_t> projectTimelineResourceType(const ZUVProjectNode &node) {
    if (node.type() != ZUVProjectNodeTypePlay) return std::nullopt;
    if (auto play = dynamic_cast<const ZUVProjectPlay *>(&node)) return play->resourceType();
    return std::nullopt;
}

namespace {

using TC = ZUVProjectTimecode;

bool earlier(const TC &a, const TC &b) {
    return a.ticks() < b.ticks();
}

// A duration of whole frames for a number of seconds (days in the day field).
TC durationOfSeconds(double seconds) {
    // The small addition keeps a product such as 2.9999999 from losing a whole frame to floor. The
    // count is clamped before the cast because converting a double outside the range of uint32_t
    // is undefined.
    const double frames = std::floor(seconds * TC::realFramesPerSecond() + 1e-6);
    return TC::withFrames(frames <= 0 ? 0u : frames >= 4294967295.0 ? 4294967295u : uint32_t(frames));
}

// The ruler never lays out more labelled ticks than this: a zoom so small that
// a view would need more shows the ruler cut short instead of hanging the
// drawing pass.
constexpr int MaxMajorTicks = 10000;

} // namespace

// ---- mapping -------------------------------------------------------------------------------------

bool ProjectTimelineMapping::setZoom(double zoom, double timelineSize, double timelineSeconds) {
    // Written as a negation so that NaN is rejected too. Returning before any assignment keeps
    // zoom, pixels per second and ruler row in agreement.
    if (!(zoom > 0) || !std::isfinite(zoom)) return false;
    zoom_ = zoom;
    // 1200 pixels showing 600 s at zoom 1 show 300 s at zoom 2, which is 4 pixels per second and
    // ruler row 2. Without seconds to show the result is 0, which the other methods test for.
    pixelsPerSecond_ = timelineSeconds > 0 ? timelineSize / (timelineSeconds / zoom) : 0;
    rulerRow_ = rulerScaleRowForPixelsPerSecond(rulerScales, pixelsPerSecond_);
    return true;
}

double ProjectTimelineMapping::timecodeToScreenPosition(const TC &time, bool snapToPixel, bool blockTime,
                                                        bool *timeWasBlocked) const {
    if (timeWasBlocked) *timeWasBlocked = false;
    if (!project) return focusX;
    TC t = time;
    if (blockTime) {
        const TC::Ptr block = project->blockTimecode();
        const TC &playout = *project->playoutTime();
        // With the block at 10:00 and playout at 10:05, a time of 10:02 is 2 minutes past the
        // block and is drawn at 10:07. Times before the block stay where they are.
        if (block && earlier(*block, playout) && !earlier(t, *block)) {
            TC shifted = playout;
            shifted.addTimecode(*TC::timecodeSubtracting(*block, t, true));
            t = shifted;
            if (timeWasBlocked) *timeWasBlocked = true;
        }
    }
    // With the focus at 100 and 2 pixels per second, a time 30 s after the schedule time lands at
    // 160. Rounding is optional because rulerLayout needs the exact value to step from.
    double position = focusX + pixelsPerSecond_ * t.differenceInSecondsTo(*project->scheduleTime());
    if (snapToPixel) position = std::round(position);
    return position;
}

ZUVProjectTimecode::Ptr ProjectTimelineMapping::screenPositionToTimecode(double position) const {
    TC::Ptr result = project ? project->scheduleTime()->copy() : TC::create();
    if (!(pixelsPerSecond_ > 0)) return result;
    // The distance is taken without its sign and cut to whole frames, so positions on both sides
    // round towards the focus; the sign then picks adding or subtracting.
    const TC d = durationOfSeconds(std::fabs(position - focusX) / pixelsPerSecond_);
    if (position >= focusX)
        result->addTimecode(d);
    else
        result->subtractTimecodeIncludingDays(d);
    if (project) {
        const TC::Ptr block = project->blockTimecode();
        const TC &playout = *project->playoutTime();
        // Reverses the shift of timecodeToScreenPosition by taking off the distance from block to
        // playout: with the block at 10:00 and playout at 10:05, a position at 10:07 gives 10:02.
        if (block && !earlier(*result, *block) && !earlier(playout, *block))
            result->subtractTimecode(*TC::timecodeSubtracting(*block, playout, true));
    }
    return result;
}

ZUVProjectTimecode::Ptr ProjectTimelineMapping::scheduleTimeAfterDrag(double delta) const {
    TC::Ptr time = project ? project->scheduleTime()->copy() : TC::create();
    if (!(pixelsPerSecond_ > 0)) return time;
    const double s = delta / pixelsPerSecond_;
    // Content dragged right reveals earlier times, hence the subtraction for a positive delta: 10
    // pixels at 2 pixels per second go back 5 s. Only whole frames count, so a motion worth less
    // than one leaves the time as it is.
    const TC step = durationOfSeconds(std::fabs(s));
    if (s < 0)
        time->addTimecode(step);
    else
        time->subtractTimecodeIncludingDays(step);
    return time;
}

void ProjectTimelineMapping::dragTimeline(double delta) const {
    if (!project) return;
    project->setScheduleTime(*scheduleTimeAfterDrag(delta), true);
}

int ProjectTimelineMapping::playoutCTIType() const {
    if (!project) return ProjectTimelineCTIPlayoutTime;
    const TC::Ptr block = project->blockTimecode();
    // A playout time equal to the block timecode already counts as blocked.
    if (!block || earlier(*project->playoutTime(), *block)) return ProjectTimelineCTIPlayoutTime;
    return ProjectTimelineCTIBlockedTime;
}

int ProjectTimelineMapping::scheduleCTIType() const {
    if (!project) return ProjectTimelineCTIScheduleTime;
    const uint32_t flags = project->flags();
    const bool follows = (flags & ZUVProjectClientFlagFollowPlayout) != 0;
    // The playout style needs all three: following, live and equal times. A client that follows
    // but fails one of the others gets the offline style; one that doesn't follow gets the plain
    // schedule style.
    if (follows && (flags & ZUVProjectClientFlagLive) && *project->scheduleTime() == *project->playoutTime())
        return playoutCTIType();
    return follows ? ProjectTimelineCTIOffline : ProjectTimelineCTIScheduleTime;
}

ProjectTimelineRulerLayout ProjectTimelineMapping::rulerLayout(const ProjectTimelineRect &rect,
                                                               double ascender, double descender) const {
    ProjectTimelineRulerLayout layout;
    const TimelineRulerScale &scale = rulerScale();
    const double pps = pixelsPerSecond_;
    const double step = pps * double(scale.majorSeconds / scale.subdivisions);
    // Also keeps the loop below from standing still, since p advances only by step.
    if (!(pps > 0) || !std::isfinite(pps) || !(step > 0)) return layout;
    const double extent = horizontalTimeline ? rect.width : rect.height;

    // The first labelled tick: whole minutes left of the focus, snapped down
    // to the scale's major interval.
    // (At most a thousand days back: only an absurd zoom reaches that.)
    const uint32_t back = uint32_t(std::clamp(std::ceil(focusX / (pps * 60)), 0.0, 1440000.0));
    // Scales with intervals under a minute give 0 here; the static branch then uses one minute as
    // its unit.
    const uint32_t snapMinutes = scale.majorSeconds / 60;
    TC t;
    double p = 0;
    long long staticOffset = 0; // seconds from zero, for a static ruler
    if (staticRuler) {
        const long long unit =
            snapMinutes >= 60 ? (snapMinutes / 60) * 3600LL : (snapMinutes ? snapMinutes : 1) * 60LL;
        staticOffset = -(long long)back * 60;
        // Rounds down for negative values as well, where plain integer division would round
        // towards zero. With a unit of 300 s, -120 becomes -(419 / 300) * 300 = -300, so the first
        // tick never starts right of the wanted time.
        staticOffset =
            (staticOffset >= 0 ? staticOffset / unit : -((-staticOffset + unit - 1) / unit)) * unit;
        p = focusX + pps * double(staticOffset);
    } else {
        t = project ? *project->scheduleTime() : TC();
        t.subtractMinutes(back);
        t.snapToMinute(snapMinutes);
        // The position is computed from the time just once; from here p and t advance side by
        // side. Blocked time is left out, so the ruler stays evenly spaced.
        p = timecodeToScreenPosition(t, false, false);
    }

    bool zeroSeen = false;
    char text[32];
    for (int major = 0; p < extent && major < MaxMajorTicks; ++major) {
        unsigned hours, minutes, seconds;
        if (staticRuler) {
            // Wraps negative offsets into the day: -300 becomes 86100, which reads as 23:55.
            const long long ofDay = ((staticOffset % 86400) + 86400) % 86400;
            hours = unsigned(ofDay / 3600), minutes = unsigned(ofDay / 60 % 60),
            seconds = unsigned(ofDay % 60);
        } else {
            hours = t.hours(), minutes = t.minutes(), seconds = t.seconds();
        }
        if (scale.showsSeconds)
            std::snprintf(text, sizeof text, "%02u:%02u\"", minutes, seconds);
        else
            std::snprintf(text, sizeof text, "%02u:%02u'", hours, minutes);
        const bool midnight = hours == 0 && minutes == 0 && seconds == 0;
        if (midnight) zeroSeen = true;

        // Puts the line at the middle of a pixel. Only the drawn coordinate is rounded; p keeps
        // its fraction, so errors don't add up along the ruler.
        const double c = std::floor(p) + 0.5;
        // Ticks hang down from the top edge of a horizontal ruler and reach left from the right
        // edge of a vertical one.
        auto addTick = [&](double at, double length, bool inMidnightPath) {
            if (horizontalTimeline)
                layout.ticks.push_back({{at, rect.top()}, {at, rect.top() - length}, inMidnightPath});
            else
                layout.ticks.push_back({{rect.right(), at}, {rect.right() - length, at}, inMidnightPath});
        };
        addTick(c, majorTickHeight, midnight);
        // A static ruler stays unlabelled until its first 00:00:00, so the stretch left of zero
        // shows ticks without times. A ruler that follows the schedule labels each major tick.
        if (midnight || !staticRuler || zeroSeen) {
            ProjectTimelineRect box =
                horizontalTimeline
                    ? ProjectTimelineRect{p - 100, rect.y, 200, rect.height - majorTickHeight - 2}
                    : ProjectTimelineRect{rect.x, c - ascender / 2 - 1, rect.width, ascender - descender};
            layout.labels.push_back({box, text, midnight});
        }
        // Starts at 1 because the major tick is already laid out. With 10 subdivisions and a mid
        // tick every 5, only the fifth is long.
        for (uint32_t i = 1; i < scale.subdivisions; ++i) {
            p += step;
            const bool mid = scale.midTickEvery != 0 && i % scale.midTickEvery == 0;
            addTick(std::floor(p) + 0.5, mid ? majorTickHeight : minorTickHeight, false);
        }
        // Closes the interval: p has now moved by subdivisions steps, which must match the
        // majorSeconds added to the time below.
        p += step;
        if (staticRuler)
            staticOffset += scale.majorSeconds;
        else
            t.addSeconds(scale.majorSeconds);
    }
    return layout;
}

// ---- track rows ----------------------------------------------------------------------------------

std::optional<double> ProjectTimelineTrackLayout::heightForTrack(const std::string &identifier) const {
    // An empty identifier is mapped to a character without a case, so it gets no height instead of
    // being indexed.
    switch (identifier.empty() ? '\0' : identifier[0]) {
    case 'v':
        return videoTrackHeight;
    case 'g':
    case 'c':
    case 'e':
    case 'a':
        return trackHeight;
    default:
        return std::nullopt;
    }
}

ProjectTimelineRect
ProjectTimelineTrackLayout::rectForTrack(const std::vector<ZUVProjectNodePlayingContext::Ptr> &contexts,
                                         const std::string *identifier, double fromX, double toX,
                                         const ProjectTimelineRect &bounds) const {
    const double width = toX - fromX + 1;
    // A null identifier relies on totalHeight, so recalculateHeight must have run since the tracks
    // last changed.
    if (!identifier) return {fromX, bounds.y, width, totalHeight};
    double y = bounds.y;
    for (const auto &context : contexts) {
        const std::string &track = context->trackIdentifier();
        const std::optional<double> height = heightForTrack(track);
        // A track of an unknown kind takes no room, so the rows above it don't move up.
        if (!height) continue;
        const bool skipped = context->hidden() && !showHiddenTracks;
        if (track == *identifier)
            return skipped ? ProjectTimelineRect{} : ProjectTimelineRect{fromX, y, width, *height};
        // Adds up the shown rows below the wanted one. With the default margin of -1, neighbours
        // share a pixel line: a 21 high row puts the next one 20 further up.
        if (!skipped) y += *height + margin;
    }
    return {};
}

void ProjectTimelineTrackLayout::recalculateHeight(
    const std::vector<ZUVProjectNodePlayingContext::Ptr> &contexts) {
    // Only these four are counted anew; containerTracks keeps the value it was given, and contexts
    // starting with c don't change it.
    videoTracks = graphicTracks = eventTracks = audioTracks = 0;
    for (const auto &context : contexts) {
        if (context->hidden() && !showHiddenTracks) continue;
        const std::string &track = context->trackIdentifier();
        switch (track.empty() ? '\0' : track[0]) {
        case 'v':
            ++videoTracks;
            break;
        case 'g':
            ++graphicTracks;
            break;
        case 'e':
            ++eventTracks;
            break;
        case 'a':
            ++audioTracks;
            break;
        default:
            break;
        }
    }
    const int n = containerTracks + graphicTracks + eventTracks + audioTracks;
    // There is one margin fewer than there are rows. The defaults give 1 video row and n = 5: 5 *
    // -1 + 40 + 5 * 21 = 140, the initial totalHeight.
    totalHeight = double(videoTracks + n - 1) * margin + videoTracks * videoTrackHeight + n * trackHeight;
}

// ---- areas ---------------------------------------------------------------------------------------

ProjectTimelineArea::Ptr ProjectTimelineArea::projectTimelineAreaOfType(int type,
                                                                        const ProjectTimelineRect &rect,
                                                                        ZUVProjectNode::Ptr node,
                                                                        ZUVProjectTimecode::Ptr timecode) {
    return std::make_shared<ProjectTimelineArea>(type, rect, std::move(node), std::move(timecode));
}

ProjectTimelineArea::ProjectTimelineArea(int type, const ProjectTimelineRect &rect, ZUVProjectNode::Ptr node,
                                         ZUVProjectTimecode::Ptr timecode)
    : type_(type), rect_(rect), node_(std::move(node)), timecode_(std::move(timecode)) {
    if (type_ == Node && node_) {
        const std::optional<int32_t> resource = projectTimelineResourceType(*node_);
        // canResize_ is settled here once, and it governs both edge snapping and trimming.
        if (resource &&
            (*resource == 4 || *resource == 6 || *resource == 8 || *resource == 11 || *resource == 12))
            canResize_ = false;
    } else if (type_ == TimeMark) {
        // A time mark is 10 wide whatever width was passed; hitTestTimecode snaps over that whole
        // width.
        rect_.width = 10;
    }
}

bool ProjectTimelineArea::hitTestWithPoint(const ProjectTimelinePoint &point, double deltaX) const {
    ProjectTimelineRect r = rect_;
    // The edge opposite the motion stays put: x 100 and width 50 with deltaX -4 cover 96 to 150.
    if (deltaX < 0) {
        r.x += deltaX;
        r.width -= deltaX;
    } else if (deltaX > 0) {
        r.width += deltaX;
    }
    return r.contains(point);
}

bool ProjectTimelineArea::hitTestTimecode(ZUVProjectTimecode &time, double x) const {
    ZUVProjectTimecode::Ptr snap;
    if (type_ == Node) {
        if (!canResize_ || !node_) return false;
        // The start is tested first and wins where the zones overlap: in a node from 100 to 112, x
        // = 105 snaps to the start.
        if (x >= rect_.left() && x < rect_.left() + 10)
            snap = node_->startTime();
        else if (x >= rect_.right() - 10 && x < rect_.right())
            snap = node_->endTime();
    } else if (type_ == TimeMark) {
        if (x >= rect_.left() && x < rect_.right()) snap = timecode_;
    }
    // The caller's time is written only on a snap; on false it keeps its value.
    if (!snap) return false;
    time.takeValues(*snap);
    return true;
}

int ProjectTimelineArea::actionAtPoint(const ProjectTimelinePoint &point, double deltaX,
                                       bool editingAllowed) const {
    if (type_ != Node) return ActionNone;
    if (!editingAllowed || !node_) return ActionSelect;
    // 13 stands in for nodes without a resource type; being above 12, it makes them selectable but
    // not trimmable.
    const int32_t resource = projectTimelineResourceType(*node_).value_or(13);
    if (resource > 12 || resource < 0) return ActionSelect;
    bool trimmable = false;
    switch (resource) {
    case 1:
    case 3:
    case 4:
    case 7:
    case 8:
    case 10:
        trimmable = true;
        break;
    case 11:
    case 12: {
        const ZUVProjectAttribute::Ptr duration = node_->attributeForKey(zuvNodeDurationKey);
        trimmable = !duration || (duration->flags() & 1) == 0;
        break;
    }
    default:
        break;
    }
    // Both must agree: the type's entry in the switch and canResize_ from the constructor.
    if (!trimmable || !canResize_) return ActionSelect;
    ProjectTimelineRect r = rect_;
    if (deltaX < 0)
        r.x += deltaX;
    else
        r.width += deltaX;
    // The trim zones are 5 pixels wide, half of the snapping zones, and the start again wins in a
    // node too narrow for both.
    if (point.x >= r.left() && point.x < r.left() + 5) return ActionTrimStart;
    if (point.x >= r.right() - 5 && point.x < r.right()) return ActionTrimEnd;
    return ActionSelect;
}
