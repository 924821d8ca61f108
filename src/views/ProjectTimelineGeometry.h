// The geometry of the schedule timelines, free of any toolkit: the table of
// ruler scales, the mapping between schedule time and a screen coordinate
// (zoom, focus point, blocked time), the ruler's ticks and labels, the track
// rows of the horizontal timeline and the hit-test areas of drawn nodes.
//
// Coordinates are those of an unflipped view: y grows upwards, a rectangle's
// y is its bottom edge. The views flip once, where they paint and where mouse
// points arrive.
#pragma once

#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ProjectTimelinePoint {
    double x = 0, y = 0;
};

struct ProjectTimelineRect {
    double x = 0, y = 0, width = 0, height = 0;

    double left() const { return x; }
    double right() const { return x + width; }
    double bottom() const { return y; }
    double top() const { return y + height; }
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    // Left and bottom edges inclusive, right and top edges exclusive.
    bool contains(const ProjectTimelinePoint &p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    bool operator==(const ProjectTimelineRect &) const = default;
};

// One row of a ruler scale table: the row holds from its threshold on.
struct TimelineRulerScale {
    float minPixelsPerSecond;
    uint32_t majorSeconds; // seconds between labelled ticks
    uint32_t subdivisions; // tick intervals per major interval
    uint32_t midTickEvery; // every n-th subdivision tick is long; 0: none
    bool showsSeconds;     // labels minutes:seconds instead of hours:minutes
};

// The timelines' table: 13 rows, the last with threshold 0 ends every search.
inline constexpr size_t TimelineRulerScaleCount = 13;
ZUV_EXPORT extern const TimelineRulerScale TimelineRulerScales[TimelineRulerScaleCount];

// The row for the pixels per second: the first whose threshold is not above
// the value (a value exactly at a threshold takes that row); the table's
// last row (threshold 0) stops the search.
ZUV_EXPORT size_t rulerScaleRowForPixelsPerSecond(const TimelineRulerScale *scales, double pixelsPerSecond);

// Current-time indicator styles.
enum : int {
    ProjectTimelineCTIScheduleTime = 0,
    ProjectTimelineCTIPlayoutTime = 1,
    ProjectTimelineCTITriggerTime = 2,
    ProjectTimelineCTIOffline = 3,
    ProjectTimelineCTIBlockedTime = 4,
};

// What the ruler draws: ticks (lines of the normal or the midnight path) and labels.
struct ProjectTimelineRulerTick {
    ProjectTimelinePoint from, to;
    bool midnight = false;
};
struct ProjectTimelineRulerLabel {
    ProjectTimelineRect box;
    std::string text;
    bool midnight = false;
};
struct ProjectTimelineRulerLayout {
    std::vector<ProjectTimelineRulerTick> ticks;
    std::vector<ProjectTimelineRulerLabel> labels;
};

// Schedule time along one axis of a view.
class ZUV_EXPORT ProjectTimelineMapping {
  public:
    using TC = ZUVProjectTimecode;

    ZUVProjectClient::Ptr project;
    const TimelineRulerScale *rulerScales = TimelineRulerScales;
    bool horizontalTimeline = true;
    bool staticRuler = false;
    double focusX = 0;
    double rulerSize = 0;
    double minorTickHeight = 5;
    double majorTickHeight = 10;

    double zoom() const { return zoom_; }
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    const TimelineRulerScale &rulerScale() const { return rulerScales[rulerRow_]; }
    size_t rulerRow() const { return rulerRow_; }

    // Stores a positive zoom, derives the pixels per second for the extent
    // (timelineSize pixels show timelineSeconds at zoom 1) and chooses the
    // ruler row. A zoom at or below 0 (or not a number) is ignored and the
    // last positive one kept: false then.
    bool setZoom(double zoom, double timelineSize, double timelineSeconds);

