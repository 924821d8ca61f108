// A click on a segment of a segmented control, through the window system's input.
#pragma once

#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "guikit/ZUVSegmentedControl.h"

#include <QPoint>
#include <QString>

#include <optional>

// The middle of the segment with the title in the control, found through its own geometry; none without it.
inline std::optional<QPoint> segmentCenter(const ZUVSegmentedControl *control, const QString &title) {
    for (const auto &segment : control->segments())
        if (segment->title() == title) return control->boundsOfCell(segment.get()).center().toPoint();
    return std::nullopt;
}

// A click in the middle of the segment with the title.
inline bool clickSegment(ZUVSegmentedControl *control, const QString &title) {
    const std::optional<QPoint> at = segmentCenter(control, title);
    if (at) zuv::guitest::click(control, *at);
    return at.has_value();
}
