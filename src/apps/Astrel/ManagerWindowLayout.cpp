/*
 * Works out the main window's frames by plain arithmetic, with y growing upward from the bottom
 * edge. The pass cuts one remaining rectangle down in order: side docks, status bar, preview area
 * at the top, timeline below it, then the workbench in what is left. A dock takes space only when
 * its status is 0.
 */
#include "apps/Astrel/ManagerWindowLayout.h"

#include <cmath>

namespace astrel {

// Turns a bottom-based y into a top-based one, or back. In a container 600 high, a frame at y 0
// and 24 high lands at y 576.
Frame flipped(const Frame &frame, double containerHeight) {
    return {frame.x, containerHeight - frame.y - frame.height, frame.width, frame.height};
}

Layout layoutMainWindow(const LayoutInput &input) {
    Layout layout;
    Frame r{0, 0, input.contentWidth, input.contentHeight};
    double leftGap = 0, rightGap = 0;
    if (input.libraryStatus == 0) {
        layout.library = Frame{r.x, r.y, Layout::kDockWidth, r.height};
        r.x += Layout::kDockWidth;
        r.width -= Layout::kDockWidth;
        leftGap = Layout::kDockGap;
    }
    if (input.inspectorStatus == 0) {
        layout.inspector = Frame{r.x + r.width - Layout::kDockWidth, r.y, Layout::kDockWidth, r.height};
        r.width -= Layout::kDockWidth;
        rightGap = Layout::kDockGap;
    }
    layout.statusBar = Frame{r.x, r.y, r.width, Layout::kStatusBarHeight};
    r.y += Layout::kStatusBarHeight;
    r.height -= Layout::kStatusBarHeight;
    // The gaps come off after the status bar has its frame, so the bar meets the docks while the
    // panes above stand clear.
    r.x += leftGap;
    r.width -= leftGap + rightGap;
    layout.centre = r;
    const double w = r.width, top = r.top();

    const bool previewShown = input.previewStatus == 0, liveShown = input.liveStatus == 0;
    const bool areaShown = previewShown || liveShown;
    if (areaShown) {
        // Sized for two panes and three margins even when one shows, so a lone pane keeps its
        // size. A 640 wide pane is 360 high.
        layout.paneWidth = std::floor((w - 3 * Layout::kPaneMargin) * 0.5);
        layout.paneHeight = std::floor(layout.paneWidth * 0.5625);
        layout.areaHeight = layout.paneHeight + Layout::kPaneMargin + Layout::kTitleHeight;
    }
    const double areaBottom = top - layout.areaHeight;
    double workbenchTop = areaShown ? areaBottom - Layout::kAreaGap : areaBottom;
    if (!input.timelineHidden) {
        layout.timeline = Frame{r.x, workbenchTop - input.timelineHeight, w, input.timelineHeight};
        workbenchTop = layout.timeline->y;
    }
    layout.workbench = Frame{r.x, Layout::kStatusBarHeight, w, workbenchTop - Layout::kStatusBarHeight};

    // The status area in the status bar's centre part, at its natural size.
    layout.controlBar = Frame{std::round((w - input.controlBarWidth) * 0.5), Layout::kControlBarY,
                              input.controlBarWidth, input.controlBarHeight};
    if (!areaShown) return layout;

    layout.titleView = Frame{r.x, areaBottom, w, layout.areaHeight};
    // Pane frames are relative to the title view, hence no r.x or areaBottom here.
    const double p = layout.paneWidth, h = layout.paneHeight, m = Layout::kPaneMargin;
    const double centred = std::floor((w - p) * 0.5), far = w - m - p;
    if (previewShown && liveShown) {
        layout.livePane = Frame{input.liveLeft ? m : far, m, p, h};
        layout.previewPane = Frame{input.liveLeft ? far : m, m, p, h};
    } else if (previewShown) {
        layout.previewPane = Frame{centred, m, p, h};
    } else {
        layout.livePane = Frame{centred, m, p, h};
    }
    return layout;
}

// Left title first, matching the pane order above; a lone pane leaves the second empty.
std::optional<std::pair<std::string, std::string>> controlTitles(bool previewShown, bool liveShown, bool liveLeft) {
    if (previewShown && liveShown)
        return liveLeft ? std::pair<std::string, std::string>{"On Air", "Preview"}
                        : std::pair<std::string, std::string>{"Preview", "On Air"};
    if (liveShown) return std::pair<std::string, std::string>{"On Air", ""};
    if (previewShown) return std::pair<std::string, std::string>{"Preview", ""};
    return std::nullopt;
}

} // namespace astrel