    // The coordinate of the time: focusX + pixelsPerSecond × (t − schedule
    // time). With blockTime, times from a block timecode B that lies before
    // the playout time P on are drawn shifted to start at P (the out flag set).
    double timecodeToScreenPosition(const TC &time, bool snapToPixel, bool blockTime,
                                    bool *timeWasBlocked = nullptr) const;
    // The time at the coordinate, blocked time taken back out.
    TC::Ptr screenPositionToTimecode(double position) const;
    // The schedule time after the content followed the pointer by delta pixels.
    TC::Ptr scheduleTimeAfterDrag(double delta) const;
    // Scrolls the schedule time by the delta as a user action.
    void dragTimeline(double delta) const;
    // 1 (playout time), or 4 when the playout time lies at or after the block timecode.
    int playoutCTIType() const;
    // The style of the schedule-time indicator from the project's flags.
    int scheduleCTIType() const;

    // The ticks and labels in the rectangle. The font's ascender and
    // descender place the labels of a vertical ruler. Nothing is laid out
    // while there are no pixels per second to step by.
    ProjectTimelineRulerLayout rulerLayout(const ProjectTimelineRect &rect, double ascender = 0,
                                           double descender = 0) const;

  private:
    double zoom_ = 1;
    double pixelsPerSecond_ = 0;
    size_t rulerRow_ = TimelineRulerScaleCount - 1;
};

// The track rows of the horizontal timeline, stacked upwards from the bottom
// of the bounds in the order of the project's playing contexts.
struct ZUV_EXPORT ProjectTimelineTrackLayout {
    double trackHeight = 21;
    double videoTrackHeight = 40;
    double margin = -1;
    int containerTracks = 1;
    bool showHiddenTracks = false;
    int videoTracks = 1, graphicTracks = 4, eventTracks = 0, audioTracks = 0;
    double totalHeight = 140;

    // The row height of a track kind by its first letter; none for another letter.
    std::optional<double> heightForTrack(const std::string &identifier) const;
    // The row of the track between the two x (the width includes both), or
    // the whole track area without an identifier; the zero rectangle for a
    // track that is hidden or not there.
    ProjectTimelineRect rectForTrack(const std::vector<ZUVProjectNodePlayingContext::Ptr> &contexts,
                                     const std::string *identifier, double fromX, double toX,
                                     const ProjectTimelineRect &bounds) const;
    // Counts the shown tracks by kind and computes totalHeight.
    void recalculateHeight(const std::vector<ZUVProjectNodePlayingContext::Ptr> &contexts);
};

// A hit-test record of a drawn node or time mark.
class ZUV_EXPORT ProjectTimelineArea {
  public:
    using Ptr = std::shared_ptr<ProjectTimelineArea>;
    enum : int { TimeMark = 0, Node = 1 };
    enum : int { ActionNone = 0, ActionSelect = 1, ActionTrimStart = 2, ActionTrimEnd = 3 };

    static Ptr projectTimelineAreaOfType(int type, const ProjectTimelineRect &rect, ZUVProjectNode::Ptr node,
                                         ZUVProjectTimecode::Ptr timecode);
    ProjectTimelineArea(int type, const ProjectTimelineRect &rect, ZUVProjectNode::Ptr node,
                        ZUVProjectTimecode::Ptr timecode);

    int type() const { return type_; }
    const ProjectTimelineRect &rect() const { return rect_; }
    const ZUVProjectNode::Ptr &node() const { return node_; }
    const ZUVProjectTimecode::Ptr &timecode() const { return timecode_; }
    bool canResize() const { return canResize_; }

    // The point inside the rectangle stretched towards the motion.
    bool hitTestWithPoint(const ProjectTimelinePoint &point, double deltaX) const;
    // Snapping: the time takes the node's start or end (in the 10 pixels
    // inside either edge of a resizable node) or the time mark's time.
    bool hitTestTimecode(ZUVProjectTimecode &time, double x) const;
    // 0 none, 1 select or move, 2 trim start, 3 trim end.
    int actionAtPoint(const ProjectTimelinePoint &point, double deltaX, bool editingAllowed) const;

  private:
    int type_;
    ProjectTimelineRect rect_;
    ZUVProjectNode::Ptr node_;
    ZUVProjectTimecode::Ptr timecode_;
    bool canResize_ = true;
};

// The resource type of a play node; none for any other node.
ZUV_EXPORT std::optional<int32_t> projectTimelineResourceType(const ZUVProjectNode &node);
