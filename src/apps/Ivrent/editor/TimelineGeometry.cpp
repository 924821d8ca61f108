/*
 * Turns a composition into numbered rows, places those rows and their times in points, and reads a
 * pointer position back as something to grab. The row list feeds hitTest, whose result points back
 * into that same list, so the list has to outlive the hit. The clamp and drag functions compute
 * times and leave the model alone. Writing to attributes is left to moveKeyFramesBy and
 * KeyFrameDrag, which must know the exact times the key frames hold at that moment.
 */
#include "apps/Ivrent/editor/TimelineGeometry.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"

#include <algorithm>
#include <cmath>

namespace ivrent::timeline {

AbstractComponent *Row::span() const {
    // Filter rows and a filter's attributes carry the owning component as well, so the filter has
    // to be asked first.
    if (filter) return filter;
    return component;
}

std::vector<Attribute *> animatableChildAttributes(const AbstractComponent &object) {
    std::vector<Attribute *> list;
    for (Attribute *a : object.attributesSortedByTitle())
        if (a->animationPossible()) list.push_back(a);
    return list;
}

size_t childCount(const AbstractComponent &object) {
    size_t n = animatableChildAttributes(object).size();
    // Filters are counted for a QuartzComponent only. Expansion plays no part, so a collapsed
    // component reports the same number.
    if (auto *component = dynamic_cast<const QuartzComponent *>(&object)) n += component->filters().size();
    return n;
}

std::vector<Row> timelineRows(const Composition &composition, bool allChildren) {
    std::vector<Row> rows;
    auto add = [&rows](Row row) {
        // The number is the position in this walk. With allChildren the hidden children are
        // counted too, so the numbers of the two walks differ as soon as something is collapsed.
        row.index = int(rows.size());
        rows.push_back(row);
    };
    for (QuartzComponent *component : composition.componentsSortedByInverseZLevel()) {
        add({Row::Kind::Component, component, nullptr, nullptr});
        if (!allChildren && !component->expanded()) continue;
        for (QuartzComponentFilter *filter : component->filters()) {
            add({Row::Kind::Filter, component, filter, nullptr});
            // This skips only the filter's own attributes; the component's remaining filters and
            // its attributes still follow.
            if (!allChildren && !filter->expanded()) continue;
            for (Attribute *a : animatableChildAttributes(*filter)) add({Row::Kind::Attribute, component, filter, a});
        }
        for (Attribute *a : animatableChildAttributes(*component)) add({Row::Kind::Attribute, component, nullptr, a});
    }
    return rows;
}

// A span from 2 s lasting 1.5 s on row 3 gives x 210, y 51, width 150 and height 17.
Rect spanRect(const AbstractComponent &span, int row) {
    return {xForTime(span.startTime()), kRowHeight * row, kUnitWidth * span.duration(), kRowHeight};
}

Rect rowRect(int row, double x, double width) { return {x, kRowHeight * row, width, kRowHeight}; }

std::vector<double> keyFrameTimes(const Attribute &attribute) {
    std::vector<double> times;
    // The cut lies halfway between zero and the static timepoint, so the static entry is dropped
    // without an exact comparison.
    for (const auto &entry : attribute.timeValues())
        if (entry.first > Attribute::kStaticTimepoint / 2) times.push_back(double(entry.first));
    return times;
}

// The 9-point box leaves 4 points above and below it in a 17-point row. For 1 s on row 2 it starts
// at x 105.5, y 38.
Rect keyFrameBox(double t, int row) {
    return {xForTime(t) - kDiamondHalf, kRowHeight * row + 4, 2 * kDiamondHalf, 2 * kDiamondHalf};
}

// Expects an x already inside the span. For x 210 and width 150, the start edge is below 215 and
// the end edge above 355. In a span narrower than 10 points no body is left, and the start edge
// wins where the two overlap.
Grab grabZone(const Rect &span, double x) {
    if (x < span.x + kEdgeGrab) return Grab::StartEdge;
    if (x > span.x + span.width - kEdgeGrab) return Grab::EndEdge;
    return Grab::Body;
}

Hit hitTest(const std::vector<Row> &rows, double x, double y, double compositionDuration, bool keyFrames) {
    for (const Row &row : rows) {
        if (row.kind != Row::Kind::Attribute) {
            const Rect span = spanRect(*row.span(), row.index);
            if (span.contains(x, y)) return {grabZone(span, x), row.span(), nullptr, 0, &row};
            continue;
        }
        if (!keyFrames || !row.attribute->animateable()) continue;
        // A diamond counts only where it lies inside this area. Since the area begins at the x of
        // its first moment, the left half of a diamond at 0 s on a component's attribute cannot be
        // grabbed.
        const Rect area = row.filter ? rowRect(row.index, spanRect(*row.filter, row.index).x, kUnitWidth * row.filter->duration())
                                     : rowRect(row.index, kInset, kUnitWidth * compositionDuration);
        if (!area.contains(x, y)) continue;
        // Where boxes overlap, the first time in the list wins.
        for (double t : keyFrameTimes(*row.attribute))
            if (keyFrameBox(t, row.index).contains(x, y)) return {Grab::KeyFrame, nullptr, row.attribute, t, &row};
    }
    return {};
}

double clampedTime(double x, double offset, double compositionDuration) {
    // std::clamp needs its upper bound not to be below the lower one, so a negative duration is
    // raised to 0. With x 260 and offset -0.5 the result is 2 s, if the duration allows it.
    return std::clamp(timeForX(x) + offset, 0.0, std::max(0.0, compositionDuration));
}

double draggedEnd(double time, double start, double compositionDuration) {
    double end = time;
    if (end < start + kMinimumSpan) end = start + kMinimumSpan;
    // Checked last, so the duration wins over the minimum length: a start at 9.8 in a 10 s
    // composition gives an end of 10.
    if (end > compositionDuration) end = compositionDuration;
    return end;
}

double draggedStart(double time, double end, double compositionDuration) {
    double start = time;
    // With the end at 4, a pointer at 3.8 gives 3.5.
    if (start > end - kMinimumSpan) start = end - kMinimumSpan;
    if (start > compositionDuration) start = compositionDuration;
    return start;
}

double draggedBodyStart(double time, double downTime, double initialStart, double compositionDuration) {
    // Keeps the distance between pointer and span start: pressed at 3 on a span starting at 2, a
    // pointer at 4.5 gives 3.5. The span's length is not considered, so its end may pass the
    // duration.
    return std::clamp(time - downTime + initialStart, 0.0, std::max(0.0, compositionDuration));
}

void moveKeyFramesBy(Attribute &attribute, const std::vector<double> &times, double offset) {
    if (offset == 0) return;
    // Sorting a copy lets the caller pass the times in whatever order. For 1 and 2 moved by +1, 2
    // goes to 3 before 1 goes to 2.
    std::vector<double> order = times;
    std::sort(order.begin(), order.end());
    if (offset > 0) std::reverse(order.begin(), order.end());
    for (double t : order) attribute.moveValueFromTimepoint(t, t + offset);
}

KeyFrameDrag::KeyFrameDrag(std::vector<Attribute *> movingSet, double draggedTime, double compositionDuration)
    : dragged_(Attribute::roundedTimepoint(draggedTime)), duration_(compositionDuration) {
    for (Attribute *a : movingSet) {
        std::vector<double> times = a->selectedTimepoints();
        // moveTo takes front() and back() as the earliest and latest time, which relies on this
        // order.
        std::sort(times.begin(), times.end());
        keepsSpacing_ = keepsSpacing_ || times.size() > 1;
        selected_[a] = std::move(times);
    }
}

// Works in steps from the last position, not from mouse-down, so the stored times must follow the
// model after each move. Without kept spacing the target is used as given, and the caller has to
// keep it in range.
void KeyFrameDrag::moveTo(double time) {
    const double target = Attribute::roundedTimepoint(time);
    if (!keepsSpacing_) {
        for (auto &[attribute, times] : selected_) {
            for (double &t : times) {
                if (t != target) attribute->moveValueFromTimepoint(t, target);
                t = target;
            }
        }
        dragged_ = target;
        return;
    }
    // Every selected key frame by the same offset, held so that none leaves [0, duration].
    double lowest = dragged_, highest = dragged_;
    for (const auto &entry : selected_)
        if (!entry.second.empty()) {
            lowest = std::min(lowest, entry.second.front());
            highest = std::max(highest, entry.second.back());
        }
    // With key frames at 1 and 3, the one at 1 dragged to 4 and a duration of 5, the wanted offset
    // 3 is cut to 2 and they land on 3 and 5.
    const double offset = std::clamp(target - dragged_, -lowest, duration_ - highest);
    if (offset == 0) return;
    for (auto &[attribute, times] : selected_) {
        moveKeyFramesBy(*attribute, times, offset);
        for (double &t : times) t = Attribute::roundedTimepoint(t + offset);
    }
    dragged_ = Attribute::roundedTimepoint(dragged_ + offset);
}

// For 2.5 s and 4 ticks a second, long ticks stand at 10, 110 and 210, short ones at 35, 60, 85,
// 135, 160 and 185, and labels 0 to 2 at 12, 112 and 212. With no ticks per second only the line
// at 10 and the labels remain.
AxisScale axisScale(double duration, unsigned ticksPerSecond) {
    AxisScale scale;
    scale.longTicks.push_back(kInset);
    const int n = duration > 0 ? int(std::trunc(duration)) : 0;
    const double step = ticksPerSecond ? kUnitWidth / ticksPerSecond : 0;
    for (int i = 0; i <= n; ++i) {
        if (ticksPerSecond) {
            double x = kUnitWidth * i + kInset;
            for (unsigned j = 0; j < ticksPerSecond; ++j) {
                if (j == 0) {
                    // The line at time 0 is already in the list and must not be added twice.
                    if (x != scale.longTicks.back()) scale.longTicks.push_back(x);
                } else {
                    scale.shortTicks.push_back(x);
                }
                // The last whole second gets its long tick but no short ones after it.
                if (i == n) break;
                x += step;
            }
        }
        scale.labels.emplace_back(i, kUnitWidth * i + kInset + 2);
    }
    return scale;
}

} // namespace ivrent::timeline
