// A click on a segment of a segmented control, through the window system's input.
#pragma once

#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "guikit/ZUVSegmentedControl.h"

#include <QString>

// A click in the middle of the segment with the title, found through the control's own geometry.
inline bool clickSegment(ZUVSegmentedControl *control, const QString &title) {
    for (const auto &segment : control->segments())
        if (segment->title() == title) {
            zuv::guitest::click(control, control->boundsOfCell(segment.get()).center().toPoint());
            return true;
        }
    return false;
}
