/*
 * Carves the content bounds from the outside in, each docked panel taking its strip off what is
 * left, so the order of the steps decides which panel gets a corner.
 */
#include "apps/Ivrent/app/DocumentWindowLayout.h"

namespace ivrent {

DocumentWindowFrames documentWindowLayout(const QRect &bounds, int libraryStatus, int inspectorStatus) {
    DocumentWindowFrames frames;
    QRect rest = bounds;
    int leftGap = 0, rightGap = 0;
    if (libraryStatus == 0) {
        frames.library = QRect(rest.left(), rest.top(), kLibraryWidth, rest.height());
        rest.setLeft(rest.left() + kLibraryWidth);
        leftGap = kDockGap;
    }
    // QRect's bottom() is top + height - 1, hence the + 1: with a bottom of 599 the bar covers 566
    // to 599 and the rest then ends at 565.
    frames.statusBar = QRect(rest.left(), rest.bottom() + 1 - kStatusBarHeight, rest.width(), kStatusBarHeight);
    rest.setBottom(rest.bottom() - kStatusBarHeight);
    if (inspectorStatus == 0) {
        frames.inspector = QRect(rest.right() + 1 - kInspectorWidth, rest.top(), kInspectorWidth, rest.height());
        rest.setRight(rest.right() - kInspectorWidth);
        rightGap = kDockGap;
    }
    // Its bottom edge stays: 2 come off the top.
    frames.splitView = QRect(rest.left() + leftGap, rest.top() + 2, rest.width() - leftGap - rightGap, rest.height() - 2);
    return frames;
}

} // namespace ivrent
