// The component timeline's rules without a toolkit: 100 points a second with
// time 0 at x = 10, rows 17 points high from the top, the tree 200 wide.
//
// The row walk (components topmost first; an expanded component's children,
// filters then its attributes that can be animated; an expanded filter's
// attributes right after it) is made once by timelineRows and serves the
// drawing, the hover cursor and the hit test alike. The time axis's ticks
// and the drag rules of spans and key frames are plain functions here too.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <map>
#include <vector>

class AbstractComponent;
class Attribute;
class Composition;
class QuartzComponent;
class QuartzComponentFilter;

namespace ivrent::timeline {

constexpr double kUnitWidth = 100;
constexpr double kInset = 10;
constexpr double kRowHeight = 17;
constexpr double kTreeWidth = 200;
// Half the width of a key-frame or stop-frame diamond.
constexpr double kDiamondHalf = 4.5;
// The edges of a span that resize it.
constexpr double kEdgeGrab = 5;
// The shortest span an edge drag leaves.
constexpr double kMinimumSpan = 0.5;

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const Rect &) const = default;
};

inline double xForTime(double t) { return kUnitWidth * t + kInset; }
inline double timeForX(double x) { return (x - kInset) / kUnitWidth; }
// The width of the components view and of the time axis.
inline double timeAxisWidth(double duration) { return duration * kUnitWidth + kTreeWidth; }

// One row of the timeline.
struct Row {
    enum class Kind { Component, Filter, Attribute } kind = Kind::Component;
    QuartzComponent *component = nullptr;      // the row's component, or the one owning it
    QuartzComponentFilter *filter = nullptr;   // the filter row, or the filter owning the attribute
    Attribute *attribute = nullptr;            // attribute rows
    int index = 0;                             // the row number
    // The component or filter whose span the row shows (attributes: their owner).
    AbstractComponent *span() const;
};

// An object's children in the timeline: a component's filters followed by its
// attributes that can be animated, by title; a filter's attributes that can be.
ZUV_EXPORT std::vector<Attribute *> animatableChildAttributes(const AbstractComponent &object);
ZUV_EXPORT size_t childCount(const AbstractComponent &object);
// The rows shown; with allChildren also the children of collapsed
// components and filters (the tree holds them, to offer their disclosure).
ZUV_EXPORT std::vector<Row> timelineRows(const Composition &composition, bool allChildren = false);

ZUV_EXPORT Rect spanRect(const AbstractComponent &span, int row);
ZUV_EXPORT Rect rowRect(int row, double x, double width);
// The key-frame times of an animated attribute, in order (the static entry left out).
ZUV_EXPORT std::vector<double> keyFrameTimes(const Attribute &attribute);
// The hit box of a diamond at time t on the row.
ZUV_EXPORT Rect keyFrameBox(double t, int row);

// ---- hit test ----
enum class Grab { None, StartEdge, EndEdge, Body, KeyFrame };
struct Hit {
    Grab grab = Grab::None;
    AbstractComponent *span = nullptr; // the component or filter of a span hit
    Attribute *attribute = nullptr;    // the attribute of a key-frame hit
    double time = 0;                   // the key frame's time
    const Row *row = nullptr;
};
ZUV_EXPORT Grab grabZone(const Rect &span, double x);
// The first hit in the walk: spans of component and filter rows, and with
// keyFrames the diamonds of animated attributes (a filter's within its span,
// a component's within the composition).
ZUV_EXPORT Hit hitTest(const std::vector<Row> &rows, double x, double y, double compositionDuration, bool keyFrames);

// ---- drag rules (times in seconds) ----
// The time under the pointer plus the offset, within [0, duration].
ZUV_EXPORT double clampedTime(double x, double offset, double compositionDuration);
// An end edge: at least start + 0.5, at most the duration.
ZUV_EXPORT double draggedEnd(double time, double start, double compositionDuration);
// A start edge: at most end - 0.5, and at most the duration.
ZUV_EXPORT double draggedStart(double time, double end, double compositionDuration);
// A body: moved by the pointer's travel, its start within [0, duration].
ZUV_EXPORT double draggedBodyStart(double time, double downTime, double initialStart, double compositionDuration);

// Moves every key frame of the attribute by the offset, from the last to the
// first for a positive offset and the reverse for a negative one, so that
// none replaces another still to move.
ZUV_EXPORT void moveKeyFramesBy(Attribute &attribute, const std::vector<double> &times, double offset);

// A key-frame drag: every attribute's selected times at mouse-down, and the
// dragged key frame. When one attribute holds more than one selected key
// frame every selected key frame keeps its distance to the dragged one;
// otherwise all go to the dragged time.
class ZUV_EXPORT KeyFrameDrag {
  public:
    KeyFrameDrag(std::vector<Attribute *> movingSet, double draggedTime, double compositionDuration);
    // Brings the drag to the time (already truncated to a whole frame).
    void moveTo(double time);
    bool keepsSpacing() const { return keepsSpacing_; }

  private:
    std::map<Attribute *, std::vector<double>> selected_; // present times, ascending
    double dragged_;
    double duration_;
    bool keepsSpacing_ = false;
};

// ---- time axis ----
struct AxisScale {
    std::vector<double> longTicks;  // x of the second lines (and the first line)
    std::vector<double> shortTicks; // x of the tick lines
    std::vector<std::pair<int, double>> labels; // second and the label's x
};
ZUV_EXPORT AxisScale axisScale(double duration, unsigned ticksPerSecond);

} // namespace ivrent::timeline
