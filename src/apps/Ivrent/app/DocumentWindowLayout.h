// The document window's layout rule: the library docked at the left, the
// status bar along the bottom right of it, the inspector docked at the
// right above the status bar, and the split view of canvas and timeline in
// between with a gap of 8 beside each docked panel and 2 taken off its top.
// A panel that is not docked and shown (dock status other than 0) takes no room.
#pragma once

#include <QRect>

namespace ivrent {

struct DocumentWindowFrames {
    QRect library;   // empty when the library is not docked and shown
    QRect statusBar;
    QRect inspector; // empty when the inspector is not docked and shown
    QRect splitView;
};

constexpr int kLibraryWidth = 355;
constexpr int kInspectorWidth = 280;
constexpr int kStatusBarHeight = 34;
constexpr int kDockGap = 8;

// The frames in the content view's bounds (Qt's coordinates, y down).
DocumentWindowFrames documentWindowLayout(const QRect &bounds, int libraryStatus, int inspectorStatus);

} // namespace ivrent
